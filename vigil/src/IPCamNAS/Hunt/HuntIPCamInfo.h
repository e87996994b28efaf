// The Hunt family's registry functions (the capability row of the camera
// registry calls them through function pointers), its model predicates, the
// two readers that take values out of the cameras' "key=value" answers, the
// detection of a camera's model, and the video settings of its cameras.
//
// Stateless (the settings functions make one HTTP client per call); any
// thread, also at the same time.
#pragma once

#include "IPCamNAS/Hunt/HuntModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

// ---- Registry functions ------------------------------------------------------
// A model name must hold 1 to 30 characters; another gives the failure value.

// LITE_MANUFACTORER_HUNT for brand LITE_BRAND_TOLMO and a name of the table
// (exact); else LITE_MANUFACTORER_NONE.
LITE_MANUFACTURER HuntCheckManufacturer(LITE_BRAND brand, const char* modelName);
// The rest match the name as a prefix of a row's name.
int HuntGetCamNumInfo(const char* modelName);                               // -1 when unknown
LITE_PROTOCOL HuntGetDefaultProtocol(const char* modelName);                // HTTP, or NONE
BOOL HuntIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);  // any protocol of a known model
int HuntSupportedProtocols(const char* modelName);                          // HTTP bit, or ERROR
BOOL HuntIsSupportMD(const char* modelName);
// The row's input and output counts; FALSE with both untouched when unknown.
BOOL HuntGetIOInfo(const char* modelName, int& diCount, int& doCount);
// "http://host/" (port 80 or not positive) or "http://host:port/" for a Tolmo
// record of a known model; FALSE with url untouched otherwise.
BOOL HuntGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
// The camera's own second stream for a model of the table (exact).
DUAL_STREAM_SUPPORT HuntIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
// The fixed MJPEG sub-stream ranges; TRUE (FALSE only for a null record).
BOOL HuntGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);

// Asks the camera's mode page for its model. TRUE when the page names a
// model (ModelName set when it is one of the table, kept otherwise; Brand,
// Manufacturer and Protocol set). An unreachable camera sets socketFailed;
// socketFailed is written only when the page could not be read.
BOOL HuntAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);

// ---- Model predicates ----------------------------------------------------

BOOL NotSupportAudioModel(const QvString& modelName);  // always FALSE
BOOL IsNotSupportH264(const char* modelName);          // FALSE for the table's names
BOOL IsTwoMegaPixelIPcam(const LITE_CONNECT_PARAM& param);
BOOL IsSxgaSeries(const QvString& modelName);

// ---- Answer readers --------------------------------------------------------
// Both find the first occurrence of key anywhere in text (a plain substring
// search: "Audio" also finds "Audio_Type"; callers that must avoid it start
// at "Audio=") and write at most outSize - 1 characters and a terminator
// (a longer value is cut). FALSE with out untouched when key is missing.

// Skips blanks, CR, LF, '"' and '=' after the key; the value ends at CR, LF,
// '"', '<' or the end of the text.
BOOL HuntGetParameterAsString(const char* text, const char* key, char* out, int outSize);
// Skips blanks, CR and LF; then '=' must follow (else FALSE); the value ends
// at CR, LF or the end of the text.
BOOL HuntGetOptionsAsString(const char* text, const char* key, char* out, int outSize);
// Skips blanks, CR, LF and '"'; the value ends at CR, LF, '"', a blank, '<'
// or the end of the text.
BOOL HuntGetOptionsAsString1(const char* text, const char* key, char* out, int outSize);

// ---- Video settings -------------------------------------------------------

// Reads the current settings and the choices. TRUE when the camera answered;
// the option lists are filled either way.
BOOL HuntGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// Writes the values the record marks as changed; TRUE when the camera took
// the order (200 or 204). The record is not written.
BOOL HuntSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// The frame-rate choices of the model (TC-161 by signal standard).
void SetFrameRateList(BOOL bNtsc, const LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// Appends ("xdefx", the standard's list) to the per-resolution lists.
void PutDefaultFrameListExt(BOOL bNtsc, CAMERA_VIDEO_PARAM* video);
// The stored stream index ("FineStreamIndex.ini", section and key
// "StreamIndex"); FALSE when the file cannot be found or opened.
BOOL LoadConnectStreamFromIni(int& index);
BOOL SaveConnectStreamToIni(int index);

// The model table and its row count (26) in *rowCount (when given) for
// LITE_BRAND_TOLMO; null and -1 for any other brand.
const LITE_MODEL_PARAM* HuntGetModelParam(LITE_BRAND brand, int* rowCount);

// The family's capability row, which the daemon's shipped list names.
inline constexpr IPCamInfoItem kHuntInfoRow = {TRUE,
                                               LITE_MANUFACTORER_HUNT,
                                               HuntAutoDetectModule,
                                               HuntGetVideoParam,
                                               HuntSetVideoParam,
                                               HuntCheckManufacturer,
                                               HuntGetModelParam,
                                               HuntGetIOInfo,
                                               HuntIsSupportMD,
                                               HuntSupportedProtocols,
                                               HuntGetDefaultProtocol,
                                               HuntIsProtocolEnabled,
                                               HuntGetWebInterfaceUrl,
                                               HuntGetCamNumInfo,
                                               nullptr,
                                               HuntIsSupportDualStreaming,
                                               HuntGetSubStreamParam,
                                               nullptr};
