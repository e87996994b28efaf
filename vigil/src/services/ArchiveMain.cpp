#include "services/ArchiveMain.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "FtpClient/FtpClient.h"
#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/QvClock.h"
#include "base/QvAssert.h"
#include "base/Signals_linux.h"
#include "base/SysVQueue_linux.h"
#include "base/utils_files.h"
#include "base/utils_text.h"
#include "core/CamMsg.h"
#include "core/CommandQueueMode.h"
#include "services/ArchiveHandler.h"
#include "services/ArchiveJournal.h"
#include "services/FtpArchiveHandler.h"
#include "services/ArchiveTimings.h"

namespace {

constexpr const char* kIniName = "autoarchive.ini";

void Report(int code) { alertMainLite(code); }

void PrintErrno(const char* what, int err) {
  errno = err;
  perror(what);
}

#ifdef VIGIL_TEST_HOOKS
void InstallTestClock() { QvInstallOffsetClockFromEnv(); }
// Test builds: VIGIL_TEST_ARCHIVE_MS="turn,tick,controlRound,ioRound,stall"
// (milliseconds; 0 or missing keeps a value) shortens every wait.
void InstallTestTimings() {
  const char* text = getenv("VIGIL_TEST_ARCHIVE_MS");
  if (text == nullptr || *text == '\0') return;
  int v[5] = {0, 0, 0, 0, 0};
  sscanf(text, "%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4]);
  ArchiveTimings a;
  a.turnMs = v[0];
  a.tickMs = v[1];
  SetArchiveTimings(a);
  FtpTimings f{v[2], v[3], 0, v[4], 0, 0};
  FtpSetTimings(f);
}
#else
void InstallTestClock() {}
void InstallTestTimings() {}
#endif

// The settings file read in; null when missing or unreadable.
std::unique_ptr<CIniFile> OpenSettings() {
  char* path = GetIniLocation(kIniName, INI_PERM_RO);
  if (path == nullptr) return nullptr;
  std::unique_ptr<CIniFile> ini(new CIniFile(path, INI_MODE_RO));
  free(path);
  if (!ini->IsOpened()) return nullptr;
  return ini;
}

}  // namespace

int alertMainLite(int code) {
  int id = -1;
  if (QvSysVQueueGet(QvIpcKey(IPC_KEY_DAEMON_OFFSET), FALSE, 0, &id) != 0) return -1;
  char text[CAMMSG_TEXT_SIZE] = "ARCHIVE";
  // Never wait: a daemon that stopped reading must not stall the loop.
  const int rc = QvSysVQueueSend(id, code, text, sizeof(text), TRUE);
  if (rc == EAGAIN) QV_ASSERT_FAILF("archive report %d dropped: daemon queue full", code);
  return rc;
}

bool updateSchedule(IArchiveHandler* h) {
  if (h == nullptr) return false;
  std::unique_ptr<CIniFile> ini = OpenSettings();
  if (!ini) return false;
  const char* sec = "AutoArchive";
  const int enable = ini->GetIntValue("EnableAutoArchive", sec, 0);
  int t[6];
  const char* keys[6] = {"AutoArchiveTimeHour",        "AutoArchiveTimeMinute",  "AutoArchiveStartTimeHour",
                         "AutoArchiveStartTimeMinute", "AutoArchiveEndTimeHour", "AutoArchiveEndTimeMinute"};
  for (int i = 0; i < 6; ++i) t[i] = ini->GetIntValue(keys[i], sec, -1);
  DWORD64 mask = 0;
  for (int i = 0; i < ARCHIVE_CAMERA_COUNT; ++i) {
    char key[16];
    snprintf(key, sizeof(key), "Camera%02d", i + 1);
    if (ini->GetIntValue(key, sec, 0) > 0) mask |= DWORD64{1} << i;
  }
  for (int v : t) {
    if (v < 0) return false;
  }
  if (t[4] == 24 && t[5] == 0) {
    t[4] = 23;
    t[5] = 59;
  }
  CDateTime exec, start, end;
  exec.SetTime(t[0], t[1], 0);
  start.SetTime(t[2], t[3], 0);
  end.SetTime(t[4], t[5], 0);
  h->SetEnableAutoArchive(enable != 0);
  h->SetArchiveExecTime(exec);
  h->SetArchiveRange(start, end);
  h->SetArchiveChannels(mask);
  return true;
}

bool updateServerSettings(IArchiveHandler* h) {
  if (h == nullptr) return false;
  IArchiveServerSetting* s = CreateArchiveServerSetting(kARCHIVE_FTP);
  if (s == nullptr) return false;
  bool ok = false;
  std::unique_ptr<CIniFile> ini = OpenSettings();
  if (ini && ini->GetIntValue("ServerCount", "ArchiveServer", 0) == 1) {
    const char* sec = "ArchiveServer00";
    snprintf(s->host, sizeof(s->host), "%.127s", ini->GetValue("HostIP", sec).c_str());
    snprintf(s->username, sizeof(s->username), "%.31s", ini->GetValue("Username", sec).c_str());
    snprintf(s->password, sizeof(s->password), "%.31s", ini->GetValue("Password", sec).c_str());
    snprintf(s->remote_path, sizeof(s->remote_path), "%.255s", ini->GetValue("RemoteFolder", sec).c_str());
    s->port = ini->GetIntValue("Port", sec, -1);
    const bool usable = s->host[0] != '\0' && s->username[0] != '\0' && s->password[0] != '\0' &&
                        ini->GetValue("ServerType", sec) == "FTP" && s->port >= 1 && s->port <= 65535;
    if (usable) ok = h->SetArchiveServer(s) != FALSE;
  }
  memset(s->password, 0, sizeof(s->password));
  delete s;
  return ok;
}

bool isTimeToExecute(IArchiveHandler* h) {
  if (h == nullptr || !h->GetEnableAutoArchive()) return false;
  return h->IsTimeToExecute() != FALSE;
}

bool doArchive(IArchiveHandler* h) { return h != nullptr && h->StartArchive(Report) != FALSE; }

bool cancelArchive(IArchiveHandler* h) { return h != nullptr && h->StopArchive(Report) != FALSE; }

void reclaimHandler(IArchiveHandler* h) {
  if (h != nullptr) h->Reclaim();
}

void RunArchiveTurn(IArchiveHandler* handler, int queue, bool& isArchiving) {
  char text[AAMSG_TEXT_SIZE + 1] = {};
  const int rc = QvSysVQueueReceive(queue, -1000, text, AAMSG_TEXT_SIZE, TRUE, nullptr, nullptr);
  if (rc == 0) {
    const bool schedule = strcmp(text, "RELOADSCHEDULE") == 0;
    const bool server = strcmp(text, "RELOADSERVER") == 0;
    if (schedule || server) {
      if (cancelArchive(handler)) Report(4);
      if (schedule) updateSchedule(handler);
      else updateServerSettings(handler);
    }
  } else if (rc != EAGAIN && rc != ENOMSG) {
    PrintErrno("msgrcv failed:", rc);
  }

  if (!isTimeToExecute(handler)) {
    isArchiving = false;
  } else if (isArchiving) {
    SleepUs(500);
  } else {
    CDateTime taskStart, taskEnd;
    if (handler->GetTaskArchiveTime(taskStart, taskEnd)) {
      const CDateTime now = CDateTime::GetPresentTime();
      const CDateTime today(now.GetYear(), now.GetMonth(), now.GetDay(), taskStart.GetHour(), taskStart.GetMinute(), 0);
      // The run of an earlier day is still going: give up on it.
      if ((today - taskStart).GetTotalDays() >= 1 && cancelArchive(handler)) Report(3);
    }
    if (doArchive(handler)) isArchiving = true;
  }

  if (handler == nullptr) return;
  switch (handler->GetArchiveStatus()) {
    case kARCHIVE_ERROR:
      Report(3);
      Report(2);
      reclaimHandler(handler);
      break;
    case kARCHIVE_UNFINISHED:
      Report(3);
      reclaimHandler(handler);
      break;
    case kARCHIVE_FINISH:
      Report(5);
      reclaimHandler(handler);
      break;
    default: break;
  }
}

int archivemrg_main() {
  InstallTestClock();
  InstallTestTimings();
  // Before any thread: the upload worker inherits the block, and the quit
  // signals reach only the loop's timed wait.
  if (!QvBlockQuitSignals()) return -1;

  const int key = QvIpcKey(IPC_KEY_ARCHIVE_OFFSET);
  const unsigned int mode = CommandQueueMode();
  int queue = -1;
  int rc = QvSysVQueueGet(key, TRUE, mode, &queue);
  if (rc != 0) {
    PrintErrno("couldn't create IPC msg queue:", rc);
    return -1;
  }
  // Commands left from before the start are dropped with the old queue.
  rc = QvSysVQueueRemove(queue);
  if (rc != 0) PrintErrno("IPC_RMID failed:", rc);
  rc = QvSysVQueueGet(key, TRUE, mode, &queue);
  if (rc != 0) {
    PrintErrno("couldn't create IPC msg queue:", rc);
    return -1;
  }

  IArchiveHandler* handler = CreateArchiveHandler(kARCHIVE_FTP);
  if (handler == nullptr) QV_ASSERT_FAILF("no archive handler");
  updateSchedule(handler);
  updateServerSettings(handler);
  // A run that a crash or a kill cut is reported as a run not completed,
  // with its list, once the process is back.
  bool allDone = false;
  std::string partial, server;
  if (ArchiveJournalRecover(&allDone, &partial, &server)) {
    // The file it was uploading stays cut on the server: it goes, when the
    // server is still the run's.
    std::unique_ptr<IArchiveServerSetting> s(handler != nullptr ? handler->GetArchiveServer() : nullptr);
    if (!partial.empty() && s && ServerText(*s) == server) DeleteOnServer(s.get(), partial.c_str());
    if (s) memset(s->password, 0, sizeof(s->password));
    Report(allDone ? 5 : 3);
  }
  QvLowerPriority(9);

  bool isArchiving = false;
  for (;;) {
    if (QvWaitQuitSignal(static_cast<DWORD>(GetArchiveTimings().turnMs)) != 0) {
      QvRestoreQuitSignals();
      break;
    }

    RunArchiveTurn(handler, queue, isArchiving);
  }
  cancelArchive(handler);
  delete handler;
  QvSysVQueueRemove(queue);
  return 0;
}
