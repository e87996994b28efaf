// PTZ, joystick and presets of the Sanyo driver: "/cgi-bin/opecmd.cgi"
// orders on a connected camera. The PTZ domes (HD_3) follow the joystick
// with speeds; the others take the base class's mapping. Preset names live
// in "SanyoPresetName.ini" and are kept only when the camera took the
// position.
#include <cstdio>
#include <cstdlib>

#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Sanyo/SanyoIPCam.h"
#include "base/QvAssert.h"

namespace {

constexpr DWORD kJoystickPauseMs = 50;
constexpr DWORD kPresetBits = qvPTZEnable | qvPTZPreset;

CamPresetFile PresetFile(int limit) { return CamPresetFile{"SanyoPresetName.ini", limit, limit}; }

}  // namespace

void CSanyoIPCam::OnPtz(int PTZ_control) {
  if (GetChStatus() != qvCamConnected) return;
  static const struct {
    int code;
    const char* path;
  } kOrders[] = {{100, "/cgi-bin/opecmd.cgi?ope=51&cmd=4"},    {101, "/cgi-bin/opecmd.cgi?ope=51&cmd=5"},
                 {102, "/cgi-bin/opecmd.cgi?ope=51&cmd=2"},    {103, "/cgi-bin/opecmd.cgi?ope=51&cmd=7"},
                 {104, "/cgi-bin/opecmd.cgi?ope=51&cmd=1"},    {105, "/cgi-bin/opecmd.cgi?ope=51&cmd=3"},
                 {106, "/cgi-bin/opecmd.cgi?ope=51&cmd=6"},    {107, "/cgi-bin/opecmd.cgi?ope=51&cmd=8"},
                 {109, "/cgi-bin/opecmd.cgi?ope=51&cmd=12"},   {110, "/cgi-bin/opecmd.cgi?ope=51&cmd=9"},
                 {111, "/cgi-bin/opecmd.cgi?ope=51&cmd=10"},   {112, "/cgi-bin/opecmd.cgi?ope=51&cmd=11"},
                 {120, "/cgi-bin/opecmd.cgi?ope=49&action=0"}, {121, "/cgi-bin/opecmd.cgi?ope=49&action=1"},
                 {122, "/cgi-bin/opecmd.cgi?ope=49&action=3"}};
  for (const auto& o : kOrders)
    if (o.code == PTZ_control) Send(o.path);
}

BOOL CSanyoIPCam::SupportMove() { return Row() != nullptr && Row()->Series == Series_HD_3 ? TRUE : FALSE; }

void CSanyoIPCam::Move(int x, int y) {
  if (GetChStatus() != qvCamConnected || (m_dwPTZCaps & (qvPTZEnable | qvPTZPane | qvPTZTilt)) == 0) return;
  const int pan = x > 159 ? 1 : 2;
  const int tilt = y > 119 ? 2 : 1;
  const int panShift = abs(100 * x - 16000) / 160;
  const int tiltShift = abs(100 * y - 12000) / 120;
  Send(QvString().Format("/cgi-bin/opecmd.cgi?ope=20&pan_dir=%d&tilt_dir=%d&pan_percent=%d&tilt_percent=%d", pan, tilt,
                         panShift, tiltShift));
}

void CSanyoIPCam::PTZbyJoystick(int x, int y, int z) {
  if (GetChStatus() != qvCamConnected) return;
  if (x < -9 || x > 9 || y < -9 || y > 9 || z < -9 || z > 9) {
    QV_ASSERT_FAILF("Sanyo joystick %d %d %d", x, y, z);
    return;
  }
  if (Row() == nullptr || Row()->Series != Series_HD_3) {
    CIPCamBaseLite::PTZbyJoystick(x, y, z);
    return;
  }
  auto send = [this](const QvString& path) {
    Send(path);
    CamSleepMs(kJoystickPauseMs);
  };
  if (x == m_iLastPTZOperationX && y == m_iLastPTZOperationY && z != m_iLastPTZOperationZ) {
    send(z > 0   ? "/cgi-bin/opecmd.cgi?ope=51&cmd=9"
         : z < 0 ? "/cgi-bin/opecmd.cgi?ope=51&cmd=10"
                 : "/cgi-bin/opecmd.cgi?ope=51&cmd=11");
  } else {
    const int pSpeed = abs(7 * x / 9), tSpeed = abs(7 * y / 9);
    if (x > 0) send(QvString().Format("/cgi-bin/opecmd.cgi?ope=51&cmd=5&p_speed=%d", pSpeed));
    if (x < 0) send(QvString().Format("/cgi-bin/opecmd.cgi?ope=51&cmd=4&p_speed=%d", pSpeed));
    if (y > 0) send(QvString().Format("/cgi-bin/opecmd.cgi?ope=51&cmd=2&t_speed=%d", tSpeed));
    if (y < 0) send(QvString().Format("/cgi-bin/opecmd.cgi?ope=51&cmd=7&t_speed=%d", tSpeed));
    if (x == 0 && y == 0) send("/cgi-bin/opecmd.cgi?ope=51&cmd=12");
  }
  m_iLastPTZOperationX = x;
  m_iLastPTZOperationY = y;
  m_iLastPTZOperationZ = z;
}

int CSanyoIPCam::PresetLimit() const { return Row() != nullptr && Row()->Series == Series_HD_3 ? 16 : 8; }

void CSanyoIPCam::SetPreset(BYTE presetNumber, const char* pPresetName) {
  if (GetChStatus() == qvCamDisconnect || (m_dwPTZCaps & kPresetBits) == 0 || presetNumber >= PresetLimit()) return;
  if (!Send(QvString().Format("/cgi-bin/opecmd.cgi?ope=8&registration=%d", presetNumber + 1))) {
    QV_ASSERT_FAILF("Sanyo preset %d not set", presetNumber);
    return;
  }
  if (!SavePresetNameInIni(static_cast<int>(GetID()), presetNumber, pPresetName))
    QV_ASSERT_FAILF("Sanyo preset name not saved");
}

void CSanyoIPCam::GoToPreset(BYTE presetNumber) {
  if (GetChStatus() == qvCamDisconnect || (m_dwPTZCaps & kPresetBits) == 0 || presetNumber >= PresetLimit() ||
      m_PresetName[presetNumber][0] == '\0')
    return;
  if (!Send(QvString().Format("/cgi-bin/opecmd.cgi?ope=11&execution=%d", presetNumber + 1)))
    QV_ASSERT_FAILF("Sanyo preset %d not recalled", presetNumber);
}

void CSanyoIPCam::ClearPreset(BYTE presetNumber) {
  if (GetChStatus() == qvCamDisconnect || (m_dwPTZCaps & kPresetBits) == 0 || presetNumber >= PresetLimit() ||
      m_PresetName[presetNumber][0] == '\0')
    return;
  m_PresetName[presetNumber][0] = '\0';
  SavePresetNameInIni(static_cast<int>(GetID()), presetNumber, "");
}

void CSanyoIPCam::GetPresetParam(int& nMaxPresetNum, BOOL& bHasIndex) {
  nMaxPresetNum = Row() != nullptr && (m_dwPTZCaps & kPresetBits) != 0 ? PresetLimit() : 0;
  bHasIndex = TRUE;
}

const TCHAR* CSanyoIPCam::GetPresetName(int preset_no) {
  if (preset_no < 0 || preset_no >= 32) return "";
  return m_PresetName[preset_no];
}

BOOL CSanyoIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect || (m_dwPTZCaps & kPresetBits) == 0) return FALSE;
  LoadPresetNameFromIni(static_cast<int>(GetID()), m_PresetName);
  return TRUE;
}

BOOL CSanyoIPCam::LoadPresetNameFromIni(int iID, char sPresetName[][64]) {
  return CamLoadPresetNames(PresetFile(PresetLimit()), iID, sPresetName);
}

BOOL CSanyoIPCam::SavePresetNameInIni(int iID, int iPresetNumber, const char* sPresetName) {
  return CamSavePresetName(PresetFile(PresetLimit()), iID, iPresetNumber, sPresetName);
}
