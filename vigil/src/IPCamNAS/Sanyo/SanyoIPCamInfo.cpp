#include "IPCamNAS/Sanyo/SanyoIPCamInfo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/SafeFile_linux.h"
#include "base/utils_text.h"

namespace {

constexpr SANYO_MODEL_PARAM Row(const char* name, SANYO_SERIES series, int32_t tv, int32_t di, int32_t dout, bool audio,
                                DWORD ptz) {
  SANYO_MODEL_PARAM row{};
  row.Brand = LITE_BRAND_SANYO;
  for (int i = 0; i < 31 && name[i] != '\0'; ++i) row.Name[i] = name[i];
  row.Series = series;
  row.tvFormat = tv;
  row.CamNum = 1;
  row.DINum = di;
  row.DONum = dout;
  const char* video = "MJPEG H264";
  for (int i = 0; video[i] != '\0'; ++i) row.VideoCodecDesc[i] = video[i];
  row.VideoCodec = qvVideoCodecMJPEG;
  const char* audioDesc = audio ? "G.711" : "N/A";
  for (int i = 0; audioDesc[i] != '\0'; ++i) row.AudioCodecDesc[i] = audioDesc[i];
  row.AudioCodec = audio ? qvACodecG711 : qvACodecNone;
  row.IsVideoServer = FALSE;
  row.MaxWidth = 2288;
  row.MaxHeight = 1712;
  row.IsMegaPixel = TRUE;
  row.PTZCaps = ptz;
  row.SupportMotionDetect = TRUE;
  return row;
}

constexpr int kReplySize = 2048;
constexpr int kCookieKept = 63;
constexpr DWORD kCookieAgeS = 60;

const SANYO_MODEL_PARAM* RowOf(const char* model) { return kSanyoModels.PrefixRow(model); }

// A cookie value fit for the request line and the cache file.
bool UsableCookie(const std::string& value) {
  if (value.empty()) return false;
  for (unsigned char c : value)
    if (c < 0x21 || c == 0x7F) return false;
  return true;
}

// The cache file, created 0600 when missing; a link or anything but a
// regular file at its name makes it unusable.
bool CookieFileReady(bool create) {
  const std::string path = SanyoCookiePath();
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode);
  if (!create) return false;
  FILE* f = QvCreatePrivateNoFollow(path.c_str());
  if (f == nullptr) return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  fclose(f);
  return true;
}

// A new cookie from "/index.html"; false when the camera gives none.
bool FetchCookie(const LITE_CONNECT_PARAM* p, const char* base64, std::string* cookie) {
  CSocketHelper sock(false);
  CamExchangeSpec spec;
  spec.host = p->HostIP;
  spec.port = static_cast<DWORD>(p->Port);
  spec.connectMs = static_cast<int>(CamTiming().connectMs);
  spec.recvMs = CamTiming().recvMs;
  spec.headLimit = kReplySize;
  char body[kReplySize];
  body[0] = '\0';
  spec.body = body;
  spec.bodySize = sizeof(body);
  QvString request;
  request.Format("GET /index.html HTTP/1.1\r\nAuthorization: Basic %s\r\n\r\n", base64);
  const CamExchangeResult r = CamHttpExchange(sock, spec, request);
  if (r.error != CAM_EX_OK && r.error != CAM_EX_BODY_TOO_LONG) return false;
  std::string text = r.head.c_str();
  if (r.bodyLength >= 0) text += body;
  const size_t at = text.find("NOBSESS=");
  if (at == std::string::npos || at >= static_cast<size_t>(kReplySize)) return false;
  const size_t start = at + 8;
  const size_t end = text.find(';', start);
  if (end == std::string::npos || end - start >= static_cast<size_t>(kReplySize)) return false;
  *cookie = text.substr(start, end - start);
  return true;
}

}  // namespace

// The order is the model index and the lookups' order: keep it.
const SANYO_MODEL_PARAM sm_SanyoModelParam[sm_SanyoModelCount] = {
    Row("VCC-HD2500", Series_HD_1, 0, 2, 2, true, 0x20),  Row("VCC-HD2500P", Series_HD_1, 1, 2, 2, true, 0x20),
    Row("VDC-HD3500", Series_HD_1, 0, 2, 2, true, 0x20),  Row("VDC-HD3500P", Series_HD_1, 1, 2, 2, true, 0x20),
    Row("VCC-HD2100", Series_HD_2, 0, 2, 2, false, 0x20), Row("VCC-HD2100P", Series_HD_2, 1, 2, 2, false, 0x20),
    Row("VCC-HD2300", Series_HD_2, 0, 2, 2, false, 0x20), Row("VCC-HD2300P", Series_HD_2, 1, 2, 2, false, 0x20),
    Row("VDC-HD3100", Series_HD_2, 0, 2, 2, false, 0x20), Row("VDC-HD3100P", Series_HD_2, 1, 2, 2, false, 0x20),
    Row("VDC-HD3300", Series_HD_2, 0, 2, 2, false, 0x20), Row("VDC-HD3300P", Series_HD_2, 1, 2, 2, false, 0x20),
    Row("VCC-HDN1", Series_HD_5, 0, 2, 1, false, 0x73),   Row("VCC-HD4600", Series_HD_4, 0, 2, 2, true, 0x73),
    Row("VCC-HD4600P", Series_HD_4, 1, 2, 2, true, 0x73), Row("VCC-HD5400", Series_HD_3, 0, 4, 2, true, 0x3F),
    Row("VCC-HD5400P", Series_HD_3, 1, 4, 2, true, 0x7F), Row("VCC-HD5600", Series_HD_3, 0, 8, 2, true, 0x7F),
    Row("VCC-HD5600P", Series_HD_3, 1, 8, 2, true, 0x7F),
};

int SanyoGetCamIndex(const char* model) { return kSanyoModels.Prefix(model); }

LITE_MANUFACTURER SanyoCheckManufacturer(LITE_BRAND brand, const char* model) {
  return kSanyoModels.HasModel(brand, model) ? LITE_MANUFACTORER_SANYO : LITE_MANUFACTORER_NONE;
}

const LITE_MODEL_PARAM* SanyoGetModelParam(LITE_BRAND brand, int* counter) {
  static LITE_MODEL_PARAM results[sm_SanyoModelCount];
  bool any = false;
  for (const SANYO_MODEL_PARAM& r : sm_SanyoModelParam) any = any || r.Brand == brand;
  if (!any) {
    if (counter != nullptr) *counter = -1;
    return nullptr;
  }
  if (counter != nullptr) *counter = sm_SanyoModelCount;
  for (int i = 0; i < sm_SanyoModelCount; ++i) {
    results[i].Brand = sm_SanyoModelParam[i].Brand;
    memcpy(results[i].Name, sm_SanyoModelParam[i].Name, sizeof(results[i].Name));
    results[i].Name[sizeof(results[i].Name) - 1] = '\0';
  }
  return results;
}

BOOL SanyoGetIOInfo(const char* model, int& diNum, int& doNum) { return kSanyoModels.IOInfo(model, diNum, doNum); }
BOOL SanyoIsSupportMD(const char* model) { return kSanyoModels.SupportMD(model); }
int SanyoGetCamNumInfo(const char* model) { return kSanyoModels.CamNum(model); }

LITE_PROTOCOL SanyoGetDefaultProtocol(const char* modelName) {
  return RowOf(modelName) != nullptr ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE;
}

BOOL SanyoIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  if (RowOf(modelName) == nullptr) return FALSE;
  return protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP || protocol == LITE_PROTOCOL_HTTP;
}

int SanyoSupportedProtocols(const char* model) { return kSanyoModels.Protocols(model, SanyoIsProtocolEnabled); }

BOOL SanyoGetWebInterfaceUrl(LITE_CONNECT_PARAM* connParam, QvString& url, void*) {
  return kSanyoModels.WebInterfaceUrl(connParam, url);
}

DUAL_STREAM_SUPPORT SanyoIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr) return kDUAL_STREAM_SUPPORT_NONE;
  const SANYO_MODEL_PARAM* row = kSanyoModels.At(kSanyoModels.Exact(param->ModelName));
  if (row == nullptr) return kDUAL_STREAM_SUPPORT_NONE;
  const SANYO_SERIES s = row->Series;
  return s == Series_HD_1 || s == Series_HD_2 || s == Series_HD_3 || s == Series_HD_4 ? kDUAL_STREAM_SUPPORT_CAMERA
                                                                                      : kDUAL_STREAM_SUPPORT_NONE;
}

BOOL SanyoGetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam) {
  if (connParam == nullptr || pParam == nullptr) return FALSE;
  const SANYO_MODEL_PARAM* row = RowOf(connParam->ModelName);
  if (row == nullptr) return FALSE;
  switch (row->Series) {
    case Series_HD_1:
    case Series_HD_3:
    case Series_HD_4: return CamFillSubStreamParam(pParam, "3", "CIF~VGA", "1", "CIF~VGA");
    case Series_HD_2: return CamFillSubStreamParam(pParam, "0.1~3", "CIF~4Mega", "0.1~3", "CIF~4Mega");
    default: return FALSE;
  }
}

BOOL SanyoGetOptionsAsString(const char* header, const char* opt, QvString& ret) {
  if (header == nullptr || opt == nullptr || opt[0] == '\0') return FALSE;
  const char* p = strstr(header, opt);
  if (p == nullptr) return FALSE;
  p += strlen(opt);
  p += strspn(p, " ");
  ret = std::string(p, strcspn(p, " \r\n;)")).c_str();
  return TRUE;
}

BOOL SanyoGetOptionsAsInt(const char* header, const char* opt, int& ret) {
  if (header == nullptr || opt == nullptr || opt[0] == '\0') return FALSE;
  const char* p = strstr(header, opt);
  if (p == nullptr) return FALSE;
  ret = 0;
  int v = 0;
  if (sscanf(p + strlen(opt), "%d", &v) != 1) return FALSE;
  ret = v;
  return TRUE;
}

QvString SanyoSection(long id) { return QvString().Format("Camera%02ld", id + 1); }

std::string SanyoCookiePath() { return QvRootPath(PATH_TMP_DIR) + "/SanyoCookie.ini"; }

BOOL SanyoAutoDetectModule(LITE_CONNECT_PARAM* connectParam, BOOL& bOpenSocketFail) {
  CamRecordTarget target;
  if (!CamTargetOfRecord(connectParam, &target)) return FALSE;
  char reply[kReplySize] = "";
  BOOL noConnect = FALSE;
  if (!CamHttpRead(target.cam, "/cgi-bin/cam_set.cgi?status=1", reply, sizeof(reply), CamTiming().detectMs,
                   &noConnect)) {
    bOpenSocketFail = noConnect;
    return FALSE;
  }
  QvString name;
  int tvFormat = 0;
  if (SanyoGetOptionsAsString(reply, "model_name:(", name) && SanyoGetOptionsAsInt(reply, "tv_format:(", tvFormat)) {
    if (tvFormat != 0 && strchr(name.c_str(), 'P') == nullptr) name += "P";
  } else {
    int model = 0, definition = 0, audio = 0, zoom = 0;
    if (!SanyoGetOptionsAsInt(reply, "model:(", model) || !SanyoGetOptionsAsInt(reply, "tv_format:(", tvFormat) ||
        !SanyoGetOptionsAsInt(reply, "definition:(", definition) ||
        !SanyoGetOptionsAsInt(reply, "model_audio:(", audio) || !SanyoGetOptionsAsInt(reply, "model_zoom:(", zoom) ||
        definition == 0) {
      bOpenSocketFail = noConnect;
      return FALSE;
    }
    // Only the zoom model says which model it is; the others are not named.
    if (zoom != 3) {
      bOpenSocketFail = FALSE;
      return FALSE;
    }
    name = "VCC-HDN1";
  }
  // A name longer than the record's field is no model of the family.
  if (name.empty() || name.length() >= sizeof(connectParam->ModelName)) {
    bOpenSocketFail = FALSE;
    return FALSE;
  }
  strcpy(connectParam->ModelName, name.c_str());
  connectParam->Brand = LITE_BRAND_SANYO;
  connectParam->Manufacturer = LITE_MANUFACTORER_SANYO;
  connectParam->Protocol = LITE_PROTOCOL_HTTP;
  return TRUE;
}

BOOL SanyoGetCookie(const LITE_CONNECT_PARAM* connParam, QvString& Cookie, const char* Base64, BOOL reNew) {
  Cookie.clear();
  if (connParam == nullptr || Base64 == nullptr || !IsSafeString(connParam->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(Base64, 128, nullptr))
    return FALSE;
  const std::string path = SanyoCookiePath();
  const std::string section = SanyoSection(connParam->ID).c_str();
  std::string cookieTime = "0", oldCookie;
  DWORD now = GetAbsMSCount();
  if (CookieFileReady(false)) {
    CIniFile ini(path.c_str(), INI_MODE_RO, INI_LINK_REFUSE);
    if (!ini.IsOpened()) return FALSE;
    cookieTime = ini.GetValue("CookieTime", section).substr(0, 31);
    if (cookieTime.empty()) cookieTime = "0";
    oldCookie = ini.GetValue("oldCookie", section).substr(0, kCookieKept);
  } else if (!CookieFileReady(true)) {
    return FALSE;
  }
  const DWORD age = now / 1000 - static_cast<DWORD>(strtoul(cookieTime.c_str(), nullptr, 10));
  std::string cookie = oldCookie;
  if (oldCookie.empty() || age > kCookieAgeS || reNew) {
    if (!FetchCookie(connParam, Base64, &cookie) || !UsableCookie(cookie)) return FALSE;
    now = GetAbsMSCount();
  }
  Cookie = cookie.c_str();
  if (!CookieFileReady(true)) return FALSE;
  CIniFile ini(path.c_str(), INI_MODE_RW, INI_LINK_REFUSE);
  if (!ini.IsOpened()) return FALSE;
  char stamp[16];
  snprintf(stamp, sizeof(stamp), "%lu", static_cast<unsigned long>(now / 1000));
  ini.SetValue("CookieTime", stamp, section);
  ini.SetValue("oldCookie", cookie, section);
  return ini.FlushToFile() ? TRUE : FALSE;
}

void SanyoStampCookie(long camID) {
  if (!CookieFileReady(true)) return;
  CIniFile ini(SanyoCookiePath().c_str(), INI_MODE_RW, INI_LINK_REFUSE);
  if (!ini.IsOpened()) return;
  char stamp[16];
  snprintf(stamp, sizeof(stamp), "%lu", static_cast<unsigned long>(GetAbsMSCount() / 1000));
  ini.SetValue("CookieTime", stamp, SanyoSection(camID).c_str());
  ini.FlushToFile();
}

BOOL SanyoSendCGI(const char* hostIP, int port, QvString cgi, const char* Base64, QvString cookie) {
  if (hostIP == nullptr || Base64 == nullptr) return FALSE;
  for (const char* text : {cgi.c_str(), Base64, cookie.c_str()})
    for (const char* c = text; *c != '\0'; ++c)
      if (*c == '\r' || *c == '\n') return FALSE;  // would break the request
  QvString request;
  request.Format("GET %s HTTP/1.1\r\nConnection: Keep-Alive\r\nCookie: NOBSESS=%s\r\nAuthorization: Basic %s\r\n\r\n",
                 cgi.c_str(), cookie.c_str(), Base64);
  CSocketHelper sock(false);
  CamExchangeSpec spec;
  spec.host = hostIP;
  spec.port = static_cast<DWORD>(port);
  spec.connectMs = static_cast<int>(CamTiming().connectMs);
  spec.recvMs = CamTiming().recvMs;
  spec.headLimit = kReplySize;
  const CamExchangeResult r = CamHttpExchange(sock, spec, request);
  return r.error == CAM_EX_OK && strstr(r.head.c_str(), "200 OK") != nullptr ? TRUE : FALSE;
}
