// The ACTi driver's PTZ, preset and digital-output operations.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "IPCamNAS/ACTi/ACTiDevice.h"
#include "IPCamNAS/ACTi/ACTiIPCam.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kPresets = ACTI_PRESET_COUNT;
constexpr DWORD kZoomSpeedGapMs = 10;
constexpr DWORD kAfterExchangeMs = 200;

}  // namespace

void ACTiDecideMovingDirectionAndSpeed(int width, int height, int x, int y, char* direction, BYTE& panSpeed,
                                       BYTE& tiltSpeed) {
  panSpeed = tiltSpeed = 0;
  const int columnWidth = width / 10;
  const int rowHeight = height / 8;
  const int column = columnWidth != 0 ? x / columnWidth : -1;
  const int row = rowHeight != 0 ? y / rowHeight : -1;
  bool left = false;
  bool right = false;
  bool up = false;
  if (column >= 0 && column <= 4) {
    left = true;
    panSpeed = static_cast<BYTE>(5 - column);
  } else if (column >= 5 && column <= 9) {
    right = true;
    panSpeed = static_cast<BYTE>(column - 4);
  }
  if (row >= 0 && row <= 3) {
    up = true;
    tiltSpeed = static_cast<BYTE>(4 - row);
  } else if (row >= 4 && row <= 7) {
    tiltSpeed = static_cast<BYTE>(row - 3);
  }
  const bool down = row >= 4 && row <= 7;
  const char* text = "MOVEDOWNRIGHT";
  if (left && up) {
    text = "MOVEUPLEFT";
  } else if (left && down) {
    text = "MOVEDOWNLEFT";
  } else if (right && up) {
    text = "MOVEUPRIGHT";
  }
  strcpy(direction, text);
}

bool CACTiIPCam::DynaColor() const {
  const int t = PtzType();
  return t == PTZ_PROTOCOL_ACTI_65xx_Dyna || t == PTZ_PROTOCOL_ACTI_66xx_Dyna || t == PTZ_PROTOCOL_ACTI_Dyna;
}

bool CACTiIPCam::SingleSpeed() const {
  const int t = PtzType();
  return t == PTZ_PROTOCOL_ACTI_6200_EyeView || t == PTZ_PROTOCOL_ACTI_8211_VISCA || t == PTZ_PROTOCOL_ACTI_8511_VISCA;
}

BOOL CACTiIPCam::ConnectPTZ() {
  if (m_pSocketPTZ) {
    QV_ASSERT_FAILF("ACTi camera %ld: PTZ connection left over", GetID());
  } else {
    m_pSocketPTZ.reset(new CSocketHelper(false));
  }
  m_pSocketPTZ->Close();
  m_pSocketPTZ->SetRecvTimeout(CamTiming().recvMs);
  m_pSocketPTZ->Open(m_HostIP, m_ControlPort, CamTiming().longOrderMs);
  m_PTZConnectionStatus = m_pSocketPTZ->IsOk() ? ACTi_PTZ_Connected : ACTi_PTZ_Idle;
  return m_pSocketPTZ->IsOk() ? TRUE : FALSE;
}

BOOL CACTiIPCam::DisconnectPTZ() {
  if (!m_pSocketPTZ) return FALSE;
  const bool open = m_pSocketPTZ->IsOk();
  if (open) {
    m_pSocketPTZ->Close();
    m_PTZConnectionStatus = ACTi_PTZ_Idle;
  }
  m_pSocketPTZ.reset();
  return open ? TRUE : FALSE;
}

BOOL CACTiIPCam::CheckPTZIDPassword(const char* id, const char* password) {
  const std::string login = ACTiControlLogin(id, password);
  BYTE reply[kACTiLoginSize];
  try {
    m_pSocketPTZ->_Send(login.data(), kACTiLoginSize);
    m_pSocketPTZ->Recv(reply, kACTiLoginSize);
  } catch (int) {
    QV_ASSERT_FAILF("ACTi camera %ld: PTZ login exchange failed", GetID());
    return FALSE;
  }
  m_TheTokenHolder = static_cast<int>(ACTiU32(reply, 8));
  if (ACTiU32(reply, 0) != 0) return FALSE;
  m_PTZConnectionStatus = ACTi_PTZ_IDPassed;
  return TRUE;
}

BOOL CACTiIPCam::SendPTZCommand(DWORD command, const BYTE* data, DWORD len) {
  std::string block;
  if (!ACTiCommandBlock(command, len != 0 ? data : nullptr, data != nullptr ? len : 0, &block)) return FALSE;
  try {
    m_pSocketPTZ->_Send(block.data(), static_cast<int>(block.size()));
  } catch (int) {
    return FALSE;
  }
  return TRUE;
}

void CACTiIPCam::OnPtz(const char* command, BYTE param1, BYTE param2) {
  CQvAutoLock lock(&m_csPTZ);
  if (!ConnectedForPtz()) return;
  std::string zoomSpeed;
  const int t = PtzType();
  if (strstr(command, "ZOOM") != nullptr &&
      (t == PTZ_PROTOCOL_ACTI_6100_PelcoD || t == PTZ_PROTOCOL_ACTI_6200_PelcoD || t == PTZ_PROTOCOL_ACTI_PelcoD)) {
    DWORD len = 0;
    const BYTE* bytes = PTZGetString(m_hPTZ, "ZOOMSPEED", param1, param2, &len);
    if (bytes != nullptr) zoomSpeed.assign(reinterpret_cast<const char*>(bytes), len);
  }
  DWORD len = 0;
  const BYTE* bytes = PTZGetString(m_hPTZ, command, param1, param2, &len);
  if (bytes == nullptr) return;
  // The bytes live in the device until its next lookup: keep a copy.
  const std::string data(reinterpret_cast<const char*>(bytes), len);
  if (!ConnectPTZ()) return;
  if (m_PTZConnectionStatus >= ACTi_PTZ_IDPassed || CheckPTZIDPassword(m_UserName, m_Password)) {
    if (!zoomSpeed.empty()) {
      SendPTZCommand(kACTiPTZCommand, reinterpret_cast<const BYTE*>(zoomSpeed.data()),
                     static_cast<DWORD>(zoomSpeed.size()));
      SleepMs(kZoomSpeedGapMs);
    }
    SendPTZCommand(kACTiPTZCommand, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
  }
  DisconnectPTZ();
  SleepMs(kAfterExchangeMs);
}

void CACTiIPCam::PanRight() { OnPtz("PANRIGHT", static_cast<BYTE>(m_iPanSpeed), 0); }
void CACTiIPCam::PanLeft() { OnPtz("PANLEFT", static_cast<BYTE>(m_iPanSpeed), 0); }
void CACTiIPCam::TiltDown() { OnPtz("TILTDOWN", static_cast<BYTE>(m_iTiltSpeed), 0); }
void CACTiIPCam::TiltUp() { OnPtz("TILTUP", static_cast<BYTE>(m_iTiltSpeed), 0); }
void CACTiIPCam::ZoomWide() { OnPtz("ZOOMOUT", 1, 0); }
void CACTiIPCam::ZoomTele() { OnPtz("ZOOMIN", 1, 0); }
void CACTiIPCam::Home() { OnPtz("PANTILTHOME", 0, 0); }

void CACTiIPCam::Diagonal(const char* command) {
  if (SingleSpeed()) {
    OnPtz(command, static_cast<BYTE>((m_iPanSpeed + m_iTiltSpeed) / 2), 0);
  } else {
    OnPtz(command, static_cast<BYTE>(m_iPanSpeed), static_cast<BYTE>(m_iTiltSpeed));
  }
}

void CACTiIPCam::UpRight() { Diagonal("MOVEUPRIGHT"); }
void CACTiIPCam::UpLeft() { Diagonal("MOVEUPLEFT"); }
void CACTiIPCam::DownRight() { Diagonal("MOVEDOWNRIGHT"); }
void CACTiIPCam::DownLeft() { Diagonal("MOVEDOWNLEFT"); }

void CACTiIPCam::FocusNear() {
  if (GetChStatus() != qvCamConnected) return;
  OnPtz("FOCUSIN", 1, 0);
  FocusStop();
}

void CACTiIPCam::FocusFar() {
  if (GetChStatus() != qvCamConnected) return;
  OnPtz("FOCUSOUT", 1, 0);
  FocusStop();
}

void CACTiIPCam::StopMove() {
  if (DynaColor()) {
    OnPtz("PANRIGHT", 0, 0);
  } else {
    OnPtz("PANTILTSTOP", 0, 0);
  }
}

void CACTiIPCam::PanStop() { StopMove(); }
void CACTiIPCam::TiltStop() { DynaColor() ? OnPtz("TILTDOWN", 0, 0) : OnPtz("PANTILTSTOP", 0, 0); }
void CACTiIPCam::ZoomStop() { OnPtz("ZOOMSTOP", 0, 0); }
void CACTiIPCam::FocusStop() { OnPtz("FOCUSSTOP", 0, 0); }
void CACTiIPCam::TiltPanStop() { StopMove(); }

void CACTiIPCam::Move(int x, int y) {
  if (GetChStatus() != qvCamConnected) return;
  char direction[16];
  BYTE pan = 0;
  BYTE tilt = 0;
  ACTiDecideMovingDirectionAndSpeed(320, 240, x, y, direction, pan, tilt);
  if (SingleSpeed()) {
    OnPtz(direction, static_cast<BYTE>((pan + tilt) / 2), 0);
  } else {
    OnPtz(direction, pan, tilt);
  }
  StopMove();
}

LITE_CONNECT_PARAM CACTiIPCam::PresetRecord() const {
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  snprintf(p.HostIP, sizeof(p.HostIP), "%s", m_HostIP);
  snprintf(p.UserName, sizeof(p.UserName), "%s", m_UserName);
  snprintf(p.Password, sizeof(p.Password), "%s", m_Password);
  p.Port = m_Port;
  p.Channel = m_Channel;
  p.ID = GetID();
  p.Brand = LITE_BRAND_ACTi;
  p.Manufacturer = LITE_MANUFACTORER_ACTi;
  return p;
}

void CACTiIPCam::StorePresetName(int preset) {
  ACTi_PTZ_PARAM_INI flags;
  memset(&flags, 0, sizeof(flags));
  flags.PresetNameIni[preset] = TRUE;
  const LITE_CONNECT_PARAM record = PresetRecord();
  ACTiSavePTZParamInIni(&record, &m_ptzParam, &flags);
}

void CACTiIPCam::SetPreset(BYTE preset, const char* name) {
  if (GetChStatus() != qvCamConnected || preset >= kPresets) return;
  if (name != nullptr && name[0] != '\0') {
    snprintf(m_ptzParam.PresetName[preset], sizeof(m_ptzParam.PresetName[preset]), "%s", name);
  }
  StorePresetName(preset);
  OnPtz("PRESETSET", static_cast<BYTE>(preset + 1), 0);
}

void CACTiIPCam::ClearPreset(BYTE preset) {
  if (GetChStatus() == qvCamDisconnect || preset >= kPresets) return;
  m_PresetName[preset][0] = '\0';
  m_ptzParam.PresetName[preset][0] = '\0';
  StorePresetName(preset);
  OnPtz("PRESETCLEAR", static_cast<BYTE>(preset + 1), 0);
}

void CACTiIPCam::GoToPreset(BYTE preset) {
  if (GetChStatus() != qvCamConnected || preset >= kPresets) return;
  OnPtz("PRESETGOTO", static_cast<BYTE>(preset + 1), 0);
}

void CACTiIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = kPresets;
  hasIndex = FALSE;
}

const TCHAR* CACTiIPCam::GetPresetName(int preset) {
  static const TCHAR kEmpty[] = "";
  return preset >= 0 && preset < kPresets ? m_PresetName[preset] : kEmpty;
}

BOOL CACTiIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  for (auto& name : m_ptzParam.PresetName) name[0] = '\0';
  ACTi_PTZ_PARAM_INI flags;
  memset(&flags, 0, sizeof(flags));
  for (BOOL& f : flags.PresetNameIni) f = TRUE;
  const LITE_CONNECT_PARAM record = PresetRecord();
  ACTiLoadPTZParamFromIni(&record, &m_ptzParam, &flags);
  for (int i = 0; i < kPresets; ++i) {
    if (m_ptzParam.PresetName[i][0] != '\0')
      snprintf(m_PresetName[i], sizeof(m_PresetName[i]), "%.63s", m_ptzParam.PresetName[i]);
  }
  return TRUE;
}

BOOL CACTiIPCam::SupportHome() {
  const LITE_MODEL_PARAM* row = Row();
  if (row == nullptr) return FALSE;
  return strcasecmp(row->Name, "ACM8211") == 0 || strcasecmp(row->Name, "ACM8201") == 0 ||
                 strcasecmp(row->Name, "ACM8511") == 0
             ? TRUE
             : FALSE;
}

bool CACTiIPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect || pin + 1 < 1 || pin + 1 > GetDONum()) return false;
  return SwitchOutput(pin, on, [&](DWORD mask) {
    CACTiDevice dev(m_HostIP, m_Port, m_UserName, m_Password, m_Channel);
    QvString tail;
    tail.Format("&DIO_OUTPUT=0x%02x", static_cast<unsigned>(mask));
    return dev.Send(dev.ChannelPath("/cgi-bin/mpeg4", tail.c_str())) != FALSE;
  });
}

BOOL ACTiParsePresetPos(char*, char*, char*, int&) { return TRUE; }
