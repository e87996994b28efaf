// The backup dialog's size estimate against the real recorder: a range
// inside one record file is estimated at what the backup's cut keeps of
// it, not at the whole file the recorder sends.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "Replon/backup/BackupDlg.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/tests/recorder/RecorderRun.h"
#include "Replon/tests/recorder/StoreDays.h"
#include "recorder/RecorderRig.h"
#include "support/RecordingUiServices.h"
#include "support/TestRoot.h"

// Records one camera, serves the finished store again and asks the dialog for the size of a
// four-second range. The estimate is held between a tenth and a half of the file's size.
TEST(BackupEstimateRig, ARangeInsideAFileIsEstimatedAtItsShare) {
  rectest::CRecorderRig rig(40);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  std::vector<rectest::RecordedFile> files;
  ASSERT_NO_FATAL_FAILURE(recorderrun::Record(rig, server, 1, 20, &files));
  rig.StopServer(server);
  ASSERT_NO_FATAL_FAILURE(recorderrun::ServeAgain(rig));
  replon::CQVPPClient login;
  login.SetPort(rig.daemon.playbackPort);
  replon::QvppLoginInfo info;
  ASSERT_EQ(0, login.Login("qvpp://127.0.0.1/", "viewer", "secret", info));

  const rectest::RecordedFile& file = files.front();
  RecordTime second = file.entry.start;
  // Dropping the milliseconds puts fileStart up to 999 ms before the file's real start, so the
  // range below is counted from a whole second.
  second.ms = 0;
  const CDateTime fileStart = storedays::TimeOf(second);
  const uint64_t whole = vigiltest::ReadFile(file.path).size();
  // More than 15 s of recording keeps the range, which ends 8 s after fileStart, well inside the
  // file.
  ASSERT_GT(rectest::EpochMs(file.entry.end) - rectest::EpochMs(file.entry.start), 15000) << "a file of 15 s";

  clienttest::CRecordingUiServices ui;
  replon::BackupDlgSource s;
  s.serverType = 1;
  s.address = "127.0.0.1";
  s.port = static_cast<DWORD>(rig.daemon.playbackPort);
  s.session = info.sessionNo;
  s.cameraCount = 1;
  s.begin = fileStart + CDateTimeSpan(0, 0, 0, 4);
  s.end = fileStart + CDateTimeSpan(0, 0, 0, 8);  // a fifth of the file or so
  s.engineMask = 1;
  replon::CBackupDlg dlg(s);
  ASSERT_TRUE(dlg.OnInitDialog());
  const long long estimate = dlg.OnCalculateSize();
  EXPECT_GT(estimate, 0);
  // The limits are wide because a cut starts at a key picture and bytes are not spread evenly over
  // time. In a file of 20 s the range is 4/20, or 0.2 of the length, between the limits of 0.1 and
  // 0.5.
  EXPECT_LT(static_cast<uint64_t>(estimate), whole / 2) << "the whole file is " << whole;
  EXPECT_GT(static_cast<uint64_t>(estimate), whole / 10) << "the whole file is " << whole;

  ASSERT_TRUE(login.Logout("qvpp://127.0.0.1/", info.sessionNo));
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
}
