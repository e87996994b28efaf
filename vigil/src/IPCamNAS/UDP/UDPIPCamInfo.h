// The UDP family's information module ("UDP" is the camera maker, brand 39,
// not a transport): its model table of UDP Technology cameras and video
// servers, the registry functions that answer from it, the model detection
// and the reading and writing of the camera's codec settings through its
// parameter programs ("/nvc-cgi/admin/param.cgi" and "param.fcgi", replies of
// "key=value" lines with dotted keys).
//
// The family is dormant: the shipped registry leaves its rows out. It keeps
// no saved settings: the camera alone holds them.
//
// Stateless; any thread. The camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_UDPModelCount = 10;
extern const LITE_MODEL_PARAM sm_UDPModelParam[sm_UDPModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kUDPModels{sm_UDPModelParam, sm_UDPModelCount};

// The family's capability row.
extern const IPCamInfoItem kUDPInfoRow;

LITE_MANUFACTURER UDPCheckManufacturer(LITE_BRAND brand, const char* model);
int UDPGetCamNumInfo(const char* model);
// UDP for a listed model.
LITE_PROTOCOL UDPGetDefaultProtocol(const char* model);
// TCP and UDP.
BOOL UDPIsProtocolEnabled(LITE_PROTOCOL protocol, const char* model);
int UDPSupportedProtocols(const char* model);
BOOL UDPIsSupportMD(const char* model);
BOOL UDPGetIOInfo(const char* model, int& diNum, int& doNum);
BOOL UDPGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void* userData);
DUAL_STREAM_SUPPORT UDPIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
// MJPEG, 0.1 to 10 fps, QVGA to VGA for both sub-streams, any record.
BOOL UDPGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);
// Reads "Brand.prodshortname="; TRUE whenever the camera names its product
// (a listed one, found inside the name, is written as its row's name).
BOOL UDPAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& bOpenSocketFail);
// The current codec settings and the model's option lists; the result is
// that of the last (audio) request.
BOOL UDPGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// Sends the changed settings (or the format alone); TRUE when the camera
// accepted them.
BOOL UDPSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);

// The current quality figure snapped to a value of the offered list: by bit
// rate (cbr), by quantiser (MPEG-4 and H.264 otherwise) or by JPEG quality.
const char* UDPSnapBitrate(int kbps);
const char* UDPSnapQuantiser(int q);
const char* UDPSnapJpegQuality(int q);
