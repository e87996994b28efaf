#include "IPCamNAS/Pixord/PixordIOHandler.h"

#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "base/HeaderOptions.h"

namespace {
constexpr int kReplySize = 1024;
}  // namespace

CPixordIOHandler::~CPixordIOHandler() { Stop(); }

bool CPixordIOHandler::Query(const char* prefix, int count, DWORD* bits) {
  char reply[kReplySize] = "";
  if (!ReadPage("/cgi-bin/admin/gpiostatus.cgi", reply, sizeof(reply))) return false;
  *bits = 0;
  // The camera lists one index more than the count; it is read as well.
  for (int i = 0; i <= count && i < 32; ++i) {
    QvString value;
    if (GetOptionAsString(reply, QvString().Format("%s%02d.Status=", prefix, i).c_str(), value) && value == "high") {
      *bits |= 1u << i;
    }
  }
  return true;
}

DWORD CPixordIOHandler::Poll() {
  DWORD inputs = 0, outputs = 0;
  if (!Query("Input.I", m_InputNum, &inputs)) return CamTiming().ioBackoffMs;
  if (m_OutputNum > 0 && !Query("Output.O", m_OutputNum, &outputs)) return CamTiming().ioBackoffMs;
  if (!StopPending()) Report(inputs, outputs, UPDATE_DI_DO);
  return CamTiming().ioPollMs;
}

BOOL PixordGetOptionsAsInt1(const char* text, const char* key, int& value) {
  static const CamOptionRule kIntRule{false, " \r\n", '=', "", " \r\n;"};
  if (text == nullptr || key == nullptr) return FALSE;
  return CamOptionInt(text, key, value, kIntRule);
}
