// The backup command set up as the viewer's page sets it for a hard-disk
// backup of a recorder's range: its dialog confirmed as it opens.
#pragma once

#include <cstdint>
#include <string>

#include "Replon/backup/BackupCommand.h"
#include "Replon/backup/BackupDlg.h"
#include "Replon/app/ViewerSettings.h"

namespace recorderrun {

// The first `cameras` cameras over [begin, end] from the recorder at port,
// on the session of a "viewer" login, into folder; settings (which the
// command reads and writes back) must outlive the run.
inline replon::BackupCommandEnv HardDiskBackup(replon::ViewerSettings& settings, const std::string& folder, int port,
                                               DWORD session, int cameras, const clientkit::CDateTime& begin,
                                               const clientkit::CDateTime& end) {
  settings.mediaType = 2;
  settings.backupDirectory = folder;
  replon::BackupCommandEnv env;
  env.settings = &settings;
  env.source.address = env.server.address = "127.0.0.1";
  env.source.port = env.server.port = static_cast<DWORD>(port);
  env.source.session = env.server.session = session;
  env.source.cameraCount = cameras;
  env.source.begin = begin;
  env.source.end = end;
  env.source.engineMask = (uint64_t{1} << cameras) - 1;
  env.server.serverType = 1;
  env.server.user = "viewer";
  env.showDialog = [](replon::CBackupDlg& dlg) { return dlg.OnInitDialog() && dlg.OnOK(); };
  return env;
}

}  // namespace recorderrun
