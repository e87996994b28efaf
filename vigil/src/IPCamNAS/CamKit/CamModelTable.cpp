#include "IPCamNAS/CamKit/CamModelTable.h"

#include <cstdio>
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

BOOL CamWebInterfaceUrl(const LITE_CONNECT_PARAM& param, QvString& url, bool slashWithoutPort) {
  if (!IsSafeString(param.HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  url.clear();
  if (param.Port == 80 || param.Port <= 0) {
    url.Format(slashWithoutPort ? "http://%s/" : "http://%s", param.HostIP);
  } else {
    url.Format("http://%s:%ld/", param.HostIP, static_cast<long>(param.Port));
  }
  return TRUE;
}

int CamRowCamNum(const LITE_MODEL_PARAM* row) { return row ? row->CamNum : -1; }

BOOL CamRowSupportMD(const LITE_MODEL_PARAM* row) { return row ? row->SupportMotionDetect : FALSE; }

BOOL CamRowIOInfo(const LITE_MODEL_PARAM* row, int& diCount, int& doCount) {
  if (!row) return FALSE;
  diCount = row->DINum;
  doCount = row->DONum;
  return TRUE;
}

BOOL CamFillSubStreamParam(SUB_STREAM_PARAM* sub, const char* lowRate, const char* lowSize, const char* minRate,
                           const char* minSize) {
  if (sub == nullptr) return FALSE;
  memset(sub, 0, sizeof(*sub));
  snprintf(sub->sFormatLow, sizeof(sub->sFormatLow), "MJPEG");
  snprintf(sub->sFrameRateRangeLow, sizeof(sub->sFrameRateRangeLow), "%s", lowRate);
  snprintf(sub->sResolutionRangeLow, sizeof(sub->sResolutionRangeLow), "%s", lowSize);
  snprintf(sub->sFormatMin, sizeof(sub->sFormatMin), "MJPEG");
  snprintf(sub->sFrameRateRangeMin, sizeof(sub->sFrameRateRangeMin), "%s", minRate);
  snprintf(sub->sResolutionRangeMin, sizeof(sub->sResolutionRangeMin), "%s", minSize);
  return TRUE;
}
