#include "IPCamNAS/Qmik/QmikIOHandler.h"

#include <string>

#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamTiming.h"

namespace {
const CamOptionRule kColonRule{false, " \r\n", ':', "", " \r\n;"};
constexpr int kReplySize = 1024;
}  // namespace

CQmikIOHandler::~CQmikIOHandler() { Stop(); }

BOOL CQmikIOHandler::QmikGetOptionsAsInt1(LPCTSTR header, LPCTSTR opt, int& ret) {
  if (header == nullptr || opt == nullptr) return FALSE;
  return CamOptionInt(header, opt, ret, kColonRule);
}

bool CQmikIOHandler::Query(const char* what, const char* key, int count, DWORD* mask) {
  std::string path = std::string("/cgi-bin/admin/") + what + "?check=";
  for (int i = 1; i <= count && i <= 32; ++i) path += std::to_string(i) + ",";
  char reply[kReplySize] = "";
  if (!ReadPage(path.c_str(), reply, sizeof(reply))) return false;
  *mask = 0;
  for (int i = 1; i <= count && i <= 32; ++i) {
    int value = 0;
    if (QmikGetOptionsAsInt1(reply, (std::string(key) + std::to_string(i)).c_str(), value) && value == 1)
      *mask |= 1u << (i - 1);
  }
  return true;
}

DWORD CQmikIOHandler::Poll() {
  DWORD inputs = 0, outputs = 0;
  if (!Query("input", "input", m_InputNum, &inputs)) return CamTiming().ioBackoffMs;
  if (m_OutputNum <= 0) return CamTiming().ioPollMs;
  if (!Query("output", "output", m_OutputNum, &outputs)) return CamTiming().ioBackoffMs;
  if (!StopPending()) Report(inputs, outputs, UPDATE_DI_DO);
  return CamTiming().ioPollMs;
}
