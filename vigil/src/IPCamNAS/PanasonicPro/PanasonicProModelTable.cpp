/*
 * Holds the fixed table of camera and video-server models and answers the capability registry's
 * questions from it. Row builds each entry from a few columns, and the capability row hands the
 * answering functions to the registry. A question arrives with a model name, which is matched to a
 * row either whole or as a prefix, and the answer comes from that row's columns or series. The
 * protocol answers need only a valid name, not a row. The table is constant; the one writable
 * state is the array that PanasonicProGetModelParam fills.
 */
#include <cstdio>
#include <cstring>

#include "IPCamNAS/PanasonicPro/PanasonicProIPCamInfo.h"

namespace {

// Two columns are settled here instead of being passed for each model. The audio codec follows the
// first letter of audioDesc: "G.726" gives qvACodecG726_32 and "N/A" gives qvACodecNone, so any
// other audio text beginning with 'G' would also be taken as G.726. The codec value is MJPEG for
// every row, whatever else videoDesc lists. audioDesc is read at once and must not be null.
constexpr PANAPRO_LITE_MODEL_PARAM Row(const char* name, PanasonicProModleTypeEnum type, PanasonicPro_SERIES series,
                                       int32_t cams, const char* videoDesc, const char* audioDesc, BOOL server,
                                       int32_t w, int32_t h, BOOL mega, DWORD ptz, BOOL motion) {
  PANAPRO_LITE_MODEL_PARAM row{};
  // This assignment replaces the whole base part of the row, so Brand has to be set after it. type
  // and series lie outside the base and are not touched by it.
  static_cast<LITE_MODEL_PARAM&>(row) =
      CamModelRow(name, cams, 0, 0, videoDesc, audioDesc, audioDesc[0] == 'G' ? qvACodecG726_32 : qvACodecNone, server,
                  w, h, mega, ptz, qvVideoCodecMJPEG, motion);
  row.Brand = LITE_BRAND_PANASONIC;
  row.type = type;
  row.series = series;
  return row;
}

// A null row counts as not new, so callers can pass a lookup's result without testing it first.
// After a true answer the row is known to be non-null.
bool NewSeries(const PANAPRO_LITE_MODEL_PARAM* row) {
  return row != nullptr && (row->series == PanasonicPro_Series_WV_New || row->series == PanasonicPro_Series_WV_NewEx);
}

}  // namespace

// The order is the model index and the lookups' order: keep it. Three rows
// share another model's type (WV-NS202A, DG-NS202A, WV-NW502S), so rules by
// type hold for them too.
const PANAPRO_LITE_MODEL_PARAM sm_PanasonicProModelParam[sm_PanasonicProModelCount] = {
    Row("WV-NP472", PanasonicPro_WV_NP472, PanasonicPro_Series_WV_Old, 1, "MJPEG", "N/A", FALSE, 640, 480, FALSE, 0,
        FALSE),
    Row("WV-NS324", PanasonicPro_WV_NS324, PanasonicPro_Series_WV_Old, 1, "MJPEG", "N/A", FALSE, 640, 480, FALSE, 95,
        FALSE),
    Row("WV-NM100", PanasonicPro_WV_NM100, PanasonicPro_Series_WV_Old, 1, "MJPEG MPEG4", "N/A", FALSE, 640, 480, FALSE,
        95, FALSE),
    Row("WV-NF284", PanasonicPro_WV_NF284, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 127, TRUE),
    Row("WV-NP1000", PanasonicPro_WV_NP1000, PanasonicPro_Series_WV_New, 1, "MJPEG", "G.726", FALSE, 1280, 960, FALSE,
        0, TRUE),
    Row("WV-NP1004", PanasonicPro_WV_NP1004, PanasonicPro_Series_WV_New, 1, "MJPEG", "G.726", FALSE, 1280, 960, FALSE,
        0, TRUE),
    Row("WV-NP240", PanasonicPro_WV_NP240, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480, TRUE,
        0, TRUE),
    Row("WV-NP244", PanasonicPro_WV_NP244, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 0, TRUE),
    Row("WV-NS202", PanasonicPro_WV_NS202, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 127, TRUE),
    Row("WV-NW484", PanasonicPro_WV_NW484, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "N/A", FALSE, 640, 480, FALSE,
        0, TRUE),
    Row("WV-NW964", PanasonicPro_WV_NW964, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 127, TRUE),
    Row("WV-NW960", PanasonicPro_WV_NW960, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 127, TRUE),
    Row("WV-NS954", PanasonicPro_WV_NS954, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 127, TRUE),
    Row("WV-NS950", PanasonicPro_WV_NS950, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 127, TRUE),
    Row("WJ-NT314", PanasonicPro_WJ_NT314, PanasonicPro_Series_WV_New, 4, "MJPEG", "G.726", TRUE, 640, 480, FALSE, 127,
        FALSE),
    Row("WJ-NT304", PanasonicPro_WJ_NT304, PanasonicPro_Series_WV_New, 4, "MJPEG", "G.726", TRUE, 640, 480, FALSE, 127,
        FALSE),
    Row("WJ-GXE500", PanasonicPro_WJ_GXE500, PanasonicPro_Series_WV_NewEx, 4, "MJPEG MPEG4 H264", "G.726", TRUE, 640,
        480, FALSE, 0, TRUE),
    Row("DG-NS202", PanasonicPro_DG_NS202, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 127, TRUE),
    Row("WV-NP304", PanasonicPro_WV_NP304, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 1280, 960,
        TRUE, 0, TRUE),
    Row("WV-NF302", PanasonicPro_WV_NF302, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 1280, 960,
        TRUE, 0, TRUE),
    Row("DG-NF282", PanasonicPro_DG_NF282, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 127, TRUE),
    Row("DG-NP240", PanasonicPro_DG_NP240, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480, TRUE,
        0, TRUE),
    Row("DG-NP244", PanasonicPro_DG_NP244, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 0, TRUE),
    Row("DG-NW964", PanasonicPro_DG_NW964, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 127, TRUE),
    Row("DG-NW960", PanasonicPro_DG_NW960, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 127, TRUE),
    Row("DG-NS954", PanasonicPro_DG_NS954, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 127, TRUE),
    Row("DG-NS950", PanasonicPro_DG_NS950, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 127, TRUE),
    Row("DG-NP304", PanasonicPro_DG_NP304, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 1280, 960,
        TRUE, 0, TRUE),
    Row("DG-NF302", PanasonicPro_DG_NF302, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 1280, 960,
        TRUE, 0, TRUE),
    Row("WV-NP502", PanasonicPro_WV_NP502, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4 H264", "G.726", FALSE, 2048,
        1536, TRUE, 0, TRUE),
    Row("WV-NW502S", PanasonicPro_WV_NW502, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4 H264", "G.726", FALSE, 2048,
        1536, TRUE, 0, TRUE),
    Row("WV-NS202A", PanasonicPro_WV_NS202, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 127, TRUE),
    Row("DG-NS202A", PanasonicPro_DG_NS202, PanasonicPro_Series_WV_New, 1, "MJPEG MPEG4", "G.726", FALSE, 640, 480,
        FALSE, 127, TRUE),
    Row("WV-SC385", PanasonicPro_WV_SC385, PanasonicPro_Series_WV_NewEx, 1, "MJPEG MPEG4 H264", "G.726", FALSE, 1280,
        960, TRUE, 381, TRUE),
    Row("WV-SP102", PanasonicPro_WV_SP102, PanasonicPro_Series_WV_NewEx, 1, "MJPEG H264", "N/A", FALSE, 1280, 960, TRUE,
        35, TRUE),
    Row("WV-SP105", PanasonicPro_WV_SP105, PanasonicPro_Series_WV_NewEx, 1, "MJPEG H264", "N/A", FALSE, 1280, 960, TRUE,
        35, TRUE),
    Row("WV-SP302", PanasonicPro_WV_SP302, PanasonicPro_Series_WV_NewEx, 1, "MJPEG MPEG4 H264", "G.726", FALSE, 1280,
        960, TRUE, 35, TRUE),
    Row("WV-SP305", PanasonicPro_WV_SP305, PanasonicPro_Series_WV_NewEx, 1, "MJPEG MPEG4 H264", "G.726", FALSE, 1280,
        960, TRUE, 35, TRUE),
    Row("WV-SP306", PanasonicPro_WV_SP306, PanasonicPro_Series_WV_NewEx, 1, "MJPEG MPEG4 H264", "G.726", FALSE, 1280,
        960, TRUE, 35, TRUE),
    Row("WV-SF332", PanasonicPro_WV_SF332, PanasonicPro_Series_WV_NewEx, 1, "MJPEG MPEG4 H264", "G.726", FALSE, 1280,
        960, TRUE, 35, TRUE),
    Row("WV-SF335", PanasonicPro_WV_SF335, PanasonicPro_Series_WV_NewEx, 1, "MJPEG MPEG4 H264", "G.726", FALSE, 1280,
        960, TRUE, 35, TRUE),
    Row("WV-SF336", PanasonicPro_WV_SF336, PanasonicPro_Series_WV_NewEx, 1, "MJPEG MPEG4 H264", "G.726", FALSE, 1280,
        960, TRUE, 35, TRUE),
    Row("DG-SF334", PanasonicPro_DG_SF334, PanasonicPro_Series_WV_NewEx, 1, "MJPEG MPEG4 H264", "G.726", FALSE, 1280,
        960, TRUE, 0, TRUE),
    Row("WV-SW395", PanasonicPro_WV_SW395, PanasonicPro_Series_WV_NewEx, 1, "MJPEG MPEG4 H264", "G.726", FALSE, 1280,
        960, TRUE, 35, TRUE),
};

// The fields are filled by position, so their order must follow the declaration of IPCamInfoItem.
// PanasonicProGetVideoParam and PanasonicProSetVideoParam have the same signature: swapping them
// would still compile. The two nullptr entries are places for which this family has no function.
const IPCamInfoItem kPanasonicProInfoRow = {
    TRUE,
    LITE_MANUFACTORER_PANASONICPRO,
    PanasonicProAutoDetectModule,
    PanasonicProGetVideoParam,
    PanasonicProSetVideoParam,
    PanasonicProCheckManufacturer,
    PanasonicProGetModelParam,
    PanasonicProGetIOInfo,
    PanasonicProIsSupportMD,
    PanasonicProSupportedProtocols,
    PanasonicProGetDefaultProtocol,
    PanasonicProIsProtocolEnabled,
    PanasonicProGetWebInterfaceUrl,
    PanasonicProGetCamNumInfo,
    nullptr,
    PanasonicProIsSupportDualStreaming,
    PanasonicProGetSubStreamParam,
    nullptr,
};

// The result is a position in the table, not a PanasonicProModleTypeEnum value, and the two
// differ: "WV-NW960" is row 11, while PanasonicPro_WV_NW960 is 15. Use the index only to reach a
// row, and read the type from that row.
int PanasonicProGetModelIndex(const char* modelName) {
  if (modelName == nullptr) return -1;
  // A name may be read only up to its terminator.
  int length = 0;
  while (length < 32 && modelName[length] != '\0') ++length;
  // With no terminator in the first 32 bytes, strcmp below could read past the caller's field, so
  // such a name is refused here. The longest name that gets through has 31 characters.
  if (length == 32) return -1;
  for (int i = 0; i < sm_PanasonicProModelCount; ++i) {
    // The comparison is case-sensitive and takes the whole name: "WV-NS202" gives 8 and
    // "WV-NS202A" gives 31, while "WV-NS20" and an empty name give -1.
    if (strcmp(sm_PanasonicProModelParam[i].Name, modelName) == 0) return i;
  }
  return -1;
}

const char* PanasonicProGetModelName(PanasonicProModleTypeEnum type) {
  // Where two rows share a type, the earlier one wins: PanasonicPro_WV_NS202 gives "WV-NS202",
  // although "WV-NS202A" has the same type. A name turned into its type and back can therefore
  // come out different. The result points into the constant table, so the caller must not free it.
  for (const PANAPRO_LITE_MODEL_PARAM& row : sm_PanasonicProModelParam) {
    if (row.type == type) return row.Name;
  }
  return "";
}

LITE_MANUFACTURER PanasonicProCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  if (brand != LITE_BRAND_PANASONIC) return LITE_MANUFACTORER_NONE;
  // The whole name is asked for because this answer decides whether the family takes the camera. A
  // shortened name such as "WV-NP24" would find a row in the prefix lookups but is not claimed
  // here.
  return kPanasonicProModels.Exact(modelName) >= 0 ? LITE_MANUFACTORER_PANASONICPRO : LITE_MANUFACTORER_NONE;
}

// This and the next two answers come from the shared prefix lookup, so a shortened name is
// answered from the first row that fits: "WV-NP24" reads the columns of WV-NP240. Moving rows can
// change what such a name gets.
int PanasonicProGetCamNumInfo(const char* modelName) { return kPanasonicProModels.CamNum(modelName); }
BOOL PanasonicProIsSupportMD(const char* modelName) { return kPanasonicProModels.SupportMD(modelName); }
BOOL PanasonicProGetIOInfo(const char* modelName, int& diNum, int& doNum) {
  return kPanasonicProModels.IOInfo(modelName, diNum, doNum);
}

// A valid name gets HTTP even when the table does not list it. PanasonicProIsProtocolEnabled
// follows the same rule, so the default is a protocol that it also accepts; change the two
// together.
LITE_PROTOCOL PanasonicProGetDefaultProtocol(const char* modelName) {
  return CamIsValidModelName(modelName) ? LITE_PROTOCOL_HTTP : LITE_PROTOCOL_NONE;
}

BOOL PanasonicProIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName) {
  return CamIsValidModelName(modelName) && protocol == LITE_PROTOCOL_HTTP ? TRUE : FALSE;
}

int PanasonicProSupportedProtocols(const char* modelName) {
  // The set is built by asking PanasonicProIsProtocolEnabled, so a protocol has to be enabled
  // there to show up here.
  return kPanasonicProModels.Protocols(modelName, PanasonicProIsProtocolEnabled);
}

BOOL PanasonicProGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*) {
  // The null test comes first because the other two read param. url is left as it was on this
  // path.
  if (param == nullptr || param->Brand != LITE_BRAND_PANASONIC ||
      kPanasonicProModels.PrefixRow(param->ModelName) == nullptr) {
    return FALSE;
  }
  // Both formats go along because the port is optional in the address: the second has a place for
  // it, the first does not. %ld requires the port to be passed as a long.
  return CamWebInterfaceUrl(*param, url, "http://%s/admin/index.html", "http://%s:%ld/admin/index.html");
}

DUAL_STREAM_SUPPORT PanasonicProIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  if (param == nullptr) return kDUAL_STREAM_SUPPORT_NONE;
  // The series decides, not the codec list: WV-NP1000 offers only MJPEG but is WV_New and so has
  // sub-streams, while WV-NM100 offers MPEG-4 too but is WV_Old and has none.
  return NewSeries(kPanasonicProModels.At(PanasonicProGetModelIndex(param->ModelName))) ? kDUAL_STREAM_SUPPORT_CAMERA
                                                                                        : kDUAL_STREAM_SUPPORT_NONE;
}

BOOL PanasonicProGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  if (param == nullptr || sub == nullptr) return FALSE;
  const PANAPRO_LITE_MODEL_PARAM* row = kPanasonicProModels.At(PanasonicProGetModelIndex(param->ModelName));
  // This also rules out a null row, which the name comparison below depends on. sub has not been
  // written yet, so a refused caller keeps its old values.
  if (!NewSeries(row)) return FALSE;
  // The 5-megapixel camera's smallest picture is VGA.
  if (strcmp(row->Name, "WV-NP502") == 0) return CamFillSubStreamParam(sub, "1", "VGA", "0.5", "VGA");
  return CamFillSubStreamParam(sub, "2", "CIF", "1", "CIF");
}

// The brand is ignored, so a caller asking for another brand gets the same list. Entries are of
// the base type only; type and series do not leave this table through here.
const LITE_MODEL_PARAM* PanasonicProGetModelParam(LITE_BRAND, int* count) {
  // Static storage keeps the returned pointer valid after the call. Every caller gets the same
  // array, so changes made through a cast would be seen by the others until the next call refills
  // it.
  static LITE_MODEL_PARAM s_models[sm_PanasonicProModelCount];
  for (int i = 0; i < sm_PanasonicProModelCount; ++i) {
    // Clearing the entry first leaves the columns that are not copied at 0, so a reader must not
    // take a 0 camera count or size from this list as the model's real value.
    memset(&s_models[i], 0, sizeof(s_models[i]));
    s_models[i].Brand = sm_PanasonicProModelParam[i].Brand;
    // snprintf is bounded by the destination field and terminates the name, whatever the length of
    // the source.
    snprintf(s_models[i].Name, sizeof(s_models[i].Name), "%s", sm_PanasonicProModelParam[i].Name);
  }
  // count is optional; the array is returned either way.
  if (count != nullptr) *count = sm_PanasonicProModelCount;
  return s_models;
}
