#include "IPCamNAS/Vivotek/VivoIPCam.h"

#include <cstring>

#include "IPCamNAS/Vivotek/VivoIOHandler.h"
#include "IPCamNAS/Vivotek/VivoIPCamInfo.h"
#include "base/QvAssert.h"

namespace {

// The brands the factory row lists.

}  // namespace

CVivoIPCam::CVivoIPCam()
    : m_ModelSeries(Series_Unknown),
      m_Protocol(LITE_PROTOCOL_NONE),
      m_p6000Client(nullptr),
      m_p3000Client(nullptr),
      m_pRTSPClient(nullptr),
      m_pMjpgReceiver(nullptr),
      m_pIOHandler(nullptr),
      m_b7000V2SupportJoystick(FALSE),
      m_iLastPTZOperationX(0),
      m_iLastPTZOperationY(0),
      m_iLastPTZOperationZ(0),
      m_i7000V2SupportJoystickMaxSpeed(5),
      m_i7000V2SupportJoystickZoomSpeed(1),
      m_i7000V2SupportJoystickPanSpeed(1),
      m_i7000V2SupportJoystickTiltSpeed(1),
      m_iStreamNum(2),
      m_bLastMotionStatus(FALSE),
      m_dMotionStartTime(0) {
  m_FirmwareVersion[0] = '\0';
  memset(m_pRTPExtBuffer, 0, sizeof(m_pRTPExtBuffer));
  memset(&m_currParam, 0, sizeof(m_currParam));
  m_currParam.m_camid = -1;
  memset(&m_AudioInfo, 0, sizeof(m_AudioInfo));
  m_bAudioPacketReady = TRUE;
  m_iAudio_Package_Count = 5;
}

CVivoIPCam::~CVivoIPCam() {
  // The monitor disconnects a driver before destroying it.
  if (m_p6000Client != nullptr) QV_ASSERT_FAILF("6000-series client still held");
  if (m_p3000Client != nullptr) QV_ASSERT_FAILF("3000-series client still held");
  if (m_pRTSPClient != nullptr) QV_ASSERT_FAILF("RTSP source still held");
  if (m_pMjpgReceiver != nullptr) QV_ASSERT_FAILF("MJPEG receiver still held");
  StopStreams();
  m_sub_MjpegReceiver.Disconnect();
  m_qcif_MjpegReceiver.Disconnect();
  m_cif_MjpegReceiver.Disconnect();
}

BOOL CVivoIPCam::GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  return VivoGetSubStreamParam(param, sub);
}
