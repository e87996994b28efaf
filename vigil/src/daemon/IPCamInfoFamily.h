// The family registry's shipped families (core/IPCamInfo.h): their rows, the
// lookup rows of the families the web commands and the camera search ask, and
// the registry functions answered on behalf of the Orvel, Orvel2 and Hunt
// families: their model tables by brand, and the Orvel families' default
// camera account (a setting, see DefaultCameraAccount.h).
//
// Thread-safe: no state of their own, but see InstallShippedFamilies.
#pragma once

#include "core/IPCamConstLite.h"
#include "core/IPCamFamilyLookup.h"
#include "core/IPCamInfo.h"

// Vivotek, Orvel, Orvel2 and Hunt, in the order auto-detection asks them.
extern const IPCamInfoItem sm_ipcam_info_list[];
extern const int sm_ipcam_info_count;

// The lookup rows (core/IPCamFamilyLookup.h) of the families the web
// commands and the camera search ask by id.
extern const IPCamFamilyExtras* const sm_family_extras_list[];
extern const int sm_family_extras_count;

// Makes the registry and its lookup answer from the shipped rows. Every role calls it at
// its start, before any thread uses the registry.
void InstallShippedFamilies();

// The family's model table and its row count (10, 42, 26) in *rowCount (when
// given) for LITE_BRAND_TOLMO; null and -1 for any other brand.
const LITE_MODEL_PARAM* OrvelGetModelParam(LITE_BRAND brand, int* rowCount);
const LITE_MODEL_PARAM* Orvel2GetModelParam(LITE_BRAND brand, int* rowCount);
const LITE_MODEL_PARAM* HuntGetModelParam(LITE_BRAND brand, int* rowCount);

// The family's default camera account, whatever the record says; TRUE.
// REQUIRES: userName and password hold LITE_USER_SIZE / LITE_PASSWORD_SIZE bytes.
BOOL OrvelGetDefaultUserNamePassword(LITE_CONNECT_PARAM* param, char* userName, char* password);
BOOL Orvel2GetDefaultUserNamePassword(LITE_CONNECT_PARAM* param, char* userName, char* password);
