/*
 * Answers questions about the StarDot models from one constant table and recognises a device by
 * its info page. kStarDotInfoRow collects the functions as pointers, and the model lookups go
 * through kStarDotModels, so a new model needs a table row, a higher count in the header and, to
 * be detected, a branch in StarDotAutoDetectModule. Detection is the one path here that sends a
 * request: it cuts fields out of the reply with the string parser and turns them into a row's
 * name. Nothing is remembered between calls.
 */
#include "IPCamNAS/StarDot/StarDotIPCamInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamKeyValue.h"
#include "IPCamNAS/CamKit/CamTiming.h"

namespace {

// Fills in what the rows share: the brand, no audio codec and MJPEG as the codec value. The SDH
// rows get that MJPEG value too; their H.264 shows only in the videoDesc text.
constexpr LITE_MODEL_PARAM Row(const char* name, int32_t cams, int32_t di, const char* videoDesc, BOOL server,
                               int32_t w, int32_t h, BOOL mega, BOOL motion) {
  LITE_MODEL_PARAM row =
      CamModelRow(name, cams, di, 0, videoDesc, "", qvACodecNone, server, w, h, mega, 0, qvVideoCodecMJPEG, motion);
  row.Brand = LITE_BRAND_STARDOT;
  return row;
}

const CamKvSyntax kString1{" \r\n\"", 0, "\r\n\""};
// The blank among the end characters is the whole difference from kString1: for "subtype=3MP rev2"
// this one yields "3MP", kString1 "3MP rev2".
const CamKvSyntax kString2{" \r\n\"", 0, "\r\n\" "};
const CamKvSyntax kInt1{" \r\n", 0, "\r\n"};

}  // namespace

// The order is the model index and the lookups' order: keep it.
const LITE_MODEL_PARAM sm_StarDotModelParam[sm_StarDotModelCount] = {
    Row("SD-130", 1, 0, "MJPEG", FALSE, 1296, 960, TRUE, TRUE),
    Row("SD-300", 1, 0, "MJPEG", FALSE, 2048, 1536, TRUE, TRUE),
    Row("SD-500", 1, 0, "MJPEG", FALSE, 2592, 1944, TRUE, TRUE),
    Row("SD-EXP4", 4, 0, "MJPEG", TRUE, 704, 576, FALSE, FALSE),
    Row("SD-EXP2", 2, 0, "MJPEG", TRUE, 704, 480, FALSE, FALSE),
    Row("SDH-130", 1, 1, "MJPEG H264", FALSE, 1296, 960, TRUE, TRUE),
    Row("SDH-300", 1, 1, "MJPEG H264", FALSE, 2048, 1536, TRUE, TRUE),
    Row("SDH-500", 1, 1, "MJPEG H264", FALSE, 2592, 1944, TRUE, TRUE),
};

// The entries are positional and must follow the member order of IPCamInfoItem. A nullptr fills a
// slot for which the family has no function.
const IPCamInfoItem kStarDotInfoRow = {
    TRUE,
    LITE_MANUFACTORER_STARDOT,
    StarDotAutoDetectModule,
    StarDotGetVideoParam,
    StarDotSetVideoParam,
    StarDotCheckManufacturer,
    nullptr,
    StarDotGetIOInfo,
    StarDotIsSupportMD,
    StarDotSupportedProtocols,
    StarDotGetDefaultProtocol,
    StarDotIsProtocolEnabled,
    StarDotGetWebInterfaceUrl,
    StarDotGetCamNumInfo,
    nullptr,
    StarDotIsSupportDualStreaming,
    StarDotGetSubStreamParam,
    nullptr,
};

LITE_MANUFACTURER StarDotCheckManufacturer(LITE_BRAND brand, const char* model) {
  return kStarDotModels.HasModel(brand, model) ? LITE_MANUFACTORER_STARDOT : LITE_MANUFACTORER_NONE;
}
// Row order decides the answer for a shortened name: "SD-EXP" fits both video servers and gives 4,
// because SD-EXP4 stands before SD-EXP2.
int StarDotGetCamNumInfo(const char* model) { return kStarDotModels.CamNum(model); }
BOOL StarDotGetIOInfo(const char* model, int& diNum, int& doNum) { return kStarDotModels.IOInfo(model, diNum, doNum); }
BOOL StarDotIsSupportMD(const char* model) { return kStarDotModels.SupportMD(model); }
LITE_PROTOCOL StarDotGetDefaultProtocol(const char* modelName) {
  return kStarDotModels.PrefixRow(modelName) ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE;
}
BOOL StarDotIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  return kStarDotModels.PrefixRow(modelName) != nullptr && protocol == LITE_PROTOCOL_HTTP;
}
// Passes the protocol test in as the predicate, so this answer follows any change made to
// StarDotIsProtocolEnabled.
int StarDotSupportedProtocols(const char* model) { return kStarDotModels.Protocols(model, StarDotIsProtocolEnabled); }

BOOL StarDotGetWebInterfaceUrl(LITE_CONNECT_PARAM* connParam, QvString& url, void*) {
  if (connParam == nullptr || kStarDotModels.PrefixRow(connParam->ModelName) == nullptr) return FALSE;
  return CamWebInterfaceUrl(*connParam, url, false);
}

// The whole name is required here, so "SD-13" has a default protocol through the prefix lookup but
// gets no dual streaming.
DUAL_STREAM_SUPPORT StarDotIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr || kStarDotModels.Exact(param->ModelName) < 0) return kDUAL_STREAM_SUPPORT_NONE;
  return kDUAL_STREAM_SUPPORT_CAMERA;
}

BOOL StarDotGetSubStreamParam(LITE_CONNECT_PARAM*, SUB_STREAM_PARAM* pParam) {
  return CamFillSubStreamParam(pParam, "3", "CIF", "1", "CIF");
}

BOOL StarDotGetOptionsAsString1(const char* header, const char* opt, char* ret, int retSize) {
  if (header == nullptr || opt == nullptr || ret == nullptr || retSize < 1) return FALSE;
  // The value is parsed into a local buffer and copied on success only, which keeps ret untouched
  // on failure. The limit is the smaller of retSize and 1024, so the copy fits ret, and a larger
  // ret does not admit longer values.
  char value[1024];
  if (!CamKvString(header, opt, value, retSize < 1024 ? retSize : 1024, kString1)) return FALSE;
  strcpy(ret, value);
  return TRUE;
}

BOOL StarDotGetOptionsAsString2(const char* header, const char* opt, char* ret, int retSize) {
  if (header == nullptr || opt == nullptr || ret == nullptr || retSize < 1) return FALSE;
  char value[1024];
  if (!CamKvString(header, opt, value, retSize < 1024 ? retSize : 1024, kString2)) return FALSE;
  strcpy(ret, value);
  return TRUE;
}

BOOL StarDotGetOptionsAsInt1(const char* header, const char* opt, int& ret) {
  if (header == nullptr || opt == nullptr) return FALSE;
  return CamKvSigned(header, opt, ret, kInt1);
}

// The key is given without its "=": in "a=1&fps=25&b=2" the key "fps" yields 25. Text after the
// digits is ignored, so "25x" also reads as 25, while a value that does not begin with a number
// returns FALSE and leaves ret alone.
BOOL StarDotGetOptionsAsInt2(const char* header, const char* opt, int& ret) {
  if (header == nullptr || opt == nullptr) return FALSE;
  char value[128];
  if (!CamKvAfterEquals(header, opt, value, sizeof(value), "&")) return FALSE;
  int v = 0;
  if (sscanf(value, "%d", &v) != 1) return FALSE;
  ret = v;
  return TRUE;
}

BOOL StarDotAutoDetectModule(LITE_CONNECT_PARAM* connectParam, BOOL&) {
  CamRecordTarget target;
  if (!CamTargetOfRecord(connectParam, &target)) return FALSE;
  // The string keeps its own terminator behind the 30000 bytes, so the text searches below end
  // even if the reply fills the buffer.
  std::string reply(30000, '\0');
  if (!CamHttpRead(target.cam, "/info.cgi", &reply[0], 30000, CamTiming().detectMs)) return FALSE;
  const char* text = reply.c_str();
  const char* model = nullptr;
  char value[128] = "";
  if (strstr(text, "NetCamSC") != nullptr) {
    // A missing "h264=" leaves 0 and selects the plain model: subtype "3MP" gives SD-300 without
    // the key or with 0, and SDH-300 with 1.
    int h264 = 0;
    if (StarDotGetOptionsAsString2(text, "h264=", value, sizeof(value))) h264 = atoi(value);
    char subtype[128] = "";
    StarDotGetOptionsAsString2(text, "subtype=", subtype, sizeof(subtype));
    if (strcmp(subtype, "1.3MP") == 0) model = h264 > 0 ? "SDH-130" : "SD-130";
    if (strcmp(subtype, "3MP") == 0) model = h264 > 0 ? "SDH-300" : "SD-300";
    if (strcmp(subtype, "5MP") == 0) model = h264 > 0 ? "SDH-500" : "SD-500";
  } else if (strstr(text, "ExpressXL") != nullptr) {
    char subtype[128] = "", inputs[128] = "";
    StarDotGetOptionsAsString2(text, "subtype=", subtype, sizeof(subtype));
    StarDotGetOptionsAsString2(text, "video_inputs=", inputs, sizeof(inputs));
    if (strcmp(subtype, "EXL") == 0 && strcmp(inputs, "2") == 0) model = "SD-EXP2";
    if (strcmp(subtype, "EXL") == 0 && strcmp(inputs, "4") == 0) model = "SD-EXP4";
  }
  // An unknown product, subtype or input count ends here, before the model, brand and manufacturer
  // in the record are overwritten.
  if (model == nullptr) return FALSE;
  snprintf(connectParam->ModelName, sizeof(connectParam->ModelName), "%s", model);
  connectParam->Brand = LITE_BRAND_STARDOT;
  connectParam->Manufacturer = LITE_MANUFACTORER_STARDOT;
  return TRUE;
}
