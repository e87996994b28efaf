#include "servers/QVSPServer.h"

#include "base/QvAssert.h"
#include "core/DaemonTrace.h"
#include "servers/StandinService.h"

CQVSPServer::CQVSPServer() : m_bNeedRestart(FALSE), m_maxConn(0) { SetPort(QVSP_DEFAULT_PORT); }

CQVSPServer::~CQVSPServer() { SayBye(); }

void CQVSPServer::LoadSetting(char* iniFile) {
  SetPort(StandinIniInt(iniFile, "LiveServer", "Port", QVSP_DEFAULT_PORT));
  m_maxConn = StandinIniInt(iniFile, "LiveServer", "MaxConn", 0);
}

void CQVSPServer::NotifyManualRecordingChanged(int started) {
  DaemonTrace("live server stand-in: manual recording %d", started);
}

void CQVSPServer::UpdateIMVCameraPosition(unsigned long cameraId) {
  if (cameraId % 10000 >= static_cast<unsigned long>(MAX_NUM_OF_IPCAM)) {
    QV_ASSERT_FAILF("camera id %lu", cameraId);
    return;
  }
  DaemonTrace("live server stand-in: lens position of camera %lu", cameraId);
}

void CQVSPServer::SendProfileInfoToLiveViewer() { DaemonTrace("live server stand-in: stream profiles sent"); }

void CQVSPServer::SendIODeviceInfoToLiveViewer() {}
