// Model-table lookups of the camera-family kit. A family's model table is a
// constant array of LITE_MODEL_PARAM rows whose position is the model index;
// lookups take the first matching row in table order, so the order of the
// rows is part of the behaviour. Names are matched exactly (the manufacturer
// check, the driver) or by the given name as a prefix of the row's name (the
// other registry functions: "TC-12" finds the first row beginning so).
//
// Stateless; any thread.
#pragma once

#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"

// TRUE for a name of 1 to 30 characters (terminated within 31 bytes).
BOOL CamIsValidModelName(const char* name);
// The index of the first row whose name equals name; -1 when none or the
// name is not valid.
int CamFindModelExact(const LITE_MODEL_PARAM* table, int count, const char* name);
// The index of the first row whose name begins with name; -1 when none or
// the name is not valid.
int CamFindModelPrefix(const LITE_MODEL_PARAM* table, int count, const char* name);
// "http://host/" (port 80, 0 or negative) or "http://host:port/" into url
// (cleared first); FALSE with url untouched when the host is not terminated
// within its field. The caller checks brand and model first.
BOOL CamWebInterfaceUrl(const LITE_CONNECT_PARAM& param, QvString& url);
