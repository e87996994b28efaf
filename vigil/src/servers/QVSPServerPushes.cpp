// STAND-IN: the pushes to live viewers until the text sessions (QVTEXTSESSION) are built.
#include "base/QvAssert.h"
#include "core/DaemonTrace.h"
#include "servers/QVSPServer.h"

void CQVSPServer::NotifyManualRecordingChanged(int state) {
  DaemonTrace("live server stand-in: manual recording %d", state);
}

void CQVSPServer::UpdateIMVCameraPosition(DWORD dwCameraID) {
  if (dwCameraID % 10000 >= static_cast<DWORD>(MAX_NUM_OF_IPCAM)) {
    QV_ASSERT_FAILF("camera id %u", dwCameraID);
    return;
  }
  DaemonTrace("live server stand-in: lens position of camera %u", dwCameraID);
}

void CQVSPServer::SendProfileInfoToLiveViewer() { DaemonTrace("live server stand-in: stream profiles sent"); }

void CQVSPServer::SendIODeviceInfoToLiveViewer() {}

void CQVSPServer::OnStreamPlayed(int /*cameraIndex*/) {}
