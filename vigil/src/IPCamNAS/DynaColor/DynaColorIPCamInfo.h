// The DynaColor family's information module: ARM, DynaColor, Videosec and
// Grundig cameras that share one firmware answering dotted "root." keys
// under "/cgi-bin/admin/param.cgi". Its model table and the model types
// that fix each model's stream layout, the registry functions that answer
// from it, the family's own HTTP reader and key parsers, the Base64
// credentials and model detection.
//
// The family is dormant: the shipped registry leaves its row out.
// kDynaColorInfoRow is the capability row that binds it once a registry
// lists it.
//
// Stateless; every exchange opens its own connection, so any thread may
// call.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

enum DynacolorModleTypeEnum {
  DynaColor_ModelTypeError = -1,
  Dynacolor_nZH06X = 0,
  Dynacolor_nZH21X = 1,
  Dynacolor_nNV062 = 2,
  Dynacolor_nNV102 = 3,
  Dynacolor_NH221 = 4,
  Dynacolor_NH061 = 5,
  Dynacolor_HWWDR = 6,
  Dynacolor_Vseries = 7,
  Dynacolor_IPPTZ = 8,
  Dynacolor_MAX_MODEL_COUNT = 9,
};

constexpr int sm_DynaColorModelCount = 22;
extern const LITE_MODEL_PARAM sm_DynaColorModelParam[sm_DynaColorModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kDynaColorModels{sm_DynaColorModelParam, sm_DynaColorModelCount};

extern const IPCamInfoItem kDynaColorInfoRow;

// The stream layout of an exact model name; DynaColor_ModelTypeError for
// any other text (null too).
DynacolorModleTypeEnum DynaColorGetModelType(const char* sModelName);

BOOL DynaColorAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& bOpenSocketFail);
LITE_MANUFACTURER DynaColorCheckManufacturer(LITE_BRAND brand, const char* model);
BOOL DynaColorGetIOInfo(const char* model, int& diNum, int& doNum);
BOOL DynaColorIsSupportMD(const char* model);
int DynaColorSupportedProtocols(const char* model);
LITE_PROTOCOL DynaColorGetDefaultProtocol(const char* modelName);
BOOL DynaColorIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
BOOL DynaColorGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
int DynaColorGetCamNumInfo(const char* model);
DUAL_STREAM_SUPPORT DynaColorIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
BOOL DynaColorGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);

// Encoder settings by stream layout; the codec from and to the recorder's
// settings file. FALSE with the fields written so far kept.
BOOL DynaColorGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
BOOL DynaColorSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);

// The value after key and '=' (blanks, CR and LF may stand before it) up
// to CR, LF, '&' or the end, into ret (retSize bytes). ret is emptied
// first; FALSE without the key or the '=', or when the value does not fit.
BOOL DynaColorGetOptionsAsString(const char* header, const char* opt, char* ret, int retSize);
// The number after key and ':' in a header line: the ':' and the one
// character after it are skipped, the value runs to a blank, CR, LF, ';' or
// the end and is read with "%u". FALSE without one.
BOOL DynaColorGetOptionsAsDWORD(const char* header, const char* opt, unsigned long& ret);
// Base64 of "user:password" with a line break after every 76 characters,
// into sAuth (authSize bytes; empty when it does not fit).
void DynaColorGetBase64Auth(char* sAuth, int authSize, const char* sUserName, const char* sPassword);

// One GET of command (path and query) with a "Host:" line of the address
// alone and Basic credentials when base64Auth is not empty; the connect and
// each receive wait timeoutMs. TRUE for status 200 with the body (its
// "Content-length" bytes, or up to the close without one) as text in buf;
// a head or body that does not fit bufferlen fails. bTimeout: whether no
// connection could be made.
BOOL DynacolorHttpOperationRead(const char* address, unsigned long port, const char* base64Auth, const char* command,
                                char* buf, int bufferlen, unsigned long timeoutMs, BOOL& bTimeout);
