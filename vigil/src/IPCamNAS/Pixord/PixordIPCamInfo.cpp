#include "IPCamNAS/Pixord/PixordIPCamInfo.h"

#include <cstring>

void PixordNormalizeModelName(char* ModelName) {
  if (ModelName == nullptr) return;
  size_t len = strnlen(ModelName, 32);
  if (len > 31) return;
  while (len > 0 && ModelName[len - 1] == ' ') ModelName[--len] = '\0';
  if (len > 0 && strchr("EFGWV", ModelName[len - 1]) != nullptr) ModelName[len - 1] = '\0';
}
