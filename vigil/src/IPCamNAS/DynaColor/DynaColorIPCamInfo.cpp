#include "IPCamNAS/DynaColor/DynaColorIPCamInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IPCamNAS/CamKit/CamRequest.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/Base64Utils.h"
#include "base/QvAssert.h"
#include "base/utils_text.h"

namespace {

constexpr int kBrandReplySize = 16384;
constexpr int kHeadLimit = 2048;

constexpr char kM4[] = "MJPEG MPEG4";
constexpr char kAll[] = "MJPEG MPEG4 H264";
constexpr char kH4[] = "MJPEG H264";

// The codec column follows the description: MPEG-4 for "MJPEG MPEG4",
// H.264 for the others.
constexpr LITE_MODEL_PARAM Row(LITE_BRAND brand, const char* name, int32_t di, int32_t dout, const char* videoDesc,
                               bool audio, BOOL server, int32_t width, int32_t height, DWORD ptz) {
  LITE_MODEL_PARAM row{};
  row.Brand = brand;
  for (int i = 0; i < 31 && name[i] != '\0'; ++i) row.Name[i] = name[i];
  row.CamNum = 1;
  row.DINum = di;
  row.DONum = dout;
  for (int i = 0; i < 31 && videoDesc[i] != '\0'; ++i) row.VideoCodecDesc[i] = videoDesc[i];
  row.VideoCodec = videoDesc == kM4 ? qvVideoCodecMPEG4 : qvVideoCodecH264;
  const char* audioDesc = audio ? "G.711 G.726" : "N/A";
  for (int i = 0; audioDesc[i] != '\0'; ++i) row.AudioCodecDesc[i] = audioDesc[i];
  row.AudioCodec = audio ? qvACodecG711 : qvACodecNone;
  row.IsVideoServer = server;
  row.MaxWidth = width;
  row.MaxHeight = height;
  row.IsMegaPixel = TRUE;
  row.PTZCaps = ptz;
  row.SupportMotionDetect = TRUE;
  return row;
}

constexpr LITE_BRAND A = LITE_BRAND_ARM;
constexpr LITE_BRAND D = LITE_BRAND_DYNACOLOR;
constexpr LITE_BRAND V = LITE_BRAND_VIDEOSEC;
constexpr LITE_BRAND G = LITE_BRAND_GRUNDIG;
constexpr DWORD kPtz = qvPTZEnable | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZFocus | qvPTZPreset;

bool IsFamilyBrand(LITE_BRAND brand) {
  return brand == LITE_BRAND_VIDEOSEC || brand == LITE_BRAND_DYNACOLOR || brand == LITE_BRAND_ARM ||
         brand == LITE_BRAND_GRUNDIG;
}

bool IsArmModel(const char* name) { return strcmp(name, "MP13DDNWD") == 0 || strcmp(name, "MP13VPDN") == 0; }

bool In(const char* set, char c) { return c != '\0' && strchr(set, c) != nullptr; }

}  // namespace

const LITE_MODEL_PARAM sm_DynaColorModelParam[sm_DynaColorModelCount] = {
    Row(A, "MP13DDNWD", 1, 1, kM4, true, FALSE, 1280, 960, 0),
    Row(A, "MP13VPDN", 1, 1, kM4, true, FALSE, 1280, 960, 0),
    Row(D, "NH061-CCD", 1, 1, kAll, true, FALSE, 1280, 960, 0),
    Row(D, "NH221-CCD", 1, 1, kAll, true, FALSE, 1280, 960, 0),
    Row(D, "V1-A", 0, 0, kH4, false, FALSE, 1920, 1080, 0),
    Row(D, "V1-B", 0, 0, kH4, true, FALSE, 1920, 1080, 0),
    Row(D, "V2-A", 1, 1, kH4, true, FALSE, 1920, 1080, 0),
    Row(D, "V2-B", 1, 1, kH4, true, FALSE, 1920, 1080, 0),
    Row(D, "V6-A", 1, 1, kH4, true, FALSE, 1920, 1080, 0),
    Row(D, "V6-B", 1, 1, kH4, true, FALSE, 1920, 1080, 0),
    Row(V, "ICS-13", 1, 1, kAll, true, TRUE, 1280, 960, 0),
    Row(V, "ICS-20F", 1, 1, kH4, true, FALSE, 1920, 1080, 0),
    Row(V, "ID-20", 0, 0, kH4, true, FALSE, 1920, 1080, 0),
    Row(G, "GCI-H0503B", 1, 1, kAll, true, FALSE, 1280, 960, 0),
    Row(G, "GCI-K0322V", 1, 1, kH4, true, FALSE, 1920, 1080, 0),
    Row(G, "GCI-H0522V", 1, 1, kH4, true, FALSE, 1920, 1080, 0),
    Row(G, "GCI-K0523T", 1, 1, kH4, true, FALSE, 1920, 1080, 0),
    Row(G, "GCI-K0512W", 1, 1, kH4, false, FALSE, 1920, 1080, 0),
    Row(G, "GCI-K0503B", 1, 1, kH4, true, FALSE, 1920, 1080, 0),
    Row(G, "GCI-H0602B", 1, 1, kH4, true, FALSE, 1920, 1080, 0),
    Row(G, "GCI-C0745P", 4, 1, kH4, true, FALSE, 720, 576, kPtz),
    Row(G, "GCI-C0735P", 4, 1, kH4, true, FALSE, 720, 576, kPtz),
};

const IPCamInfoItem kDynaColorInfoRow = {
    TRUE,
    LITE_MANUFACTORER_DYNACOLOR,
    DynaColorAutoDetectModule,
    DynaColorGetVideoParam,
    DynaColorSetVideoParam,
    DynaColorCheckManufacturer,
    nullptr,
    DynaColorGetIOInfo,
    DynaColorIsSupportMD,
    DynaColorSupportedProtocols,
    DynaColorGetDefaultProtocol,
    DynaColorIsProtocolEnabled,
    DynaColorGetWebInterfaceUrl,
    DynaColorGetCamNumInfo,
    nullptr,
    DynaColorIsSupportDualStreaming,
    DynaColorGetSubStreamParam,
    nullptr,
};

DynacolorModleTypeEnum DynaColorGetModelType(const char* sModelName) {
  if (sModelName == nullptr) return DynaColor_ModelTypeError;
  static const struct {
    const char* name;
    DynacolorModleTypeEnum type;
  } kTypes[] = {{"MP13DDNWD", Dynacolor_nZH06X},   {"MP13VPDN", Dynacolor_nZH21X},    {"V6-A", Dynacolor_nNV062},
                {"V6-B", Dynacolor_nNV062},        {"V2-A", Dynacolor_nNV062},        {"V2-B", Dynacolor_nNV062},
                {"ICS-20F", Dynacolor_nNV062},     {"V1-A", Dynacolor_nNV102},        {"V1-B", Dynacolor_nNV102},
                {"ID-20", Dynacolor_nNV102},       {"NH221-CCD", Dynacolor_NH221},    {"NH061-CCD", Dynacolor_NH061},
                {"ICS-13", Dynacolor_NH061},       {"GCI-H0503B", Dynacolor_HWWDR},   {"GCI-K0322V", Dynacolor_Vseries},
                {"GCI-H0522V", Dynacolor_Vseries}, {"GCI-K0523T", Dynacolor_Vseries}, {"GCI-K0512W", Dynacolor_Vseries},
                {"GCI-K0503B", Dynacolor_Vseries}, {"GCI-H0602B", Dynacolor_Vseries}, {"GCI-C0745P", Dynacolor_IPPTZ},
                {"GCI-C0735P", Dynacolor_IPPTZ}};
  for (const auto& t : kTypes) {
    if (strcmp(t.name, sModelName) == 0) return t.type;
  }
  return DynaColor_ModelTypeError;
}

LITE_MANUFACTURER DynaColorCheckManufacturer(LITE_BRAND brand, const char* model) {
  // Any of the four brands with any row's whole name.
  return IsFamilyBrand(brand) && kDynaColorModels.Exact(model) >= 0 ? LITE_MANUFACTORER_DYNACOLOR
                                                                    : LITE_MANUFACTORER_NONE;
}

BOOL DynaColorGetIOInfo(const char* model, int& diNum, int& doNum) {
  return kDynaColorModels.IOInfo(model, diNum, doNum);
}
BOOL DynaColorIsSupportMD(const char* model) { return kDynaColorModels.SupportMD(model); }
int DynaColorGetCamNumInfo(const char* model) { return kDynaColorModels.CamNum(model); }
int DynaColorSupportedProtocols(const char* model) {
  return kDynaColorModels.Protocols(model, DynaColorIsProtocolEnabled);
}

LITE_PROTOCOL DynaColorGetDefaultProtocol(const char* modelName) {
  return kDynaColorModels.PrefixRow(modelName) ? LITE_PROTOCOL_TCP : LITE_PROTOCOL_NONE;
}

BOOL DynaColorIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  if (!kDynaColorModels.PrefixRow(modelName)) return FALSE;
  if (protocol == LITE_PROTOCOL_TCP || protocol == LITE_PROTOCOL_UDP) return TRUE;
  return protocol == LITE_PROTOCOL_HTTP && !IsArmModel(modelName) ? TRUE : FALSE;
}

BOOL DynaColorGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || !IsFamilyBrand(param->Brand) || !kDynaColorModels.PrefixRow(param->ModelName)) return FALSE;
  return CamWebInterfaceUrl(*param, url);
}

DUAL_STREAM_SUPPORT DynaColorIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  return param != nullptr ? kDUAL_STREAM_SUPPORT_CAMERA : kDUAL_STREAM_SUPPORT_NONE;
}

BOOL DynaColorGetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM* sub) {
  return CamFillSubStreamParam(sub, "0.1~10", "QCIF~FullHD", "0.1~10", "QCIF~FullHD");
}

BOOL DynaColorGetOptionsAsString(const char* header, const char* opt, char* ret, int retSize) {
  if (ret == nullptr || retSize < 1) return FALSE;
  ret[0] = '\0';
  if (header == nullptr || opt == nullptr || opt[0] == '\0') return FALSE;
  const char* p = strstr(header, opt);
  if (p == nullptr) return FALSE;
  p += strlen(opt);
  while (In(" \r\n", *p)) ++p;
  if (*p != '=') return FALSE;
  ++p;
  size_t n = 0;
  while (p[n] != '\0' && !In("\r\n&", p[n])) ++n;
  if (n > static_cast<size_t>(retSize - 1)) return FALSE;
  memcpy(ret, p, n);
  ret[n] = '\0';
  return TRUE;
}

BOOL DynaColorGetOptionsAsDWORD(const char* header, const char* opt, unsigned long& ret) {
  if (header == nullptr || opt == nullptr || opt[0] == '\0') return FALSE;
  const char* p = strstr(header, opt);
  if (p == nullptr) return FALSE;
  p += strlen(opt);
  while (In(" \r\n", *p)) ++p;
  if (*p != ':') return FALSE;
  ++p;
  // The blank a header line has after its colon: one character, whatever it is.
  if (*p != '\0') ++p;
  size_t n = 0;
  while (p[n] != '\0' && !In(" \r\n;", p[n])) ++n;
  char number[128];
  if (n > sizeof(number) - 1) return FALSE;
  memcpy(number, p, n);
  number[n] = '\0';
  unsigned value = 0;
  if (sscanf(number, "%u", &value) != 1) return FALSE;
  ret = value;
  return TRUE;
}

void DynaColorGetBase64Auth(char* sAuth, int authSize, const char* sUserName, const char* sPassword) {
  if (sAuth == nullptr || authSize < 1) return;
  sAuth[0] = '\0';
  char account[129];
  const int n = snprintf(account, sizeof(account), "%s:%s", sUserName ? sUserName : "", sPassword ? sPassword : "");
  if (n < 0 || n >= static_cast<int>(sizeof(account))) return;
  CBase64Utils base64;
  char* encoded = base64.Encode(account, n, true);
  if (encoded == nullptr) return;
  if (strlen(encoded) < static_cast<size_t>(authSize)) strcpy(sAuth, encoded);
  free(encoded);
}

BOOL DynacolorHttpOperationRead(const char* address, unsigned long port, const char* base64Auth, const char* command,
                                char* buf, int bufferlen, unsigned long timeoutMs, BOOL& bTimeout) {
  bTimeout = FALSE;
  if (address == nullptr || command == nullptr || buf == nullptr || bufferlen < 1) return FALSE;
  QvString request;
  if (base64Auth != nullptr && base64Auth[0] != '\0') {
    request.Format("GET %s HTTP/1.0\r\nHost: %s\r\nAuthorization: Basic %s\r\n\r\n", command, address, base64Auth);
  } else {
    request.Format("GET %s HTTP/1.0\r\nHost: %s\r\n\r\n", command, address);
  }
  std::vector<char> body(static_cast<size_t>(bufferlen), '\0');
  CamExchangeSpec spec;
  spec.host = address;
  spec.port = static_cast<DWORD>(port);
  spec.connectMs = static_cast<int>(timeoutMs);
  spec.recvMs = static_cast<DWORD>(timeoutMs);
  spec.headLimit = kHeadLimit;
  spec.body = body.data();
  spec.bodySize = bufferlen;
  CSocketHelper sock;
  const CamExchangeResult result = CamHttpExchange(sock, spec, request);
  if (result.error == CAM_EX_NO_CONNECT) bTimeout = TRUE;
  if (result.error != CAM_EX_OK || result.status != 200) return FALSE;
  if (result.head.size() >= static_cast<size_t>(bufferlen)) return FALSE;
  unsigned long length = 0;
  if (DynaColorGetOptionsAsDWORD(result.head.c_str(), "Content-length", length)) {
    // The camera's length rules; a body that would not fit fails.
    if (length > static_cast<unsigned long>(bufferlen - 1)) return FALSE;
    if (static_cast<unsigned long>(result.bodyLength) > length) body[length] = '\0';
  }
  snprintf(buf, static_cast<size_t>(bufferlen), "%s", body.data());
  return TRUE;
}

BOOL DynaColorAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& bOpenSocketFail) {
  if (param == nullptr || !IsSafeString(param->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(param->UserName, LITE_USER_SIZE, nullptr) ||
      !IsSafeString(param->Password, LITE_PASSWORD_SIZE, nullptr)) {
    return FALSE;
  }
  char auth[256];
  DynaColorGetBase64Auth(auth, sizeof(auth), param->UserName, param->Password);
  std::vector<char> reply(kBrandReplySize, '\0');
  BOOL noConnect = FALSE;
  if (!DynacolorHttpOperationRead(param->HostIP, static_cast<unsigned long>(param->Port), auth,
                                  "/cgi-bin/admin/param.cgi?action=list&group=Brand", reply.data(), kBrandReplySize,
                                  CamTiming().longRecvMs, noConnect)) {
    if (noConnect) bOpenSocketFail = TRUE;
    return FALSE;
  }
  char shortName[256];
  if (!DynaColorGetOptionsAsString(reply.data(), "root.Brand.ProdShortName", shortName, sizeof(shortName))) {
    return FALSE;
  }
  static const char* const kContains[][2] = {{"NH06x", "MP13DDNWD"}, {"NH21x", "MP13VPDN"},  {"NV062", "V6-B"},
                                             {"NV102", "V1-B"},      {"NH221", "NH221-CCD"}, {"NH061", "NH061-CCD"},
                                             {"NA222", "V2-B"},      {"ICS-13", "ICS-13"},   {"ICS-20F", "ICS-20F"},
                                             {"ID-20", "ID-20"}};
  static const char* const kGrundig[] = {"H0503B", "K0322V", "H0522V", "K0523T", "K0512W",
                                         "K0503B", "H0602B", "C0745P", "C0735P"};
  bool named = false;
  for (const auto& c : kContains) {
    if (strstr(shortName, c[0]) != nullptr) {
      snprintf(param->ModelName, sizeof(param->ModelName), "%s", c[1]);
      named = true;
      break;
    }
  }
  for (const char* g : kGrundig) {
    if (named) break;
    if (strstr(shortName, g) == nullptr) continue;
    // A name that does not fit the record's field is not a model of the table.
    const QvString grundig = QvString("GCI-") + shortName;
    if (grundig.size() >= sizeof(param->ModelName)) return FALSE;
    memcpy(param->ModelName, grundig.c_str(), grundig.size() + 1);
    named = true;
  }
  const char* name = param->ModelName;
  if (IsArmModel(name)) {
    param->Brand = LITE_BRAND_ARM;
  } else if (strcmp(name, "ICS-13") == 0 || strcmp(name, "ICS-20F") == 0 || strcmp(name, "ID-20") == 0) {
    param->Brand = LITE_BRAND_VIDEOSEC;
  } else if (strncmp(name, "GCI-", 4) == 0 && kDynaColorModels.Exact(name) >= 0) {
    param->Brand = LITE_BRAND_GRUNDIG;
  } else {
    param->Brand = LITE_BRAND_DYNACOLOR;
  }
  param->Manufacturer = LITE_MANUFACTORER_DYNACOLOR;
  param->Protocol = LITE_PROTOCOL_UDP;
  return TRUE;
}
