#include "daemon/IPCamInfoFamily.h"

#include "IPCamNAS/Hunt/HuntIPCamInfo.h"
#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"
#include "IPCamNAS/Orvel2/Orvel2IPCamInfo.h"
#include "IPCamNAS/Vivotek/VivoIPCamInfo.h"
#include "core/DefaultCameraAccount.h"

// The shipped families in the order auto-detection asks them.
const IPCamInfoItem sm_ipcam_info_list[] = {
    {TRUE, LITE_MANUFACTORER_VIVOTEK, VivoAutoDetectModule, VivoGetVideoParam, VivoSetVideoParam,
     VivoCheckManufacturer, VivoGetModelParam, VivoGetIOInfo, VivoIsSupportMD, VivoSupportedProtocols,
     VivoGetDefaultProtocol, VivoIsProtocolEnabled, VivoGetWebInterfaceUrl, VivoGetCamNumInfo,
     VivoGetDefaultUserNamePassword, VivoIsSupportDualStreaming, VivoGetSubStreamParam, nullptr},
    {TRUE, LITE_MANUFACTORER_ORVEL, OrvelAutoDetectModule, OrvelGetVideoParam, OrvelSetVideoParam,
     OrvelCheckManufacturer, OrvelGetModelParam, OrvelGetIOInfo, OrvelIsSupportMD, OrvelSupportedProtocols,
     OrvelGetDefaultProtocol, OrvelIsProtocolEnabled, OrvelGetWebInterfaceUrl, OrvelGetCamNumInfo,
     OrvelGetDefaultUserNamePassword, OrvelIsSupportDualStreaming, OrvelGetSubStreamParam, nullptr},
    {TRUE, LITE_MANUFACTORER_ORVEL2, Orvel2AutoDetectModule, Orvel2GetVideoParam, Orvel2SetVideoParam,
     Orvel2CheckManufacturer, Orvel2GetModelParam, Orvel2GetIOInfo, Orvel2IsSupportMD, Orvel2SupportedProtocols,
     Orvel2GetDefaultProtocol, Orvel2IsProtocolEnabled, Orvel2GetWebInterfaceUrl, Orvel2GetCamNumInfo,
     Orvel2GetDefaultUserNamePassword, Orvel2IsSupportDualStreaming, Orvel2GetSubStreamParam, nullptr},
    {TRUE, LITE_MANUFACTORER_HUNT, HuntAutoDetectModule, HuntGetVideoParam, HuntSetVideoParam,
     HuntCheckManufacturer, HuntGetModelParam, HuntGetIOInfo, HuntIsSupportMD, HuntSupportedProtocols,
     HuntGetDefaultProtocol, HuntIsProtocolEnabled, HuntGetWebInterfaceUrl, HuntGetCamNumInfo,
     nullptr, HuntIsSupportDualStreaming, HuntGetSubStreamParam, nullptr},
};
const int sm_ipcam_info_count = sizeof(sm_ipcam_info_list) / sizeof(sm_ipcam_info_list[0]);

void InstallShippedFamilies() { IPCamInstallFamilies(sm_ipcam_info_list, sm_ipcam_info_count); }

namespace {

const LITE_MODEL_PARAM* TolmoTable(LITE_BRAND brand, int* rowCount, const LITE_MODEL_PARAM* table, int rows) {
  if (brand != LITE_BRAND_TOLMO) {
    if (rowCount) *rowCount = -1;
    return nullptr;
  }
  if (rowCount) *rowCount = rows;
  return table;
}

}  // namespace

const LITE_MODEL_PARAM* OrvelGetModelParam(LITE_BRAND brand, int* rowCount) {
  return TolmoTable(brand, rowCount, sm_OrvelModelParam, kOrvelModelCount);
}

const LITE_MODEL_PARAM* Orvel2GetModelParam(LITE_BRAND brand, int* rowCount) {
  return TolmoTable(brand, rowCount, sm_Orvel2ModelParam, kOrvel2ModelCount);
}

const LITE_MODEL_PARAM* HuntGetModelParam(LITE_BRAND brand, int* rowCount) {
  return TolmoTable(brand, rowCount, sm_HuntModelParam, kHuntModelCount);
}

BOOL OrvelGetDefaultUserNamePassword(LITE_CONNECT_PARAM*, char* userName, char* password) {
  return GetDefaultCameraAccount(LITE_MANUFACTORER_ORVEL, LITE_BRAND_NONE, userName, password);
}

BOOL Orvel2GetDefaultUserNamePassword(LITE_CONNECT_PARAM*, char* userName, char* password) {
  return GetDefaultCameraAccount(LITE_MANUFACTORER_ORVEL2, LITE_BRAND_NONE, userName, password);
}
