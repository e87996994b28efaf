// STAND-IN for the live streaming server (QVSP) until it is built: it loads
// its port from "liveserver.ini" and really listens there, so the daemon's
// start-up fails as it must when the port is taken; every connection is
// closed at once and the viewer pushes do nothing.
//
// Threads: as CTCPService. m_bNeedRestart is set by the command loop and
// cleared by the monitor's housekeeping turn.
#pragma once

#include <atomic>

#include "base/QvString_linux.h"
#include "events/EventKinds.h"
#include "servers/RTSPServer.h"

constexpr int QVSP_DEFAULT_PORT = 5150;

class CQVSPServer : public CRTSPServer {
 public:
  CQVSPServer();
  ~CQVSPServer() override;

  // [LiveServer] Port (default 5150) and MaxConn of the named settings file.
  void LoadSetting(char* iniFile);
  void NotifyManualRecordingChanged(int started);
  void UpdateIMVCameraPosition(unsigned long cameraId);
  void SendProfileInfoToLiveViewer();
  void SendIODeviceInfoToLiveViewer();
  // STAND-IN (servers/LiveViewerPushStandin.cpp): records the event notice
  // for every viewer; TRUE.
  BOOL SendEventActionToLiveViewer(EVENT_TYPE eventType, BOOL bEventEnable, QvString sEventCustomizeMsg,
                                   DWORD dwDeviceID);

  std::atomic<BOOL> m_bNeedRestart;

 private:
  int m_maxConn;
};
