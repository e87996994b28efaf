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
#include "Replon/control/ViewerSettings.h"
#include "Replon/net/QVPPClient.h"
#include "clientkit/tests/support/RecordingUiServices.h"
#include "recorder/RecorderRig.h"
#include "support/TempFolder.h"

namespace {

using rectest::CRecorderRig;
using rectest::RecordedFile;
using rectest::Transport;

CDateTime TimeOf(const RecordTime& t) { return CDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second); }

std::string ReadAll(const std::string& p) {
  std::string s;
  FILE* f = fopen(p.c_str(), "rb");
  if (!f) return s;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  fclose(f);
  return s;
}

}  // namespace

TEST(BackupRig, HardDiskBackupOfARecordedRange) {
  CRecorderRig rig(30);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  const int server = rig.AddServer();
  rig.AddCamera(1, Transport::kTcp, server);
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  rig.daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  const std::vector<RecordedFile> files = rectest::ChannelFiles(rig.Store(), 0, false);
  ASSERT_FALSE(files.empty());

  // Served again without its camera, so the store holds still.
  rig.StopServer(server);
  rig.daemon.SetOutputAside();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  replon::CQVPPClient login;
  login.SetPort(rig.daemon.playbackPort);
  replon::QvppLoginInfo info;
  ASSERT_EQ(0, login.Login("qvpp://127.0.0.1/", "viewer", "secret", info));

  clienttest::CRecordingUiServices ui;
  clienttest::CTempFolder out("rigbackup");
  replon::ViewerSettings settings;
  settings.mediaType = 2;
  settings.backupDirectory = out.Path();
  replon::BackupCommandEnv env;
  env.settings = &settings;
  env.source.address = env.server.address = "127.0.0.1";
  env.source.port = env.server.port = static_cast<DWORD>(rig.daemon.playbackPort);
  env.source.session = env.server.session = info.sessionNo;
  env.source.cameraCount = 1;
  env.source.begin = TimeOf(files.front().entry.start) - CDateTimeSpan(0, 0, 0, 1);
  env.source.end = TimeOf(files.back().entry.end) + CDateTimeSpan(0, 0, 0, 2);
  env.source.engineMask = 1;
  env.server.serverType = 1;
  env.server.user = "viewer";
  env.showDialog = [](replon::CBackupDlg& dlg) { return dlg.OnInitDialog() && dlg.OnOK(); };
  EXPECT_EQ(replon::BackupOutcome::kSucceeded, replon::RunBackup(env));

  // Every record file of the range, where the store keeps it, equal.
  const std::string store = rig.Store();
  for (const RecordedFile& f : files) {
    SCOPED_TRACE(f.path);
    ASSERT_EQ(0u, f.path.find(store + "/"));
    const std::string copy = out.Path() + f.path.substr(store.size());
    EXPECT_EQ(ReadAll(f.path), ReadAll(copy));
  }
  size_t compared = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(out.Path())) {
    if (!e.is_regular_file()) continue;
    const std::string rel = e.path().string().substr(out.Path().size());
    EXPECT_EQ(std::string::npos, rel.find(".part")) << rel;
    if (std::filesystem::exists(store + rel)) {
      EXPECT_EQ(ReadAll(store + rel), ReadAll(e.path().string())) << rel;
      ++compared;
    }
  }
  EXPECT_GE(compared, files.size());
  EXPECT_TRUE(std::filesystem::exists(out.Path() + "/backup.log"));
  EXPECT_EQ("##Backup##\n", ReadAll(out.Path() + "/FileRecord.ini"));
  const std::vector<std::string> findings = rectest::CheckStore(out.Path(), false);
  EXPECT_TRUE(findings.empty()) << (findings.empty() ? "" : findings[0]);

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
}
