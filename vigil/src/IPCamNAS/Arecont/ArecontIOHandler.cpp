#include "IPCamNAS/Arecont/ArecontIOHandler.h"

#include <cstring>

#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamTiming.h"

namespace {
const CamOptionRule kReplyRule{false, " \r\n", '=', "", "\r\n&"};
}  // namespace

CArecontIOHandler::~CArecontIOHandler() { Stop(); }

BOOL CArecontIOHandler::Create() {
  StartPolling(1, 1);
  return TRUE;
}

DWORD CArecontIOHandler::Poll() {
  DWORD values[2] = {0, 0};
  bool any = false;
  DWORD interval = CamTiming().ioPollMs;
  const char* const keys[2] = {"auxin", "auxout"};
  for (int i = 0; i < 2; ++i) {
    char reply[128] = "";
    char value[16] = "";
    if (!ReadPage(i == 0 ? "/get?auxin" : "/get?auxout", reply, sizeof(reply))) {
      interval = CamTiming().ioBackoffMs;
      continue;
    }
    interval = CamTiming().ioPollMs;
    any = true;
    if (CamOptionString(reply, keys[i], value, sizeof(value), kReplyRule) && strcmp(value, "on") == 0) values[i] = 1;
  }
  if (any && !StopPending()) Report(values[0], values[1], UPDATE_DI_DO);
  return interval;
}
