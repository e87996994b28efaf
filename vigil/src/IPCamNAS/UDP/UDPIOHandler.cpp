/*
 * Poll fetches one parameter list and has Bits turn its text into an input word and an output word
 * for a single report.
 */
#include "IPCamNAS/UDP/UDPIOHandler.h"

#include "base/HeaderOptions.h"

namespace {
constexpr int kReplySize = 2048;
}  // namespace

CUDPIOHandler::~CUDPIOHandler() { Stop(); }

// With "close" on channel 0, no line for channel 1 and another value on channel 2, the result is
// 3.
DWORD CUDPIOHandler::Bits(const char* reply, const char* prefix, int count, const char* on) {
  DWORD bits = 0;
  bool state = false;
  for (int i = 0; i < count && i < 32; ++i) {
    QvString value;
    if (GetOptionAsString(reply, QvString().Format("%s%d.trig=", prefix, i).c_str(), value)) state = value == on;
    if (state) bits |= 1u << i;
  }
  return bits;
}

DWORD CUDPIOHandler::Poll() {
  char reply[kReplySize] = "";
  if (!ReadPage("/nvc-cgi/admin/param.fcgi?action=list&group=DIDO", reply, sizeof(reply))) return CamTiming().ioPollMs;
  const DWORD inputs = Bits(reply, "DIDO.DI.Ch", m_InputNum, "close");
  const DWORD outputs = Bits(reply, "DIDO.DO.Ch", m_OutputNum, "on");
  if (!StopPending()) Report(inputs, outputs, UPDATE_DI_DO);
  return CamTiming().ioPollMs;
}
