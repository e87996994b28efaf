// A Vivotek driver for the tests: aims the driver's fields at a fake camera
// without a connect, and shows the members the tests check.
#pragma once

#include <cstring>

#include "IPCamNAS/Vivotek/VivoFakeCamera.h"
#include "IPCamNAS/Vivotek/VivoHttpHelper.h"
#include "IPCamNAS/Vivotek/VivoIPCam.h"

namespace vivotest {

class CVivoProbe : public CVivoIPCam {
 public:
  // The fields a connect would set, for model at the fake's port.
  void Aim(const char* model, int port, IPCamStatus status = qvCamConnecting, long channel = 1) {
    m_ModelIndex = GetModelIndex(model);
    m_ModelSeries = vivoSeriesOf(m_ModelIndex);
    strcpy(m_HostIP, "127.0.0.1");
    strcpy(m_UserName, kUser);
    strcpy(m_Password, kPassword);
    m_Port = port;
    m_Channel = channel;
    m_ID = 0;
    vivoBuild64Auth(m_UserName, m_Password, m_Base64Auth, sizeof(m_Base64Auth));
    SetChStatus(status);
  }
  void SetProtocol(LITE_PROTOCOL p) { m_Protocol = p; }
  void SetCompress(eCompressType c) { m_CompressType = c; }
  // A joystick camera when caps has 0x02 and joystick is 1.
  void SetPtz(DWORD caps, BOOL joystick, int maxSpeed = 5) {
    m_currParam.m_dwPTZCaps = caps;
    m_b7000V2SupportJoystick = joystick;
    m_i7000V2SupportJoystickMaxSpeed = maxSpeed;
  }
  const char* Preset(int i) const { return m_PresetName[i]; }
  VIVO_PARAM& Param() { return m_currParam; }
  VIVO_AUDIO_INFO& Audio() { return m_AudioInfo; }
  const char* Firmware() const { return m_FirmwareVersion; }
  void SetFirmware(const char* f) { strcpy(m_FirmwareVersion, f); }
  int JoystickMaxSpeed() const { return m_i7000V2SupportJoystickMaxSpeed; }
  BOOL Joystick() const { return m_b7000V2SupportJoystick; }
  bool Has6000() const { return m_p6000Client != nullptr; }
  bool Has3000() const { return m_p3000Client != nullptr; }
  bool HasRtsp() const { return m_pRTSPClient != nullptr; }
  bool HasMjpeg() const { return m_pMjpgReceiver != nullptr; }
  bool HasIO() const { return m_pIOHandler != nullptr; }
  bool HasAny() const { return Has6000() || Has3000() || HasRtsp() || HasMjpeg() || HasIO(); }
  bool Interlaced() const { return (m_ZyloFileHeaderExt.osd_flag & ZYLO_OSD_INTERLACED) != 0; }
};

}  // namespace vivotest
