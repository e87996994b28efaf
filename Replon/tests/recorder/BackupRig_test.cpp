// A hard-disk backup of a range the real recorder wrote: the recorder's
// layout under the folder with every file as the store holds it, a store
// the checker passes, the two marker files, and the start and end lines in
// the recorder's system log.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Replon/backup/BackupCommand.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/tests/recorder/HardDiskBackup.h"
#include "Replon/tests/recorder/RecorderRun.h"
#include "Replon/tests/recorder/SlowRelay.h"
#include "clientkit/tests/support/RecordingUiServices.h"
#include "recorder/RecorderRig.h"
#include "support/TempFolder.h"
#include "support/TestRoot.h"

namespace {

using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;

CDateTime TimeOf(const RecordTime& t) { return CDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second); }

}  // namespace

TEST(BackupRig, HardDiskBackupOfARecordedRange) {
  CRecorderRig rig(30);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  std::vector<RecordedFile> files;
  ASSERT_NO_FATAL_FAILURE(recorderrun::Record(rig, server, 1, 5, &files));

  // Served again without its camera, so the store holds still.
  rig.StopServer(server);
  ASSERT_NO_FATAL_FAILURE(recorderrun::ServeAgain(rig));
  replon::CQVPPClient login;
  login.SetPort(rig.daemon.playbackPort);
  replon::QvppLoginInfo info;
  ASSERT_EQ(0, login.Login("qvpp://127.0.0.1/", "viewer", "secret", info));

  clienttest::CRecordingUiServices ui;
  clienttest::CTempFolder out("rigbackup");
  replon::ViewerSettings settings;
  replon::BackupCommandEnv env =
      recorderrun::HardDiskBackup(settings, out.Path(), rig.daemon.playbackPort, info.sessionNo, 1,
                                  TimeOf(files.front().entry.start) - CDateTimeSpan(0, 0, 0, 1),
                                  TimeOf(files.back().entry.end) + CDateTimeSpan(0, 0, 0, 2));
  EXPECT_EQ(replon::BackupOutcome::kSucceeded, replon::RunBackup(env));

  // Every record file of the range, where the store keeps it, equal.
  const std::string store = rig.Store();
  for (const RecordedFile& f : files) {
    SCOPED_TRACE(f.path);
    ASSERT_EQ(0u, f.path.find(store + "/"));
    const std::string copy = out.Path() + f.path.substr(store.size());
    EXPECT_EQ(vigiltest::ReadFile(f.path), vigiltest::ReadFile(copy));
  }
  size_t compared = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(out.Path())) {
    if (!e.is_regular_file()) continue;
    const std::string rel = e.path().string().substr(out.Path().size());
    EXPECT_EQ(std::string::npos, rel.find(".part")) << rel;
    if (std::filesystem::exists(store + rel)) {
      EXPECT_EQ(vigiltest::ReadFile(store + rel), vigiltest::ReadFile(e.path().string())) << rel;
      ++compared;
    }
  }
  EXPECT_GE(compared, files.size());
  EXPECT_TRUE(std::filesystem::exists(out.Path() + "/backup.log"));
  EXPECT_EQ("##Backup##\n", vigiltest::ReadFile(out.Path() + "/FileRecord.ini"));
  // Read back as a store, the copy holds the recorded packets in order.
  const std::vector<RecordedFile> copied = rectest::ChannelFiles(out.Path(), 0, false);
  ASSERT_EQ(files.size(), copied.size());
  EXPECT_TRUE(rectest::AllPackets(files) == rectest::AllPackets(copied));
  std::string checked;
  EXPECT_EQ(0, vigiltest::RunCommand(std::string("'") + RECORDCHECK_BINARY + "' '" + out.Path() + "'", &checked))
      << checked;

  // Through a relay that slows the transfer: Pause in the middle of a file,
  // then Resume fetches that file again from its start under its row.
  {
    rigtest::CSlowRelay relay(rig.daemon.playbackPort, 2048, 5);
    clienttest::CTempFolder slow("rigbackup-slow");
    replon::CBackupProgressDlg dlg;
    replon::BackupProgressTimings t;
    t.timerMs = 10;
    dlg.SetTimings(replon::QvppClientTimings(), t);
    ASSERT_TRUE(dlg.Setup("127.0.0.1", static_cast<DWORD>(relay.Port()), info.sessionNo, slow.Path(),
                          env.source.begin, env.source.end, 1, 0, 1, 0, 1, 0, TRUE, nullptr));
    std::string paused;
    std::vector<replon::BackupRow> atPause;
    int phase = 0;
    const int result = dlg.RunModal([&](replon::CBackupProgressDlg& d) {
      if (phase == 0) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(slow.Path())) {
          const std::string p = e.path().string();
          if (p.size() > 5 && p.compare(p.size() - 5, 5, ".part") == 0 && e.file_size() > 0) {
            paused = p.substr(slow.Path().size(), p.size() - 5 - slow.Path().size());
            d.OnPause();
            atPause = d.Rows();
            phase = 1;
            return;
          }
        }
      } else if (phase == 1) {
        EXPECT_EQ(3, d.Result());
        d.OnPause();
        phase = 2;
      }
    });
    EXPECT_EQ(2, phase) << "no file was caught in the middle";
    EXPECT_EQ(0, result);
    const std::vector<replon::BackupRow> rows = dlg.Rows();
    ASSERT_EQ(atPause.size(), rows.size());
    size_t cut = rows.size();
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(atPause[i].no, rows[i].no);
      EXPECT_EQ(atPause[i].name, rows[i].name);
      EXPECT_EQ("Done", rows[i].status);
      if (atPause[i].status == "Canceled") cut = i;
    }
    ASSERT_LT(cut, rows.size());
    EXPECT_EQ(slow.Path() + paused, rows[cut].name);
    EXPECT_EQ(vigiltest::ReadFile(store + paused), vigiltest::ReadFile(slow.Path() + paused));
    EXPECT_EQ(rows.size() + 1, relay.Count("BACKUPBEGIN"));
  }

  // The start and end lines reach the system log by logout.
  ASSERT_TRUE(login.Logout("qvpp://127.0.0.1/", info.sessionNo));
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  std::string rows;
  for (const auto& e : std::filesystem::recursive_directory_iterator(store)) {
    if (e.path().filename() != "SystemLog.db") continue;
    std::string part;
    vigiltest::RunCommand("sqlite3 '" + e.path().string() + "' 'select EventNumber, EventString from SysLog'", &part);
    rows += part;
  }
  // The recorder folds the start line into the end line's record: one
  // backup row, marked successful, naming the user and the folder.
  EXPECT_EQ(0u, rows.find("35|1,viewer(127.0.0.1),")) << rows;
  EXPECT_NE(std::string::npos, rows.find("[" + out.Path() + "]")) << rows;
  EXPECT_EQ(rows.find("35|"), rows.rfind("35|")) << rows;

  // The recorder gone before BACKUPINIT: the network message, nothing
  // written, no end reported.
  clienttest::CRecordingUiServices after;
  clienttest::CTempFolder none("rigbackup-none");
  settings.backupDirectory = none.Path();
  EXPECT_EQ(replon::BackupOutcome::kNetworkInit, replon::RunBackup(env));
  ASSERT_EQ(1u, after.Calls().size());
  EXPECT_NE(std::string::npos, after.Calls()[0].find("Remote backup failed due to network errors."));
  EXPECT_TRUE(std::filesystem::is_empty(none.Path()));
}
