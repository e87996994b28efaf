#include "IPCamNAS/Qmik/QmikIPCamInfo.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamOptionRule.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/utils.h"
#include "base/utils_text.h"

namespace {

constexpr LITE_BRAND kQ = LITE_BRAND_QMIK;
constexpr LITE_BRAND kL = LITE_BRAND_LEVELONE;
constexpr const char* kVga = "MJPEG MPEG4";
constexpr const char* kMega = "MJPEG MPEG4 H264";

constexpr LITE_MODEL_PARAM Row(LITE_BRAND brand, const char* name, int32_t io, const char* videoDesc,
                               const char* audioDesc, int32_t w, int32_t h, BOOL mega, DWORD ptz) {
  LITE_MODEL_PARAM row = CamModelRow(name, 1, io, io, videoDesc, audioDesc, qvACodecG711, FALSE, w, h, mega, ptz);
  row.Brand = brand;
  return row;
}
constexpr LITE_MODEL_PARAM Vga(const char* name, int32_t io, DWORD ptz = 0, BOOL mega = FALSE) {
  return Row(kQ, name, io, kVga, "G.711", 640, 480, mega, ptz);
}
constexpr LITE_MODEL_PARAM Mega(const char* name, int32_t io, DWORD ptz = 0) {
  return Row(kQ, name, io, kMega, "G.711 AMR", 1280, 1024, FALSE, ptz);
}
constexpr LITE_MODEL_PARAM LevelOne(const char* name, int32_t io, const char* audioDesc, DWORD ptz) {
  return Row(kL, name, io, kVga, audioDesc, 640, 480, FALSE, ptz);
}

const CamOptionRule kStringRule{false, " \r\n", '=', "", "\r\n"};
const CamOptionRule kIntRule{false, " \r\n", '=', "", " \r\n;"};

}  // namespace

// The order is the model index and the lookups' order: keep it.
const LITE_MODEL_PARAM sm_QmikModelParam[sm_QmikModelCount] = {
    Vga("D510E", 1),
    Vga("D610A", 0),
    Vga("D611E", 1),
    Vga("F210A", 0),
    Vga("F312A", 0),
    Vga("F510E", 1),
    Vga("F510W", 1),
    Vga("F511E", 1),
    Vga("F511W", 1),
    Vga("F610A", 0),
    Vga("F611E", 1),
    Vga("F721A", 0),
    Vga("V111T", 1, 0x7D, TRUE),
    Vga("F521E", 1),
    Vga("M510E", 1, 0x6F),
    Vga("M510W", 1, 0x6F),
    Vga("M511E", 1, 0x6F),
    Vga("M511W", 1, 0x6F),
    Vga("F731E", 1),
    Vga("F520E", 1),
    Vga("D520E", 1),
    Mega("B5110", 1),
    Mega("B6110", 1),
    Mega("D6111", 1),
    Mega("F3100", 0),
    Mega("F3105", 0),
    Mega("F5100", 1),
    Mega("F5105", 1),
    Mega("F5110", 1),
    Mega("F5115", 1),
    Mega("P5110", 1, 0x6F),
    Mega("P5115", 1, 0x6F),
    LevelOne("FCS-1081", 0, "N/A", 0),
    LevelOne("FCS-1081A", 0, "G.711", 0),
    LevelOne("FCS-4x00", 1, "G.711", 0x7F),
    LevelOne("FCS-7011", 1, "G.711", 0x7F),
    LevelOne("FCS-1101", 0, "G.711", 0),
};

const IPCamInfoItem kQmikInfoRow = {
    TRUE,
    LITE_MANUFACTORER_QMIK,
    QmikAutoDetectModule,
    QmikGetVideoParam,
    QmikSetVideoParam,
    QmikCheckManufacturer,
    nullptr,
    QmikGetIOInfo,
    QmikIsSupportMD,
    QmikSupportedProtocols,
    QmikGetDefaultProtocol,
    QmikIsProtocolEnabled,
    QmikGetWebInterfaceUrl,
    QmikGetCamNumInfo,
    nullptr,
    QmikIsSupportDualStreaming,
    QmikGetSubStreamParam,
    nullptr,
};

LITE_MANUFACTURER QmikCheckManufacturer(LITE_BRAND brand, const char* model) {
  return kQmikModels.HasModel(brand, model) ? LITE_MANUFACTORER_QMIK : LITE_MANUFACTORER_NONE;
}

int QmikGetCamNumInfo(const char* model) { return kQmikModels.CamNum(model); }

LITE_PROTOCOL QmikGetDefaultProtocol(const char* modelName) {
  return kQmikModels.PrefixRow(modelName) ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE;
}

BOOL QmikIsProtocolEnabled(LITE_PROTOCOL, const char* modelName) {
  return kQmikModels.PrefixRow(modelName) ? TRUE : FALSE;
}

int QmikSupportedProtocols(const char* model) { return kQmikModels.Protocols(model, QmikIsProtocolEnabled); }

BOOL QmikIsSupportMD(const char* model) { return kQmikModels.SupportMD(model); }

BOOL QmikGetIOInfo(const char* model, int& diNum, int& doNum) { return kQmikModels.IOInfo(model, diNum, doNum); }

BOOL QmikGetWebInterfaceUrl(LITE_CONNECT_PARAM* connParam, QvString& url, void*) {
  if (connParam == nullptr || kQmikModels.Find(connParam->ModelName, true, &connParam->Brand) < 0) return FALSE;
  return CamWebInterfaceUrl(*connParam, url, "http://%s/setting.htm", "http://%s:%ld/setting.htm");
}

DUAL_STREAM_SUPPORT QmikIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr || kQmikModels.Exact(param->ModelName) < 0) return kDUAL_STREAM_SUPPORT_NONE;
  return kDUAL_STREAM_SUPPORT_CAMERA;
}

namespace {

bool Target(const LITE_CONNECT_PARAM* p, char* auth, int authSize) {
  if (p == nullptr || !IsSafeString(p->HostIP, LITE_HOST_SIZE, nullptr) ||
      !IsSafeString(p->UserName, LITE_USER_SIZE, nullptr) || !IsSafeString(p->Password, LITE_PASSWORD_SIZE, nullptr))
    return false;
  if (!Build64Auth(p->UserName, p->Password, auth, authSize)) auth[0] = '\0';
  return true;
}

}  // namespace

eQmikSeries QmikGetSeries(LITE_CONNECT_PARAM* connParam) {
  char auth[128] = "";
  if (!Target(connParam, auth, sizeof(auth))) return QMIK_SERIES_VGA;
  const CamHttpTarget cam{connParam->HostIP, connParam->Port, auth};
  char body[4096] = "";
  if (!CamHttpRead(cam, "/cgi-bin/view/param?action=list&group=Properties.Hardware.Platform", body, sizeof(body),
                   CamTiming().recvMs))
    return QMIK_SERIES_VGA;
  return strstr(body, "GM8180") ? QMIK_SERIES_MEGA : QMIK_SERIES_VGA;
}

BOOL QmikGetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam) {
  if (QmikGetSeries(connParam) == QMIK_SERIES_MEGA) return CamFillSubStreamParam(pParam, "7", "CIF", "2", "CIF");
  return CamFillSubStreamParam(pParam, "5", "CIF", "3", "CIF");
}

BOOL QmikAutoDetectModule(LITE_CONNECT_PARAM* connectParam, BOOL& bOpenSocketFail) {
  char auth[128] = "";
  if (!Target(connectParam, auth, sizeof(auth))) return FALSE;
  const CamHttpTarget cam{connectParam->HostIP, connectParam->Port, auth};
  char reply[2048] = "";
  BOOL noConnect = FALSE;
  if (!CamHttpRead(cam, "/cgi-bin/view/param?action=list&group=General.Brand.Brand&group=General.Brand.ProdNbr", reply,
                   sizeof(reply), CamTiming().detectMs, &noConnect)) {
    bOpenSocketFail = noConnect;
    return FALSE;
  }
  char brand[32] = "";
  char product[32] = "";
  QmikGetOptionsAsString(reply, "General.Brand.Brand", brand, sizeof(brand));
  if (!QmikGetOptionsAsString(reply, "General.Brand.ProdNbr", product, sizeof(product)) || product[0] == '\0')
    return FALSE;
  const bool levelOne = strcmp(brand, "LevelOne") == 0;
  if (strlen(product) == 8 && strstr(product, "FCS-4") && levelOne) {
    // LevelOne's FCS-4 cameras share one row; the FCS-4010 keeps what it had.
    if (!strstr(product, "FCS-4010")) snprintf(connectParam->ModelName, sizeof(connectParam->ModelName), "FCS-4x00");
  } else {
    snprintf(connectParam->ModelName, sizeof(connectParam->ModelName), "%s", product);
  }
  if (levelOne) {
    connectParam->Brand = LITE_BRAND_LEVELONE;
  } else if (strcasecmp(brand, "Zavio") == 0) {
    connectParam->Brand = LITE_BRAND_QMIK;
  } else {
    return FALSE;
  }
  connectParam->Manufacturer = LITE_MANUFACTORER_QMIK;
  connectParam->Protocol = LITE_PROTOCOL_HTTP;
  return TRUE;
}

BOOL QmikGetOptionsAsString(LPCTSTR header, LPCTSTR opt, LPSTR ret, int retSize) {
  if (header == nullptr || opt == nullptr || ret == nullptr || *opt == '\0') return FALSE;
  const size_t keyLen = strlen(opt);
  for (const char* at = strstr(header, opt); at != nullptr; at = strstr(at + 1, opt)) {
    const char* after = at + keyLen;
    after += strspn(after, " \r\n");
    if (*after == '=') return CamOptionString(at, opt, ret, retSize, kStringRule);
  }
  return FALSE;
}

BOOL QmikGetOptionsAsInt(LPCTSTR header, LPCTSTR opt, int& ret) {
  if (header == nullptr || opt == nullptr) return FALSE;
  return CamOptionInt(header, opt, ret, kIntRule);
}
