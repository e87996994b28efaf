// The PTZ, preset, focus and output commands of the Orvel2 driver. The
// models speak four dialects: the direction commands of the direction group
// (start and stop), relative steps, RS-485 commands passed through the
// camera, and the older RS-485 CGI. Which newer model speaks which depends
// on what the connection's capability probe found.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Orvel2/Orvel2IPCam.h"

#include <climits>
#include "IPCamNAS/Orvel2/Orvel2ModelTable.h"
#include "base/utils_text.h"

namespace {

constexpr int kPresetSlots = 16;
const char* const kDirectionGroup[] = {"TC-149", "TC-148", "TC-150", "TC-145", nullptr};
const char* const kZoomStepModels[] = {"TC-133", "TC-135", nullptr};
const char* const kRelativeModels[] = {"TC-129", "TC-130", nullptr};
const char* const kRS485Models[] = {"TC-121", "TV-202-1", "TV-201-1", "TC-151", nullptr};
const char* const kVideoServers[] = {"TV-202-1", "TV-201-1", nullptr};
// Models whose preset names are percent-encoded besides the newer ones.
const char* const kEncodedPresetModels[] = {"TC-129", "TC-130",   "TC-121",   "TC-133",
                                            "TC-135", "TV-202-1", "TV-201-1", nullptr};
const char* const kPatrolModels[] = {"TC-129",   "TC-130",   "TC-121", "TC-133", "TC-135",
                                     "TV-202-1", "TV-201-1", "TC-151", nullptr};
const char* const kMoveModels[] = {"TC-129", "TC-130", "TC-133", "TC-135", nullptr};
const char* const kHomeModels[] = {"TC-129", "TC-130", "TC-133", "TC-135", "TC-151", nullptr};

bool HasPresetBits(DWORD caps) { return (caps & (qvPTZEnable | qvPTZPreset)) != 0; }

}  // namespace

bool COrvel2IPCam::SendAll(std::initializer_list<const char*> paths) {
  for (const char* path : paths) {
    if (!Send(path, CamTiming().recvMs)) return false;
  }
  return true;
}

void COrvel2IPCam::OnPtz(const char* direction) {
  if (GetChStatus() == qvCamDisconnect || !Orvel2NameIn(Model(), kDirectionGroup)) return;
  char order[96];
  snprintf(order, sizeof(order), "/config/ptz_direction.cgi?direction=%s&speed=%d", direction, 2);
  Send(order, CamTiming().recvMs);
  m_dwPTZStartMS = GetMsCount();
}

void COrvel2IPCam::Direction(const char* word, const char* relative, std::initializer_list<const char*> rs485,
                             const char* older) {
  if (GetChStatus() == qvCamDisconnect) return;
  const char* model = Model();
  const QvString withZoom = QvString(relative) + "&z=0";
  if (Orvel2NameIn(model, kDirectionGroup)) {
    OnPtz(word);
  } else if (Orvel2NameIn(model, kRelativeModels)) {
    Send(relative, CamTiming().recvMs);
  } else if (Orvel2NameIn(model, kZoomStepModels)) {
    Send(withZoom.c_str(), CamTiming().recvMs);
  } else if (Orvel2NameIn(model, kRS485Models)) {
    SendAll(rs485);
  } else if (Orvel2IsNewSupportModel(model)) {
    if (m_bSupportPT && m_bSupportZ) {
      Send(withZoom.c_str(), CamTiming().recvMs);
    } else if (m_bSupportPT) {
      Send(relative, CamTiming().recvMs);
    } else if (!m_bSupportRS485 || !SendAll(rs485)) {
      Send(older, CamTiming().recvMs);
    }
  } else {
    Send(older, CamTiming().recvMs);
  }
}

void COrvel2IPCam::PanRight() {
  Direction("right", "/config/ptz_move_rel.cgi?p=10&t=0", {"/config/rs485_do.cgi?direction=5&speed=2"},
            "/cgi/ptz485dc.cgi?command=move&dirX=1&dirY=0&speedX=2&speedY=2");
}
void COrvel2IPCam::PanLeft() {
  Direction("left", "/config/ptz_move_rel.cgi?p=-10&t=0", {"/config/rs485_do.cgi?direction=3&speed=2"},
            "/cgi/ptz485dc.cgi?command=move&dirX=-1&dirY=0&speedX=2&speedY=2");
}
void COrvel2IPCam::TiltUp() {
  Direction("up", "/config/ptz_move_rel.cgi?p=0&t=10", {"/config/rs485_do.cgi?direction=1&speed=2"},
            "/cgi/ptz485dc.cgi?command=move&dirX=0&dirY=1&speedX=2&speedY=2");
}
void COrvel2IPCam::TiltDown() {
  Direction("down", "/config/ptz_move_rel.cgi?p=0&t=-10", {"/config/rs485_do.cgi?direction=7&speed=2"},
            "/cgi/ptz485dc.cgi?command=move&dirX=0&dirY=-1&speedX=2&speedY=2");
}
void COrvel2IPCam::UpRight() {
  Direction("upright", "/config/ptz_move_rel.cgi?p=10&t=10",
            {"/config/rs485_do.cgi?direction=1&speed=2", "/config/rs485_do.cgi?direction=5&speed=2"},
            "/cgi/ptz485dc.cgi?command=move&dirX=1&dirY=1&speedX=2&speedY=2");
}
void COrvel2IPCam::UpLeft() {
  Direction("upleft", "/config/ptz_move_rel.cgi?p=-10&t=10",
            {"/config/rs485_do.cgi?direction=1&speed=2", "/config/rs485_do.cgi?direction=3&speed=2"},
            "/cgi/ptz485dc.cgi?command=move&dirX=-1&dirY=1&speedX=2&speedY=2");
}
void COrvel2IPCam::DownRight() {
  Direction("downright", "/config/ptz_move_rel.cgi?p=10&t=-10",
            {"/config/rs485_do.cgi?direction=7&speed=2", "/config/rs485_do.cgi?direction=5&speed=2"},
            "/cgi/ptz485dc.cgi?command=move&dirX=1&dirY=-1&speedX=2&speedY=2");
}
void COrvel2IPCam::DownLeft() {
  Direction("downleft", "/config/ptz_move_rel.cgi?p=-10&t=-10",
            {"/config/rs485_do.cgi?direction=7&speed=2", "/config/rs485_do.cgi?direction=3&speed=2"},
            "/cgi/ptz485dc.cgi?command=move&dirX=-1&dirY=-1&speedX=2&speedY=2");
}

void COrvel2IPCam::Zoom(bool tele) {
  if (GetChStatus() == qvCamDisconnect) return;
  const char* model = Model();
  const DWORD ms = CamTiming().recvMs;
  const char* step = tele ? "/config/ptz_move_rel.cgi?p=0&t=0&z=1" : "/config/ptz_move_rel.cgi?p=0&t=0&z=-1";
  const int code = tele ? ORVEL2_RS485_ZOOM_TELE : ORVEL2_RS485_ZOOM_WIDE;
  char withSpeed[64];
  char plain[64];
  snprintf(withSpeed, sizeof(withSpeed), "/config/rs485_do.cgi?direction=%d&speed=5", code);
  snprintf(plain, sizeof(plain), "/config/rs485_do.cgi?direction=%d", code);
  if (Orvel2NameIn(model, kDirectionGroup)) {
    OnPtz(tele ? "zoomtele" : "zoomwide");
  } else if (Orvel2NameIn(model, kZoomStepModels)) {
    Send(step, ms);
  } else if (Orvel2NameIn(model, kVideoServers)) {
    Send(withSpeed, ms);
  } else if (strcmp(model, "TC-151") == 0) {
    Send(plain, ms);
  } else if (Orvel2IsNewSupportModel(model)) {
    if (m_bSupportPT && m_bSupportZ) {
      Send(step, ms);
    } else if (!m_bSupportPT && m_bSupportRS485 && !Send(withSpeed, ms)) {
      Send(plain, ms);
    }
  }
}

void COrvel2IPCam::ZoomTele() { Zoom(true); }
void COrvel2IPCam::ZoomWide() { Zoom(false); }

void COrvel2IPCam::HeldStop(const char* order) {
  if (GetChStatus() == qvCamDisconnect || !Orvel2NameIn(Model(), kDirectionGroup)) return;
  const DWORD now = GetMsCount();
  m_dwPTZStopMS = now;
  // A short click must still move the camera: the stop waits out the hold.
  const DWORD since = now - m_dwPTZStartMS;
  if (since < CamTiming().ptzStopHoldMs) CamSleepMs(CamTiming().ptzStopHoldMs - since);
  Send(order, CamTiming().recvMs);
}

void COrvel2IPCam::TiltPanStop() { HeldStop("/config/ptz_direction.cgi?direction=stop"); }
void COrvel2IPCam::ZoomStop() { HeldStop("/config/ptz_direction.cgi?direction=zoomstop"); }

void COrvel2IPCam::PanStop() {
  if (GetChStatus() != qvCamDisconnect) TiltPanStop();
}

void COrvel2IPCam::TiltStop() {
  if (GetChStatus() != qvCamDisconnect) TiltPanStop();
}

void COrvel2IPCam::Move(int x, int y) {
  const char* model = Model();
  const char* zoom = Orvel2NameIn(model, kZoomStepModels) || m_bSupportZ ? "&z=0" : "";
  const bool right = x > 159;
  const int pan = right ? (32 * x - 5120) / 320 : (32 * (160 - x)) / 320;
  const bool down = y > 119;
  const int tilt = down ? (32 * y - 3840) / 240 : (32 * (120 - y)) / 240;
  char order[96];
  snprintf(order, sizeof(order), "/config/ptz_move_rel.cgi?p=%s%d&t=%s%d%s", right ? "" : "-", pan, down ? "-" : "",
           tilt, zoom);
  Send(order, CamTiming().recvMs);
}

void COrvel2IPCam::Home() {
  const char* model = Model();
  const DWORD ms = CamTiming().recvMs;
  if (Orvel2NameIn(model, kHomeModels) || Orvel2NameIn(model, kDirectionGroup)) {
    Send("/config/ptz_home.cgi?act=go", ms);
  } else if (Orvel2IsNewSupportModel(model)) {
    if (!Send("/config/ptz_home.cgi?act=go", ms) && !Send("/config/ptz_home.cgi?act=go", ms)) {
      Send("/config/rs485_do.cgi?direction=4", ms);
    }
  } else {
    Send("/cgi/ptz485dc.cgi?command=go_home", ms);
  }
}

void COrvel2IPCam::AutoFocus() {
  const char* model = Model();
  if ((strcmp(model, "Super Model") == 0 && m_bSupportPT) || Orvel2NameIn(model, kDirectionGroup)) {
    Send("/config/focus_type.cgi?act=set&type=1", CamTiming().recvMs);
  }
}

void COrvel2IPCam::Focus(const char* step, int code) {
  if (GetChStatus() == qvCamDisconnect) return;
  const char* model = Model();
  const DWORD longMs = CamTiming().longRecvMs;
  char order[64];
  if (strcmp(model, "TC-151") == 0) {
    snprintf(order, sizeof(order), "/config/rs485_do.cgi?direction=%d", code);
    Send(order, CamTiming().recvMs);
  } else if (Orvel2NameIn(model, kDirectionGroup) || (Orvel2IsNewSupportModel(model) && m_bSupportPT)) {
    const DWORD stepMs = Orvel2NameIn(model, kDirectionGroup) ? CamTiming().recvMs : longMs;
    if (Send("/config/focus_type.cgi?act=set&type=0", longMs)) {
      Send(step, stepMs);
    } else {
      AutoFocus();
    }
  } else if (Orvel2IsNewSupportModel(model) && m_bSupportRS485) {
    snprintf(order, sizeof(order), "/config/rs485_do.cgi?direction=%d&speed=5", code);
    if (!Send(order, longMs)) {
      snprintf(order, sizeof(order), "/config/rs485_do.cgi?direction=%d", code);
      Send(order, longMs);
    }
  }
}

void COrvel2IPCam::FocusNear() { Focus("/config/manual_focus.cgi?step=-10", ORVEL2_RS485_FOCUS_NEAR); }
void COrvel2IPCam::FocusFar() { Focus("/config/manual_focus.cgi?step=10", ORVEL2_RS485_FOCUS_FAR); }

void COrvel2IPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = HasPresetBits(m_dwPTZCaps) ? kPresetSlots : 0;
  hasIndex = FALSE;
}

BOOL COrvel2IPCam::SyncPresetPoint() {
  if (!HasPresetBits(m_dwPTZCaps)) return FALSE;
  for (int i = 0; i < kPresetSlots; ++i) m_PresetName[i][0] = '\0';
  char page[4096] = "";
  if (!Read("/config/ptz_preset_list.cgi", page, sizeof(page), CamTiming().longRecvMs)) return FALSE;
  char list[4096] = "";
  if (!CamKvLine(page, "presets=", list, sizeof(list), true)) return TRUE;
  int slot = 0;
  for (char* part = strtok(list, ","); part != nullptr && slot < kPresetSlots; part = strtok(nullptr, ",")) {
    if (strcmp(part, "nonsetting") == 0) continue;
    snprintf(m_PresetName[slot], sizeof(m_PresetName[slot]), "%s", part);
    ++slot;
  }
  return TRUE;
}

const TCHAR* COrvel2IPCam::GetPresetName(int number) {
  if (number < 0 || number >= kPresetSlots) {
    m_DecodedPresetName[0] = '\0';
    return m_DecodedPresetName;
  }
  snprintf(m_DecodedPresetName, sizeof(m_DecodedPresetName), "%s", CamPercentDecode(m_PresetName[number]).c_str());
  return m_DecodedPresetName;
}

void COrvel2IPCam::PresetCommand(BYTE number, const char* act) {
  if (GetChStatus() == qvCamDisconnect || !HasPresetBits(m_dwPTZCaps) || number >= kMaxPresetNames) return;
  const char* model = Model();
  QvString name;
  if (Orvel2NameIn(model, kDirectionGroup) || Orvel2IsOrvelModels(model)) {
    // These cameras take their names back as they gave them; the camera's
    // own "%xx" stays, other unsafe bytes are encoded.
    name = CamPercentEncode(m_PresetName[number], "_*/-.~", true);
  } else if (Orvel2NameIn(model, kEncodedPresetModels) || Orvel2IsNewSupportModel(model)) {
    name = CamPercentEncode(m_PresetName[number], "", true);
  } else {
    return;
  }
  const QvString order = "/config/ptz_preset.cgi?name=" + name + "&act=" + act;
  Send(order.c_str(), CamTiming().recvMs);
}

void COrvel2IPCam::GoToPreset(BYTE number) { PresetCommand(number, "go"); }
void COrvel2IPCam::ClearPreset(BYTE number) { PresetCommand(number, "del"); }

void COrvel2IPCam::SetPreset(BYTE number, const char* name) {
  if (GetChStatus() == qvCamDisconnect || !HasPresetBits(m_dwPTZCaps) || number >= kMaxPresetNames) return;
  const char* model = Model();
  std::string text = name != nullptr ? name : "";
  auto replace = [&text](const char* chars) {
    for (char& c : text) {
      if (strchr(chars, c) != nullptr) c = '_';
    }
  };
  QvString encoded;
  if (Orvel2IsOrvelModels(model)) {
    replace(" <>");
    encoded = CamPercentEncode(text.c_str(), "_*/-.~", true);
  } else if (Orvel2NameIn(model, kRelativeModels)) {
    replace(" &<>\"");
    encoded = CamPercentEncode(text.c_str(), "_");
  } else if (Orvel2NameIn(model, kDirectionGroup)) {
    replace(" ");
    encoded = CamPercentEncode(text.c_str(), "*_/-");
  } else if (Orvel2NameIn(model, kEncodedPresetModels) || Orvel2IsNewSupportModel(model)) {
    encoded = CamPercentEncode(text.c_str());
  } else {
    return;
  }
  const QvString order = "/config/ptz_preset.cgi?name=" + encoded + "&act=add";
  Send(order.c_str(), CamTiming().recvMs);
}

BOOL COrvel2IPCam::AllowContinuePatrol() {
  const char* model = Model();
  return Orvel2NameIn(model, kPatrolModels) || Orvel2NameIn(model, kDirectionGroup) ? TRUE : FALSE;
}

BOOL COrvel2IPCam::SupportMove() {
  if (m_ModelIndex < 0) return FALSE;
  const char* model = Model();
  return Orvel2NameIn(model, kMoveModels) || Orvel2NameIn(model, kDirectionGroup) || m_bSupportPT ? TRUE : FALSE;
}

bool COrvel2IPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect) return false;
  const int output = pin + 1;
  if (output < 1 || output > GetDONum()) return false;
  return SwitchOutput(pin, on, [&](DWORD) {
    char order[48];
    snprintf(order, sizeof(order), "/config/io.cgi?out%d=%s", output, on ? "on" : "off");
    return Send(order, CamTiming().recvMs) != FALSE;
  });
}

BOOL Orvel2ParsePresetPos(const char* text, char* name, int nameSize, char* type, int typeSize, int& number) {
  return CamParsePresetPos(text, name, nameSize, type, typeSize, number);
}
