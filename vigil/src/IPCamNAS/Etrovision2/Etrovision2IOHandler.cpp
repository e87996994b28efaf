#include "IPCamNAS/Etrovision2/Etrovision2IOHandler.h"

#include <cstdio>
#include <cstring>

#include "IPCamNAS/Etrovision2/Etrovision2IPCamInfo.h"
#include "base/QvAssert.h"

namespace {

constexpr int kReplySize = 1024;
constexpr int kUsedChars = 127;
constexpr int kValueSize = 8;

// The bits of pins 1..count named "<prefix><n>"; "on" sets one.
DWORD PinBits(const char* reply, const char* prefix, int count) {
  DWORD bits = 0;
  for (int i = 1; i <= count && i <= 32; ++i) {
    char key[16];
    snprintf(key, sizeof(key), "%s%d", prefix, i);
    char value[kValueSize] = "";
    Etrovision2GetOptionsAsString1(reply, key, value, sizeof(value));
    if (strcmp(value, "on") == 0) {
      bits |= 1u << (i - 1);
    } else if (strcmp(value, "off") != 0) {
      QV_ASSERT_FAILF("Etrovision2 %s is '%s'", key, value);
    }
  }
  return bits;
}

}  // namespace

BOOL Etrovision2GetOptionsAsString1(const char* text, const char* key, char* out, int outSize) {
  return Etrovision2GetOptionsAsString(text, key, out, outSize);
}

CEtrovision2IOHandler::~CEtrovision2IOHandler() { Stop(); }

DWORD CEtrovision2IOHandler::Poll() {
  char reply[kReplySize] = "";
  if (!ReadPage("/config/io.cgi", reply, sizeof(reply))) return CamTiming().ioBackoffMs;
  reply[kUsedChars] = '\0';
  const DWORD inputs = PinBits(reply, "in", m_InputNum);
  const DWORD outputs = PinBits(reply, "out", m_OutputNum);
  if (!StopPending()) Report(inputs, outputs, UPDATE_DI_DO);
  return CamTiming().ioPollMs;
}
