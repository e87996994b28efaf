// The family registry's shipped families (core/IPCamInfo.h): the list of
// their rows (each family gives its own, kXInfoRow in its folder) and the
// lookup rows of the families the web commands and the camera search ask.
//
// Thread-safe: no state of their own, but see InstallShippedFamilies.
#pragma once

#include "IPCamNAS/Hunt/HuntIPCamInfo.h"
#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"
#include "IPCamNAS/Orvel2/Orvel2IPCamInfo.h"
#include "IPCamNAS/Vivotek/VivoIPCamInfo.h"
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
