#include "IPCamNAS/Truen/TruenIOHandler.h"

#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "base/QvString_linux.h"

namespace {
constexpr int kReplySize = 1024;
constexpr int kValueSize = 16;
const CamKvSyntax kIOSyntax{" \r\n\"", 0, "\r\n\""};
}  // namespace

BOOL TruenGetOptionsAsString1(const char* text, const char* key, char* out, int outSize) {
  if (text == nullptr || key == nullptr || out == nullptr || outSize <= 0) return FALSE;
  if (strstr(text, key) == nullptr) return FALSE;
  CamKvText(text, key, out, outSize, kIOSyntax);
  return TRUE;
}

CTruenIOHandler::~CTruenIOHandler() { Stop(); }

bool CTruenIOHandler::Query(const char* path, const char* prefix, int count, DWORD* bits) {
  char reply[kReplySize] = "";
  if (!ReadPage(path, reply, sizeof(reply))) return false;
  *bits = 0;
  for (int n = 1; n <= count && n <= 32; ++n) {
    char value[kValueSize] = "";
    TruenGetOptionsAsString1(reply, QvString().Format("%s%d=", prefix, n).c_str(), value, sizeof(value));
    if (atoi(value) != 0) *bits |= static_cast<DWORD>(atoi(value)) << (n - 1);
  }
  return true;
}

DWORD CTruenIOHandler::Poll() {
  DWORD inputs = 0, outputs = 0;
  if (!Query("/httpapi/GetState?action=getinput&GIS_SENSOR1=&GIS_SENSOR2=&GIS_SENSOR3=&GIS_SENSOR4=", "GIS_SENSOR",
             m_InputNum, &inputs)) {
    return CamTiming().ioPollMs;
  }
  if (m_OutputNum > 0 && m_bOutputEnable &&
      !Query("/httpapi/GetState?action=getinput&GIS_ALARM1=&GIS_ALARM2=&GIS_ALARM3=&GIS_ALARM4=", "GIS_ALARM",
             m_OutputNum, &outputs)) {
    return CamTiming().ioBackoffMs;
  }
  if (!StopPending()) Report(inputs, outputs, UPDATE_DI_DO);
  return CamTiming().ioPollMs;
}
