// The PTZ, preset and output commands of the Sony driver: one GET each (a
// few for focus), fire and forget. Generation 1 speaks VISCA strings,
// generation 0 (the video server) channel-addressed words, the others the
// "Move=" family.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamTiming.h"
#include "IPCamNAS/Sony/SonyIPCam.h"
#include "IPCamNAS/Sony/SonyIPCamInfo.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

// Slots are numbered 0 to 15 in this class and 1 to 16 in most requests, hence the number + 1
// below.
constexpr int kPresetSlots = 16;
constexpr int kZoomSpeed = 4;
// Least time in milliseconds between the end of one paced request and the start of the next.
constexpr DWORD kPacedGapMs = 500;
constexpr int kFocusStep = 800;
constexpr int kFocusMax = 0xC000;
constexpr int kFocusMin = 0x1000;
// Checked before a character is added, and one character may add three, so an encoded name can
// reach 252.
constexpr size_t kPresetNameLimit = 249;
// VISCA speeds by joystick deflection 0-9.
const int kPanSpeed[10] = {0, 1, 3, 5, 7, 9, 12, 15, 18, 18};
// Both speed tables are printed with %02d, so the decimal digits go into the VISCA string as they
// stand: a tilt deflection of 9 is sent as 14.
const int kTiltSpeed[10] = {0, 1, 3, 5, 7, 9, 11, 13, 14, 14};
const int kViscaZoomSpeed[10] = {0, 1, 1, 2, 3, 4, 5, 6, 7, 7};

// These three tables share the numbering that Direction returns and PanRight to DownLeft pass: 1
// right, 2 left, 3 down, 4 up, then the diagonals. Reordering one means reordering all. Entry 0 is
// a filler; callers handle a direction of 0 before they look up a word.
const char* const kServerWords[9] = {"", "right", "left", "down", "up", "upright", "upleft", "downright", "downleft"};
const char* const kMoveWords[9] = {"", "right", "left", "down", "up", "up-right", "up-left", "down-right", "down-left"};
const char* const kViscaCodes[9] = {"", "0103", "0203", "0301", "0302", "0102", "0202", "0101", "0201"};

// Compares whole names and case, unlike the prefix lookups of the model table.
bool In(const char* name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (strcmp(name, n) == 0) return true;
  }
  return false;
}

// Models whose zoom goes through focuszoom.cgi as a signed relative step instead of a Move
// command.
bool ZoomListModel(const char* m) {
  return In(m,
            {"SNC-CH160", "SNC-DH160", "SNC-DH120", "SNC-CH260", "SNC-DH260", "SNC-CH280", "SNC-DH280", "SNC-CH180"});
}
bool FocusListModel(const char* m) { return ZoomListModel(m) || In(m, {"SNC-CH220", "SNC-CH120"}); }
// Models that take pan, tilt and zoom together as percentages. The joystick code neither coarsens
// their values nor skips unchanged ones.
bool ContinuousModel(const char* m) { return In(m, {"SNC-RX530", "SNC-RX550", "SNC-RX570"}); }
bool NoHomeModel(const char* m) {
  return In(m, {"SNC-CH160", "SNC-DH160", "SNC-CH180", "SNC-DH120", "SNC-CH110", "SNC-CH120", "SNC-CH220", "SNC-CH260",
                "SNC-DH260", "SNC-CH280", "SNC-DH280", "SNC-DH110"});
}
// The twelve NoHomeModel names plus the four SNT-EX servers, so a change to one list usually
// concerns the other.
bool NoMoveModel(const char* m) {
  return In(m,
            {"SNT-EX104", "SNT-EX154", "SNT-EX101", "SNT-EX101E", "SNC-CH160", "SNC-DH160", "SNC-DH120", "SNC-CH110",
             "SNC-CH120", "SNC-CH180", "SNC-CH220", "SNC-CH260", "SNC-DH260", "SNC-CH280", "SNC-DH280", "SNC-DH110"});
}
// Models that want the output number in the trigger even with a single output: alarmout1on instead
// of alarmouton.
bool NamedOutputModel(const char* m) {
  return In(m, {"SNC-DH160", "SNC-CH160", "SNC-CH220", "SNC-CH260", "SNC-DH260", "SNC-CH280", "SNC-DH280"});
}

// Direction 1-8 by the signs of x (right) and y (up); 0 for none.
int Direction(int x, int y) {
  // With y at 0 settled here, the next line can take a y that is not negative as up. Example: x =
  // -3, y = 3 passes both and gives 6, up-left.
  if (y == 0) return x > 0 ? 1 : x < 0 ? 2 : 0;
  if (x == 0) return y < 0 ? 3 : 4;
  if (y > 0) return x > 0 ? 5 : 6;
  return x > 0 ? 7 : 8;
}

// Leaves a dead band of 3 either side of the centre and one speed beyond it: 3 gives 0, 4 gives 3,
// -9 gives -3.
int Quantise(int v) { return v > 3 ? 3 : v < -3 ? -3 : 0; }

// Takes no length. The terminator is not a hexadecimal digit, so a shorter string ends the loop at
// its end. The cast is needed because isxdigit is undefined for negative char values.
bool IsHex4(const char* p) {
  for (int i = 0; i < 4; ++i) {
    if (!isxdigit(static_cast<unsigned char>(p[i]))) return false;
  }
  return true;
}

}  // namespace

// Not a fixed ratio: 640, 720 and 736 all give 480. An unlisted width gives 0, which makes the
// vertical offset computed from it 0 as well.
int SonyGetResolutionHeight(int width) {
  switch (width) {
    case 160: return 120;
    case 256: return 192;
    case 320: return 240;
    case 384: return 288;
    case 480: return 360;
    case 640: return 480;
    case 720: return 480;
    case 736: return 480;
    case 768: return 576;
    case 960: return 720;
    case 1280: return 960;
    default: return 0;
  }
}

// Reads entry n, counted from 0, of a flat "number,name,number,name" list by skipping 2 * n
// fields. With "1,Door,4,Gate" and n = 1 it skips "1" and "Door" and returns "4" and "Gate". Past
// the end both outputs become empty and the result is still TRUE, so callers test the number text.
BOOL SonyParsePresetPos(const char* presetPos, char* name, int nameSize, char* no, int noSize, int n) {
  if (presetPos == nullptr) return FALSE;
  const char* p = presetPos;
  for (int skip = 0; skip < 2 * n && *p != '\0'; ++skip) {
    const char* comma = strchr(p, ',');
    p = comma != nullptr ? comma + 1 : p + strlen(p);
  }
  auto field = [&p](char* out, int size) {
    const size_t length = strcspn(p, ",");
    snprintf(out, static_cast<size_t>(size), "%.*s", static_cast<int>(length), p);
    // Moves on by the full field length even when the copy was cut to the buffer, so a long name
    // does not shift the next field.
    p += length;
    if (*p == ',') ++p;
  };
  field(no, noSize);
  field(name, nameSize);
  return TRUE;
}

// The first match wins, so the order matters: "1920" has to come before "192" and "1600" before
// "160", or "1920,1080" would be read as 192. Returns 0 when no listed width begins the text.
int CSonyIPCam::WidthOfPrefix(const char* resolution) {
  static const char* const kWidths[] = {"1920", "1680", "1600", "1440", "1376", "1280", "1200", "1080", "1056",
                                        "1024", "960",  "912",  "800",  "768",  "720",  "704",  "640",  "576",
                                        "480",  "384",  "368",  "320",  "288",  "256",  "240",  "192",  "160"};
  for (const char* w : kWidths) {
    if (strncmp(resolution, w, strlen(w)) == 0) return atoi(w);
  }
  return 0;
}

// Asks the camera for its current picture size on each call, so Move and AreaZoom cost an inquiry
// before their command. If the field is missing, size stays empty and the fallbacks below decide.
void CSonyIPCam::PictureSize(bool prefixOnly, int& width, int& height) {
  char camera[4096] = "";
  Read("/command/inquiry.cgi?inq=camera", camera, sizeof(camera));
  const char* key = m_iGeneration == 5                 ? "ImageSize1"
                    : m_CompressType == COMPRESS_MJPEG ? "JpImageSize"
                    : m_CompressType == COMPRESS_MPEG4 ? "M4ImageSize"
                                                       : "H264ImageSize";
  char size[64] = "";
  SonyGetOptionsAsString2(camera, key, size, sizeof(size));
  width = 0;
  if (!prefixOnly && m_iGeneration == 1) {
    const int n = atoi(size);
    // Generation 1 answers with a size number here, not a width: 0 to 2 give 736, 3 to 5 give 640,
    // 6 gives 320 and higher ones 160. An empty answer counts as 0.
    width = n <= 2 ? 736 : n <= 5 ? 640 : n == 6 ? 320 : 160;
  } else if (prefixOnly || Mpeg4Model()) {
    width = WidthOfPrefix(size);
    if (width == 0) {
      QV_ASSERT_FAILF("Sony camera %ld: picture size \"%.20s\"", GetID(), size);
      // With 320, and the 240 that the height lookup gives for it, click coordinates pass through
      // unscaled.
      width = 320;
    }
  }
  if (m_iGeneration == 5) {
    // Generation 5 reports both sides, so "1280,720" gives 720 from behind the comma. The other
    // generations derive the height from the width.
    const char* comma = strchr(size, ',');
    height = comma != nullptr ? atoi(comma + 1) : 0;
  } else {
    height = SonyGetResolutionHeight(width);
  }
}

DWORD CSonyIPCam::GetPTZCapabilty() { return m_dwPTZCaps; }

void CSonyIPCam::SendPaced(const QvString& path) {
  // Unsigned subtraction stays right when the millisecond counter wraps. If 120 ms have passed,
  // the caller is held for another 380. The time is taken again after the request, so a slow reply
  // does not use up the gap.
  const DWORD since = GetMsCount() - m_dwTimeAfterSendCgi;
  if (since < kPacedGapMs) CamSleepMs(kPacedGapMs - since);
  Send(path);
  m_dwTimeAfterSendCgi = GetMsCount();
}

// Shared by the eight button commands, at a fixed speed; the joystick builds its own requests.
// Other direction values are ignored.
void CSonyIPCam::OnPanTilt(int direction) {
  if (direction < 1 || direction > 8) return;
  if (m_iGeneration == 0) {
    Send(QvString().Format("/command/ptzf.cgi?ChannelNo=%ld&Ptzf%s", m_Channel, kServerWords[direction]));
    return;
  }
  int base = 4;
  if (m_ModelIndex >= 19 && m_ModelIndex <= 24) base = 10;
  // Comes last so that generation 5 overrides the choice by row number.
  if (m_iGeneration == 5) base = Row() != nullptr && Row()->IsVideoServer ? 80 : 15;
  if (m_iGeneration == 1) {
    // Pan right gives 81010601, 08, 08, 0103, FF, with the doubled base as both pan and tilt
    // speed.
    Send(QvString().Format("/command/ptzf.cgi?visca=81010601%02d%02d%sFF", base * 2, base * 2, kViscaCodes[direction]));
    return;
  }
  // Up to generation 3 a straight move runs at twice the diagonal speed: with a base of 4, right
  // is sent with 8 and up-right with 4. Later generations use the base for both.
  const int straight = m_iGeneration <= 3 ? base * 2 : base;
  Send(QvString().Format("/command/ptzf.cgi?Move=%s,%d", kMoveWords[direction], direction <= 4 ? straight : base));
}

void CSonyIPCam::PanRight() { OnPanTilt(1); }
void CSonyIPCam::PanLeft() { OnPanTilt(2); }
void CSonyIPCam::TiltDown() { OnPanTilt(3); }
void CSonyIPCam::TiltUp() { OnPanTilt(4); }
void CSonyIPCam::UpRight() { OnPanTilt(5); }
void CSonyIPCam::UpLeft() { OnPanTilt(6); }
void CSonyIPCam::DownRight() { OnPanTilt(7); }
void CSonyIPCam::DownLeft() { OnPanTilt(8); }

void CSonyIPCam::PanStop() { TiltPanStop(); }
void CSonyIPCam::TiltStop() { TiltPanStop(); }
void CSonyIPCam::FocusStop() {}

// Pan and tilt have one common stop, so PanStop and TiltStop both halt the two axes. Zoom needs
// ZoomStop.
void CSonyIPCam::TiltPanStop() {
  if (m_iGeneration == 0) {
    Send(QvString().Format("/command/ptzf.cgi?ChannelNo=%ld&Ptzfstop", m_Channel));
  } else if (m_iGeneration == 1) {
    Send("/command/ptzf.cgi?visca=8101060100000303FF");
  } else {
    Send("/command/ptzf.cgi?Move=stop,motor");
  }
}

void CSonyIPCam::ZoomStop() {
  if (m_iGeneration == 0) {
    Send(QvString().Format("/command/ptzf.cgi?ChannelNo=%ld&Ptzfzstop", m_Channel));
  } else if (m_iGeneration == 1) {
    Send("/command/ptzf.cgi?visca=8101040700FF");
  } else {
    Send("/command/ptzf.cgi?Move=stop,zoom");
  }
}

void CSonyIPCam::ZoomTele() {
  if (m_iGeneration == 0) {
    Send(QvString().Format("/command/ptzf.cgi?ChannelNo=%ld&Ptzftele", m_Channel));
  } else if (m_iGeneration == 1) {
    Send(QvString().Format("/command/ptzf.cgi?visca=810104072%dFF", kZoomSpeed));
  } else if (Row() != nullptr && ZoomListModel(Row()->Name)) {
    Send("/command/focuszoom.cgi?FzRelativeZF=40");
  } else {
    Send(QvString().Format("/command/ptzf.cgi?Move=tele,%d", kZoomSpeed));
  }
}

void CSonyIPCam::ZoomWide() {
  if (m_iGeneration == 0) {
    Send(QvString().Format("/command/ptzf.cgi?ChannelNo=%ld&Ptzfwide", m_Channel));
  } else if (m_iGeneration == 1) {
    Send(QvString().Format("/command/ptzf.cgi?visca=810104073%dFF", kZoomSpeed));
  } else if (Row() != nullptr && ZoomListModel(Row()->Name)) {
    Send("/command/focuszoom.cgi?FzRelativeZF=-40");
  } else {
    Send(QvString().Format("/command/ptzf.cgi?Move=wide,%d", kZoomSpeed));
  }
}

// Moves the focus by reading the current position, adding delta and sending the sum as an absolute
// position. Any failed inquiry or unexpected field ends the call before a request changes the
// camera.
void CSonyIPCam::FocusStep(int delta) {
  char reply[4096] = "";
  if (!Read("/command/inquiry.cgi?inq=ptzf", reply, sizeof(reply))) return;
  char value[64] = "";
  if (!SonyGetOptionsAsString2(reply, "AbsolutePTZF", value, sizeof(value))) return;
  const size_t length = strlen(value);
  // The camera's fields go back into a request: only hexadecimal ones.
  if (length < 4 || !IsHex4(value + length - 4)) return;
  // The focus is the last four digits of the field. From BF00 (48896) a step of 800 gives 49696,
  // which is cut to C000 (49152).
  int focus = static_cast<int>(strtol(value + length - 4, nullptr, 16)) + delta;
  if (delta > 0 && focus > kFocusMax) focus = kFocusMax;
  // Only the limit in the direction of travel applies. The lower one also keeps a negative sum out
  // of the %x below.
  if (delta < 0 && focus < kFocusMin) focus = kFocusMin;
  QvString command;
  if (m_iGeneration == 5) {
    // The field reads as four groups of four digits with a separator between them, hence the
    // offsets 5 and 10. Generation 5 gets its first three groups back unchanged; the others get
    // them empty.
    if (length < 14 || !IsHex4(value) || !IsHex4(value + 5) || !IsHex4(value + 10)) return;
    command.Format("/command/ptzf.cgi?AbsolutePTZF=%.4s,%.4s,%.4s,%x", value, value + 5, value + 10, focus);
  } else {
    command.Format("/command/ptzf.cgi?AbsolutePTZF=,,,%x", focus);
  }
  // Manual mode is requested before the position.
  Send("/command/camera.cgi?FocusMode=manual");
  Send(command);
}

void CSonyIPCam::FocusNear() {
  if (m_iGeneration == 0) {
    // The server's words are the other way round.
    Send(QvString().Format("/command/ptzf.cgi?ChannelNo=%ld&Ptzffar", m_Channel));
  } else if (m_iGeneration == 1) {
    // Manual focus, start towards near, stop. The time between the last two requests sets how far
    // the lens travels, so the order matters.
    Send("/command/ptzf.cgi?visca=8101043803FF");
    Send("/command/ptzf.cgi?visca=8101040803FF");
    Send("/command/ptzf.cgi?visca=8101040800FF");
  } else if (Row() != nullptr && FocusListModel(Row()->Name)) {
    Send("/command/focuszoom.cgi?FzRelativeFocus=-10");
  } else {
    FocusStep(kFocusStep);
  }
}

// Mirrors FocusNear branch by branch, with the server word, the VISCA code and the sign of the
// step reversed.
void CSonyIPCam::FocusFar() {
  if (m_iGeneration == 0) {
    Send(QvString().Format("/command/ptzf.cgi?ChannelNo=%ld&Ptzfnear", m_Channel));
  } else if (m_iGeneration == 1) {
    Send("/command/ptzf.cgi?visca=8101043803FF");
    Send("/command/ptzf.cgi?visca=8101040802FF");
    Send("/command/ptzf.cgi?visca=8101040800FF");
  } else if (Row() != nullptr && FocusListModel(Row()->Name)) {
    Send("/command/focuszoom.cgi?FzRelativeFocus=10");
  } else {
    FocusStep(-kFocusStep);
  }
}

void CSonyIPCam::AutoFocus() {
  if (m_iGeneration == 1) {
    Send("/command/ptzf.cgi?visca=8101043802FF");
  } else if (m_iGeneration != 0 && Row() != nullptr && FocusListModel(Row()->Name)) {
    Send("/command/focuszoom.cgi?FzMove=onepushaf,8");
  } else {
    // Also reverses the manual mode that FocusStep leaves behind.
    Send("/command/camera.cgi?FocusMode=auto");
  }
}

void CSonyIPCam::Home() {
  if (m_iGeneration == 0) {
    Send(QvString().Format("/command/ptzf.cgi?ChannelNo=%ld&Ptzfhome", m_Channel));
  } else if (m_iGeneration == 1) {
    Send("/command/ptzf.cgi?visca=81010604FF");
  } else {
    // The ranges are rows of the model table, 19 to 24 being SNC-CM120 to SNC-DS60 and 25 to 27
    // SNT-EX104 to SNT-EX101. Inserting a row above them shifts the speeds to other models.
    const int speed = m_ModelIndex >= 19 && m_ModelIndex <= 24 ? 20 : m_ModelIndex >= 25 && m_ModelIndex <= 27 ? 24 : 7;
    Send(QvString().Format("/command/ptzf.cgi?AbsolutePanTilt=%s,%s,%d", "0000", "0000", speed));
  }
}

BOOL CSonyIPCam::SupportHome() {
  return GetChStatus() == qvCamConnected && Row() != nullptr && !NoHomeModel(Row()->Name) ? TRUE : FALSE;
}

// An unknown model counts as able to move, whereas SupportHome refuses one.
BOOL CSonyIPCam::SupportMove() { return Row() != nullptr && NoMoveModel(Row()->Name) ? FALSE : TRUE; }

// Takes a click in a 320 x 240 view and sends its distance from the centre in camera pixels. On a
// 640 x 480 picture a click at 240,60 gives dx = 80 * 640 / 320 = 160 and dy = -60 * 480 / 240 =
// -120. The server gets both doubled.
void CSonyIPCam::Move(int x, int y) {
  int width = 0;
  int height = 0;
  PictureSize(false, width, height);
  const int dx = (x - 160) * width / 320;
  const int dy = (y - 120) * height / 240;
  if (m_iGeneration == 0) {
    Send(QvString().Format("/command/direct.cgi?ChannelNo=%ld&DirectPTX=%d&DirectPTY=%d", m_Channel, 2 * dx, 2 * dy));
  } else if (m_iGeneration == 5) {
    Send(QvString().Format("/command/ptzf.cgi?AreaZoom=%d,%d,0,0,Image1", dx, dy));
  } else {
    Send(QvString().Format("/command/ptzf.cgi?AreaZoom=%d,%d,0,0", dx, dy));
  }
}

void CSonyIPCam::AreaZoom(int x, int y, float zoomRatio) {
  // Written as a negation so that NaN is refused too. The upper bound keeps z at 1 or more.
  if (!(zoomRatio > 0.0f && zoomRatio <= 320.0f)) return;
  int width = 0;
  int height = 0;
  PictureSize(true, width, height);
  const float rw = static_cast<float>(width) / 320.0f;
  const float rh = static_cast<float>(height) / 240.0f;
  // z is the width of the chosen area in the 320-wide view. A ratio of 2 gives 160, so on a 640 x
  // 480 picture ww is 320 and hh is 240. Both divide by 320 because z / 320 is the share of the
  // picture kept on either side.
  const int z = static_cast<int>(320.0 / static_cast<double>(zoomRatio));
  const int xx = static_cast<int>(static_cast<float>(x - 160) * rw);
  const int yy = static_cast<int>(static_cast<float>(y - 120) * rh);
  const int ww = static_cast<int>(static_cast<float>(static_cast<double>(width) * z / 320.0));
  const int hh = static_cast<int>(static_cast<float>(static_cast<double>(height) * z / 320.0));
  Send(QvString().Format(
      m_iGeneration == 5 ? "/command/ptzf.cgi?AreaZoom=%d,%d,%d,%d,Image1" : "/command/ptzf.cgi?AreaZoom=%d,%d,%d,%d",
      xx, yy, ww, hh));
}

void CSonyIPCam::PTZbyJoystick(int x, int y, int z) {
  // The deflection indexes ten-entry speed tables, so values outside -9 to 9 are dropped and the
  // remembered position stays.
  if (x < -9 || x > 9 || y < -9 || y > 9 || z < -9 || z > 9) {
    QV_ASSERT_FAILF("Sony joystick %d,%d,%d", x, y, z);
    return;
  }
  const bool continuous = Row() != nullptr && ContinuousModel(Row()->Name);
  // Coarsening happens before the comparison with the last position, so moving the stick from 4 to
  // 9 stays at 3 and sends nothing new. Zoom has no dead band: any deflection counts.
  if (!continuous && (Mpeg4Model() || m_iGeneration == 0)) {
    x = Quantise(x);
    y = Quantise(y);
    z = z > 0 ? 3 : z < 0 ? -3 : 0;
  }
  if (x != m_ori_x || y != m_ori_y || continuous) {
    // A zoom still running on the server is stopped before the motors get their command. Both
    // requests are paced, so this call can wait out the gap twice.
    if (m_iGeneration == 0 && !m_bZoomStop) {
      m_bZoomStop = TRUE;
      SendPaced(QvString().Format("/command/ptzf.cgi?ChannelNo=%ld&Ptzfzstop", m_Channel));
    }
    const int direction = Direction(x, y);
    QvString command;
    if (continuous) {
      // Scales nine steps to a percentage with whole numbers: 9 gives 100, 5 gives 55.
      command.Format("/command/ptzf.cgi?ContinuousPanTiltZoom=%d,%d,%d", x * 100 / 9, y * 100 / 9, z * 100 / 9);
    } else if (m_iGeneration == 0) {
      command.Format("/command/ptzf.cgi?ChannelNo=%ld&Ptzf%s", m_Channel,
                     direction == 0 ? "stop" : kServerWords[direction]);
    } else if (m_iGeneration == 1) {
      if (direction == 0) {
        command = "/command/ptzf.cgi?visca=8101060100000303FF";
      } else {
        command.Format("/command/ptzf.cgi?visca=81010601%02d%02d%sFF", kPanSpeed[abs(x)], kTiltSpeed[abs(y)],
                       kViscaCodes[direction]);
      }
    } else if (direction == 0) {
      command = "/command/ptzf.cgi?Move=stop,motor";
    } else {
      const int speed = direction <= 4 ? (m_iGeneration == 5 ? 4 : 8) : 4;
      command.Format("/command/ptzf.cgi?Move=%s,%d", kMoveWords[direction], speed);
    }
    if (m_iGeneration == 0) {
      SendPaced(command);
      m_ori_x = x;
      m_ori_y = y;
      m_ori_z = z;
      return;
    }
    Send(command);
  }
  if (z != m_ori_z) {
    // The server zooms only while pan and tilt are centred. m_bZoomStop records whether a zoom is
    // running, for the check above.
    if (m_iGeneration == 0 && x == 0 && y == 0) {
      m_bZoomStop = z == 0 ? TRUE : FALSE;
      SendPaced(QvString().Format("/command/ptzf.cgi?ChannelNo=%ld&Ptzf%s", m_Channel,
                                  z > 0   ? "tele"
                                  : z < 0 ? "wide"
                                          : "zstop"));
    } else if (!continuous) {
      if (Mpeg4Model()) {
        Send(z > 0   ? QvString().Format("/command/ptzf.cgi?Move=tele,%d", kZoomSpeed)
             : z < 0 ? QvString().Format("/command/ptzf.cgi?Move=wide,%d", kZoomSpeed)
                     : QvString("/command/ptzf.cgi?Move=stop,zoom"));
      } else if (m_iGeneration == 1) {
        Send(z > 0   ? QvString().Format("/command/ptzf.cgi?visca=810104072%dFF", kViscaZoomSpeed[abs(z)])
             : z < 0 ? QvString().Format("/command/ptzf.cgi?visca=810104073%dFF", kViscaZoomSpeed[abs(z)])
                     : QvString("/command/ptzf.cgi?visca=8101040700FF"));
      }
    }
  }
  m_ori_x = x;
  m_ori_y = y;
  m_ori_z = z;
}

// A model without a row keeps the default of 16 presets with an index.
void CSonyIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = kPresetSlots;
  hasIndex = TRUE;
  if (Row() == nullptr) return;
  if (strcmp(Row()->Name, "SNC-P5") == 0) {
    maxPresetNum = 8;
  } else if (In(Row()->Name, {"SNC-CH160", "SNC-DH160", "SNC-DH120"})) {
    maxPresetNum = 0;
    hasIndex = FALSE;
  }
}

// Returns a pointer into the member table, whose text the next SyncPresetPoint overwrites. Numbers
// outside the slots give an empty string.
const TCHAR* CSonyIPCam::GetPresetName(int number) {
  return number >= 0 && number < kPresetSlots ? m_PresetName[number] : "";
}

void CSonyIPCam::SetPreset(BYTE number, const char* name) {
  if (GetChStatus() == qvCamDisconnect || number >= kPresetSlots) return;
  QvString encoded;
  // Encodes everything but letters and digits, so a ',' or '&' in the name cannot split the
  // request: "Door 1" becomes "Door%201". A null name is sent as empty. The local table is not
  // updated here; SyncPresetPoint brings the name back.
  for (const char* p = name != nullptr ? name : ""; *p != '\0' && encoded.size() <= kPresetNameLimit; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == ' ') {
      encoded += "%20";
    } else if (isalnum(c)) {
      encoded += static_cast<char>(c);
    } else {
      encoded += QvString().Format("%%%02x", c);
    }
  }
  if (m_iGeneration == 0) {
    Send(QvString().Format("/command/presetset.cgi?ChannelNo=%ld&PresetNo=%d&PresetName=%s", m_Channel, number + 1,
                           encoded.c_str()));
  } else {
    Send(QvString().Format("/command/presetposition.cgi?PresetSet=%d,%s", number + 1, encoded.c_str()));
  }
}

void CSonyIPCam::ClearPreset(BYTE number) {
  // A slot without a locally known name is skipped, so clearing relies on an earlier
  // SyncPresetPoint.
  if (GetChStatus() == qvCamDisconnect || number >= kPresetSlots || m_PresetName[number][0] == '\0') return;
  if (m_iGeneration == 0) {
    Send(QvString().Format("/command/presetclear.cgi?ChannelNo=%ld&PresetNo=%d", m_Channel, number + 1));
  } else {
    Send(QvString().Format("/command/presetposition.cgi?PresetClear=%d", number + 1));
  }
}

void CSonyIPCam::GoToPreset(BYTE number) {
  if (number >= kPresetSlots) return;
  if (m_iGeneration == 0) {
    Send(QvString().Format("/command/presetcall.cgi?ChannelNo=%ld&PresetNo=%d", m_Channel, number + 1));
  } else if (m_iGeneration == 1) {
    // VISCA counts presets from 0 and has room for one hexadecimal digit, which the limit of 16
    // slots guarantees. Number 10 is sent as a here and as 11 in the other forms.
    Send(QvString().Format("/command/visca-gen.cgi?visca=810106211010020%xFF", number));
  } else {
    Send(QvString().Format("/command/presetposition.cgi?PresetCall=%d,24", number + 1));
  }
}

// FALSE only when disconnected. A failed inquiry still returns TRUE and keeps the names already
// held.
BOOL CSonyIPCam::SyncPresetPoint() {
  if (GetChStatus() == qvCamDisconnect) return FALSE;
  char reply[4096] = "";
  if (m_iGeneration == 0) {
    if (!Read(QvString().Format("/command/inquiry.cgi?inq=preset%1ld", m_Channel).c_str(), reply, sizeof(reply))) {
      return TRUE;
    }
    for (int i = 1; i <= kPresetSlots; ++i) {
      // Emptied first, so a slot reported as unavailable loses its old name.
      m_PresetName[i - 1][0] = '\0';
      char available[8] = "";
      const QvString key = QvString().Format("Preset%ldPosition%dAvailable", m_Channel, i);
      if (!SonyGetOptionsAsString2(reply, key.c_str(), available, sizeof(available)) || strcmp(available, "1") != 0) {
        continue;
      }
      char name[4096] = "";
      if (SonyGetOptionsAsString2(reply, QvString().Format("Preset%ldPosition%dName", m_Channel, i).c_str(), name,
                                  sizeof(name))) {
        snprintf(m_PresetName[i - 1], 64, "%.63s", name);
      }
    }
    return TRUE;
  }
  if (!Read("/command/inquiry.cgi?inq=presetposition", reply, sizeof(reply))) return TRUE;
  // Cleared only once a reply has arrived; a reply without a PresetName field then leaves all
  // slots empty.
  for (int i = 0; i < kPresetSlots; ++i) m_PresetName[i][0] = '\0';
  char list[4096] = "";
  if (!SonyGetOptionsAsString2(reply, "PresetName", list, sizeof(list))) return TRUE;
  for (int i = 0; i < kPresetSlots; ++i) {
    char name[64] = "";
    char no[32] = "";
    SonyParsePresetPos(list, name, sizeof(name), no, sizeof(no), i);
    const int k = atoi(no);
    // Entries are filed by their own number, not by their place in the list, so "3,Gate" lands in
    // slot 2 wherever it stands. Empty and out-of-range numbers are ignored.
    if (no[0] != '\0' && k >= 1 && k <= kPresetSlots) snprintf(m_PresetName[k - 1], 64, "%s", name);
  }
  return TRUE;
}

bool CSonyIPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect || Row() == nullptr) return false;
  // pin counts from 0 while the requests count from 1.
  if (pin < 0 || pin + 1 > GetDONum()) return false;
  // The lambda holds pin and on by reference, so it is valid only while this call runs.
  return SwitchOutput(pin, on, [&](DWORD) {
    const char* state = on ? "on" : "off";
    BOOL taken = FALSE;
    if (m_iGeneration == 0) {
      taken = Send(QvString().Format("/command/trigger.cgi?alarmout%d%s&ChannelNo=%ld", pin + 1, state, m_Channel));
    } else if (m_ModelIndex == 0) {
      taken = Send(QvString().Format("/command/main.cgi?Trigger=alarmout%d-%s", pin + 1, state));
    } else if (GetDONum() == 1 && !NamedOutputModel(Row()->Name)) {
      taken = Send(QvString().Format("/command/main.cgi?Trigger=alarmout%s", state));
    } else {
      taken = Send(QvString().Format("/command/main.cgi?Trigger=alarmout%d%s", pin + 1, state));
    }
    return taken != FALSE;
  });
}
