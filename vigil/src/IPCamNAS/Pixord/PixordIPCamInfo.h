// The Pixord family's information module: its model table (seven cameras
// whose firmware answers "key=value" lines of "/cgi-bin/admin/param.cgi"),
// the registry functions that answer from it, the model-name form the
// camera search and the detection use, model detection and the encoder
// settings.
//
// The family is dormant: the shipped registry leaves its row out.
// kPixordInfoRow is the capability row that binds it once a registry lists
// it.
//
// The manufacturer check and the driver want whole names; every other
// lookup takes the first row whose name begins with the given one. The
// image and audio channel of a record is Channel - 1 (0 for Channel 0),
// written with two digits ("Image.I00").
//
// Stateless; the camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

constexpr int sm_PixordModelCount = 7;
extern const LITE_MODEL_PARAM sm_PixordModelParam[sm_PixordModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kPixordModels{sm_PixordModelParam, sm_PixordModelCount};

extern const IPCamInfoItem kPixordInfoRow;

// Makes a name the camera reports into its table form, in place: a name of
// at most 31 characters loses its trailing blanks, then one final variant
// letter (upper-case E, F, G, W or V): "P600E" gives "P600". Longer names and
// null are left alone.
void PixordNormalizeModelName(char* ModelName);

// The value of key ("Stream.Format" also finds "Image.I00.G00.Stream.Format")
// after blanks, CR or LF, a '=' and blanks, up to CR, LF or the end, cut to
// outSize - 1 characters. FALSE, out untouched, without the key or the '='.
BOOL PixordGetOptionsAsString(const char* text, const char* key, char* out, int outSize);
// The same read as a decimal number ending at CR, LF or ';'.
BOOL PixordGetOptionsAsInt(const char* text, const char* key, int& value);

// The record's image channel index (Channel - 1, 0 for Channel 0).
int PixordChannelIndex(long channel);

LITE_MANUFACTURER PixordCheckManufacturer(LITE_BRAND brand, const char* modelName);
BOOL PixordGetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL PixordIsSupportMD(const char* modelName);
int PixordSupportedProtocols(const char* modelName);
LITE_PROTOCOL PixordGetDefaultProtocol(const char* modelName);
// TCP and UDP for a listed model; never HTTP.
BOOL PixordIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
// "http://host" or "http://host:port" for a Pixord-brand record of a listed
// model.
BOOL PixordGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
int PixordGetCamNumInfo(const char* modelName);
DUAL_STREAM_SUPPORT PixordIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL PixordGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);

// The camera's "Brand.ProdModel", normalised, goes into ModelName (also when
// no row matches); TRUE when a row's name occurs inside it.
BOOL PixordAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
// Lists and current values; an H.264 camera outside "vbr" mode offers bit
// rates as its quality. TRUE when the audio group answered.
BOOL PixordGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// One "update" request with format, frame rate, size, quality and audio,
// then the format saved; TRUE whatever the camera said.
BOOL PixordSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
