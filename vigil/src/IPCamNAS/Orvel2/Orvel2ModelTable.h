// The Orvel2 family's static knowledge: the model table and the fixed model
// groups that decide which command dialect a model speaks. Each group is a
// list of exact names and is defined only here. Rows 0 to 20 are the older
// models; every other name (unknown ones included) counts as newer.
//
// Constant data and stateless functions: any thread.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "core/IPCamConstLite.h"

// The family's model table; the row's position is the family's model index.
// The registry's Orvel2GetModelParam hands it out for LITE_BRAND_TOLMO.
constexpr int kOrvel2ModelCount = 42;
extern const LITE_MODEL_PARAM sm_Orvel2ModelParam[kOrvel2ModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kOrvel2Models{sm_Orvel2ModelParam, kOrvel2ModelCount};

// Exact and prefix lookups (see CamModelTable.h); -1 when none.
int Orvel2FindModelExact(const char* name);
int Orvel2FindModelPrefix(const char* name);
// The same as __Orvel2GetModelInex: the index of the row named exactly so.
int __Orvel2GetModelInex(const char* name);

// FALSE when name equals one of rows 0 to 20 exactly; TRUE otherwise (also
// for null, empty or unknown names).
BOOL Orvel2IsNewSupportModel(const char* name);
// The groups; FALSE for a name that fails the name check (1-30 characters).
BOOL Orvel2IsHuntModels(const char* name);
BOOL Orvel2IsVivoModels(const char* name);
BOOL Orvel2IsOrvelModels(const char* name);
BOOL Orvel2IsApproModels(const char* name);
BOOL Orvel2IsSupportRS485(const char* name);
// A table row that is no video server and not TC-117, TC-120, TC-133, TC-135.
BOOL Orvel2IsSupportDualStreamModel(const char* name);

// TRUE when name is one of the listed names (null-terminated list).
BOOL Orvel2NameIn(const char* name, const char* const* names);

// Models that stream their main picture on profile 2 (the connect and the
// video settings both ask for it).
inline constexpr const char* kOrvel2Profile2Models[] = {"TC-117", "TC-120", "TC-133", "TC-135", nullptr};
