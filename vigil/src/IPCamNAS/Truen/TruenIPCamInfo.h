// The Truen family's information module: its model table (network cameras
// "TCAM-..." and video servers "TCS-..." answering KEY=value pages under
// "/httpapi/"), the registry functions that answer from it, which models
// have the second (MJPEG) stream, model detection and the encoder settings.
//
// A Truen camera encodes two streams: the primary one, taken as H.264, and
// a second one taken as MJPEG. The recorder's video format of the camera
// (kept in "cameraparam.ini") chooses which of them the settings describe:
// COMPRESS_H264 the primary stream, COMPRESS_MJPEG the second.
//
// The family is dormant: the shipped registry leaves its row out.
// kTruenInfoRow is the capability row that binds it once a registry lists
// it.
//
// Stateless; the camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_TruenModelCount = 8;
extern const LITE_MODEL_PARAM sm_TruenModelParam[sm_TruenModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kTruenModels{sm_TruenModelParam, sm_TruenModelCount};

extern const IPCamInfoItem kTruenInfoRow;

// The value after key (given with its '=': "VID_RESOLUTION=") past blanks,
// CR, LF and double quotes, up to CR, LF, a double quote, a blank, '&' or
// the end, cut to outSize - 1 characters. FALSE, out untouched, without the
// key.
BOOL TruenGetOptionsAsString2(const char* text, const char* key, char* out, int outSize);

// TRUE for a valid name (1 to 30 characters) other than "TCS-200", the one
// model without the second stream; the table is not consulted.
BOOL TruenIsSupportMJPEG(const char* modelName);

LITE_MANUFACTURER TruenCheckManufacturer(LITE_BRAND brand, const char* modelName);
BOOL TruenGetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL TruenIsSupportMD(const char* modelName);
int TruenSupportedProtocols(const char* modelName);
LITE_PROTOCOL TruenGetDefaultProtocol(const char* modelName);
// For a listed model: every protocol when it has the second stream, else TCP
// and UDP.
BOOL TruenIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
// "http://host" or "http://host:port/" for a listed model, of any brand.
BOOL TruenGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
int TruenGetCamNumInfo(const char* modelName);
DUAL_STREAM_SUPPORT TruenIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL TruenGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);

// The first word after "SYS_MODELNAME=Truen " names the row: "TCAM-531" the
// 531/531BIR/551 row, "TCS-2000" its own row, else the first row whose name
// occurs in it. The record is left alone when none does.
BOOL TruenAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
// Lists and current values of the stream the saved format chooses, the
// format list and audio. TRUE always; an unreadable page reads as empty.
BOOL TruenGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// Switches the second stream on (MJPEG) when the camera has it off, writes
// the changed stream settings and audio mode, then saves the format. TRUE
// always.
BOOL TruenSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
