// The Arecont family's information module: its model table (single-sensor
// cameras and four-sensor panoramic ones, each sensor recorded on a channel
// of its own), the registry functions that answer from it, the model
// detection over HTTP and the reply parser of the family's queries.
//
// The family is dormant: the shipped registry leaves its rows out.
//
// Lookups by model name take the first row in table order whose name begins
// with the given one (prefix), except the manufacturer check, the sub-stream
// answers and the shared-receiver decision, which want the whole name.
//
// Stateless; any thread. The detection blocks for its request.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_ArecontModelCount = 31;
extern const LITE_MODEL_PARAM sm_ArecontModelParam[sm_ArecontModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kArecontModels{sm_ArecontModelParam, sm_ArecontModelCount};

LITE_MANUFACTURER ArecontCheckManufacturer(LITE_BRAND brand, const char* model);
BOOL ArecontGetIOInfo(const char* model, int& diNum, int& doNum);
BOOL ArecontIsSupportMD(const char* model);
int ArecontSupportedProtocols(const char* model);
// UDP (the TFTP transport) for a listed model.
LITE_PROTOCOL ArecontGetDefaultProtocol(const char* modelName);
// UDP and HTTP for a listed model.
BOOL ArecontIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
int ArecontGetCamNumInfo(const char* model);
DUAL_STREAM_SUPPORT ArecontIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
// MJPEG at 3 and 1 fps, both at "half".
BOOL ArecontGetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam);
// "http://host" on port 80, "http://host:port/" on others.
BOOL ArecontGetWebInterfaceUrl(LITE_CONNECT_PARAM* connParam, QvString& url, void* userData);
// TRUE when the channel takes its frames from the camera's one shared
// receiver: a panoramic model over UDP. Over HTTP every channel has its own.
BOOL ArecontUseSharedReceiver(const LITE_CONNECT_PARAM* connectParam);
// Asks the camera for its release name and completes the record ("AV" and
// the name, brand and family); FALSE when it cannot be asked or answers none.
BOOL ArecontAutoDetectModule(LITE_CONNECT_PARAM* connectParam, BOOL& bOpenSocketFail);
// The value of opt in a reply ("model=AV3130"): blanks and line ends may
// stand before the '=', the value ends at CR, LF, '&' or the end. ret holds
// retSize bytes; a value that does not fit fails.
BOOL ArecontGetOptionsAsString2(LPCTSTR header, LPCTSTR opt, char* ret, int retSize);

// The family's capability row (the functions above and below).
extern const IPCamInfoItem kArecontInfoRow;

// Encoder settings (ArecontVideoParam.cpp). The values live in
// "cameraparam.ini"; the camera is only probed for reachability (a register
// read over TFTP, or "/get?model" over HTTP). FALSE, nothing filled, when it
// does not answer.
BOOL ArecontGetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam);
// Saves the channel's values; for a shared panoramic camera also the frame
// rate (and a changed format) of every sibling sensor channel in
// "camera.ini", the quality of those at the same resolution, then asks the
// daemon to reconnect each of them ("RECONN1", waiting for its reply).
BOOL ArecontSetVideoParam(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam);
// Saves format, resolution, frame rate and quality of the channel.
BOOL ArecontSetVideoParam2(LITE_CONNECT_PARAM* connParam, CAMERA_VIDEO_PARAM* videoParam);
