#include "IPCamNAS/CamKit/CamModelTable.h"

#include <cstdio>
#include <cstring>

#include "base/QvAssert.h"
#include "base/utils_text.h"

BOOL CamIsValidModelName(const char* name) {
  int length = -1;
  return IsSafeString(name, 31, &length) && length > 0 ? TRUE : FALSE;
}

BOOL CamWebInterfaceUrl(const LITE_CONNECT_PARAM& param, QvString& url, bool slashWithoutPort) {
  return CamWebInterfaceUrl(param, url, slashWithoutPort ? "http://%s/" : "http://%s", "http://%s:%ld/");
}

BOOL CamWebInterfaceUrl(const LITE_CONNECT_PARAM& param, QvString& url, const char* plainFormat,
                        const char* portFormat) {
  if (!IsSafeString(param.HostIP, LITE_HOST_SIZE, nullptr)) return FALSE;
  url.clear();
  if (param.Port == 80 || param.Port <= 0) {
    url.Format(plainFormat, param.HostIP);
  } else {
    url.Format(portFormat, param.HostIP, static_cast<long>(param.Port));
  }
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

const LITE_MODEL_PARAM* CamTableOfBrand(LITE_BRAND asked, LITE_BRAND own, const LITE_MODEL_PARAM* table, int rows,
                                        int* rowCount) {
  const bool ours = asked == own;
  if (rowCount) *rowCount = ours ? rows : -1;
  return ours ? table : nullptr;
}

LITE_BRAND CamBrandAt(const LITE_BRAND* brands, int count, int index, const char* what) {
  if (index >= 0 && index < count) return brands[index];
  QV_ASSERT_FAILF("%s %d", what, index);
  return LITE_BRAND_NONE;
}
