// The Qmik family's information module: its model table (Zavio cameras,
// brand Qmik, and LevelOne cameras built on them), the registry functions
// that answer from it, the camera's platform series, the model detection
// and the two parsers of the cameras' "key=value" parameter lists.
//
// The family is dormant: the shipped registry leaves its rows out.
//
// Lookups by model name take the first row in table order whose name begins
// with the given one (prefix), except the manufacturer check (brand and
// whole name) and the dual-stream answer (whole name).
//
// Stateless; any thread. The camera functions block for their requests.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

enum eQmikSeries { QMIK_SERIES_UNKNOWN = -1, QMIK_SERIES_VGA = 0, QMIK_SERIES_MEGA = 1 };

constexpr int sm_QmikModelCount = 37;
extern const LITE_MODEL_PARAM sm_QmikModelParam[sm_QmikModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kQmikModels{sm_QmikModelParam, sm_QmikModelCount};

LITE_MANUFACTURER QmikCheckManufacturer(LITE_BRAND brand, const char* model);
int QmikGetCamNumInfo(const char* model);
// HTTP for a listed model.
LITE_PROTOCOL QmikGetDefaultProtocol(const char* modelName);
// Every protocol of a listed model.
BOOL QmikIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
int QmikSupportedProtocols(const char* model);
BOOL QmikIsSupportMD(const char* model);
BOOL QmikGetIOInfo(const char* model, int& diNum, int& doNum);
// "http://host[:port]/setting.htm" for a record whose brand has a row
// beginning with its model name.
BOOL QmikGetWebInterfaceUrl(LITE_CONNECT_PARAM* connParam, QvString& url, void* userData);
DUAL_STREAM_SUPPORT QmikIsSupportDualStreaming(LITE_CONNECT_PARAM* param);
// MEGA when the camera's platform names the "GM8180" chip; VGA otherwise,
// an unreachable camera included.
eQmikSeries QmikGetSeries(LITE_CONNECT_PARAM* connParam);
// MJPEG at CIF: 7 and 2 fps on MEGA cameras, 5 and 3 on VGA ones.
BOOL QmikGetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam);
// Asks the camera for its brand and product number; see the .cpp.
BOOL QmikAutoDetectModule(LITE_CONNECT_PARAM* connectParam, BOOL& bOpenSocketFail);

// The value of the first entry of opt followed (after blanks and line ends)
// by '=': occurrences inside longer keys are skipped. The value runs to CR,
// LF or the end; ret holds retSize bytes and a value that does not fit
// fails. FALSE leaves ret untouched.
BOOL QmikGetOptionsAsString(LPCTSTR header, LPCTSTR opt, LPSTR ret, int retSize);
// The first occurrence of opt only, read as one decimal number ending at a
// blank, CR, LF, ';' or the end.
BOOL QmikGetOptionsAsInt(LPCTSTR header, LPCTSTR opt, int& ret);
