// The Samsung2 family's settings module: Samsung cameras driven through
// their older CGI ("/cgi-bin/about.cgi", "/cgi-bin/basic.cgi") with HTTP
// Digest authentication. It holds the model table, the registry functions
// that answer from it, model detection, the video settings and the reader
// of the cameras' "key : value" reply lines. The camera's codec is chosen
// by the driver on connect from the choice stored in "cameraparam.ini".
//
// The family is dormant: the shipped registry leaves its rows out.
// kSamsung2InfoRow is the capability row that binds it once a registry
// lists it. It has no model-list function, so the per-brand model list
// leaves its models out.
//
// Stateless; any thread. The camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_Samsung2ModelCount = 14;
extern const LITE_MODEL_PARAM sm_Samsung2ModelParam[sm_Samsung2ModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kSamsung2Models{sm_Samsung2ModelParam, sm_Samsung2ModelCount};

extern const IPCamInfoItem kSamsung2InfoRow;

int Samsung2GetCamNumInfo(const char* modelName);
LITE_PROTOCOL Samsung2GetDefaultProtocol(const char* modelName);
// UDP only, for a listed model.
BOOL Samsung2IsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
int Samsung2SupportedProtocols(const char* modelName);
BOOL Samsung2IsSupportMD(const char* modelName);
BOOL Samsung2GetIOInfo(const char* modelName, int& diCount, int& doCount);
LITE_MANUFACTURER Samsung2CheckManufacturer(LITE_BRAND brand, const char* modelName);
BOOL Samsung2GetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
// FALSE for the four models without audio.
BOOL IsIPCamSupportAudio(const LITE_CONNECT_PARAM* param);
// TRUE for the eight H.264 models.
BOOL IsIPCamSupportH264(const LITE_CONNECT_PARAM* param);

// The value of a "key : value" line: the first occurrence of key, blanks
// and line ends skipped, ':' required, then everything to the line's end
// (blanks after the colon kept) into value (32 bytes). FALSE, value
// untouched, when the key or the colon is missing or the value has 32
// characters or more.
BOOL Samsung2GetOptionsAsString(const char* text, const char* key, char* value);

BOOL Samsung2AutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
BOOL Samsung2GetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL Samsung2SetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);

// A Digest-authorised GET of the camera in the record's account (receive
// wait recvMs): the body into body (bodySize bytes) when body is set;
// TRUE for status 200. *socketFailed (may be null): no connection.
BOOL Samsung2Digest(const char* host, long port, const char* user, const char* password, const char* path, char* body,
                    int bodySize, DWORD recvMs, BOOL* socketFailed = nullptr);
