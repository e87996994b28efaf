#include "daemon/DaemonCommands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/Signals_linux.h"
#include "base/SysVQueue_linux.h"
#include "base/utils_text.h"
#include "daemon/DaemonCameras.h"
#include "daemon/DaemonQueue.h"
#include "core/DaemonTrace.h"
#include "daemon/IPCamMonitor.h"
#include "core/IPCamStatus.h"
#include "core/LoginNote.h"
#include "core/QvLogD.h"
#include "daemon/main_lite.h"
#include "events/EventActionManager.h"
#include "events/QVENServer.h"
#include "record/RecordFileManager.h"
#include "record/Scheduler.h"
#include "servers/QVPPServer.h"
#include "servers/QVSPServer.h"

namespace {

constexpr int kAllChannels = CAMMSG_TYPE_ALL_CHANNELS - 1;
constexpr int kLoginNoteMax = 65535;

// A command word as it may be shown on the console: control bytes as '?'.
void Printable(const char* word, char (&out)[CAMMSG_TEXT_SIZE + 1]) {
  size_t i = 0;
  for (; i < CAMMSG_TEXT_SIZE && word[i] != '\0'; ++i) {
    unsigned char c = static_cast<unsigned char>(word[i]);
    out[i] = (c < 0x20 || c >= 0x7F) ? '?' : static_cast<char>(c);
  }
  out[i] = '\0';
}

void Ignored(const char* word, long type, const char* why) {
  char shown[CAMMSG_TEXT_SIZE + 1];
  Printable(word, shown);
  printf("command \"%s\" type %ld ignored: %s\n", shown, type, why);
  DaemonTrace("ignored %s type %ld", shown, type);
}

// ---- cameras ----------------------------------------------------------------

// Re-reads the channel's record and its tables; FALSE when "camera.ini" does
// not open.
BOOL RefreshChannel(int ch, LITE_CONNECT_PARAM& record) {
  memset(&record, 0, sizeof(record));
  if (!ReadCameraRecord(ch, record)) return FALSE;
  SetChannelTables(ch, record);
  ReloadLensPositions();
  return TRUE;
}

void Reconnect(int ch) {
  LITE_CONNECT_PARAM record;
  if (!RefreshChannel(ch, record)) {
    printf("RECONN: camera.ini cannot be opened, channel %d unchanged\n", ch);
    return;
  }
  g_pIPCamMonitor->DestroyIPCam(ch, FALSE);
  // A record without host is refused here, which leaves the channel empty.
  g_pIPCamMonitor->CreateIPCam(&record, FALSE, FALSE);
  DaemonTrace("command RECONN channel %d host %s", ch, record.HostIP);
}

void CmdReconn(int, long, int ch) { Reconnect(ch); }

// Sets an event engine reload flag and wakes the engine, which otherwise
// sleeps until its next system check.
void MarkReload(NotifyModifyIni& flag) {
  flag.SetValue(1);
  if (g_pEventManager) g_pEventManager->WakeForReload();
}

void CmdCamMod(int, long, int ch) {
  Reconnect(ch);
  MarkReload(g_CameraNotifyModifyIni);
}

void CmdReconn1(int queueId, long, int ch) {
  LITE_CONNECT_PARAM record;
  if (!RefreshChannel(ch, record)) {
    printf("RECONN1: camera.ini cannot be opened, no reply\n");
    return;
  }
  g_pIPCamMonitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_QCIF, record.ID);
  g_pIPCamMonitor->DisconnectDualStreamingIPCam(kDUAL_STREAM_CIF, record.ID);
  g_pIPCamMonitor->DisconnectIPCam(record.ID, FALSE);
  g_pIPCamMonitor->ConnectIPCam(record.ID, FALSE);
  char ack[CAMMSG_TEXT_SIZE] = {};
  SendCommandReply(queueId, ack, sizeof(ack));
}

void CmdDisconn(int, long, int ch) {
  g_pIPCamMonitor->DestroyIPCam(ch, FALSE);
  if (g_pRecordFileManager && g_pRecordFileManager->IsStarted(ch)) g_pRecordFileManager->ConnectLost(ch);
}

void CmdLensUpdated(int, long, int ch) {
  ReloadLensPositions();
  if (!IsCameraChannel(ch)) return;
  g_pIPCamMonitor->DisconnectIPCam(ch, FALSE);
  g_pIPCamMonitor->ConnectIPCam(ch, FALSE);
  if (g_pQvspServer) g_pQvspServer->UpdateIMVCameraPosition(strtoul(g_CameraID.Get(ch).c_str(), nullptr, 10));
}

void CmdSubStreams(int, long, int) {
  g_pIPCamMonitor->ReloadSubStreaming();
  if (g_pQvspServer) g_pQvspServer->SendProfileInfoToLiveViewer();
}

// ---- status -----------------------------------------------------------------

// The recording-mode bits of channel ch under the scheduler's mode.
uint8_t ModeBits(int mode, int ch, bool started) {
  switch (mode) {
    case kRECORDING_MODE_ALWAYS:
      if (!g_pScheduler->GetAlwaysRecordingStatus(ch)) return 0;
      return CAMSTATUS_MODE_ALWAYS + (started ? CAMSTATUS_ACTIVE : 0);
    case kRECORDING_MODE_SCHEDULE: {
      int op = g_pRecordFileManager ? g_pRecordFileManager->GetCurrOperation(ch) : 0;
      return CAMSTATUS_MODE_SCHEDULE + ((op >= 1 && op <= 5) ? CAMSTATUS_ACTIVE : 0);
    }
    default: return 0;
  }
}

void CmdStatus(int queueId, long, int ch) {
  CamStatusReply reply;
  memset(&reply, 0, sizeof(reply));
  if (IsCameraChannel(ch)) {
    reply.status[0] = static_cast<uint8_t>(g_pIPCamMonitor->GetIPCamChStatus(ch));
  } else {
    IPCamStatus states[MAX_NUM_OF_IPCAM] = {};
    g_pIPCamMonitor->GetAllIPCamChStatus(states);
    int mode = g_pScheduler ? g_pScheduler->GetCurrRecordingMode() : kRECORDING_MODE_NONE;
    for (int j = 0; j < MAX_NUM_OF_IPCAM; ++j) {
      bool started = g_pRecordFileManager && g_pRecordFileManager->IsStarted(j);
      uint8_t bits = ModeBits(mode, j, started);
      if (g_pRecordFileManager && g_pRecordFileManager->DiskBehind(j)) bits |= CAMSTATUS_DISK_BEHIND;
      fprintf(stderr, "%d - %d\n", j, bits);
      reply.status[j] = static_cast<uint8_t>((states[j] & 3) | (started ? CAMSTATUS_RECORDING : 0) | bits);
      reply.framerate[j] = g_statInfo.g_fCallbackFramerate[j].load();
      reply.bitrate[j] = g_statInfo.g_fCallbackBitrate[j].load();
    }
  }
  SendCommandReply(queueId, &reply, sizeof(reply));
}

void CmdCpuMem(int queueId, long, int) {
  float cpu = 0;
  unsigned long total = 0, free = 0;
  g_pIPCamMonitor->GetCpuMemStatus(cpu, total, free);
  CamCpuMemReply reply;
  memset(&reply, 0, sizeof(reply));
  reply.cpu = cpu;
  reply.memTotal = static_cast<uint32_t>(total);
  reply.memFree = static_cast<uint32_t>(free);
  SendCommandReply(queueId, &reply, sizeof(reply));
}

// Not a web command: lets a console tool say why nothing is recorded.
void CmdDiskStatus(int queueId, long, int) {
  CamDiskReply reply;
  memset(&reply, 0, sizeof(reply));
  reply.outcome = STORAGE_PARAM::SP_UNKNOWN;
  reply.state = STORAGE_PARAM::ROOT_UNCHECKED;
  if (g_pRecordFileManager) {
    STORAGE_PARAM& storage = g_pRecordFileManager->Storage();
    reply.outcome = storage.GetError();
    reply.diskFull = g_pRecordFileManager->GetDiskFullStopRecording() ? 1 : 0;
    const std::vector<QvString> roots = storage.GetRoots();
    const std::vector<STORAGE_PARAM::ROOT_STATE> states = storage.GetRootStates();
    QvString volume;
    if (storage.GetStorageLocation(volume)) {
      reply.state = STORAGE_PARAM::ROOT_USABLE;
    } else {
      for (size_t i = 0; i < roots.size() && i < states.size(); ++i) {
        if (states[i] <= STORAGE_PARAM::ROOT_USABLE) continue;
        volume = roots[i];
        reply.state = states[i];
        break;
      }
    }
    snprintf(reply.volume, sizeof(reply.volume), "%s", volume.c_str());
  }
  SendCommandReply(queueId, &reply, sizeof(reply));
}

// ---- recording ----------------------------------------------------------------

void ManualRecord(int ch, BOOL start) {
  if (g_pScheduler == nullptr) return;
  if (IsCameraChannel(ch)) g_pScheduler->SetManualRecord(ch, start);
  else g_pScheduler->SetManualRecordAll(start);
}

void CmdStartRec(int, long, int ch) { ManualRecord(ch, TRUE); }
void CmdStopRec(int, long, int ch) { ManualRecord(ch, FALSE); }

void CmdRecMode(int, long, int) {
  if (g_pScheduler) g_pScheduler->LoadRecordingMode();
}

void ManualRecordNotice(int started) {
  if (g_pScheduler) g_pScheduler->LoadRecordingMode();
  if (g_pQvspServer) g_pQvspServer->NotifyManualRecordingChanged(started);
}

void CmdStartManuRec(int, long, int) { ManualRecordNotice(1); }
void CmdStopManuRec(int, long, int) { ManualRecordNotice(0); }

void CmdRecSche(int, long, int) {
  if (g_pScheduler) g_pScheduler->LoadSchedFile();
}

// ---- settings reloads ---------------------------------------------------------

void CmdEvtAct(int, long, int) { MarkReload(g_EventActionNotifyModifyIni); }
void CmdEmail(int, long, int) { MarkReload(g_EmailNotifyModifyIni); }
void CmdIOBoxMod(int, long, int) { MarkReload(g_IOBoxNotifyModifyIni); }
void CmdIOPinMod(int, long, int) { MarkReload(g_IOPinNotifyModifyIni); }

void CmdServer(int, long, int) {
  char ini[] = "liveserver.ini";
  int livePort = g_pQvspServer->GetPort();
  int playbackPort = g_pQvppServer->GetPort();
  g_pQvspServer->LoadSetting(ini);
  g_pQvppServer->LoadSetting(ini);
  // The monitor's housekeeping turn restarts a service whose port changed.
  if (g_pQvspServer->GetPort() != livePort) g_pQvspServer->m_bNeedRestart = TRUE;
  if (g_pQvppServer->GetPort() != playbackPort) g_pQvppServer->m_bNeedRestart = TRUE;
  DaemonTrace("command SERVER live %d playback %d", g_pQvspServer->GetPort(), g_pQvppServer->GetPort());
}

void CmdCmsServ(int, long, int) {
  char ini[] = "cmsserver.ini";
  int port = g_pQvenServer->GetPort();
  BOOL enable = g_pQvenServer->m_bEnable;
  g_pQvenServer->LoadSetting(ini);
  if (g_pQvenServer->GetPort() != port || g_pQvenServer->m_bEnable != enable) g_pQvenServer->m_bNeedRestart = TRUE;
  DaemonTrace("command CMSSERV port %d enable %d", g_pQvenServer->GetPort(),
              static_cast<int>(g_pQvenServer->m_bEnable));
}

// ---- logs -----------------------------------------------------------------------

// The decimal number right after "USERLOGIN" (0 when there is none; the
// word holds at most six more characters, so it cannot overflow).
int LoginNoteNumber(const char* word) {
  const char* digits = word + 9;
  int n = 0;
  for (int i = 0; digits[i] >= '0' && digits[i] <= '9'; ++i) n = n * 10 + (digits[i] - '0');
  return n;
}

void UserLogin(long type, const char* word) {
  int n = LoginNoteNumber(word);
  if (n < 1 || n > kLoginNoteMax) return Ignored(word, type, "no note number");
  QvString user, host, why;
  LoginNoteResult result = TakeLoginNote(n, user, host, why);
  if (result != kLoginNoteOk) {
    printf("USERLOGIN %d: %s\n", n, why.c_str());
    DaemonTrace("command USERLOGIN %d: %s", n, why.c_str());
    return;
  }
  if (g_pSystemLogd) g_pSystemLogd->WriteServiceLogin("Settings", user.c_str(), host.c_str());
  DaemonTrace("handled USERLOGIN %d", n);
}

void CmdArchive(int, long type, int) {
  if (g_pSystemLogd == nullptr || !g_pSystemLogd->WriteArchiveLog(static_cast<int>(type))) return;
  if (g_pEventManager) {
    if (type == 2) g_pEventManager->HandleExceptionEvent(System_UnableAccessFTP);
    if (type == 3) g_pEventManager->HandleExceptionEvent(System_UnfinishedBackup);
  }
}

void CmdRestart(int, long, int) { g_bQuit = TRUE; }

// ---- the table ----------------------------------------------------------------

typedef void (*CommandFunc)(int queueId, long type, int ch);

// Which message types a command takes; any other is ignored.
enum Target { kAnyType, kChannel, kChannelOrAll };

struct CommandRow {
  const char* word;
  Target target;
  CommandFunc func;
};

const CommandRow kCommands[] = {
    {"RECONN", kChannel, CmdReconn},
    {"CAMMOD", kChannel, CmdCamMod},
    {"RECONN1", kChannel, CmdReconn1},
    {"DISCONN", kChannel, CmdDisconn},
    {"STATUS", kChannelOrAll, CmdStatus},
    {"STOPREC", kChannelOrAll, CmdStopRec},
    {"STARTREC", kChannelOrAll, CmdStartRec},
    {"CPUMEM", kAnyType, CmdCpuMem},
    {"DISKSTATUS", kAnyType, CmdDiskStatus},
    {"RECMODE", kAnyType, CmdRecMode},
    {"STARTMANUREC", kAnyType, CmdStartManuRec},
    {"STOPMANUREC", kAnyType, CmdStopManuRec},
    {"RECSCHE", kAnyType, CmdRecSche},
    {"EVTACT", kAnyType, CmdEvtAct},
    {"SERVER", kAnyType, CmdServer},
    {"EMAIL", kAnyType, CmdEmail},
    {"CMSSERV", kAnyType, CmdCmsServ},
    {"ARCHIVE", kAnyType, CmdArchive},
    {"LENSUPDATED", kAnyType, CmdLensUpdated},
    {"SSUPDATED", kAnyType, CmdSubStreams},
    {"IOBOXMOD", kAnyType, CmdIOBoxMod},
    {"IOPINMOD", kAnyType, CmdIOPinMod},
    {"RESTART", kAnyType, CmdRestart},
};

}  // namespace

void HandleCommand(int queueId, long type, const char* text, size_t size) {
  // The word ends at its first NUL or after its 16 bytes, never beyond.
  char word[CAMMSG_TEXT_SIZE + 1] = {};
  memcpy(word, text, size < CAMMSG_TEXT_SIZE ? size : CAMMSG_TEXT_SIZE);
  const int ch = static_cast<int>(type - 1);

  if (strncmp(word, "USERLOGIN", 9) == 0) return UserLogin(type, word);
  for (const CommandRow& row : kCommands) {
    if (strcmp(word, row.word) != 0) continue;
    bool targetOk =
        row.target == kAnyType || IsCameraChannel(ch) || (row.target == kChannelOrAll && ch == kAllChannels);
    if (!targetOk) {
      // A sender waiting for a STATUS reply waits in vain: worth an assertion line.
      if (row.func == CmdStatus) QV_ASSERT_FAILF("STATUS for type %ld", type);
      return Ignored(word, type, "no such channel");
    }
    row.func(queueId, type, ch);
    DaemonTrace("handled %s type %ld", word, type);
    return;
  }
  Ignored(word, type, "unknown command");
}

void RunCommandLoop(int queueId, CQvSignalWatcher* watcher) {
  if (watcher) watcher->SetWakeTarget();
  while (!g_bQuit) {
    char text[CAMMSG_TEXT_SIZE];
    long type = 0;
    size_t received = 0;
    int err;
    {
      CQvWakeableScope wakeable;
      err = QvSysVQueueReceive(queueId, -CAMMSG_TYPE_MAX, text, sizeof(text), FALSE, &type, &received);
    }
    if (err != 0) {
      // A signal's interrupted wait is the usual one: said only when traced.
      if (DaemonTraceOn()) printf("msgrcv FAIL errno=%d\n", err);
      SleepMs(1);
      continue;
    }
    HandleCommand(queueId, type, text, received);
  }
  if (watcher) watcher->ClearWakeTarget();
}
