// What the Orvel tests share: the connect record of an Orvel camera.
#pragma once

#include <cstdio>
#include <cstring>

#include "core/IPCamConstLite.h"

namespace orveltest {

// An Orvel camera at 127.0.0.1:port, account admin/secret, over HTTP.
inline LITE_CONNECT_PARAM Record(const char* model, long port, long id = 0) {
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  strcpy(p.HostIP, "127.0.0.1");
  strcpy(p.UserName, "admin");
  strcpy(p.Password, "secret");
  p.Port = port;
  p.Channel = 1;
  p.Brand = LITE_BRAND_TOLMO;
  p.Manufacturer = LITE_MANUFACTORER_ORVEL;
  snprintf(p.ModelName, sizeof(p.ModelName), "%s", model);
  p.Protocol = LITE_PROTOCOL_HTTP;
  p.ID = id;
  return p;
}

}  // namespace orveltest
