#include <cstdio>
#include <cstring>

#include "IPCamNAS/Panasonic/PanasonicIPCamInfo.h"

namespace {

constexpr DWORD kPtzFull = qvPTZEnable | qvPTZBuiltin | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZFocus | qvPTZPreset;
constexpr DWORD kPtzAutoPan =
    qvPTZEnable | qvPTZBuiltin | qvPTZPane | qvPTZTilt | qvPTZZoom | qvPTZPreset | qvPTZAutoPan;
static_assert(kPtzFull == 127 && kPtzAutoPan == 351, "PTZ bits of the model table");

constexpr PANA_LITE_MODEL_PARAM Row(PanasonicModleTypeEnum type, const char* name, int32_t di, int32_t dout,
                                    const char* videoDesc, IPCamAudioCodec audio, int32_t w, int32_t h, BOOL mega,
                                    DWORD ptz) {
  PANA_LITE_MODEL_PARAM row{};
  static_cast<LITE_MODEL_PARAM&>(row) =
      CamModelRow(name, 1, di, dout, videoDesc, audio != 0 ? "G.726" : "N/A", audio, FALSE, w, h, mega, ptz);
  row.Brand = LITE_BRAND_PANASONIC;
  row.type = type;
  return row;
}

constexpr IPCamAudioCodec kG726 = qvACodecG726_32;
constexpr IPCamAudioCodec kPcm = qvACodecPCM;
constexpr IPCamAudioCodec kNone = qvACodecNone;

// The 19 bit-rate models in the group test's order; the three marked exact
// must be named whole, the others pass by a case-blind prefix of the entry.
struct GroupEntry {
  const char* name;
  bool exact;
};
const GroupEntry kUdpGroup[] = {{"BB-HCM511", false}, {"BB-HCM515", false}, {"BB-HCM527", false}, {"BB-HCM547", false},
                                {"BB-HCM531", false}, {"BB-HCM580", false}, {"BB-HCM581", false}, {"BB-HCM701", false},
                                {"BB-HCM705", false}, {"BB-HCM715", false}, {"BB-HCM735", false}, {"BL-C111", false},
                                {"BL-C131", false},   {"BL-C140", false},   {"BL-C160", false},   {"BL-C101", true},
                                {"BL-C121", false},   {"BL-C210", true},    {"BL-C230", true}};

bool InUdpGroup(const char* name) {
  const size_t length = strlen(name);
  for (const GroupEntry& e : kUdpGroup) {
    if (e.exact ? strcmp(name, e.name) == 0 : strncasecmp(name, e.name, length) == 0) return true;
  }
  return false;
}

}  // namespace

// The order is the model index and the lookups' order: keep it.
const PANA_LITE_MODEL_PARAM sm_PanasonicModelParam[sm_PanasonicModelCount] = {
    Row(pmt_BB_HCM100, "BB-HCM100", 2, 1, "MJPEG", kG726, 640, 480, FALSE, kPtzFull),
    Row(pmt_BB_HCM110, "BB-HCM110", 2, 1, "MJPEG", kG726, 640, 480, FALSE, kPtzFull),
    Row(pmt_BB_HCM311, "BB-HCM311", 2, 1, "MJPEG", kG726, 640, 480, FALSE, kPtzFull),
    Row(pmt_BB_HCM331, "BB-HCM331", 2, 1, "MJPEG", kG726, 640, 480, FALSE, kPtzFull),
    Row(pmt_BB_HCM371, "BB-HCM371", 2, 1, "MJPEG", kG726, 640, 480, FALSE, 0),
    Row(pmt_BB_HCM381, "BB-HCM381", 1, 1, "MJPEG", kG726, 640, 480, FALSE, 0),
    Row(pmt_BB_HCM403, "BB-HCM403", 2, 1, "MJPEG", kG726, 640, 480, FALSE, 0),
    Row(pmt_BB_HCE481, "BB-HCE481", 2, 1, "MJPEG", kG726, 640, 480, FALSE, 0),
    Row(pmt_BB_HCS301, "BB-HCS301", 1, 1, "MJPEG", kG726, 640, 480, FALSE, 0),
    Row(pmt_BB_HCM511, "BB-HCM511", 2, 1, "MJPEG MPEG4", kG726, 640, 480, FALSE, 0),
    Row(pmt_BB_HCM515, "BB-HCM515", 2, 1, "MJPEG MPEG4", kG726, 1280, 1024, TRUE, 0),
    Row(pmt_BB_HCM527, "BB-HCM527", 2, 1, "MJPEG MPEG4", kG726, 640, 480, FALSE, kPtzAutoPan),
    Row(pmt_BB_HCM547, "BB-HCM547", 2, 1, "MJPEG MPEG4", kG726, 640, 480, FALSE, kPtzAutoPan),
    Row(pmt_BB_HCM531, "BB-HCM531", 2, 1, "MJPEG MPEG4", kG726, 640, 480, FALSE, 0),
    Row(pmt_BB_HCM580, "BB-HCM580", 2, 1, "MJPEG MPEG4", kNone, 640, 480, FALSE, 0),
    Row(pmt_BB_HCM581, "BB-HCM581", 2, 1, "MJPEG MPEG4", kG726, 640, 480, FALSE, 0),
    Row(pmt_BB_HCM701, "BB-HCM701", 1, 0, "MJPEG MPEG4 H264", kG726, 640, 480, FALSE, 0),
    Row(pmt_BB_HCM705, "BB-HCM705", 1, 0, "MJPEG MPEG4 H264", kG726, 1280, 960, TRUE, 0),
    Row(pmt_BB_HCM715, "BB-HCM715", 2, 1, "MJPEG MPEG4 H264", kG726, 1280, 960, TRUE, kPtzAutoPan),
    Row(pmt_BB_HCM735, "BB-HCM735", 2, 1, "MJPEG MPEG4 H264", kG726, 1280, 960, TRUE, kPtzAutoPan),
    Row(pmt_BL_C10, "BL-C10", 0, 0, "MJPEG", kNone, 640, 480, FALSE, kPtzFull),
    Row(pmt_BL_C1, "BL-C1", 0, 0, "MJPEG", kNone, 640, 480, FALSE, 0),
    Row(pmt_BL_C20, "BL-C20", 0, 0, "MJPEG", kNone, 640, 480, FALSE, 0),
    Row(pmt_BL_C30, "BL-C30", 0, 0, "MJPEG", kNone, 640, 480, FALSE, kPtzFull),
    Row(pmt_BL_C111, "BL-C111", 0, 0, "MJPEG MPEG4", kG726, 640, 480, FALSE, 0),
    Row(pmt_BL_C131, "BL-C131", 0, 0, "MJPEG MPEG4", kG726, 640, 480, FALSE, 0),
    Row(pmt_BL_C140, "BL-C140", 0, 0, "MJPEG MPEG4", kNone, 640, 480, FALSE, 0),
    Row(pmt_BL_C160, "BL-C160", 0, 0, "MJPEG MPEG4", kNone, 640, 480, FALSE, 0),
    Row(pmt_BL_C101, "BL-C101", 1, 0, "MJPEG MPEG4", kPcm, 640, 480, FALSE, 0),
    Row(pmt_BL_C121, "BL-C121", 1, 1, "MJPEG MPEG4", kPcm, 640, 480, FALSE, 0),
    Row(pmt_BL_C210, "BL-C210", 0, 0, "MJPEG MPEG4 H264", kPcm, 640, 480, FALSE, kPtzFull),
    Row(pmt_BL_C230, "BL-C230", 0, 0, "MJPEG MPEG4 H264", kPcm, 640, 480, FALSE, kPtzFull),
    Row(pmt_KX_HCM110, "KX-HCM110", 2, 1, "MJPEG", kG726, 640, 480, FALSE, 0),
    Row(pmt_KX_HCM280A, "KX-HCM280A", 1, 1, "MJPEG", kNone, 640, 480, FALSE, 0),
};

const IPCamInfoItem kPanasonicInfoRow = {
    TRUE,
    LITE_MANUFACTORER_PANASONIC,
    PanasonicAutoDetectModule,
    PanasonicGetVideoParam,
    PanasonicSetVideoParam,
    PanasonicCheckManufacturer,
    PanasonicGetModelParam,
    PanasonicGetIOInfo,
    PanasonicIsSupportMD,
    PanasonicSupportedProtocols,
    PanasonicGetDefaultProtocol,
    PanasonicIsProtocolEnabled,
    PanasonicGetWebInterfaceUrl,
    PanasonicGetCamNumInfo,
    nullptr,
    PanasonicIsSupportDualStreaming,
    PanasonicGetSubStreamParam,
    nullptr,
};

bool PanasonicModelIn(int modelIndex, std::initializer_list<PanasonicModleTypeEnum> types) {
  const PANA_LITE_MODEL_PARAM* row = kPanasonicModels.At(modelIndex);
  if (row == nullptr) return false;
  for (PanasonicModleTypeEnum t : types) {
    if (row->type == t) return true;
  }
  return false;
}

LITE_MANUFACTURER PanasonicCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  if (brand != LITE_BRAND_PANASONIC) return LITE_MANUFACTORER_NONE;
  return kPanasonicModels.Exact(modelName) >= 0 ? LITE_MANUFACTORER_PANASONIC : LITE_MANUFACTORER_NONE;
}

int PanasonicGetModelIndex(const char* modelName) {
  if (modelName == nullptr) return -1;
  // A name may be read only up to its terminator.
  int length = 0;
  while (length < 32 && modelName[length] != '\0') ++length;
  if (length == 32) return -1;
  for (int i = 0; i < sm_PanasonicModelCount; ++i) {
    if (strcmp(sm_PanasonicModelParam[i].Name, modelName) == 0) return i;
  }
  return -1;
}

int PanasonicGetCamNumInfo(const char* modelName) { return kPanasonicModels.CamNum(modelName); }
BOOL PanasonicIsSupportMD(const char* modelName) { return kPanasonicModels.SupportMD(modelName); }
BOOL PanasonicGetIOInfo(const char* modelName, int& diNum, int& doNum) {
  return kPanasonicModels.IOInfo(modelName, diNum, doNum);
}

const LITE_MODEL_PARAM* PanasonicGetModelParam(LITE_BRAND, int* count) {
  static LITE_MODEL_PARAM s_models[sm_PanasonicModelCount];
  for (int i = 0; i < sm_PanasonicModelCount; ++i) {
    memset(&s_models[i], 0, sizeof(s_models[i]));
    s_models[i].Brand = sm_PanasonicModelParam[i].Brand;
    snprintf(s_models[i].Name, sizeof(s_models[i].Name), "%s", sm_PanasonicModelParam[i].Name);
  }
  if (count != nullptr) *count = sm_PanasonicModelCount;
  return s_models;
}

LITE_PROTOCOL PanasonicGetDefaultProtocol(const char* modelName) {
  if (kPanasonicModels.PrefixRow(modelName) == nullptr) return LITE_PROTOCOL_NONE;
  return InUdpGroup(modelName) ? LITE_PROTOCOL_UDP : LITE_PROTOCOL_HTTP;
}

BOOL PanasonicIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  if (kPanasonicModels.PrefixRow(modelName) == nullptr) return FALSE;
  return protocol == (InUdpGroup(modelName) ? LITE_PROTOCOL_UDP : LITE_PROTOCOL_HTTP) ? TRUE : FALSE;
}

int PanasonicSupportedProtocols(const char* modelName) {
  return kPanasonicModels.Protocols(modelName, PanasonicIsProtocolEnabled);
}

BOOL PanasonicGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  if (param == nullptr || param->Brand != LITE_BRAND_PANASONIC ||
      kPanasonicModels.PrefixRow(param->ModelName) == nullptr) {
    return FALSE;
  }
  return CamWebInterfaceUrl(*param, url, "http://%s/CgiStart?page=Setup", "http://%s:%ld/CgiStart?page=Setup");
}

DUAL_STREAM_SUPPORT PanasonicIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr || PanasonicGetModelIndex(param->ModelName) < 0) return kDUAL_STREAM_SUPPORT_NONE;
  return kDUAL_STREAM_SUPPORT_CAMERA;
}

BOOL PanasonicGetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM* sub) {
  if (sub == nullptr) return FALSE;
  CamFillSubStreamParam(sub, "4", "CIF", "2", "QCIF");
  return TRUE;
}
