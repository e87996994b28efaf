#include "IPCamNAS/CamKit/CamModelTable.h"

#include <cstring>

#include "base/utils_text.h"

BOOL CamIsValidModelName(const char* name) {
  int length = -1;
  return IsSafeString(name, 31, &length) && length > 0 ? TRUE : FALSE;
}

int CamFindModelExact(const LITE_MODEL_PARAM* table, int count, const char* name) {
  if (table == nullptr || !CamIsValidModelName(name)) return -1;
  for (int i = 0; i < count; ++i) {
    if (strcmp(table[i].Name, name) == 0) return i;
  }
  return -1;
}

int CamFindModelPrefix(const LITE_MODEL_PARAM* table, int count, const char* name) {
  if (table == nullptr || !CamIsValidModelName(name)) return -1;
  const size_t length = strlen(name);
  for (int i = 0; i < count; ++i) {
    if (strncmp(table[i].Name, name, length) == 0) return i;
  }
  return -1;
}

BOOL CamWebInterfaceUrl(const LITE_CONNECT_PARAM& param, QvString& url) {
  if (!IsSafeString(param.HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  url.clear();
  if (param.Port == 80 || param.Port <= 0) {
    url.Format("http://%s/", param.HostIP);
  } else {
    url.Format("http://%s:%ld/", param.HostIP, static_cast<long>(param.Port));
  }
  return TRUE;
}
