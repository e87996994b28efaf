// The backup command from the dialog's OK to the end line in the
// recorder's system log, against a scripted recorder.
#include "Replon/backup/BackupCommand.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Replon/app/FileUtil.h"
#include "Replon/app/InstanceTables.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/app/ViewerSettings.h"
#include "Replon/tests/backup/BackupPeer.h"
#include "Replon/tests/support/FastTimings.h"
#include "clientkit/platform/UserFolders.h"
#include "clientkit/tests/support/ClientTestRoot.h"
#include "clientkit/tests/support/QtApp.h"
#include "clientkit/tests/support/RecordingUiServices.h"
#include "clientkit/tests/support/TempFolder.h"

namespace {

using backuptest::CBackupPeer;
using backuptest::Exists;
using backuptest::ReadAll;
using replon::BackupOutcome;

// Keeps only the recorded calls that start with "MessageBox|" (11 characters) and cuts off that
// prefix and the last field: "MessageBox|Error|Text|0" becomes "Error|Text". Calls of other kinds
// are skipped, so a test can compare the whole list of boxes in order.
std::vector<std::string> Messages(clienttest::CRecordingUiServices& ui) {
  std::vector<std::string> out;
  for (const std::string& c : ui.Calls()) {
    if (c.compare(0, 11, "MessageBox|") == 0) out.push_back(c.substr(11, c.rfind('|') - 11));
  }
  return out;
}

// The command over the peer, the dialog accepted as the settings stand.
struct Command {
  // The environment keeps a pointer to settings, so the settings must outlive the command. Source
  // and server get the same address, port, session and timings, so requests made through either
  // reach the one peer. Tests change env after construction to vary a single point.
  Command(CBackupPeer& peer, replon::ViewerSettings& settings) {
    env.settings = &settings;
    env.source.address = env.server.address = "127.0.0.1";
    env.source.port = env.server.port = static_cast<DWORD>(peer.Port());
    env.source.session = env.server.session = 77;
    env.source.timings = env.server.timings = playertest::FastQvppTimings();
    env.source.cameraCount = 16;
    env.source.begin = CDateTime(2012, 4, 6, 13, 0, 0);
    env.source.end = CDateTime(2012, 4, 6, 14, 0, 0);
    env.source.engineMask = 1;
    env.server.serverType = 1;
    env.server.user = "admin";
    // Initialises the dialog before accepting it, as a shown dialog would be, and passes on OnOK's
    // result, so a dialog that rejects its settings is not taken as accepted.
    env.showDialog = [](replon::CBackupDlg& dlg) {
      dlg.OnInitDialog();
      return dlg.OnOK();
    };
    env.showProgress = [](replon::CBackupProgressDlg& dlg) {
      replon::BackupProgressTimings t;
      t.timerMs = 5;
      dlg.SetTimings(playertest::FastQvppTimings(), t);
      return dlg.RunModal();
    };
    // Cleared here; the tests that concern the disc image name a tool after construction.
    env.isoTool.clear();
  }
  replon::BackupCommandEnv env;
};

// Media type 2 writes straight into backupDirectory, while the disc tests below use 0 and 1 and
// stage elsewhere.
replon::ViewerSettings HardDisk(const std::string& folder) {
  replon::ViewerSettings s;
  s.mediaType = 2;
  s.backupDirectory = folder;
  return s;
}

// The LogInfo lines of the ADDSYSTEMLOG requests, each "LogType|line".
std::vector<std::string> LogLines(CBackupPeer& peer) {
  std::vector<std::string> out;
  for (const std::string& h : peer.HeadsOf("ADDSYSTEMLOG")) {
    // The offsets are the lengths of the labels, 9 for "LogType: " and 13 for "LogInfo0000: ", and
    // each value runs up to its line end. A head with "LogType: 3" and "LogInfo0000: 0,x" gives
    // "3|0,x". Both fields must be present in the head.
    const size_t type = h.find("LogType: ") + 9;
    const size_t at = h.find("LogInfo0000: ") + 13;
    out.push_back(h.substr(type, h.find("\r\n", type) - type) + "|" + h.substr(at, h.find("\r\n", at) - at));
  }
  return out;
}

// The confirmation depends on the player file alone: other files in the folder raise no question
// and survive the backup. Answering No has to end the command before a single request reaches the
// recorder.
TEST(BackupCommand, HardDiskBackupsAndTheirConfirmation) {
  struct Case {
    const char* name;
    bool playerThere;
    bool otherFiles;
    int answer;  // to the confirmation
    bool logs;
    BackupOutcome outcome;
  };
  const Case cases[] = {
      {"empty folder", false, false, 0, true, BackupOutcome::kSucceeded},
      {"other files there", false, true, 0, true, BackupOutcome::kSucceeded},
      {"player there, yes", true, false, clientkit::IDYES, true, BackupOutcome::kSucceeded},
      {"player there, no", true, false, clientkit::IDNO, true, BackupOutcome::kCancelled},
      {"all logs off", false, false, 0, false, BackupOutcome::kSucceeded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clienttest::CRecordingUiServices ui;
    clienttest::CTempFolder tmp("t94a-cmd");
    CBackupPeer peer;
    peer.Add("/VIDEODATA/20120406/C00001/13/C00001A20120406130000000.dat", "frames");
    peer.Add("replon-player", "player");
    const std::string folder = tmp.Path() + "/bk";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    if (c.playerThere) {
      // The file is left empty, so finding "player" in it after the run proves that it was
      // overwritten.
      FILE* f = fopen((folder + "/replon-player").c_str(), "w");
      fclose(f);
      // The answer has to be queued before RunBackup, which asks the question while it runs.
      ui.AnswerMessageBox(c.answer);
    }
    if (c.otherFiles) {
      FILE* f = fopen((folder + "/notes.txt").c_str(), "w");
      fputs("mine", f);
      fclose(f);
    }
    replon::ViewerSettings settings = HardDisk(folder);
    // Turns off all four log switches together; the effect is checked at the end of the start line
    // below.
    if (!c.logs) settings.eventLog = settings.systemLog = settings.counterLog = settings.posRecord = 0;
    Command cmd(peer, settings);
    EXPECT_EQ(c.outcome, replon::RunBackup(cmd.env));
    const auto messages = Messages(ui);
    const std::string confirm =
        "Warning|Some necessary files are found in backup directory. Continue backup operation and override?";
    if (c.playerThere) {
      // Stops the test here if no box was shown, since messages[0] would not exist.
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(confirm, messages[0]);
    } else {
      for (const std::string& m : messages) EXPECT_NE(confirm, m);
    }
    if (c.outcome != BackupOutcome::kSucceeded) {
      // A cancelled run sends nothing, not even a start line for the system log, so the checks on
      // copied files and log lines are skipped.
      EXPECT_EQ(0u, peer.Peer().Heads().size());
      continue;
    }
    // The recorder's leading /VIDEODATA is dropped, so the day folder lies directly under the
    // backup folder.
    EXPECT_EQ("frames", ReadAll(folder + "/20120406/C00001/13/C00001A20120406130000000.dat"));
    EXPECT_EQ("player", ReadAll(folder + "/replon-player"));
    EXPECT_TRUE(Exists(folder + "/backup.log"));
    EXPECT_TRUE(Exists(folder + "/FileRecord.ini"));
    if (c.otherFiles) {
      EXPECT_EQ("mine", ReadAll(folder + "/notes.txt"));
    }
    const auto lines = LogLines(peer);
    // One line for the start and one for the end; the assertion guards the indexing that follows.
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("3|0,", lines[0].substr(0, 4));  // start
    EXPECT_EQ("1|1,", lines[1].substr(0, 4));  // success
    // The last two characters of the start line reflect the log switches: ",2" with the default
    // settings and ",0" with all of them off.
    EXPECT_EQ(c.logs ? ",2" : ",0", lines[0].substr(lines[0].size() - 2));
    EXPECT_NE(std::string::npos, lines[0].find("admin"));
  }
}

// Both disc media types ignore the backup directory and collect the files in a staging folder
// under the user's data home. The autorun file is written there as content for the disc, and no
// staged file may be executable on this machine.
TEST(BackupCommand, CdStagesWithAutorunAsData) {
  clienttest::CClientTestRoot root;
  clienttest::CRecordingUiServices ui;
  CBackupPeer peer;
  peer.Add("20120406/C00001.rcd", "index");
  peer.Add("replon-player", "player");
  // The recorder's name uses backslashes; the staged file is expected as lang/de/texts.ini, with
  // real subfolders.
  peer.Add("lang\\de\\texts.ini", "texts");
  for (int media : {0, 1}) {
    SCOPED_TRACE(media);
    replon::ViewerSettings settings;
    settings.mediaType = media;
    settings.backupDirectory = "/nowhere";
    Command cmd(peer, settings);
    EXPECT_EQ(BackupOutcome::kSucceeded, replon::RunBackup(cmd.env));
    const std::string staged = replon::DiscStagingFolder();
    ASSERT_FALSE(staged.empty());
    // A find result of 0 means that the path begins with the data home, not merely that it
    // contains it.
    EXPECT_EQ(0u, staged.find(clientkit::XdgDataHome() + "/"));
    EXPECT_EQ("[autorun]\nopen=replon-player\nicon=replon-player\n", ReadAll(staged + "/autorun.inf"));
    for (const char* name : {"/autorun.inf", "/replon-player", "/lang/de/texts.ini", "/20120406/C00001.rcd"}) {
      struct stat st {};
      ASSERT_EQ(0, stat((staged + name).c_str(), &st)) << name;
      // 0111 covers the execute bits of owner, group and others, so a mode such as 0644 passes and
      // 0755 fails.
      EXPECT_EQ(0u, st.st_mode & 0111) << name;
    }
    EXPECT_FALSE(Exists("/nowhere"));
  }
}

// A missing image tool does not turn the backup into a failure: the files are already staged. No
// image appears, and the last box has to name both the tool and the folder, so the user can find
// the files.
TEST(BackupCommand, ADiscStagedWithoutItsImageToolSaysWhereTheFilesAre) {
  clienttest::CClientTestRoot root;
  clienttest::CRecordingUiServices ui;
  CBackupPeer peer;
  peer.Add("20120406/C00001.rcd", "index");
  replon::ViewerSettings settings;
  settings.mediaType = 0;
  Command cmd(peer, settings);
  cmd.env.isoTool = "no-such-image-tool";
  EXPECT_EQ(BackupOutcome::kSucceeded, replon::RunBackup(cmd.env));
  EXPECT_FALSE(Exists(replon::DiscStagingFolder() + ".iso"));
  ASSERT_FALSE(ui.Calls().empty());
  const std::string box = ui.Calls().back();
  EXPECT_NE(std::string::npos, box.find("\"no-such-image-tool\" is not installed")) << box;
  EXPECT_NE(std::string::npos, box.find(replon::DiscStagingFolder())) << box;
}

TEST(BackupCommand, DiscStagingGetsAnImageWhenTheToolIsInstalled) {
  // Without the tool there is no image to check, so the test is skipped rather than failed.
  if (system("command -v xorriso >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xorriso here";
  clienttest::CClientTestRoot root;
  clienttest::CRecordingUiServices ui;
  CBackupPeer peer;
  peer.Add("20120406/C00001.rcd", "index");
  replon::ViewerSettings settings;
  settings.mediaType = 0;
  Command cmd(peer, settings);
  cmd.env.isoTool = "xorriso";
  EXPECT_EQ(BackupOutcome::kSucceeded, replon::RunBackup(cmd.env));
  const std::string image = ReadAll(replon::DiscStagingFolder() + ".iso");
  // An ISO 9660 image starts its volume descriptors at sector 16, which is byte 16 * 2048 = 32768.
  // The first byte there is the descriptor type and the next five are "CD001", hence offset 32769.
  // The size check comes first because substr throws when its start lies beyond the end.
  ASSERT_GT(image.size(), 32774u);
  EXPECT_EQ("CD001", image.substr(32769, 5));
  EXPECT_NE(std::string::npos, image.find("autorun.inf"));
  // File data lies uncompressed in the image, so a plain search finds the text of the autorun
  // file.
  EXPECT_NE(std::string::npos, image.find("[autorun]\nopen=replon-player\n"));
}

// Three ways for a transfer to end badly. A refused BACKUPINIT leaves only the start line in the
// recorder's log, while a refused file or a cancel also gets an end line. The cancel shows only
// its own question and no network error, although its outcome is kFailed too.
TEST(BackupCommand, EndsAndReportsAsTheTransferEnded) {
  struct Case {
    const char* name;
    BackupOutcome outcome;
    std::vector<std::string> messages;
    size_t logLines;  // start, and the end unless BACKUPINIT failed
  };
  const std::string network = "Error|Remote backup failed due to network errors. Please check your network connection.";
  const Case cases[] = {
      {"init refused", BackupOutcome::kNetworkInit, {network}, 1},
      {"file refused", BackupOutcome::kFailed, {network}, 2},
      {"cancelled", BackupOutcome::kFailed, {"Warning|Do you want to cancel backup proccess?"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clienttest::CRecordingUiServices ui;
    clienttest::CTempFolder tmp("t94a-end");
    CBackupPeer peer;
    peer.Add("20120406/a.log", "first");
    peer.Add("20120406/b.log", std::string(40000, 'b'));
    const std::string name = c.name;
    if (name == "init refused") peer.Refuse("BACKUPINIT");
    if (name == "file refused") peer.Refuse("BACKUPBEGIN");
    if (name == "cancelled") peer.CutFirst("20120406/b.log");
    replon::ViewerSettings settings = HardDisk(tmp.Path());
    Command cmd(peer, settings);
    // Replaces the progress callback that Command installed, so this has to come after its
    // construction. The Yes is queued first because OnCancel asks for confirmation.
    if (name == "cancelled") {
      ui.AnswerMessageBox(clientkit::IDYES);
      cmd.env.showProgress = [&](replon::CBackupProgressDlg& dlg) {
        replon::BackupProgressTimings t;
        t.timerMs = 5;
        replon::QvppClientTimings q = playertest::FastQvppTimings();
        // The longer reply wait leaves time for the cancel to come before a timeout could end the
        // transfer as a network error.
        q.replyMs = 5000;
        dlg.SetTimings(q, t);
        return dlg.RunModal([&](replon::CBackupProgressDlg& d) {
          // The .part file shows that b.log is under way, so the cancel falls in the middle of a
          // transfer and not before or after it.
          if (Exists(tmp.Path() + "/20120406/b.log.part")) d.OnCancel();
        });
      };
    }
    EXPECT_EQ(c.outcome, replon::RunBackup(cmd.env));
    EXPECT_EQ(c.messages, Messages(ui));
    // backup.log is expected only after a successful backup, so its absence marks the folder as
    // incomplete.
    EXPECT_FALSE(Exists(tmp.Path() + "/backup.log"));
    const auto lines = LogLines(peer);
    ASSERT_EQ(c.logLines, lines.size());
    if (c.logLines == 2) {
      // The end line has type 1 as after a success, but begins with 0 instead of 1. A cancel is
      // logged in the same way as a failure.
      EXPECT_EQ("1|0,", lines[1].substr(0, 4));
    }
  }
}

// Each case breaks one precondition and expects exactly one box. The refusal comes before the
// start line is logged, so the peer sees no request at all.
TEST(BackupCommand, RefusedBeforeAnythingIsCopied) {
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"local entry", "Error|Failed to start remote backup process."},
      {"empty folder setting", "Error|Invalid backup directory. Please input again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clienttest::CRecordingUiServices ui;
    clienttest::CTempFolder tmp("t94a-refuse");
    CBackupPeer peer;
    peer.Add("20120406/a.log", "first");
    const std::string name = c.name;
    // The local entry gets a usable folder, so its refusal can come only from the remote flag
    // cleared below; the other case leaves that flag alone and has no folder.
    replon::ViewerSettings settings = HardDisk(name == "local entry" ? tmp.Path() : std::string());
    Command cmd(peer, settings);
    if (name == "local entry") cmd.env.server.remote = false;
    EXPECT_EQ(BackupOutcome::kRefused, replon::RunBackup(cmd.env));
    EXPECT_EQ(std::vector<std::string>{c.message}, Messages(ui));
    EXPECT_EQ(0u, peer.Peer().Heads().size());
    EXPECT_FALSE(Exists(tmp.Path() + "/20120406"));
    EXPECT_FALSE(Exists(tmp.Path() + "/backup.log"));
  }
}

}  // namespace

namespace {

// Goes through OnBackupCommand, which builds the dialog's source from the application's current
// server and the switches of instance 0 instead of from a hand-made environment. The dialog is
// declined, so no peer is needed behind the address.
TEST(BackupCommand, TheViewerEntryReadsTheCurrentServerAndSwitches) {
  clienttest::EnsureQtApp();
  clienttest::CTempFolder module("t94a-app");
  replon::CReplonApp& app = replon::ReplonApp();
  ASSERT_TRUE(app.InitInstance(module.Path()));
  auto* e = new replon::ServerEntry;
  e->address = "127.0.0.1";
  e->port = 5999;
  e->sessionNo = 77;
  e->serverKind = 0;
  e->lastValue = 0;  // no event log on this server
  app.SetCurrentServerIndex(app.AddServer(e));
  replon::InstanceSwitches* sw = replon::GetInstanceSwitches(0);
  ASSERT_NE(nullptr, sw);
  replon::ResetInstanceSwitches(*sw);
  // Set after the reset, which would otherwise overwrite it.
  sw->backupDvd = 1;
  replon::ViewerSettings settings = HardDisk("/nowhere");
  replon::BackupDlgSource seen;
  int shown = 0;
  EXPECT_EQ(BackupOutcome::kCancelled, replon::OnBackupCommand(0, settings, [&](replon::CBackupDlg& dlg) {
              EXPECT_TRUE(dlg.OnInitDialog());
              EXPECT_EQ(4, dlg.PageCount());
              EXPECT_FALSE(dlg.EventLogEnabled());
              EXPECT_TRUE(dlg.DvdEnabled());
              EXPECT_TRUE(dlg.CdEnabled());
              EXPECT_TRUE(dlg.FolderEnabled());
              EXPECT_EQ("/nowhere", dlg.m_strBackupFolder);
              // Counts the calls because the expectations in this callback would pass unnoticed if
              // the dialog were never shown. Returning false then makes the outcome kCancelled.
              ++shown;
              return false;
            }));
  EXPECT_EQ(1, shown);
  EXPECT_FALSE(Exists("/nowhere"));
  // Closes the shared application object while its temporary module folder still exists; the
  // folder object is destroyed when the test returns.
  app.ExitInstance();
}

}  // namespace
