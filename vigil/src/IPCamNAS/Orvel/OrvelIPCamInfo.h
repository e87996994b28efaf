// The Orvel family's registry functions (the capability row of the camera
// registry calls them through function pointers), its model table and
// groups, the two readers of its cameras' "key=value" answers, and the
// detection of a camera's model.
//
// Stateless; any thread, also at the same time.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

// ---- Registry functions ---------------------------------------------------
// A model name must hold 1 to 30 characters; another gives the failure value.

// Probes "/isystem.cgi" ("Model"), then "/common/info.cgi" ("model"),
// "/getDeviceInfo.asp" ("MODEL") and "/system.cgi" ("CameraName"), each only
// when the one before could not be read. TRUE when the first page read names
// a table model (any letter case): ModelName in the table's form, Brand and
// Manufacturer set, Protocol untouched. A named model outside the table stays
// in ModelName. socketFailed is written only when all four pages failed.
BOOL OrvelAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
BOOL OrvelGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL OrvelSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// LITE_MANUFACTORER_ORVEL for brand LITE_BRAND_TOLMO and a table name (exact).
LITE_MANUFACTURER OrvelCheckManufacturer(LITE_BRAND brand, const char* modelName);
// The rest match the name as a prefix of a row's name.
BOOL OrvelGetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL OrvelIsSupportMD(const char* modelName);
int OrvelSupportedProtocols(const char* modelName);  // HTTP only
LITE_PROTOCOL OrvelGetDefaultProtocol(const char* modelName);
BOOL OrvelIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
// "http://host" (port 80 or not positive; no closing slash) or
// "http://host:port/".
BOOL OrvelGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
int OrvelGetCamNumInfo(const char* modelName);
// The camera's own second stream for a table model (exact) other than the
// two MPEG-4 models.
DUAL_STREAM_SUPPORT OrvelIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
// The fixed MJPEG sub-stream ranges; TRUE (FALSE only for a null output).
BOOL OrvelGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);

// The family's model table; the row's position is the family's model index.
// The registry's OrvelGetModelParam hands it out for LITE_BRAND_TOLMO.
constexpr int kOrvelModelCount = 10;
extern const LITE_MODEL_PARAM sm_OrvelModelParam[kOrvelModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kOrvelModels{sm_OrvelModelParam, kOrvelModelCount};

// Exact and prefix lookups (see CamModelTable.h); -1 when none.
int OrvelFindModelExact(const char* name);
int OrvelFindModelPrefix(const char* name);

// ---- Model groups -------------------------------------------------------------
BOOL OrvelIsMpeg4Model(const char* name);        // TC-163, TC-164
BOOL OrvelIsHttpAudioModel(const char* name);    // TC-157 .. TC-160
BOOL OrvelIsAudioSwitchModel(const char* name);  // TC-159, TC-160
// FALSE for the two MPEG-4 models, TRUE for every other name.
BOOL OrvelIsSupportDualStreamModel(const char* name);

// ---- Answer readers ----------------------------------------------------------
// Both cut a value to outSize - 1 characters; FALSE, out untouched, when the
// key is missing.
// The first occurrence of key must be followed by '='; the value ends at
// '&', a space, CR, LF, '@' or the end of the text.
BOOL OrvelGetOptionsAsString2(const char* text, const char* key, char* out, int outSize);
// Blanks, CR and LF may stand before the '='; the value ends at CR or LF.
BOOL OrvelGetOptionsAsString(const char* text, const char* key, char* out, int outSize);

// The model table and its row count (10) in *rowCount (when given) for
// LITE_BRAND_TOLMO; null and -1 for any other brand.
const LITE_MODEL_PARAM* OrvelGetModelParam(LITE_BRAND brand, int* rowCount);
// The family's default camera account, whatever the record says; TRUE.
// REQUIRES: userName and password hold LITE_USER_SIZE / LITE_PASSWORD_SIZE bytes.
BOOL OrvelGetDefaultUserNamePassword(LITE_CONNECT_PARAM* param, char* userName, char* password);

// The family's capability row, which the daemon's shipped list names.
inline constexpr IPCamInfoItem kOrvelInfoRow = {TRUE,
                                                LITE_MANUFACTORER_ORVEL,
                                                OrvelAutoDetectModule,
                                                OrvelGetVideoParam,
                                                OrvelSetVideoParam,
                                                OrvelCheckManufacturer,
                                                OrvelGetModelParam,
                                                OrvelGetIOInfo,
                                                OrvelIsSupportMD,
                                                OrvelSupportedProtocols,
                                                OrvelGetDefaultProtocol,
                                                OrvelIsProtocolEnabled,
                                                OrvelGetWebInterfaceUrl,
                                                OrvelGetCamNumInfo,
                                                OrvelGetDefaultUserNamePassword,
                                                OrvelIsSupportDualStreaming,
                                                OrvelGetSubStreamParam,
                                                nullptr};
