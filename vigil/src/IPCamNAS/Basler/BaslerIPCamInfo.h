// The Basler family's information module: BIP cameras that answer their
// parameter interface "/cgi-bin/param_if.cgi" (numbered actions in the
// request, "Return_<n>=<value>" lines in the reply). Its model table, the
// registry functions that answer from it, model detection, the encoder
// settings read and written, and the reply grammar the driver and the I/O
// poller read the camera's answers with.
//
// The family is dormant: the shipped registry leaves its row out.
// kBaslerInfoRow is the capability row that binds it once a registry lists
// it.
//
// The manufacturer check and the motion-restriction models want whole names;
// every other lookup takes the first row whose name begins with the given
// one.
//
// Stateless; the camera functions block their caller for their requests
// (the settings writer for the camera's apply wait too).
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "base/utils_text.h"
#include "core/IPCamConstLite.h"

constexpr int sm_BaslerModelCount = 10;
extern const LITE_MODEL_PARAM sm_BaslerModelParam[sm_BaslerModelCount];
// How many of the camera's frame rates each row offers (5, 8 or 9).
extern const int g_iaModelSupportFrameRateNumber[sm_BaslerModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kBaslerModels{sm_BaslerModelParam, sm_BaslerModelCount};

extern const IPCamInfoItem kBaslerInfoRow;

// The requests of the parameter interface that the driver sends too.
extern const char kBaslerStreamSelect[];
extern const char kBaslerQuery[];  // the twelve values, in the order ParseBasler_query_cgi reads them
// The answer's bound of the twelve-value query.
constexpr int kBaslerQueryReplySize = 32768;

BOOL BaslerAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
// The camera's encoder settings. FALSE, record untouched, when the camera
// does not take the stream selection; FALSE when the twelve values cannot be
// read (nothing parsed). A quality between two steps of its list is set to
// the lower step, on the camera and in the record. Leaves the camera in its
// configuration mode.
BOOL BaslerGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// Writes format (when changed), quality, frame rate and resolution, ends the
// configuration mode and waits for the camera to apply them. FALSE when the
// twelve values cannot be read (nothing more is sent); a refused order is an
// assertion line only.
BOOL BaslerSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
LITE_MANUFACTURER BaslerCheckManufacturer(LITE_BRAND brand, const char* modelName);
BOOL BaslerGetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL BaslerIsSupportMD(const char* modelName);
int BaslerSupportedProtocols(const char* modelName);
LITE_PROTOCOL BaslerGetDefaultProtocol(const char* modelName);
BOOL BaslerIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
BOOL BaslerGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
int BaslerGetCamNumInfo(const char* modelName);
int BaslerGetMotionRestrictionValue(const char* modelName);
BOOL BaslerIsMotionRestrictionModel(const char* sModelName);

// The next result of a reply: the text after the next '=' at or after
// endPos up to the next "Return_" (or the end), less its separator. Both
// positions start at 0 and are carried from call to call; past the last
// result the values are empty or meaningless. Always TRUE.
BOOL ParseOneResult(const QvString& sSearch, QvString& sResult, size_t& beginPos, size_t& endPos);
// The record's format, lists and current values from the twelve-value
// reply. FALSE only for a null argument.
BOOL ParseBasler_query_cgi(const char* buf1, CAMERA_VIDEO_PARAM* param);
// sFrameRate when it is one of the camera's frame-rate values, else
// "Fps_10".
QvString GetFrameRate(const QvString& sFrameRate);
inline BOOL IsSafeString2(const char* buf, int buf_size, int* str_len) { return IsSafeString(buf, buf_size, str_len); }
