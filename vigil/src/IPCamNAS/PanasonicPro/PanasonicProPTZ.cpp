// The PTZ, preset and output commands of the PanasonicPro driver: one GET
// each through the camera's CGI, fire and forget, in the dialect of the
// model's series; the WV-NS324 recalls presets with a raw POST.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/PanasonicPro/PanasonicProIPCam.h"
#include "base/SocketHelper_linux.h"

namespace {

constexpr int kSlots = CIPCamBaseLite::kMaxPresetNames;
// SetSlot clears and fills this many bytes, so every slot handed to it must be at least this
// large.
constexpr int kSlotSize = 64;
constexpr int kPtzLineLimit = 2048;
constexpr int kStopTime = 10;

// The lists below stay usable for the whole run because the array behind a namespace-scope
// initializer_list lives as long as the list itself. A list written directly in a TypeIn call
// lasts only for that statement and must not be stored.
typedef std::initializer_list<PanasonicProModleTypeEnum> Types;

// Pan and tilt by a given step instead of a point.
const Types kDirectStep = {PanasonicPro_WV_NS324, PanasonicPro_WV_NS202, PanasonicPro_WV_NW964, PanasonicPro_WV_NW960,
                           PanasonicPro_WV_NS950, PanasonicPro_WV_NS954, PanasonicPro_WJ_NT314, PanasonicPro_WJ_NT304,
                           PanasonicPro_DG_NS202, PanasonicPro_DG_NW964, PanasonicPro_DG_NW960, PanasonicPro_DG_NS954,
                           PanasonicPro_DG_NS950};
// Presets carry a name on the camera.
const Types kPresetNaming = {PanasonicPro_WV_NS202, PanasonicPro_DG_NS202, PanasonicPro_WV_NW964,
                             PanasonicPro_WV_NW960, PanasonicPro_WV_NS950, PanasonicPro_WV_NS954,
                             PanasonicPro_DG_NW964, PanasonicPro_DG_NW960, PanasonicPro_DG_NS954,
                             PanasonicPro_DG_NS950, PanasonicPro_WV_SC385, PanasonicPro_WV_SW395};
// The named-preset models whose names come as one array.
const Types kNameArray = {PanasonicPro_WV_NW964, PanasonicPro_WV_NW960, PanasonicPro_WV_NS950, PanasonicPro_WV_NS954,
                          PanasonicPro_DG_NW964, PanasonicPro_DG_NW960, PanasonicPro_DG_NS954, PanasonicPro_DG_NS950};
// These are the DG types except PanasonicPro_DG_SF334. Their preset names may keep '%' in
// SetPreset, and they have their own way of trimming names read from the camera.
const Types kUtf8Names = {PanasonicPro_DG_NS202, PanasonicPro_DG_NF282, PanasonicPro_DG_NP240, PanasonicPro_DG_NP244,
                          PanasonicPro_DG_NW964, PanasonicPro_DG_NW960, PanasonicPro_DG_NS954, PanasonicPro_DG_NS950,
                          PanasonicPro_DG_NP304, PanasonicPro_DG_NF302};
// Focus commands for these types go to back_focus instead of camctrl, for manual and automatic
// focus alike.
const Types kBackFocus = {PanasonicPro_WV_SP102, PanasonicPro_WV_SP105, PanasonicPro_WV_SP302, PanasonicPro_WV_SP305,
                          PanasonicPro_WV_SP306, PanasonicPro_WV_SF332, PanasonicPro_WV_SF335, PanasonicPro_WV_SF336};
// Types outside this list get 8 presets (WV-NM100) or none in GetPresetParam, so a model missing
// here shows no preset names even if its slots are filled.
const Types kSixteenPresets = {
    PanasonicPro_WV_NS324, PanasonicPro_WV_NS202, PanasonicPro_WV_NW964, PanasonicPro_WJ_NT314, PanasonicPro_WV_NS950,
    PanasonicPro_WV_NS954, PanasonicPro_WV_NW960, PanasonicPro_WJ_NT304, PanasonicPro_DG_NS202, PanasonicPro_DG_NW964,
    PanasonicPro_DG_NW960, PanasonicPro_DG_NS954, PanasonicPro_DG_NS950, PanasonicPro_WV_SC385, PanasonicPro_WV_SW395};
const Types kAutoFocus = {PanasonicPro_WV_NS202, PanasonicPro_DG_NS202, PanasonicPro_WV_NW960, PanasonicPro_WV_NW964,
                          PanasonicPro_WV_NS950, PanasonicPro_WV_NS954, PanasonicPro_DG_NW960, PanasonicPro_DG_NW964,
                          PanasonicPro_DG_NS950, PanasonicPro_DG_NS954, PanasonicPro_WV_SC385, PanasonicPro_WV_SW395};

// A name is cut at 63 characters. The whole slot is zeroed first because SyncNamedPresets looks
// for padding from the slot's last byte down and would otherwise meet the remains of a longer,
// older name.
void SetSlot(char* slot, const std::string& name) {
  memset(slot, 0, kSlotSize);
  snprintf(slot, kSlotSize, "%s", name.c_str());
}

// Pieces of text split at a comma, up to count of them; the last may end at
// ')' instead.
std::vector<std::string> ArrayItems(const char* text, size_t count) {
  std::vector<std::string> items;
  std::string item;
  for (const char* p = text; *p != '\0' && items.size() < count; ++p) {
    // A ')' ends only the last wanted piece; in an earlier one it is kept as text. With count 2,
    // the text "a),b);" gives "a)" and "b". Quotes and blanks stay in the pieces, and the callers
    // allow for them.
    if (*p == ',' || (*p == ')' && items.size() + 1 == count)) {
      items.push_back(item);
      item.clear();
    } else {
      item += *p;
    }
  }
  // Text that runs out before a separator loses its unfinished piece, so the result can be shorter
  // than count and callers must check its size.
  return items;
}

}  // namespace

// The suffix starts with '&' and so can only follow another parameter. It is empty for single
// cameras and for a model without a row.
QvString CPanasonicProIPCam::ChannelSuffix() const {
  return Row() != nullptr && Row()->IsVideoServer ? QvString().Format("&ch=%u", static_cast<unsigned>(m_dwCameraIndex))
                                                  : QvString();
}

BOOL CPanasonicProIPCam::SendPtz(const QvString& path) {
  return CamHttpSend(Camera(), path.c_str(), CamTiming().recvMs);
}

void CPanasonicProIPCam::Step(int pan, int tilt) {
  if (!Connected()) return;
  PanasonicPro_PTZ_PARAM p;
  p.op = PanasonicProPtzOp_PANTILT;
  const bool direct = TypeIn(kDirectStep);
  // Models outside the direct-step list accept a pan step of 1 to 5 and a tilt step of 1 to 4;
  // other speeds become 3 and 2. With a pan speed of 9, PanLeft gives -3 on such a model and -9 on
  // a direct-step one.
  const int panStep = direct ? m_iPanSpeed : (m_iPanSpeed >= 1 && m_iPanSpeed <= 5 ? m_iPanSpeed : 3);
  const int tiltStep = direct ? m_iTiltSpeed : (m_iTiltSpeed >= 1 && m_iTiltSpeed <= 4 ? m_iTiltSpeed : 2);
  p.nPSpeed = pan * panStep;
  p.nTSpeed = tilt * tiltStep;
  // The step is stored both as text and as numbers because OnPanTilt uses the text for directctrl
  // requests and the numbers for the WV-NM100.
  snprintf(p.sCamctrl, sizeof(p.sCamctrl), "PAN=%d&TILT=%d", p.nPSpeed, p.nTSpeed);
  OnPanTilt(&p);
}

void CPanasonicProIPCam::PanLeft() { Step(-1, 0); }
void CPanasonicProIPCam::PanRight() { Step(1, 0); }
void CPanasonicProIPCam::TiltUp() { Step(0, -1); }
void CPanasonicProIPCam::TiltDown() { Step(0, 1); }

void CPanasonicProIPCam::Diagonal(int panSign, int tiltSign, int x, int y) {
  if (!Connected()) return;
  if (TypeIn({PanasonicPro_WV_NM100}) || TypeIn(kDirectStep)) {
    // Step does the signs and step sizes of both.
    Step(panSign, tiltSign);
    return;
  }
  // The others move to a point of a 320 x 240 picture.
  PanasonicPro_PTZ_PARAM p;
  // OnMove turns the point into steps, so these corners come out like ordinary ones: UpLeft's 80,
  // 60 gives 80 / 29 - 5 = -3 and 60 / 26 - 4 = -2, and DownRight's 240, 180 gives 3 and 2. The
  // speed settings play no part here.
  p.op = PanasonicProPtzOp_MOVE;
  p.x = x;
  p.y = y;
  OnMove(&p);
}

// The signs serve models that move by steps and the point serves the rest, so both must name the
// same corner. The points lie a quarter of the way in from the edges of the 320 x 240 picture.
void CPanasonicProIPCam::UpLeft() { Diagonal(-1, -1, 80, 60); }
void CPanasonicProIPCam::UpRight() { Diagonal(1, -1, 240, 60); }
void CPanasonicProIPCam::DownLeft() { Diagonal(-1, 1, 80, 180); }
void CPanasonicProIPCam::DownRight() { Diagonal(1, 1, 240, 180); }

void CPanasonicProIPCam::OnPanTilt(PanasonicPro_PTZ_PARAM* p) {
  if (!Connected() || p == nullptr) return;
  // The series is tested before the single models. An older model that is neither WV-NM100 nor
  // WV-NS324 matches no branch, and nothing is sent.
  if (NewSeries()) {
    SendPtz(QvString().Format("/cgi-bin/directctrl?UID=%u&%s%s", static_cast<unsigned>(UID), p->sCamctrl,
                              ChannelSuffix().c_str()));
  } else if (TypeIn({PanasonicPro_WV_NM100})) {
    SendPtz(QvString().Format("/cgi-bin/camctrl?pan=%d&tilt=%d", p->nPSpeed, p->nTSpeed));
  } else if (TypeIn({PanasonicPro_WV_NS324})) {
    SendPtz(QvString().Format("/cgi-bin/directctrl?UID=%u&%s", static_cast<unsigned>(UID), p->sCamctrl));
  }
}

void CPanasonicProIPCam::Move(int x, int y) {
  PanasonicPro_PTZ_PARAM p;
  p.op = PanasonicProPtzOp_MOVE;
  p.x = x;
  p.y = y;
  OnMove(&p);
}

void CPanasonicProIPCam::OnMove(PanasonicPro_PTZ_PARAM* p) {
  if (!Connected() || p == nullptr) return;
  // Integer division sorts the point into bands 29 wide and 26 high, and the subtraction makes the
  // middle band 0. The centre 160, 120 gives 5 - 5 = 0 and 4 - 4 = 0, while the corner 0, 0 gives
  // -5 and -4. Points are expected in 320 x 240 coordinates, so a click on a larger picture has to
  // be scaled first.
  const int pan = p->x / 29 - 5;
  const int tilt = p->y / 26 - 4;
  if (NewSeries()) {
    SendPtz(QvString().Format("/cgi-bin/camctrl?PAN=%d&TILT=%d%s", pan, tilt, ChannelSuffix().c_str()));
  } else if (TypeIn({PanasonicPro_WV_NM100})) {
    SendPtz(QvString().Format("/cgi-bin/camctrl?pan=%d&tilt=%d", pan, tilt));
  } else if (TypeIn({PanasonicPro_WV_NS324, PanasonicPro_WV_NP472})) {
    // These two older models take the move through camctrlid, which carries the session's UID.
    SendPtz(QvString().Format("/cgi-bin/camctrlid?UID=%u&PAN=%d&TILT=%d", static_cast<unsigned>(UID), pan, tilt));
  }
}

void CPanasonicProIPCam::ZoomTele() {
  PanasonicPro_PTZ_PARAM p;
  p.op = PanasonicProPtzOp_ZOOM;
  // OnZoom reads the step for most models but the direction text for the WV-NW484, so both must be
  // set and must agree. ZoomWide does the same with -3.
  p.nZoomStep = 3;
  snprintf(p.sDirection, sizeof(p.sDirection), "ZoomTele");
  OnZoom(&p);
}

void CPanasonicProIPCam::ZoomWide() {
  PanasonicPro_PTZ_PARAM p;
  p.op = PanasonicProPtzOp_ZOOM;
  p.nZoomStep = -3;
  snprintf(p.sDirection, sizeof(p.sDirection), "ZoomWide");
  OnZoom(&p);
}

void CPanasonicProIPCam::OnZoom(PanasonicPro_PTZ_PARAM* p) {
  if (!Connected() || p == nullptr) return;
  if (NewSeries()) {
    if (TypeIn({PanasonicPro_WV_NW484})) {
      // This model takes only a direction, so the zoom step is ignored; any text other than
      // "ZoomTele" zooms out.
      SendPtz(QvString().Format("/cgi-bin/camctrl?times=%s", strcmp(p->sDirection, "ZoomTele") == 0 ? "up" : "down"));
    } else {
      SendPtz(QvString().Format("/cgi-bin/directctrl?UID=%u&ZOOM=%d%s", static_cast<unsigned>(UID), p->nZoomStep,
                                ChannelSuffix().c_str()));
    }
  } else if (TypeIn({PanasonicPro_WV_NS324})) {
    SendPtz(QvString().Format("/cgi-bin/directctrl?UID=%u&ZOOM=%d", static_cast<unsigned>(UID), p->nZoomStep));
  }
}

void CPanasonicProIPCam::FocusNear() {
  PanasonicPro_PTZ_PARAM p;
  p.op = PanasonicProPtzOp_FOCUS;
  snprintf(p.sDirection, sizeof(p.sDirection), "FocusNear");
  OnFocus(&p);
}

void CPanasonicProIPCam::FocusFar() {
  PanasonicPro_PTZ_PARAM p;
  p.op = PanasonicProPtzOp_FOCUS;
  snprintf(p.sDirection, sizeof(p.sDirection), "FocusFar");
  OnFocus(&p);
}

void CPanasonicProIPCam::OnFocus(PanasonicPro_PTZ_PARAM* p) {
  if (!Connected() || p == nullptr) return;
  // Anything but the exact text "FocusNear" counts as far, so a caller that fills the parameter
  // itself must use the same spelling.
  const bool nearer = strcmp(p->sDirection, "FocusNear") == 0;
  if (NewSeries()) {
    if (TypeIn(kBackFocus)) {
      SendPtz(QvString().Format("/cgi-bin/back_focus?manual=%s", nearer ? "near" : "far"));
    } else {
      SendPtz(QvString().Format("/cgi-bin/camctrl?focus=%s", nearer ? "3" : "-3"));
    }
  } else if (TypeIn({PanasonicPro_WV_NS324})) {
    // This model's focus runs the other way.
    SendPtz(QvString().Format("/cgi-bin/camctrlid?UID=%u&FOCUS=%s", static_cast<unsigned>(UID), nearer ? "-3" : "3"));
  }
}

void CPanasonicProIPCam::FocusStop() {
  if (!Connected()) return;
  // FOCUS=0 goes to the WV_New series and the WV-NS324 only; for other models the call returns
  // without a request.
  if (Series(PanasonicPro_Series_WV_New)) {
    SendPtz(
        QvString().Format("/cgi-bin/camctrlid?UID=%u&FOCUS=0%s", static_cast<unsigned>(UID), ChannelSuffix().c_str()));
  } else if (TypeIn({PanasonicPro_WV_NS324})) {
    SendPtz(QvString().Format("/cgi-bin/camctrlid?UID=%u&FOCUS=0", static_cast<unsigned>(UID)));
  }
}

void CPanasonicProIPCam::AutoFocus() {
  PanasonicPro_PTZ_PARAM p;
  p.op = PanasonicProPtzOp_AUTOFOCUS;
  OnAutoFocus(&p);
}

void CPanasonicProIPCam::OnAutoFocus(PanasonicPro_PTZ_PARAM* p) {
  if (!Connected() || p == nullptr) return;
  if (NewSeries()) {
    // The lists do not overlap, so their order is free. The four-channel servers need the channel
    // in the request, the others do not. A new-series model in none of them, such as WV-NP240, is
    // sent nothing.
    if (TypeIn(kAutoFocus)) {
      SendPtz("/cgi-bin/camctrl?af=on");
    } else if (TypeIn({PanasonicPro_WJ_NT304, PanasonicPro_WJ_NT314, PanasonicPro_WJ_GXE500})) {
      SendPtz(QvString().Format("/cgi-bin/camctrl?af=on&ch=%u", static_cast<unsigned>(m_dwCameraIndex)));
    } else if (TypeIn({PanasonicPro_WV_NW484}) || TypeIn(kBackFocus)) {
      SendPtz("/cgi-bin/back_focus?auto=on");
    }
  } else if (TypeIn({PanasonicPro_WV_NS324})) {
    SendPtz("/cgi-bin/camctrl?AF=ON");
  }
}

void CPanasonicProIPCam::Home() { OnHome(); }

void CPanasonicProIPCam::OnHome() {
  if (!NotDisconnected()) return;
  if (NewSeries()) {
    // Home is preset 0 on the camera. Stored presets therefore start at 1 there, which is why the
    // preset functions below send number + 1.
    SendPtz(QvString().Format("/cgi-bin/camctrl?preset=0%s", ChannelSuffix().c_str()));
  } else if (TypeIn({PanasonicPro_WV_NS324})) {
    SendPtz(QvString().Format("/cgi-bin/camctrlid?UID=%u&PRESET=0", static_cast<unsigned>(UID)));
  } else if (Series(PanasonicPro_Series_KX_New)) {
    SendPtz("/nphControlCamera?Direction=HomePosition&RPeriod=0&PresetOperation=Move");
  }
}

void CPanasonicProIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  hasIndex = TRUE;
  // A count of 0 makes GetPresetName return "" for every number, since it takes its limit from
  // here.
  maxPresetNum = TypeIn(kSixteenPresets) ? 16 : TypeIn({PanasonicPro_WV_NM100}) ? 8 : 0;
}

const TCHAR* CPanasonicProIPCam::GetPresetName(int number) {
  int count = 0;
  BOOL hasIndex = TRUE;
  GetPresetParam(count, hasIndex);
  // The number counts from 0. The result points into the driver's own slot, so its text changes
  // with the next SetPreset, ClearPreset or SyncPresetPoint; copy it to keep it.
  return number >= 0 && number < count && number < kSlots ? m_PresetName[number] : "";
}

BOOL CPanasonicProIPCam::SupportMove() {
  return TypeIn({PanasonicPro_WV_NM100, PanasonicPro_WV_NS202, PanasonicPro_DG_NS202, PanasonicPro_WV_SC385,
                 PanasonicPro_WV_SW395})
             ? TRUE
             : FALSE;
}

BOOL CPanasonicProIPCam::SupportHome() { return TypeIn({PanasonicPro_WV_SC385, PanasonicPro_WV_SW395}) ? FALSE : TRUE; }

BOOL CPanasonicProIPCam::UsingUTF8PresetName() { return TypeIn(kUtf8Names) ? TRUE : FALSE; }

DWORD CPanasonicProIPCam::AdditionalPresetNameRule() { return UsingUTF8PresetName() ? 1 : 0; }

void CPanasonicProIPCam::SetPreset(BYTE number, const char* name) {
  // number counts from 0 and is checked against the slot array only, not against the model's own
  // preset count.
  if (!NotDisconnected() || number >= kSlots) return;
  const bool utf8 = UsingUTF8PresetName() != FALSE;
  std::string kept;
  // The name is reduced to what can stand in a URL unescaped: letters become upper case, digits
  // stay and the rest is dropped, so "Gate 2-b" becomes "GATE2B". Models with UTF-8 names also
  // keep '%', which lets an already encoded name such as "%e3%81" through as "%E3%81". Copying
  // stops at 63 characters to leave room for the terminator.
  for (const char* c = name != nullptr ? name : ""; *c != '\0' && kept.size() < static_cast<size_t>(kSlotSize - 1);
       ++c) {
    const char ch = *c;
    if (ch >= 'a' && ch <= 'z') {
      kept += static_cast<char>(ch - 'a' + 'A');
    } else if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || (utf8 && ch == '%')) {
      kept += ch;
    }
  }
  const bool naming = TypeIn(kPresetNaming);
  // A null name, or one with nothing usable in it, gets a numbered one: number 4 gives "PRESET05"
  // on models that store names and "Preset05" on others.
  if (kept.empty()) kept = QvString().Format(naming ? "PRESET%02d" : "Preset%02d", number + 1);
  // The slot is filled before the requests because they read the name from it. The results of the
  // requests are not looked at, so the slot keeps the name even if the camera did not answer.
  SetSlot(m_PresetName[number], kept);
  if (NewSeries()) {
    SendPtz(QvString().Format("/cgi-bin/camposiset?presetset=%d%s", number + 1, ChannelSuffix().c_str()));
  } else if (TypeIn({PanasonicPro_WV_NM100})) {
    SendPtz(QvString().Format("/cgi-bin/reg_preset?number=%d&name=%s", number + 1, m_PresetName[number]));
  } else if (Series(PanasonicPro_Series_WV_Old)) {
    SendPtz(QvString().Format("/cgi-bin/camposiset?UID=%u&PRESETSET=%d", static_cast<unsigned>(UID), number + 1));
  }
  // On these models the request above stores the position, and this second one gives it its name;
  // the order matters, as the name belongs to a preset that has to exist.
  if (naming) {
    SendPtz(QvString().Format("/cgi-bin/set_preposi?preno=%d&preposiid_display=1&preposiid=%s&stoptime=%d", number + 1,
                              m_PresetName[number], kStopTime));
  }
}

void CPanasonicProIPCam::ClearPreset(BYTE number) {
  PanasonicPro_PRESET_PARAM p;
  p.btPresetNum = number;
  OnClearPreset(&p);
}

void CPanasonicProIPCam::OnClearPreset(PanasonicPro_PRESET_PARAM* p) {
  if (!Connected() || p == nullptr || p->btPresetNum >= kSlots) return;
  char* slot = m_PresetName[p->btPresetNum];
  // An empty slot is taken as no preset, so a preset that exists only on the camera is not deleted
  // until a sync has filled its slot.
  if (slot[0] == '\0') return;
  SetSlot(slot, "");
  // Only the new series is sent a delete request. For older models just the local name goes, and
  // the camera keeps its position.
  if (NewSeries()) SendPtz(QvString().Format("/cgi-bin/camposiset?presetdel=%d", p->btPresetNum + 1));
}

void CPanasonicProIPCam::GoToPreset(BYTE number) {
  PanasonicPro_PTZ_PARAM p;
  p.op = PanasonicProPtzOp_GOTOPRESET;
  p.btPresetNum = number;
  OnGoToPreset(&p);
}

void CPanasonicProIPCam::OnGoToPreset(PanasonicPro_PTZ_PARAM* p) {
  if (!Connected() || p == nullptr) return;
  // This test has to come first: the WV-NS324 belongs to the WV_Old series and would otherwise be
  // caught by the GET branch below.
  if (TypeIn({PanasonicPro_WV_NS324})) {
    PostPresetNS324(p->btPresetNum + 1);
  } else if (NewSeries() || Series(PanasonicPro_Series_WV_Old)) {
    SendPtz(QvString().Format("/cgi-bin/camctrl?preset=%d%s", p->btPresetNum + 1, ChannelSuffix().c_str()));
  }
}

void CPanasonicProIPCam::PostPresetNS324(int number) {
  // The body is built before the head because Content-Length needs its exact size, line end
  // included: UID 12 and preset 3 give "UID=12&PRESET=3" plus CR and LF, 17 bytes.
  const QvString body = QvString().Format("UID=%u&PRESET=%d\r\n", static_cast<unsigned>(UID), number);
  QvString head =
      QvString().Format("POST /cgi-bin/camctrlid HTTP/1.1\r\nContent-Length: %d\r\n", static_cast<int>(body.size()));
  // Without stored credentials the header is left out altogether instead of being sent empty.
  if (m_Base64Auth[0] != '\0') head += QvString().Format("Authorization: Basic %s\r\n", m_Base64Auth);
  // This blank line ends the headers; the body must follow it directly.
  head += "\r\n";
  CSocketHelper sock;
  sock.Open(m_HostIP, static_cast<int>(m_Port), CamTiming().connectMs);
  if (!sock.IsOk()) return;
  try {
    CCamExchangeDeadline deadline(sock, CamTiming().recvMs);
    sock.SendStr(head);
    sock.SendStr(body);
    QvString line;
    // Waiting for the first line of the answer keeps the connection open until the camera has
    // begun to reply, instead of closing it right behind the request.
    sock.ReadUntil(line, "\r\n", kPtzLineLimit);
  } catch (int) {
    // The camera's answer is not used.
  }
  sock.Close();
}

BOOL CPanasonicProIPCam::SyncPresetPoint() {
  if (!NotDisconnected()) return FALSE;
  // Only these three groups have their slots changed. Other models keep the names they have, and
  // the result is TRUE for them too, as it is when a page could not be read: TRUE does not mean
  // that names arrived.
  if (TypeIn({PanasonicPro_WV_NM100})) {
    SyncNM100();
  } else if (Series(PanasonicPro_Series_WV_New) && TypeIn(kPresetNaming)) {
    SyncNamedPresets();
  } else if (TypeIn({PanasonicPro_WJ_NT314, PanasonicPro_WJ_NT304})) {
    // No request is made here; the slots are simply named "1" to "16".
    for (int i = 0; i < 16; ++i) SetSlot(m_PresetName[i], std::to_string(i + 1));
  }
  return TRUE;
}

void CPanasonicProIPCam::SyncNM100() {
  SendPtz("/cgi-bin/preset_on?onoff1=1&onoff2=2&onoff3=3&onoff4=4&onoff5=5&onoff6=6&onoff7=7&onoff8=8");
  std::vector<char> page;
  if (!ReadPage("/admin/set_preset.html", page)) return;
  const char* flagsAt = strstr(page.data(), "var tmp = new Array(");
  const char* namesAt = strstr(page.data(), "var preset_name = new Array(");
  // Both arrays must be found before a slot is touched, so an unexpected page leaves the old names
  // in place.
  if (flagsAt == nullptr || namesAt == nullptr) return;
  const std::vector<std::string> flags = ArrayItems(flagsAt + strlen("var tmp = new Array("), 8);
  const std::vector<std::string> names = ArrayItems(namesAt + strlen("var preset_name = new Array("), 8);
  for (size_t i = 0; i < 8 && i < flags.size() && i < names.size(); ++i) {
    // The comparison includes the double quotes because ArrayItems leaves them in the piece. A
    // preset that is not checked keeps its present slot text; it is not cleared.
    if (flags[i] != "\"checked\"") continue;
    // The camera's quoting around each name: two characters before, one after.
    const std::string& n = names[i];
    // A piece of 7 characters gives the 4 from the third to the sixth. Pieces shorter than 3 have
    // to be caught first, since size() - 3 is unsigned and would wrap to a huge length.
    SetSlot(m_PresetName[i], n.size() >= 3 ? n.substr(2, n.size() - 3) : std::string());
  }
}

void CPanasonicProIPCam::SyncNamedPresets() {
  std::vector<char> page;
  if (!ReadPage("/cgi-bin/get_camdetail?picture=preset&presetno=0", page)) return;
  char flags[257] = "";
  // The flag text has one character per preset, '1' for a stored one. If it is missing, empty or
  // longer than 256 characters, the function stops here and the slots keep their names.
  if (!PanasonicProGetParameterAsString(page.data(), "sPosi = ", flags, sizeof(flags)) || flags[0] == '\0') return;
  QvStrings names;
  const bool nameArray = TypeIn(kNameArray);
  if (nameArray) {
    const char* at = strstr(page.data(), "p_id1 = new Array(");
    if (at != nullptr) {
      at += strlen("p_id1 = new Array(");
      // This steps over the opening quote of the first name. The test keeps the pointer from
      // passing the terminator when the page ends right there.
      if (*at != '\0') ++at;
      QvString(at).Token(names, "\",");
      if (names.size() > 16) names.resize(16);
    }
  }
  const bool utf8 = UsingUTF8PresetName() != FALSE;
  const size_t flagCount = strlen(flags);
  for (int i = 0; i < 16; ++i) {
    char* slot = m_PresetName[i];
    // Presets beyond the end of a short flag text count as not stored. With "101", slots 0 and 2
    // are filled and the other fourteen are cleared.
    if (static_cast<size_t>(i) >= flagCount || flags[i] != '1') {
      SetSlot(slot, "");
      continue;
    }
    if (nameArray) {
      // The names may be fewer than the flags say; a stored preset without one gets an empty slot.
      SetSlot(slot, static_cast<size_t>(i) < names.size() ? std::string(names[i].c_str()) : std::string());
    } else {
      char value[32] = "";
      SetSlot(slot, "");
      // The number in the key counts from 0, like the slots. A name of more than 31 characters
      // does not fit value, so the reader fails and the slot stays empty as cleared just above.
      if (PanasonicProGetParameterAsStringForDGSeries(page.data(), QvString().Format("p_id[%d] = ", i).c_str(), value,
                                                      sizeof(value))) {
        SetSlot(slot, value);
      }
    }
    if (utf8) {
      // The camera pads with blanks; a name ends at the last blank that
      // follows a non-blank.
      for (int k = kSlotSize - 1; k > 0; --k) {
        // The search runs down from the last byte, so it relies on SetSlot having zeroed
        // everything behind the name. For "AB" followed by two blanks it passes the second blank,
        // finds the first one behind 'B' and cuts there.
        if (slot[k] == ' ' && slot[k - 1] != ' ') {
          slot[k] = '\0';
          break;
        }
      }
    } else {
      // The other models lose every trailing blank, one at a time; the n > 0 test ends the loop
      // for a name made only of blanks.
      size_t n = strlen(slot);
      while (n > 0 && slot[n - 1] == ' ') slot[--n] = '\0';
    }
  }
}

bool CPanasonicProIPCam::SetDOLevel(int pin, bool on) {
  // pin counts from 0, so a camera with one output accepts only pin 0. A model with no outputs
  // refuses every pin.
  if (!Connected() || pin < 0 || pin + 1 > GetDONum()) return false;
  return SwitchOutput(pin, on, [&](DWORD) {
    BOOL taken = FALSE;
    if (Series(PanasonicPro_Series_WV_NewEx)) {
      // A camera with a single output is addressed without a number. With several, the number
      // counts from 1, so pin 0 is sent as alarm_outnum=1.
      if (GetDONum() > 1) {
        taken =
            SendPtz(QvString().Format("/cgi-bin/alarm_out?initial=%s&alarm_outnum=%d", on ? "open" : "close", pin + 1));
      } else {
        taken = SendPtz(QvString().Format("/cgi-bin/alarm_out?initial=%s", on ? "open" : "close"));
      }
    } else {
      // The value is inverted on these models: 0 switches the output on and 1 switches it off.
      taken = SendPtz(QvString().Format("/Set?Func=Doutput&Kind=1&Data=%d", on ? 0 : 1));
    }
    // SwitchOutput is told whether the request succeeded, unlike in the PTZ commands above, where
    // that result is dropped.
    return taken != FALSE;
  });
}
