// The connect record the camera family tests start from.
#pragma once

#include <cstdio>
#include <cstring>

#include "core/IPCamConstLite.h"

namespace camkittest {

// A Tolmo-branded camera of the family at 127.0.0.1:port, channel 1,
// account admin/secret; each family's tests fill in the rest.
inline LITE_CONNECT_PARAM LoopbackCamera(const char* model, long port, LITE_MANUFACTURER family,
                                         LITE_PROTOCOL protocol = LITE_PROTOCOL_HTTP) {
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  strcpy(p.HostIP, "127.0.0.1");
  strcpy(p.UserName, "admin");
  strcpy(p.Password, "secret");
  p.Port = port;
  p.Channel = 1;
  p.Brand = LITE_BRAND_TOLMO;
  p.Manufacturer = family;
  snprintf(p.ModelName, sizeof(p.ModelName), "%s", model);
  p.Protocol = protocol;
  return p;
}

}  // namespace camkittest
