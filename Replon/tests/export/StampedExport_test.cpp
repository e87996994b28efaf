// The viewer's "saveavi" over the engine and record files of real pictures:
// refused without a cue range, and the OSD burnt into AVI and ASF exports
// that ffprobe reads; against an export without OSD only the OSD lines
// differ.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "ExportMedia.h"
#include "RecordedClip.h"
#include "Replon/app/InstanceTables.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/engine/H264Player.h"
#include "Replon/export/EncoderFactory.h"
#include "Replon/export/OverlayStamp.h"
#include "Replon/viewer/SmallControls.h"
#include "Replon/viewer/VideoExportDlg.h"
#include "Replon/viewer/ViewerOutput.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

using replon::CVideoExportDlg;

class StampedExportTest : public playertest::PlayerTest {
 protected:
  StampedExportTest() : m_overlay(Outputs()) {
    clienttest::EnsureQtApp();
    replon::ResetInstanceSwitches(*replon::GetInstanceSwitches(0));
    m_player->SetEncoderFactory(replon::CreateVideoEncoder);
    m_settings = replon::ViewerSettings::Defaults(0);
    m_settings.osd.enabled = m_settings.osd.showDate = m_settings.osd.showTime = 1;
    m_settings.osd.showCameraNumber = 1;
    m_settings.osd.fontName = "DejaVu Sans";
    m_settings.osd.fontSize = 10;
    m_settings.osd.fontColor = 0xFFFFFF;
    m_settings.osd.backgroundColor = 0;
    m_settings.osd.translucent = 0;
    m_overlay.Install();
  }

  replon::ViewerOutputs Outputs() {
    replon::ViewerOutputs out;
    out.engine = m_player.get();
    out.settings = &m_settings;
    return out;
  }

  void Open(int seconds) {
    m_player->SetDecoderFactory(replon::CH264Player::CreateDecoder);
    Attach(0, WriteFile("rec.264", exporttest::RecordedClip(m_root.Dir(), "testsrc2=s=320x240:r=25", seconds)),
           seconds * 1000);
    m_player->Play();
    Tick();
    m_player->Pause();
    Tick();
  }

  void Cue(int in, int out) {
    if (in >= 0) {
      m_player->Seek(in, TRUE);
      m_player->SetCuePoint(true);
    }
    if (out >= 0) {
      m_player->Seek(out, TRUE);
      m_player->SetCuePoint(false);
    }
    m_player->Seek(0, TRUE);
    m_player->RunCommands();
  }

  // "saveavi" with the dialog answered: the format entry and Export OSD.
  bool SaveAvi(const std::string& path, int formatEntry, bool osd) {
    return replon::SaveAviCommand(Outputs(), [&](CVideoExportDlg& dlg) {
      dlg.show();
      dlg.PathEdit()->setText(QString::fromStdString(path));
      dlg.FormatBox()->setCurrentIndex(formatEntry);
      dlg.OnFormatChange();
      dlg.OsdBox()->setChecked(osd);
      dlg.accept();
      dlg.hide();
      return dlg.result();
    });
  }

  clienttest::CRecordingUiServices m_ui;
  replon::ViewerSettings m_settings;
  replon::CExportOverlay m_overlay;
};

TEST_F(StampedExportTest, WithoutAValidCueRangeNothingIsExported) {
  Open(1);
  // In turn (-1: left as it is): none set, the cue-in only, both equal,
  // cue-in after cue-out.
  const struct { int in, out; } cases[] = {{-1, -1}, {200, -1}, {400, 400}, {600, 320}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " " << c.out);
    Cue(c.in, c.out);
    bool shown = false;
    EXPECT_FALSE(replon::SaveAviCommand(Outputs(), [&](CVideoExportDlg&) {
      shown = true;
      return clientkit::IDOK;
    }));
    EXPECT_FALSE(shown);
    const auto calls = m_ui.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "MessageBox|Error|Use CUE Control to set start time and end time then try again.|0");
  }
  EXPECT_FALSE(m_player->IsExporting());
}

// The OSD band is the two lines at the top; outside it (and the coding
// blocks it touches) the pictures agree.
TEST_F(StampedExportTest, OsdLinesAreTheOnlyDifference) {
  Open(1);
  Cue(0, 1000);
  replon::StampStyle style;
  style.faceName = m_settings.osd.fontName;
  style.pointSize = static_cast<int>(m_settings.osd.fontSize);
  const struct {
    const char* stamped;
    const char* plain;
    int entry;  // ASF, AVI (Microsoft Video 1)
    const char* codec;
  } cases[] = {{"o.asf", "p.asf", 0, "wmv2"}, {"o.avi", "p.avi", 1, "msvideo1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec);
    for (bool osd : {true, false}) {
      m_log.Take();
      ASSERT_TRUE(SaveAvi(Path(osd ? c.stamped : c.plain), c.entry, osd));
      m_player->RunCommands();
      bool ended = false;
      for (const auto& m : m_log.Take()) ended |= m.msg == replon::kMsgExportEnded && m.w == 1;
      EXPECT_TRUE(ended);
      auto v = exporttest::ProbeStream(Path(osd ? c.stamped : c.plain), "v:0");
      EXPECT_EQ(v["codec_name"], c.codec);
      EXPECT_EQ(v["width"], "320");
    }
    ASSERT_NO_FATAL_FAILURE(exporttest::ExpectOsdBandDiffers(exporttest::FirstPicture(Path(c.stamped)),
                                                             exporttest::FirstPicture(Path(c.plain)),
                                                             replon::StampLineHeight(style)));
  }
}

// A path typed without extension is written with the format's.
TEST_F(StampedExportTest, PathWithoutExtensionGetsTheFormats) {
  Open(1);
  Cue(0, 400);
  const struct {
    int entry;
    const char* typed;
    const char* written;
  } cases[] = {{0, "clip", "clip.asf"}, {1, "dir.2/clip", "dir.2/clip.avi"}};
  ASSERT_EQ(mkdir(Path("dir.2").c_str(), 0700), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(SaveAvi(Path(c.typed), c.entry, true));
    m_player->RunCommands();
    EXPECT_FALSE(exporttest::ProbeStream(Path(c.written), "v:0")["codec_name"].empty());
    struct stat st;
    EXPECT_NE(stat(Path(c.typed).c_str(), &st), 0);
  }
}

}  // namespace
