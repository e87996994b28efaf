// The Mobotix driver's PTZ, preset and output operations: VISCA bytes in
// "/command" requests and the camera's output control, one GET each.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Mobotix/MobotixIPCam.h"
#include "IPCamNAS/Mobotix/MobotixIPCamInfo.h"
#include "core/DataCallback.h"

namespace {

// Both speeds start at 4 and go out doubled.
constexpr int kSpeed = 4 * 2;
constexpr int kZoomSpeed = 4;
constexpr int kPresets = 16;
constexpr size_t kPresetNameLimit = 250;

const char* const kDirections[] = {
    nullptr,
    "/command/ptzf.cgi?visca=81010601%02d%02d0103FF",  // right
    "/command/ptzf.cgi?visca=81010601%02d%02d0203FF",  // left
    "/command/ptzf.cgi?visca=81010601%02d%02d0301FF",  // down
    "/command/ptzf.cgi?visca=81010601%02d%02d0302FF",  // up
    "/command/ptzf.cgi?visca=81010601%02d%02d0102FF",  // up right
    "/command/ptzf.cgi?visca=81010601%02d%02d0202FF",  // up left
    "/command/ptzf.cgi?visca=81010601%02d%02d0101FF",  // down right
    "/command/ptzf.cgi?visca=81010601%02d%02d0201FF",  // down left
};

}  // namespace

BOOL CMobotixIPCam::Send(const QvString& path) { return CamHttpSend(Camera(), path.c_str(), CamTiming().recvMs); }

void CMobotixIPCam::OnPanTilt(int direction) {
  QvString path;
  path.Format(kDirections[direction], kSpeed, kSpeed);
  Send(path);
}

void CMobotixIPCam::PanRight() { OnPanTilt(1); }
void CMobotixIPCam::PanLeft() { OnPanTilt(2); }
void CMobotixIPCam::TiltDown() { OnPanTilt(3); }
void CMobotixIPCam::TiltUp() { OnPanTilt(4); }
void CMobotixIPCam::UpRight() { OnPanTilt(5); }
void CMobotixIPCam::UpLeft() { OnPanTilt(6); }
void CMobotixIPCam::DownRight() { OnPanTilt(7); }
void CMobotixIPCam::DownLeft() { OnPanTilt(8); }

void CMobotixIPCam::ZoomTele() { Send(QvString().Format("/command/ptzf.cgi?visca=810104072%dFF", kZoomSpeed)); }
void CMobotixIPCam::ZoomWide() { Send(QvString().Format("/command/ptzf.cgi?visca=810104073%dFF", kZoomSpeed)); }
void CMobotixIPCam::Home() { Send("/command/ptzf.cgi?visca=81010604FF"); }
void CMobotixIPCam::TiltPanStop() { Send("/command/ptzf.cgi?visca=8101060100000303FF"); }
void CMobotixIPCam::PanStop() { TiltPanStop(); }
void CMobotixIPCam::TiltStop() { TiltPanStop(); }
void CMobotixIPCam::ZoomStop() { Send("/command/ptzf.cgi?visca=8101040700FF"); }
void CMobotixIPCam::FocusStop() {}

void CMobotixIPCam::Move(int x, int y) {
  char reply[2048] = "";
  CamHttpRead(Camera(), "/command/inquiry.cgi?inq=camera", reply, sizeof(reply), CamTiming().recvMs);
  char value[16] = "";
  // Asked without its "=", the value keeps it in front of the number (and
  // so reads as 0, a 640-wide picture), as the cameras have always been
  // driven.
  MobotixGetOptionsAsString2(reply, "ImageSize", value);
  const int size = atoi(value);
  const int width = size <= 5 ? 640 : size == 7 ? 160 : 320;
  Send(QvString().Format("/command/ptzf.cgi?AreaZoom=%d,%d,0,0", (x - 160) * width / 320, (y - 120) * width / 320));
}

void CMobotixIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = kPresets;
  hasIndex = TRUE;
}

const TCHAR* CMobotixIPCam::GetPresetName(int preset) {
  static const TCHAR kEmpty[] = "";
  return preset >= 0 && preset < kPresets ? m_PresetName[preset] : kEmpty;
}

BOOL CMobotixIPCam::SyncPresetPoint() { return TRUE; }

void CMobotixIPCam::GoToPreset(BYTE preset) {
  Send(QvString().Format("/command/visca-gen.cgi?visca=810106211010020%xFF", preset));
}

void CMobotixIPCam::SetPreset(BYTE preset, const char* name) {
  if (GetChStatus() == qvCamDisconnect) return;
  std::string text;
  for (const char* p = name != nullptr ? name : ""; *p != '\0' && text.size() < kPresetNameLimit; ++p) {
    if (*p == ' ') {
      text += "%20";
    } else if (*p == '&' || *p == '#' || *p == '%' || *p == '\r' || *p == '\n' ||
               static_cast<unsigned char>(*p) < 0x20) {
      // Would change the request: sent encoded.
      char escaped[4];
      snprintf(escaped, sizeof(escaped), "%%%02x", static_cast<unsigned char>(*p));
      text += escaped;
    } else {
      text += *p;
    }
  }
  Send(QvString().Format("/command/presetposition.cgi?PresetSet=%d,%s", preset + 1, text.c_str()));
}

void CMobotixIPCam::ClearPreset(BYTE preset) {
  if (GetChStatus() == qvCamDisconnect || preset >= kMaxPresetNames || m_PresetName[preset][0] == '\0') return;
  Send(QvString().Format("/command/presetposition.cgi?PresetClear=%d", preset + 1));
}

bool CMobotixIPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect || pin + 1 < 1 || pin + 1 > GetDONum()) return false;
  return SwitchOutput(pin, on, [&](DWORD now) {
    const BOOL taken = on ? Send(QvString().Format("/control/rcontrol?action=sigouthigh&outmask=0x%x", now))
                          : Send(QvString().Format("/control/rcontrol?action=sigoutlow&outmask=0x%x", 1u << pin));
    if (taken) IOStatusCallback(0, now, this, UPDATE_DO);
    return taken != FALSE;
  });
}
