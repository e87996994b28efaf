// "saveavi" over a range the real recorder wrote: the ASF and the Video 1
// AVI of the whole recorded range, read by ffprobe with one picture per
// recorded frame, the OSD burnt in at the top.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <thread>

#include "Replon/app/InstanceTables.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/engine/H264Player.h"
#include "Replon/export/EncoderFactory.h"
#include "Replon/export/OverlayStamp.h"
#include "Replon/tests/engine/PlayerFixture.h"
#include "Replon/tests/export/ExportMedia.h"
#include "Replon/tests/recorder/RecordedFrames.h"
#include "Replon/tests/recorder/RecorderRun.h"
#include "Replon/viewer/SmallControls.h"
#include "Replon/viewer/VideoExportDlg.h"
#include "Replon/viewer/ViewerOutput.h"
#include "recorder/RecorderRig.h"
#include "support/QtApp.h"
#include "support/TempFolder.h"

namespace {

using rectest::RecordedFile;

// One range is exported four times, each format with the OSD and without, through one player and
// one set of outputs. What is marked and set before the loop therefore holds for all four runs,
// and only path, format and OSD box change.
TEST(StampedExportRig, AsfAndAviOfTheRecordedRange) {
  rectest::CRecorderRig rig(40);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  clienttest::EnsureQtApp();
  std::vector<RecordedFile> files;
  ASSERT_NO_FATAL_FAILURE(recorderrun::Record(rig, rig.AddServer(), 1, 4, &files));
  // Times from here on are milliseconds from the start of the first file: files starting at
  // 10:00:00 and 10:01:00 are added at 0 and 60000.
  const long long base = playertest::StartMs(files.front());
  const int32_t end = static_cast<int32_t>(rectest::EpochMs(files.back().entry.end) - base);
  const std::vector<int32_t> times = playertest::RecordedTimes(files, base);
  ASSERT_GT(times.size(), 20u);

  playertest::CMessageLog log;
  clienttest::CTempFolder out("rigstamped");
  replon::CH264Player player;
  player.SetWindows(log.Handle(), log.Handle());
  player.SetEncoderFactory(replon::CreateVideoEncoder);
  std::unique_ptr<replon::CIPM4FileDataSource> src(new replon::CIPM4FileDataSource);
  for (const RecordedFile& f : files) {
    src->AddFile(f.path, fopen(f.path.c_str(), "rb"), static_cast<int32_t>(playertest::StartMs(f) - base));
  }
  src->ReadHeader(0);
  // The source is given up here, so its files are added and its header read beforehand.
  ASSERT_TRUE(player.AttachChannel(0, std::move(src), end));
  // SetCuePoint takes no position, so each call directly follows the seek to the place it marks:
  // the start at 0, then the end.
  player.Seek(0, TRUE);
  player.SetCuePoint(true);
  player.Seek(end, TRUE);
  player.SetCuePoint(false);
  player.RunCommands();
  size_t inRange = 0;
  // The range is half open: with end 80, frames at 0, 40 and 80 count as two.
  for (int32_t t : times) inRange += t >= 0 && t < end;

  replon::ResetInstanceSwitches(*replon::GetInstanceSwitches(0));
  replon::ViewerSettings settings = replon::ViewerSettings::Defaults(0);
  settings.osd.enabled = settings.osd.showDate = settings.osd.showTime = 1;
  settings.osd.fontColor = 0xFFFFFF;
  settings.osd.backgroundColor = 0;
  settings.osd.translucent = 0;
  replon::ViewerOutputs outputs;
  outputs.engine = &player;
  outputs.settings = &settings;
  replon::CExportOverlay overlay(outputs);
  overlay.Install();

  const struct {
    const char* name;
    int entry;
    const char* codec;
  } cases[] = {{"range.asf", 0, "wmv2"}, {"range.avi", 1, "msvideo1"}};
  // Each format with the OSD and without: the first OSD line is where the
  // pictures differ (the encoders' rate control moves the rest a little).
  const int line =
      replon::StampLineHeight(replon::StampStyle{settings.osd.fontName, static_cast<int>(settings.osd.fontSize)});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exporttest::Bytes first[2];
    // The counter is also the index into first, the state of the OSD box and the start of the file
    // name, so "1range.asf" and "0range.asf" don't overwrite each other.
    for (int osd = 1; osd >= 0; --osd) {
      const std::string path = out.Path() + "/" + std::to_string(osd) + c.name;
      ASSERT_TRUE(replon::SaveAviCommand(outputs, [&](replon::CVideoExportDlg& dlg) {
        dlg.show();
        dlg.PathEdit()->setText(QString::fromStdString(path));
        dlg.FormatBox()->setCurrentIndex(c.entry);
        dlg.OnFormatChange();
        dlg.OsdBox()->setChecked(osd != 0);
        dlg.accept();
        dlg.hide();
        return dlg.result();
      }));
      player.RunCommands();
      int succeeded = 0;
      // Expecting one message on each pass relies on Take leaving nothing behind for the next
      // pass.
      for (const auto& m : log.Take()) succeeded += m.msg == replon::kMsgExportEnded && m.w == 1;
      EXPECT_EQ(succeeded, 1);
      auto v = exporttest::ProbeStream(path, "v:0");
      EXPECT_EQ(v["codec_name"], c.codec);
      EXPECT_EQ(v["width"], "160");
      EXPECT_EQ(exporttest::DecodedFrames(path), static_cast<int>(inRange));
      first[osd] = exporttest::FirstPicture(path);
      // Three bytes a pixel, 57600 in all. The row comparison below relies on this size, so a
      // wrong one ends the test.
      ASSERT_EQ(first[osd].size(), 160u * 120 * 3);
    }
    const std::vector<double> rows = exporttest::RowDifferences(first[1], first[0], 160, 120);
    // With a line height of 16, stamped is the smallest difference in rows 0 to 13 and rest the
    // largest in rows 48 to 119. The height has to be above 2 and below 40 for both ranges to hold
    // a row.
    const double stamped = *std::min_element(rows.begin(), rows.begin() + line - 2);
    const double rest = *std::max_element(rows.begin() + 3 * line, rows.end());
    EXPECT_GT(stamped, 20.0);
    // Relative to the stamp, not a fixed limit: if the weakest stamped row differs by 60, no lower
    // row may reach 30.
    EXPECT_LT(rest, stamped / 2);
  }
}

}  // namespace
