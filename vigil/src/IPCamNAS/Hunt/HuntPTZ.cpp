// PTZ, presets and outputs of the Hunt driver: one GET each; the camera
// moves one step per command, so no stop is ever sent.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/Hunt/HuntIPCam.h"
#include "IPCamNAS/Hunt/HuntIPCamInfo.h"

namespace {
constexpr int kPresetCount = 16;
constexpr int kPresetNameChars = 31;
}  // namespace

void CHuntIPCam::Step(const char* format) {
  char request[256];
  snprintf(request, sizeof(request), format, ChannelIndex());
  HuntHttpSend(Camera(), request);
}

// PanRight names the channel first, as the cameras expect.
void CHuntIPCam::PanRight() { Step("/SetPTZ.cgi?CH=%ld&Dir=Right"); }
void CHuntIPCam::PanLeft() { Step("/SetPTZ.cgi?Dir=Left&CH=%ld"); }
void CHuntIPCam::TiltDown() { Step("/SetPTZ.cgi?Dir=Down&CH=%ld"); }
void CHuntIPCam::TiltUp() { Step("/SetPTZ.cgi?Dir=Up&CH=%ld"); }
void CHuntIPCam::ZoomWide() { Step("/SetPTZ.cgi?Dir=ZoomOut&CH=%ld"); }
void CHuntIPCam::ZoomTele() { Step("/SetPTZ.cgi?Dir=ZoomIn&CH=%ld"); }
void CHuntIPCam::Home() { Step("/SetPTZ.cgi?Dir=Home&CH=%ld"); }
void CHuntIPCam::FocusNear() { Step("/SetPTZ.cgi?Dir=FocusNear&CH=%ld"); }
void CHuntIPCam::FocusFar() { Step("/SetPTZ.cgi?Dir=FocusFar&CH=%ld"); }

void CHuntIPCam::UpRight() {
  TiltUp();
  PanRight();
}
void CHuntIPCam::UpLeft() {
  TiltUp();
  PanLeft();
}
void CHuntIPCam::DownRight() {
  TiltDown();
  PanRight();
}
void CHuntIPCam::DownLeft() {
  TiltDown();
  PanLeft();
}

void CHuntIPCam::Move(int x, int y) {
  // A step is 1/42 of the 320-pixel width and 1/35 of the 240-pixel height.
  const int dx = x - 160;
  const int dy = y - 120;
  const int across = abs(dx) / (320 / 42);
  const int down = abs(dy) / (240 / 35);
  const char* format = "/SetPTZ.cgi?Down860=%d&Right860=%d&Dir=GoDownRight";
  if (dy < 0 && dx >= 0) format = "/SetPTZ.cgi?Up860=%d&Right860=%d&Dir=GoUpRight";
  if (dy >= 0 && dx < 0) format = "/SetPTZ.cgi?Down860=%d&Left860=%d&Dir=GoDownLeft";
  if (dy < 0 && dx < 0) format = "/SetPTZ.cgi?Up860=%d&Left860=%d&Dir=GoUpLeft";
  char request[256];
  snprintf(request, sizeof(request), format, down, across);
  HuntHttpSend(Camera(), request);
}

void CHuntIPCam::SetPreset(BYTE number, const char* name) {
  if (GetChStatus() != qvCamConnected) return;
  char escaped[192] = "";
  HuntConvertHTTPString(name != nullptr ? name : "", escaped, sizeof(escaped), TRUE);
  char request[320];
  snprintf(request, sizeof(request), "/SetPTZ.cgi?PointName=%d:%s&Dir=Preset%d&CH=%ld", number + 1, escaped, number + 1,
           ChannelIndex());
  HuntHttpSend(Camera(), request);
}

void CHuntIPCam::ClearPreset(BYTE number) {
  if (GetChStatus() != qvCamConnected) return;
  char request[256];
  snprintf(request, sizeof(request), "/SetPTZ.cgi?RemoveName=%d&Dir=Remove%d&CH=%ld", number + 1, number + 1,
           ChannelIndex());
  HuntHttpSend(Camera(), request);
}

void CHuntIPCam::GoToPreset(BYTE number) {
  if (GetChStatus() != qvCamConnected) return;
  char request[256];
  snprintf(request, sizeof(request), "/SetPTZ.cgi?Dir=Point%d&CH=%ld", number + 1, ChannelIndex());
  HuntHttpSend(Camera(), request);
}

void CHuntIPCam::GetPresetParam(int& maxPresetNum, BOOL& hasIndex) {
  maxPresetNum = kPresetCount;
  hasIndex = FALSE;
}

const TCHAR* CHuntIPCam::GetPresetName(int number) {
  if (number < 0 || number >= kPresetCount) return "";
  return m_PresetName[number];
}

BOOL CHuntIPCam::SyncPresetPoint() {
  if (GetChStatus() != qvCamConnected) return FALSE;
  char request[64];
  snprintf(request, sizeof(request), "/GetPTZ.cgi?CH=%ld", ChannelIndex());
  char answer[4096] = "";
  if (!HuntHttpRead(Camera(), request, answer, sizeof(answer))) return TRUE;
  for (int i = 0; i < kPresetCount; ++i) {
    m_PresetName[i][0] = '\0';
    char key[16];
    snprintf(key, sizeof(key), "PName%02d", i + 1);
    char name[kPresetNameChars + 1] = "";
    if (HuntGetParameterAsString(answer, key, name, sizeof(name))) snprintf(m_PresetName[i], 64, "%s", name);
  }
  return TRUE;
}

bool CHuntIPCam::SetDOLevel(int pin, bool on) {
  if (GetChStatus() == qvCamDisconnect) return false;
  const int n = pin + 1;
  if (n < 1 || n > GetDONum()) return false;
  return SwitchOutput(pin, on, [&](DWORD) {
    char request[64];
    snprintf(request, sizeof(request), "/SetGPIO.cgi?Out%dSTA=%d", n, on ? 1 : 0);
    return HuntHttpSend(Camera(), request) != FALSE;
  });
}

BOOL HuntConvertHTTPString(const char* source, char* destination, int capacity, BOOL escapeAll) {
  if (destination == nullptr || capacity < 1) return FALSE;
  int used = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(source ? source : ""); *p != '\0'; ++p) {
    char piece[4];
    int n = 1;
    if (escapeAll && !(*p < 0x80 && isalnum(*p))) {
      snprintf(piece, sizeof(piece), "%%%02X", *p);
      n = 3;
    } else {
      piece[0] = static_cast<char>(*p);
    }
    if (used + n > capacity - 1) break;
    memcpy(destination + used, piece, static_cast<size_t>(n));
    used += n;
  }
  destination[used] = '\0';
  return TRUE;
}

BOOL HuntParsePresetPos(const char* text, char* name, int nameSize, char* kind, int kindSize, int& number) {
  if (text == nullptr) return FALSE;
  auto copyUntil = [&text](char stop, char* out, int outSize) {
    int n = 0;
    while (*text != '\0' && *text != stop && *text != '\r' && *text != '\n') {
      if (out != nullptr && n < outSize - 1) out[n++] = *text;
      ++text;
    }
    if (out != nullptr && outSize > 0) out[n] = '\0';
    if (*text != '\0') ++text;
  };
  copyUntil('~', name, nameSize);
  copyUntil(':', kind, kindSize);
  int value = 0;
  while (*text >= '0' && *text <= '9') {
    if (value < 100000000) value = value * 10 + (*text - '0');
    ++text;
  }
  number = value;
  return TRUE;
}
