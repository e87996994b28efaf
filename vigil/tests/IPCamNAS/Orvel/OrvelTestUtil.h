// What the Orvel tests share: the connect record of an Orvel camera.
#pragma once

#include "support/camkit/CameraRecord.h"

namespace orveltest {

// An Orvel camera at 127.0.0.1:port, account admin/secret, over HTTP.
inline LITE_CONNECT_PARAM Record(const char* model, long port, long id = 0) {
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, port, LITE_MANUFACTORER_ORVEL);
  p.ID = id;
  return p;
}

}  // namespace orveltest
