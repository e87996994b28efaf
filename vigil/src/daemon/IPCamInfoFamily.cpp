#include "daemon/IPCamInfoFamily.h"

#include "IPCamNAS/Hunt/HuntIPCamInfo.h"
#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"
#include "IPCamNAS/Orvel2/Orvel2IPCamInfo.h"
#include "core/DefaultCameraAccount.h"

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
