// The viewer's "backup" command: the backup dialog, the checks of the
// target, the start line in the recorder's system log, the transfer, the
// description files, CD and DVD staging, and the end line.
//
// No disc is burnt: a CD or DVD backup is staged into a folder under the
// user's data folder with its "autorun.inf", and an ISO image of it is made
// when `xorriso` is installed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Replon/backup/BackupDlg.h"
#include "Replon/backup/BackupProgressDlg.h"

namespace replon {

struct ViewerSettings;

// What the command reads of the current server entry besides the dialog's
// source.
struct BackupServer {
  bool remote = true;
  int remoteFlag = 1;   // the entry's remote flag: 1 reports through a client
  int serverType = -1;  // the entry's type (-1 unknown)
  std::string address;
  DWORD port = 5160;
  DWORD session = 0;
  std::string user;
  QvppClientTimings timings;
};

enum class BackupOutcome {
  kCancelled,    // the dialog was cancelled or a confirmation refused
  kRefused,      // a message ended it before anything was copied
  kNetworkInit,  // BACKUPINIT failed: nothing reported
  kFailed,       // reported as failed
  kSucceeded,    // reported as successful
};

struct BackupCommandEnv {
  ViewerSettings* settings = nullptr;  // the six backup settings, read and written back
  BackupDlgSource source;
  BackupServer server;
  // The modal dialog; true on OK. Unset: cancelled.
  std::function<bool(CBackupDlg&)> showDialog;
  // The modal progress dialog; its result code. Unset: RunModal headless.
  std::function<int(CBackupProgressDlg&)> showProgress;
  // Where CD and DVD backups are staged; empty: "<data folder>/Backup".
  std::string stagingFolder;
  // The ISO image maker, run by argv when found on PATH; empty: none.
  std::string isoTool = "xorriso";
};

BackupOutcome RunBackup(BackupCommandEnv& env);

// The viewer's entry ("backup"): the instance's engine and switches and the
// application's current server; the windows are the Qt ones unless given.
BackupOutcome OnBackupCommand(int instance, ViewerSettings& settings,
                              std::function<bool(CBackupDlg&)> showDialog = nullptr,
                              std::function<int(CBackupProgressDlg&)> showProgress = nullptr);

// The staging folder of disc backups: "<data folder>/Backup" (made), ""
// when the data folder cannot be had.
std::string DiscStagingFolder();

}  // namespace replon
