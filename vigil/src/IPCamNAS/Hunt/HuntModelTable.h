// The Hunt family's static data: the model table, the resolution lists per
// model, the named frame-rate lists, and the two ways a model name is matched
// against the table (exact, or by the given name as a prefix of the row's).
// Lookups take the first matching row in table order, so the order of the
// rows is part of the behaviour.
//
// Constant data and stateless functions: any thread.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "core/IPCamConstLite.h"

// The family's model table; the row's position is the family's model index.
constexpr int kHuntModelCount = 26;
extern const LITE_MODEL_PARAM sm_HuntModelParam[kHuntModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kHuntModels{sm_HuntModelParam, kHuntModelCount};
// Per model index, the ';'-separated resolution names, largest first.
extern const char* const sm_HuntModelResolution[kHuntModelCount];

// Named frame-rate lists (';'-separated, frames per second).
extern const char* const strNtscFramerateName;
extern const char* const strPalFramerateName;
extern const char* const strXvgaFramerateName;
extern const char* const strSpeicalMegaPiexlframerateName;
extern const char* const strSpeicalHDframerateName;
extern const char* const str1280x1024framerateName;
extern const char* const str1280x960framerateName;
extern const char* const strTwoMegaframerateName;
extern const char* const strVideoServerPalFrameRateName;
extern const char* const strVideoServerNtscFrameRateName;
extern const char* const strVideoServerPalFrameRateName2;
extern const char* const strVideoServerNtscFrameRateName2;

// The index of the first row whose name equals name; -1 when none or the
// name is not valid.
int HuntFindModelExact(const char* name);
// The index of the first row whose name begins with name; -1 when none or
// the name is not valid.
int HuntFindModelPrefix(const char* name);
