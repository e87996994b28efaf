#include "servers/RTSPServer.h"

#include "base/QvAssert.h"
#include "servers/StandinService.h"

void CLivePacketPool::PutHeader(int camera, BYTE*, int) {
  if (camera < 0 || camera >= MAX_NUM_OF_IPCAM) QV_ASSERT_FAILF("camera %d", camera);
}

void CLivePacketPool::ClearPacketQueue(int ch) {
  if (ch < 0 || ch >= MAX_NUM_OF_IPCAM) QV_ASSERT_FAILF("channel %d", ch);
}

void CLivePacketPool::PutPacket(int camera, BYTE*, int, BYTE*, int, BOOL, _RecordingStatus) {
  if (camera < 0 || camera >= MAX_NUM_OF_IPCAM) QV_ASSERT_FAILF("camera %d", camera);
}

CRTSPServer::CRTSPServer() {}

CRTSPServer::~CRTSPServer() { SayBye(); }

CLivePacketPool* CRTSPServer::GetLiveSource(eLiveSourceType type) {
  if (type == kLiveSourceCIF) return &m_poolCIF;
  if (type == kLiveSourceQCIF) return &m_poolQCIF;
  return &m_poolMain;
}

DWORD CRTSPServer::GetLastAccessTime(eLiveSourceType) { return 0; }

void CRTSPServer::KillAll() {}

CTCPResponder* CRTSPServer::CreateResponder() { return new CStandinResponder; }
