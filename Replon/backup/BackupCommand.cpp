/*
 * Runs a backup from the dialog to the closing log line. OnBackupCommand fills a BackupCommandEnv
 * from the application's current server and hands it to RunBackup, which does the work. RunBackup
 * shares the ViewerSettings with its caller: it seeds the dialog from them and writes them back
 * after OK. The target folder is settled before the first log line goes out, and the same lines
 * are reported again at the end with the result. Disc media get autorun.inf and, where possible,
 * an image before that last report.
 */
#include "Replon/backup/BackupCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Replon/backup/BackupText.h"
#include "Replon/backup/BackupWindows.h"
#include "Replon/app/FileUtil.h"
#include "Replon/app/ReplonApp.h"
#include "Replon/app/ViewerSettings.h"
#include "base/RunProgram_linux.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/platform/UserFolders.h"

namespace replon {

namespace ck = clientkit;

namespace {

void Error(UINT id) { ck::Ui().MessageBox(0, BackupText(id), BackupText(203), ck::MB_OK | ck::MB_ICONERROR); }

std::string Label(int media, const std::string& directory) {
  if (media == 1) return "(DVD)" + directory;
  if (media == 0) return "(CD-ROM)" + directory;
  return directory;
}

// The program's path on PATH; "" when none is executable.
std::string FindOnPath(const std::string& program) {
  const char* path = getenv("PATH");
  if (program.empty() || !path) return std::string();
  std::string list = path;
  for (size_t from = 0; from <= list.size();) {
    size_t to = list.find(':', from);
    // The last entry has no colon after it, so the list's end closes it: for "/usr/bin:/bin" (13
    // characters) from goes 0, 9, 14 and the loop ends. Empty entries, which a shell would take as
    // the current folder, are skipped.
    if (to == std::string::npos) to = list.size();
    const std::string dir = list.substr(from, to - from);
    if (!dir.empty()) {
      const std::string candidate = dir + "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    from = to + 1;
  }
  return std::string();
}

// "autorun.inf" as data: it names the player program, nothing runs it.
bool WriteAutorun(const std::string& folder) {
  FILE* f = fopen((folder + "/autorun.inf").c_str(), "w");
  if (!f) return false;
  fprintf(f, "[autorun]\nopen=%s\nicon=%s\n", kExecutableFiles[0], kExecutableFiles[0]);
  return fclose(f) == 0;
}

// An ISO image beside the staging folder, when the tool is installed. The
// user is told where the files are when no image could be made: the
// staged folder is the backup then.
void MakeIso(const std::string& tool, const std::string& folder) {
  const std::string path = FindOnPath(tool);
  const std::string image = folder + ".iso";
  // A failure from here on only brings up the message; there is no result, and RunBackup still
  // counts the backup as a success.
  std::string why;
  if (path.empty()) {
    why = "\"" + tool + "\" is not installed";
  } else if (QvRunProgram(path, {"-as", "mkisofs", "-quiet", "-J", "-r", "-o", image, folder}) != 0) {
    unlink(image.c_str());  // a cut image is no image
    why = "\"" + tool + "\" failed";
  }
  if (why.empty()) return;
  ck::Ui().MessageBox(0, "No disc image was made (" + why + "). The backup is in " + folder + ".", BackupText(204),
                      ck::MB_OK | ck::MB_ICONWARNING);
}

}  // namespace

std::string DiscStagingFolder() {
  char base[512];
  if (!ck::GetAppDataFolder(base)) return std::string();
  const std::string folder = std::string(base) + "Backup";
  return ck::MakeFolders(folder, 0700) ? folder : std::string();
}

BackupOutcome RunBackup(BackupCommandEnv& env) {
  ViewerSettings& s = *env.settings;
  CBackupDlg dlg(env.source);
  dlg.m_nMedia = s.mediaType;
  dlg.m_strBackupFolder = s.backupDirectory;
  dlg.m_bEventLog = s.eventLog;
  dlg.m_bSystemLog = s.systemLog;
  dlg.m_bCounterLog = s.counterLog;
  dlg.m_bPosRecord = s.posRecord;
  // Cancelling returns before the write-back, so the settings keep their old values. A missing
  // showDialog counts as a cancel.
  if (!env.showDialog || !env.showDialog(dlg)) return BackupOutcome::kCancelled;
  s.mediaType = dlg.m_nMedia;
  s.backupDirectory = dlg.m_strBackupFolder;
  s.eventLog = dlg.m_bEventLog;
  s.systemLog = dlg.m_bSystemLog;
  s.counterLog = dlg.m_bCounterLog;
  s.posRecord = dlg.m_bPosRecord;

  const std::string label = Label(s.mediaType, s.backupDirectory);
  const int count = (s.eventLog ? 1 : 0) + (s.systemLog ? 1 : 0) + (s.counterLog ? 1 : 0) + (s.posRecord ? 1 : 0);
  std::vector<BackupRange> ranges(1);
  ranges[0].start = dlg.m_start;
  ranges[0].end = dlg.m_end;
  ranges[0].cameras = dlg.m_cameraMask;
  const BackupServer& server = env.server;
  std::vector<std::string> lines;
  BuildBackupLogLines(lines, ranges, server.remote ? server.user : std::string(), label, count, server.remote,
                      server.address, s.mediaType == 2);

  // The local entry copies nothing: there is no server to fetch from.
  if (!server.remote) {
    Error(33104);
    return BackupOutcome::kRefused;
  }

  std::string target;
  if (s.mediaType == 2) {
    target = s.backupDirectory;
    // Only a hard disk folder needs asking: one for which IsPlayerProgramMissing answers false is
    // used only after Yes. An empty folder name skips the question and is refused below.
    if (!target.empty() && !IsPlayerProgramMissing(target) &&
        ck::Ui().MessageBox(0, BackupText(220), BackupText(204), ck::MB_ICONWARNING | ck::MB_YESNO) != ck::IDYES) {
      return BackupOutcome::kCancelled;
    }
  } else {
    target = env.stagingFolder.empty() ? DiscStagingFolder() : env.stagingFolder;
  }
  if (target.empty()) {
    Error(314);
    return BackupOutcome::kRefused;
  }

  BackupLogInfo info;
  info.version = "Backup 2.8.0";
  CQVPPClient client;
  client.SetPort(static_cast<int>(server.port));
  client.SetTimings(server.timings);
  // OnBackupCommand sets remote for any nonzero flag, but only the value 1 gets a client for the
  // log lines: with a flag of 2 the backup still runs and ReportBackupLog receives a null
  // reporter.
  CQVPPClient* reporter = server.remoteFlag == 1 ? &client : nullptr;
  // The second argument carries the state: 2 here at the start, then 1 for success or 0 for
  // failure at the end.
  ReportBackupLog(TRUE, 2, lines, reporter, server.address, server.session);

  CBackupProgressDlg progress;
  progress.SetTimings(server.timings, BackupProgressTimings());
  std::vector<std::string> discList;
  // The 64-bit camera mask travels as two DWORDs: camera 33, bit 32 of the mask, becomes bit 0 of
  // the second. discList is passed for DVD (1) only.
  if (!progress.Setup(server.address, server.port, server.session, target, dlg.m_start, dlg.m_end,
                      static_cast<DWORD>(dlg.m_cameraMask), static_cast<DWORD>(dlg.m_cameraMask >> 32), s.eventLog,
                      s.counterLog, s.systemLog, s.posRecord, s.mediaType != 2,
                      s.mediaType == 1 ? &discList : nullptr)) {
    Error(33104);
    return BackupOutcome::kRefused;
  }
  const int result = env.showProgress ? env.showProgress(progress) : progress.RunModal();
  bool ok = false;
  // Code 1 shows the message and goes on to the closing failure line; code 2 shows it and leaves
  // without one. Any other nonzero code is reported as failed with no message from here.
  if (result == 1 || result == 2) Error(33105);
  if (result == 2) return BackupOutcome::kNetworkInit;
  if (result == 0) {
    info.type = 1;
    info.source = server.serverType;
    info.serverAddress = server.address;
    info.note = progress.GetServerInfo();
    WriteBackupInfo(target, info);
    ok = s.mediaType == 2;
    // Disc media succeed once autorun.inf is written, and that must come before MakeIso so that
    // the image contains it.
    if (s.mediaType != 2) {
      ok = WriteAutorun(target);
      if (ok) MakeIso(env.isoTool, target);
    }
  }
  ReportBackupLog(TRUE, ok ? 1 : 0, lines, reporter, server.address, server.session);
  return ok ? BackupOutcome::kSucceeded : BackupOutcome::kFailed;
}

BackupOutcome OnBackupCommand(int instance, ViewerSettings& settings, std::function<bool(CBackupDlg&)> showDialog,
                              std::function<int(CBackupProgressDlg&)> showProgress) {
  BackupCommandEnv env;
  env.settings = &settings;
  env.source = BackupSourceFromApp(instance);
  env.showDialog = showDialog ? std::move(showDialog) : [](CBackupDlg& d) { return ShowBackupDialog(d); };
  env.showProgress =
      showProgress ? std::move(showProgress) : [](CBackupProgressDlg& d) { return ShowBackupProgress(d); };
  if (ServerEntry* entry = ReplonApp().GetCurrentServer()) {
    // A lastValue of 0 makes OnInitDialog clear and disable the event log choice.
    env.source.eventLogUnavailable = entry->lastValue == 0;
    env.server.remote = entry->remotePlayback != 0;
    env.server.remoteFlag = entry->remotePlayback;
    env.server.serverType = entry->serverKind;
    env.server.address = entry->address;
    env.server.port = entry->port;
    env.server.session = entry->sessionNo;
    env.server.user = entry->user;
    env.server.timings = entry->timings;
  }
  return RunBackup(env);
}

}  // namespace replon
