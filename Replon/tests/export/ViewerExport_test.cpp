// "saveavi" through the viewer over the engine of its instance: the export
// is stamped by the viewer's own overlay with the viewer's OSD settings,
// and the engine's end notice reaches the viewer's question.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QCheckBox>
#include <QLineEdit>

#include "ExportMedia.h"
#include "RecordedClip.h"
#include "Replon/app/InstanceTables.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/app/VolumeOutMaster.h"
#include "Replon/engine/H264Player.h"
#include "Replon/export/EncoderFactory.h"
#include "Replon/export/OverlayStamp.h"
#include "Replon/tests/viewer/ViewerOnEngine.h"
#include "Replon/viewer/SmallControls.h"
#include "Replon/viewer/VideoExportDlg.h"
#include "Replon/viewer/ViewerCommands.h"
#include "Replon/viewer/ViewerDlg.h"
#include "Replon/viewer/ViewerGridSeam.h"
#include "Replon/viewer/ViewerOutputWindows.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"

namespace {

using namespace replon;

class ViewerExportTest : public viewertest::CViewerOnEngineTest {
 protected:
  ViewerExportTest() {
    clienttest::EnsureQtApp();
    m_player->SetEncoderFactory(CreateVideoEncoder);
    // An instance of the table, whose switches offer every export format.
    const int instance = kMaxInstances - 1;
    m_switches = *GetInstanceSwitches(instance);
    ResetInstanceSwitches(*GetInstanceSwitches(instance));
    OpenViewer(instance);
    ViewerSettings& s = m_viewer->Settings()->Values();
    s.osd.enabled = s.osd.showDate = s.osd.showTime = s.osd.showCameraNumber = 1;
    s.osd.fontName = "DejaVu Sans";
    s.osd.fontSize = 10;
    s.osd.fontColor = 0xFFFFFF;
    s.osd.backgroundColor = 0;
    s.osd.translucent = 0;
    s.pos.enabled = 0;
  }
  ~ViewerExportTest() override {
    CloseViewer();
    *GetInstanceSwitches(m_instance) = m_switches;
  }

  void Open(int seconds) {
    m_player->SetDecoderFactory(CH264Player::CreateDecoder);
    Attach(0, WriteFile("rec.264", exporttest::RecordedClip(m_root.Dir(), "testsrc2=s=320x240:r=25", seconds)),
           seconds * 1000);
    m_player->Play();
    Tick();
    m_player->Pause();
    Tick();
    m_player->Seek(0, TRUE);
    m_player->SetCuePoint(true);
    m_player->Seek(seconds * 1000, TRUE);
    m_player->SetCuePoint(false);
    m_player->Seek(0, TRUE);
    m_player->RunCommands();
    // The viewer takes the stream-header notices (and frees their values).
    m_log.Take();
  }

  // The word with the dialog answered: ASF, Export OSD as given.
  void SaveAvi(const std::string& path, bool osd) {
    ViewerOutputWindows windows;
    windows.exportDialog = [&](CVideoExportDlg& dlg) {
      dlg.show();
      dlg.PathEdit()->setText(QString::fromStdString(path));
      dlg.FormatBox()->setCurrentIndex(0);
      dlg.OnFormatChange();
      dlg.OsdBox()->setChecked(osd);
      dlg.accept();
      dlg.hide();
      return dlg.result();
    };
    m_viewer->SetOutputWindows(windows);
    m_viewer->OnSaveAvi();
    m_player->RunCommands();
  }

  InstanceSwitches m_switches;
};

TEST_F(ViewerExportTest, StampedByTheViewersOverlayAndTheEndAsked) {
  Open(1);
  for (bool osd : {true, false}) {
    SCOPED_TRACE(osd);
    const std::string path = Path(osd ? "o.asf" : "p.asf");
    m_ui.AnswerMessageBox(clientkit::IDNO);
    SaveAvi(path, osd);
    // The engine posted its notices to the viewer's window.
    m_log.Take();
    const auto calls = m_ui.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(),
              "MessageBox|Confirmation|Export asf file successfully. Do you want to open " + path + "?|36");
  }
  StampStyle style;
  style.faceName = "DejaVu Sans";
  style.pointSize = 10;
  ASSERT_NO_FATAL_FAILURE(exporttest::ExpectOsdBandDiffers(
      exporttest::FirstPicture(Path("o.asf")), exporttest::FirstPicture(Path("p.asf")), StampLineHeight(style)));
}

}  // namespace
