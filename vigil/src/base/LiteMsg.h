// The requests of a camera channel's queue (CQvMessageQueue) and the
// parameter block each carries.
#pragma once

#include <cstdint>

enum LITE_MSG : int32_t {
  LITE_MSG_QUIT_MESSAGE_QUEUE = 0,  // none; ends the dispatch thread
  LITE_MSG_DESTROY = 1,             // none, size 0
  LITE_MSG_CONNECT = 2,             // a LITE_CONNECT_PARAM, size 320
  LITE_MSG_DISCONNECT = 3,          // none, size 0
  LITE_MSG_CREATE = 4,              // a LITE_CONNECT_PARAM, size 320
  LITE_MSG_GOTO_PRESET = 5,         // a 32-bit int, size 4

  // Sub-streams: connect 128 + kind, disconnect 144 + kind (QCIF 0, CIF 1).
  LITE_MSG_DUALSTREAMING_BEGIN = 128,
  LITE_MSG_DUALSTREAMING_CONNECT_BEGIN = 128,
  LITE_MSG_CONNECT_QCIF = 128,
  LITE_MSG_CONNECT_CIF = 129,
  LITE_MSG_DUALSTREAMING_CONNECT_END = 130,
  LITE_MSG_DUALSTREAMING_DISCONNECT_BEGIN = 144,
  LITE_MSG_DISCONNECT_QCIF = 144,
  LITE_MSG_DISCONNECT_CIF = 145,
  LITE_MSG_DUALSTREAMING_DISCONNECT_END = 146,
  LITE_MSG_DUALSTREAMING_END = 147,
};
static_assert(sizeof(LITE_MSG) == 4, "LITE_MSG is a 32-bit code");
