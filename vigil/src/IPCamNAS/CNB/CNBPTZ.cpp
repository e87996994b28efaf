// PTZ and presets of the CNB driver: "/cnb-cgi/ptzCtl" orders whose answers
// are not used. A stop sends the code after the last move's, whatever that
// move was. The camera numbers presets from 1; their names live in
// "CNBPresetName.ini", kept even when the camera refused the order.
#include <cstdio>

#include "IPCamNAS/CNB/CNBIPCam.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"

namespace {

constexpr int kPresets = 16;
// Numbers past the name slots are refused before they reach them.
constexpr int kPresetSlots = 32;
constexpr int kSpeed = 35;
constexpr int kZoomSpeed = 55;

}  // namespace

void CCNBIPCam::OnContinuousPTZ(const CNB_PTZ_PARAM* pParam) {
  if (GetChStatus() == qvCamDisconnect) return;
  QvString path;
  path.Format("/cnb-cgi/ptzCtl?cmd=%d&ps=%d&ts=%d", pParam->cmd, pParam->x, pParam->y);
  CamHttpSend(Target(), path.c_str(), CamTiming().recvMs);
}

void CCNBIPCam::ContinuousMove(eCNBPTZOperaion op, int cmd, int x, int y, int direction) {
  m_LastCmd = cmd;
  CNB_PTZ_PARAM param;
  param.op = op;
  param.cmd = cmd;
  param.x = x;
  param.y = y;
  param.direction = direction;
  OnContinuousPTZ(&param);
}

void CCNBIPCam::TiltUp() { ContinuousMove(CNB_PTZ_PANTILT, 65, 0, kSpeed); }
void CCNBIPCam::TiltDown() { ContinuousMove(CNB_PTZ_PANTILT, 67, 0, -kSpeed); }
void CCNBIPCam::PanLeft() { ContinuousMove(CNB_PTZ_PANTILT, 69, -kSpeed, 0); }
void CCNBIPCam::PanRight() { ContinuousMove(CNB_PTZ_PANTILT, 71, kSpeed, 0); }
void CCNBIPCam::UpLeft() { ContinuousMove(CNB_PTZ_PANTILT, 73, -kSpeed, kSpeed); }
void CCNBIPCam::UpRight() { ContinuousMove(CNB_PTZ_PANTILT, 75, kSpeed, kSpeed); }
void CCNBIPCam::DownLeft() { ContinuousMove(CNB_PTZ_PANTILT, 77, -kSpeed, -kSpeed); }
void CCNBIPCam::DownRight() { ContinuousMove(CNB_PTZ_PANTILT, 79, kSpeed, -kSpeed); }
void CCNBIPCam::ZoomWide() { ContinuousMove(CNB_PTZ_Z, 53, 0, 0, -kZoomSpeed); }
void CCNBIPCam::ZoomTele() { ContinuousMove(CNB_PTZ_Z, 55, 0, 0, kZoomSpeed); }

void CCNBIPCam::Stop(eCNBPTZOperaion op, int expected1, int expected2, int expected3, int expected4) {
  const int last = m_LastCmd;
  if (last != expected1 && last != expected2 && last != expected3 && last != expected4)
    QV_ASSERT_FAILF("CNB stop after move %d", last);
  CNB_PTZ_PARAM param;
  param.op = op;
  param.cmd = last + 1;
  OnContinuousPTZ(&param);
}

void CCNBIPCam::PanStop() { Stop(CNB_PTZ_PANTILT, 69, 71); }
void CCNBIPCam::TiltStop() { Stop(CNB_PTZ_PANTILT, 65, 67); }
void CCNBIPCam::TiltPanStop() { Stop(CNB_PTZ_PANTILT, 73, 75, 77, 79); }
void CCNBIPCam::ZoomStop() { Stop(CNB_PTZ_Z, 53, 55); }

void CCNBIPCam::OnPtz(int param) {
  if (GetChStatus() != qvCamConnected) return;
  QvString path;
  path.Format("/cnb-cgi/ptzCtl?cmd=%d&id=%d", param, m_CameraID);
  CamHttpSend(Target(), path.c_str(), CamTiming().recvMs);
}

void CCNBIPCam::Home() {
  QvString path;
  path.Format("/cnb-cgi/ptzCtl?cmd=44&id=%d", m_CameraID);
  CamHttpSend(Target(), path.c_str(), CamTiming().recvMs);
}

void CCNBIPCam::PresetOrder(const char* format, int number) {
  QvString path;
  path.Format(format, m_CameraID, number + 1);
  CamHttpSend(Target(), path.c_str(), CamTiming().recvMs);
}

void CCNBIPCam::SetPreset(BYTE presetNumber, const char* pPresetName) {
  if (GetChStatus() == qvCamDisconnect || presetNumber >= kPresetSlots) return;
  PresetOrder("/cnb-cgi/ptzCtl?cmd=100&&id=%d&pr=%d", presetNumber);
  const std::string name = CamPresetNameValue(pPresetName);
  snprintf(m_PresetName[presetNumber], sizeof(m_PresetName[presetNumber]), "%s", name.c_str());
  if (!CamSavePresetName(kCNBPresetFile, GetID(), presetNumber, name.c_str()))
    QV_ASSERT_FAILF("CNB preset name not saved");
}

void CCNBIPCam::ClearPreset(BYTE presetNumber) {
  if (GetChStatus() == qvCamDisconnect || presetNumber >= kPresetSlots) return;
  PresetOrder("/cnb-cgi/ptzCtl?cmd=101&&id=%d&pr=%d", presetNumber);
  m_PresetName[presetNumber][0] = '\0';
  CamSavePresetName(kCNBPresetFile, GetID(), presetNumber, "");
}

void CCNBIPCam::GoToPreset(BYTE presetNumber) {
  if (GetChStatus() == qvCamDisconnect || Row() == nullptr || (m_dwPTZCaps & 0x41) == 0) return;
  PresetOrder("/cnb-cgi/ptzCtl?cmd=102&id=%d&ps=36&ts=36&pr=%d", presetNumber);
}

void CCNBIPCam::GetPresetParam(int& nMaxPresetNum, BOOL& bHasIndex) {
  nMaxPresetNum = kPresets;
  bHasIndex = FALSE;
}

const TCHAR* CCNBIPCam::GetPresetName(int preset_no) {
  if (preset_no < 0 || preset_no >= kPresets) return "";
  return m_PresetName[preset_no];
}

BOOL CCNBIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  CamLoadPresetNames(kCNBPresetFile, GetID(), m_PresetName);
  return TRUE;
}
