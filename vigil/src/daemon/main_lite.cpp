#include "daemon/main_lite.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "RTSPClient/UsageEnvironment/UsageEnvironment.h"
#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/Signals_linux.h"
#include "base/utils.h"
#include "core/DaemonTrace.h"
#include "core/DataCallback.h"
#include "core/IPCamStatus.h"
#include "core/QvLogD.h"
#include "core/UserList.h"
#include "daemon/DaemonCameras.h"
#include "daemon/DaemonCommands.h"
#include "daemon/DaemonQueue.h"
#include "daemon/DaemonTestClock.h"
#include "daemon/DaemonWiring.h"
#include "daemon/IPCamMonitor.h"
#include "events/EventActionManager.h"
#include "events/QVENServer.h"
#include "record/RecordFileManager.h"
#include "record/Scheduler.h"
#include "servers/QVPPServer.h"
#include "servers/QVSPServer.h"

std::atomic<BOOL> g_bQuit{FALSE};

void quit_prog(int) { g_bQuit = TRUE; }

void pipe_prog(int) {}

void traceConnParam(const LITE_CONNECT_PARAM*) {}

void traceVideoParam(CAMERA_VIDEO_PARAM*) {}

void preprocessingBeforeStart() {
  char* path = GetIniLocation("recordingmode.ini", INI_PERM_RO);
  if (path == nullptr) return;
  {
    CIniFile reader(path, INI_MODE_RO);
    free(path);
    if (!reader.IsOpened()) {
      QV_ASSERT_FAILF("recordingmode.ini not readable");
      return;
    }
    if (!reader.GetValue("Mode2", "RecordingMode").empty()) return;
  }
  path = GetIniLocation("recordingmode.ini", INI_PERM_RW);
  if (path == nullptr) {
    QV_ASSERT_FAILF("recordingmode.ini not writable");
    return;
  }
  CIniFile writer(path, INI_MODE_RW);
  free(path);
  if (!writer.IsOpened()) {
    QV_ASSERT_FAILF("recordingmode.ini not writable");
    return;
  }
  std::string mode = writer.GetValue("Mode", "RecordingMode");
  writer.SetValue("Mode2", mode == "Always" ? std::string("No") : mode, "RecordingMode");
  if (!writer.FlushToFile()) {
    QV_ASSERT_FAILF("recordingmode.ini not saved");
    return;
  }
  NotifyBackupConfToFlash("recordingmode.ini");
}

namespace {

// Step 3: per-channel tables and the edge flags as at a fresh start.
void ClearDaemonTables() {
  ClearChannelTables();
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) g_IMVCameraPosition.Set(ch, "Disable");
  g_statInfo.ClearEdgeFlags();
}

// Step 17. FALSE when the file cannot be written.
BOOL WritePidFile() {
  QvString path = QvRootPath(PATH_VAR_RUN_DIR) + "/vorn.pid";
  FILE* f = fopen(path.c_str(), "w");
  if (f == nullptr) return FALSE;
  fprintf(f, "%d", QvGetProcessId());
  return fclose(f) == 0;
}

// Step 19: both logs in today's folder of the current record location.
void StartTextLogs() {
  const QvString day = g_pRecordFileManager->TodayFolder(FALSE);
  if (day.empty()) {
    DaemonTrace("start: text logs wait for a record location");
    return;
  }
  g_pSystemLogd->Start(day.c_str());
  g_pEventLogd->Start(day.c_str());
  DaemonTrace("start: text logs in %s", day.c_str());
}

void ShutDown(int queueId) {
  RemoveCommandQueue(queueId);
  DaemonTrace("stop: command queue removed");
  g_pScheduler->Stop();
  DaemonTrace("stop: scheduler");
  g_pRecordFileManager->StopAll();
  DaemonTrace("stop: recording");
  g_pIPCamMonitor->Stop();
  DaemonTrace("stop: camera monitor");
  DataCallbackClose();
  DaemonTrace("stop: frame callbacks");
  g_pEventManager->Stop();
  DaemonTrace("stop: event engine");
  g_pSystemLogd->Stop();
  g_pEventLogd->Stop();
  DaemonTrace("stop: text logs");
}

}  // namespace

int lite_main(int, char**) {
  // Before any thread exists, so that every thread inherits the block and
  // only the watcher ever takes SIGINT and SIGTERM.
  QvBlockTerminationSignals();
  setvbuf(stdout, nullptr, _IOLBF, 0);
  DaemonTraceInit();
  // The cameras' RTSP sessions say how they went only to whoever traces.
  SetRtspChatter(DaemonTraceOn());
  DaemonInstallTestClock();
  DaemonInstallTestSupervision();

  setenv("LANG", "en_US.utf8", 1);
  setlocale(LC_CTYPE, "");
  DaemonTrace("start: locale");
  preprocessingBeforeStart();
  DaemonTrace("start: recording mode");
  ClearDaemonTables();
  DaemonTrace("start: channel tables");

  // Lives until the process ends.
  static CQvSignalWatcher watcher;
  watcher.Start(quit_prog);
  QvSetSignalHandler(SIGPIPE, pipe_prog);
  DaemonTrace("start: signals");

  g_systemInfo = new NVRStatusInfo;
  DaemonTrace("start: status table");
  g_pSystemLogd = new CQvLogD("vorn.log");
  g_pEventLogd = new CQvLogD("event.log");
  DaemonTrace("start: text logs created");
  g_UserList.LoadSetting("access");
  DaemonTrace("start: user list");
  g_pIPCamMonitor = new CIPCamMonitor;
  ConnectCameraMonitor();
  DaemonTrace("start: camera monitor created");
  char liveIni[] = "liveserver.ini";
  g_pQvspServer = new CQVSPServer;
  g_pQvspServer->LoadSetting(liveIni);
  DaemonTrace("start: live server created");
  g_pQvppServer = new CQVPPServer;
  g_pQvppServer->LoadSetting(liveIni);
  DaemonTrace("start: playback server created");
  char cmsIni[] = "cmsserver.ini";
  g_pQvenServer = new CQVENServer;
  g_pQvenServer->LoadSetting(cmsIni);
  DaemonTrace("start: event-notification server created");
  g_pRecordFileManager = new CRecordFileManager;
  ConnectFramePath();
  DaemonTrace("start: record store created");
  g_pScheduler = new Scheduler;
  DaemonTrace("start: scheduler created");
  g_pEventManager = new CEventActionManager;
  ConnectEventEngine();
  g_pEventManager->Initialize();
  DaemonTrace("start: event engine");
  g_pIPCamMonitor->Start();
  DaemonTrace("start: camera monitor started");
  DataCallbackInitial();
  DaemonTrace("start: frame callbacks");

  // Without either service the recorder is useless: give up at once.
  if (!g_pQvspServer->Start()) {
    DaemonTrace("start: live service failed on port %d", g_pQvspServer->GetPort());
    return 0;
  }
  DaemonTrace("start: live service on port %d", g_pQvspServer->GetPort());
  if (!g_pQvppServer->Start()) {
    DaemonTrace("start: playback service failed on port %d", g_pQvppServer->GetPort());
    return 0;
  }
  DaemonTrace("start: playback service on port %d", g_pQvppServer->GetPort());

  if (!WritePidFile()) {
    printf("pid file cannot be written; stopping after start-up\n");
    quit_prog(SIGINT);
  }
  DaemonTrace("start: pid file");
  g_pRecordFileManager->HandleConsistency();
  DaemonTrace("start: record consistency");
  StartTextLogs();
  g_pRecordFileManager->ConnectSystemLogDB();
  DaemonTrace("start: system-log database");
  g_pQvenServer->StartService();
  DaemonTrace("start: event-notification service");
  g_pEventManager->Start();
  DaemonTrace("start: event rules");
  ReloadLensPositions();
  DaemonTrace("start: lens positions");
  int cameras = CreateCamerasFromIni();
  DaemonTrace("start: cameras %d", cameras);
  g_pScheduler->Start();
  DaemonTrace("start: scheduler started");

  int queueId = -1;
  if (!CreateCommandQueue(CommandQueueMode(), &queueId)) return 0;
  DaemonTrace("start: command queue");
  g_pSystemLogd->WriteSystemStart();
  DaemonTrace("start: start message");
  g_DaylightSavingTime = GetDaylightSavingTime();
  DaemonTrace("start: command loop");

  RunCommandLoop(queueId, &watcher);
  ShutDown(queueId);
  QvEndProcess(0);
}
