// The Lumenera family's information module: its model table, the registry
// functions that answer from it, model detection and the encoder settings
// over the camera's "/cgi-bin/get" and "/cgi-bin/set" commands. Lumenera
// cameras stream MJPEG only and have no audio, inputs, outputs, PTZ or
// motion detection.
//
// The family is dormant: the shipped registry leaves its rows out.
// kLumeneraInfoRow is the capability row that binds it once a registry lists
// it. It has no model-list function, so the per-brand model list leaves its
// models out.
//
// The manufacturer check and the driver want whole names; every other
// lookup takes the first row whose name begins with the given one.
//
// Stateless; any thread. The camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_LumeneraModelCount = 15;
extern const LITE_MODEL_PARAM sm_LumeneraModelParam[sm_LumeneraModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kLumeneraModels{sm_LumeneraModelParam, sm_LumeneraModelCount};

extern const IPCamInfoItem kLumeneraInfoRow;

// "li165c" has no resolution, maximum-frame-rate or bandwidth control;
// every other text has (also one not in the table).
BOOL LumeneraIsSupportResolution(const char* modelName);
BOOL LumeneraIsSupportMaxFramerate(const char* modelName);
BOOL LumeneraIsSupportBandwidth(const char* modelName);

BOOL LumeneraAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
BOOL LumeneraGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// Sends resolution, quality and frame rate whatever the change flags say;
// TRUE only when all three steps succeeded. A resolution value outside
// "0".."2" fails its step and sends nothing for it.
BOOL LumeneraSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
LITE_MANUFACTURER LumeneraCheckManufacturer(LITE_BRAND brand, const char* modelName);
BOOL LumeneraGetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL LumeneraIsSupportMD(const char* modelName);
int LumeneraSupportedProtocols(const char* modelName);
LITE_PROTOCOL LumeneraGetDefaultProtocol(const char* modelName);
// HTTP only, for a listed model.
BOOL LumeneraIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
BOOL LumeneraGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
int LumeneraGetCamNumInfo(const char* modelName);

// The value after the first occurrence of key: blanks, line ends and double
// quotes skipped, then up to a line end, double quote or blank, into value
// (valueSize bytes). FALSE, value untouched, when the key is missing or the
// value does not fit.
BOOL GetParameterAsString(const char* text, const char* key, char* value, int valueSize);
// The same, with an '=' required after the skipped characters.
BOOL LumeneraGetOptionsAsString(const char* text, const char* key, char* value, int valueSize);
