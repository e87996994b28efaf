// Helpers of the Vivotek tests: connection records aimed at a fake camera.
#pragma once

#include <cstdio>
#include <cstring>

#include "IPCamNAS/Vivotek/VivoEncoderQuery.h"
#include "IPCamNAS/Vivotek/VivoFakeCamera.h"

namespace vivotest {

inline LITE_CONNECT_PARAM CamRecord(const char* model, int port, LITE_BRAND brand = LITE_BRAND_VIVOTEK) {
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  strcpy(p.HostIP, "127.0.0.1");
  strcpy(p.UserName, kUser);
  strcpy(p.Password, kPassword);
  snprintf(p.ModelName, sizeof(p.ModelName), "%s", model);
  p.Brand = brand;
  p.Manufacturer = LITE_MANUFACTORER_VIVOTEK;
  p.Port = port;
  p.Channel = 1;
  p.Protocol = LITE_PROTOCOL_TCP;
  return p;
}

}  // namespace vivotest
