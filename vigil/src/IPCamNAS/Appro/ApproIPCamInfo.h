// The Appro family's settings module: cameras and video servers of the Eneo
// and Appro brands, driven through one command page, "/vb.htm", which takes
// its commands and the account in the query string ("login=user:password",
// both percent-encoded here) and answers short texts ("OK ...", or "NG",
// "NS", "UW", "UA" for refusals). It holds the model table, the dual-stream
// table of the models that offer sub-streams, the registry functions, model
// detection from the camera's version page, and the encoder settings
// (ApproVideoParam.cpp).
//
// The family is dormant: the shipped registry leaves its rows out.
// kApproInfoRow is the capability row that binds it once a registry lists
// it (brands Eneo and Appro enabled too).
//
// Stateless; any thread. The camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_ApproModelCount = 16;
extern const LITE_MODEL_PARAM sm_ApproModelParam[sm_ApproModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kApproModels{sm_ApproModelParam, sm_ApproModelCount};

struct APPRO_IPCAM_PARAM {
  char ModelName[32];
  char sDualStreamResolutionRange[20];
};
constexpr int sm_ApproIPCamParamCount = 4;
extern const APPRO_IPCAM_PARAM sm_ApproIPCamParam[sm_ApproIPCamParamCount];

extern const IPCamInfoItem kApproInfoRow;

// Answers of "/vb.htm" are read into buffers of this size.
constexpr int kApproAnswerSize = 256;

BOOL ApproAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
BOOL ApproGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL ApproSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
LITE_MANUFACTURER ApproCheckManufacturer(LITE_BRAND brand, const char* modelName);
// Brand and name of all rows when one row bears the brand; null (count -1)
// otherwise.
const LITE_MODEL_PARAM* ApproGetModelParam(LITE_BRAND brand, int* count);
BOOL ApproGetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL ApproIsSupportMD(const char* modelName);
int ApproSupportedProtocols(const char* modelName);
LITE_PROTOCOL ApproGetDefaultProtocol(const char* modelName);
// HTTP only.
BOOL ApproIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
BOOL ApproGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
int ApproGetCamNumInfo(const char* modelName);
DUAL_STREAM_SUPPORT ApproIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL ApproGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);

int ApproGetModelIndex(const char* modelName);
int GetApproNewModelParamIndex(const char* modelName);

// ---- The command page -------------------------------------------------------------

// GET "/vb.htm?<query>" of a camera into answer (kApproAnswerSize bytes);
// FALSE for a refused connection, another status or an answer that does
// not fit. *answered (may be null): whether the camera answered at all.
BOOL ApproAskPage(const char* host, long port, const QvString& query, char* answer, BOOL* answered = nullptr);
// "login=user:password" with both parts percent-encoded.
QvString ApproLoginCommand(const char* user, const char* password);
// TRUE when an answer holds "OK" and none of the refusals.
bool ApproAnswerOk(const char* answer);
// GET "/vb.htm?<command>"; TRUE for an accepted answer.
BOOL ApproSendCGI(const LITE_CONNECT_PARAM* param, const char* command);
// "paratest" reads: the value after "paratest=" of an answer holding
// "OK paratest". FALSE, value put back, on any failure.
BOOL ApproGetCameraParaAsInt(const LITE_CONNECT_PARAM* param, const char* name, int& value);
BOOL ApproGetCameraParaAsString(const LITE_CONNECT_PARAM* param, const char* name, QvString& value);
// The per-channel read "/vb.htm?<name>=<channel>" of the multi-channel
// servers: the rest of the line after "<name>=".
BOOL ApproGetMultiChannelCameraParaAsString(const LITE_CONNECT_PARAM* param, const char* name, QvString& value);
// The indexes of a name list's entries ("A;B;" -> "0;1"); past ten entries
// they go on in decimal.
void ApproGenerateValueList(const char* names, QvString& values);
