#include "core/IPCamInfo.h"

#include <strings.h>

#include <cstring>

#include "base/utils.h"

namespace {

// The families sit above the registry: the daemon layer installs their rows.
const IPCamInfoItem* g_list = nullptr;
int g_count = 0;
// The brand list the name functions read; tests enable dormant brands.
const BrandList* g_brands = sm_brand_list;

// A probe slower than this ends auto-detection: the camera is too slow to be
// worth asking the remaining families.
constexpr DWORD kMaxProbeMs = 5500;
constexpr int kMaxModelEntries = 256;

const IPCamInfoItem* FamilyRow(const LITE_CONNECT_PARAM* param) {
  if (param == nullptr) return nullptr;
  for (int i = 0; i < g_count; ++i) {
    if (g_list[i].enabled && g_list[i].manufactor == param->Manufacturer) return &g_list[i];
  }
  return nullptr;
}

// The family row for a model question: the record must carry a terminated
// model name, since families compare it as a C string.
const IPCamInfoItem* ModelRow(const LITE_CONNECT_PARAM* param) {
  if (param == nullptr || !IsSafeString(param->ModelName, sizeof(param->ModelName), nullptr)) return nullptr;
  return FamilyRow(param);
}

bool AccountTextsSafe(const LITE_CONNECT_PARAM* param) {
  return IsSafeString(param->UserName, sizeof(param->UserName), nullptr) &&
         IsSafeString(param->Password, sizeof(param->Password), nullptr);
}

bool ConnectionTextsSafe(const LITE_CONNECT_PARAM* param) {
  int hostLen = 0;
  return IsSafeString(param->HostIP, sizeof(param->HostIP), &hostLen) && hostLen > 0 && AccountTextsSafe(param);
}

}  // namespace

BOOL IPCamGetIOInfo(LITE_CONNECT_PARAM* param, int& diCount, int& doCount) {
  const IPCamInfoItem* row = ModelRow(param);
  if (row == nullptr || row->getIOInfoFunc == nullptr) return FALSE;
  return row->getIOInfoFunc(param->ModelName, diCount, doCount);
}

BOOL IPCamIsSupportMD(LITE_CONNECT_PARAM* param) {
  const IPCamInfoItem* row = ModelRow(param);
  if (row == nullptr || row->isSupportMDFunc == nullptr) return FALSE;
  return row->isSupportMDFunc(param->ModelName);
}

int IPCamSupportedProtocols(LITE_CONNECT_PARAM* param) {
  const IPCamInfoItem* row = ModelRow(param);
  if (row == nullptr || row->supportedProtocolsFunc == nullptr) return IPCAM_SUPPORTED_PROTOCOL_ERROR;
  return row->supportedProtocolsFunc(param->ModelName);
}

LITE_PROTOCOL IPCamGetDefaultProtocol(LITE_CONNECT_PARAM* param) {
  const IPCamInfoItem* row = ModelRow(param);
  if (row == nullptr || row->getDefaultProtocolFunc == nullptr) return LITE_PROTOCOL_NONE;
  return row->getDefaultProtocolFunc(param->ModelName);
}

BOOL IPCamIsProtocolEnabled(LITE_CONNECT_PARAM* param, LITE_PROTOCOL protocol) {
  const IPCamInfoItem* row = ModelRow(param);
  if (row == nullptr || row->isProtocolEnabledFunc == nullptr) return FALSE;
  return row->isProtocolEnabledFunc(protocol, param->ModelName);
}

BOOL IPCamGetWebInterfaceURL(LITE_CONNECT_PARAM* param, QvString& url, void* userData) {
  const IPCamInfoItem* row = ModelRow(param);
  if (row == nullptr || row->getWebInterfaceUrlFunc == nullptr) return FALSE;
  return row->getWebInterfaceUrlFunc(param, url, userData);
}

int IPCamGetCamNumInfo(LITE_CONNECT_PARAM* param) {
  const IPCamInfoItem* row = ModelRow(param);
  if (row == nullptr || row->getCamNumInfoFunc == nullptr) return -1;
  return row->getCamNumInfoFunc(param->ModelName);
}

BOOL IPCamGetDefaultUserNamePassword(LITE_CONNECT_PARAM* param, char* userName, char* password) {
  const IPCamInfoItem* row = ModelRow(param);
  if (row == nullptr || row->getDefaultUserNamePassword == nullptr || userName == nullptr || password == nullptr)
    return FALSE;
  return row->getDefaultUserNamePassword(param, userName, password);
}

DUAL_STREAM_SUPPORT IPCamIsSupportDualStreaming(LITE_CONNECT_PARAM* param) {
  const IPCamInfoItem* row = ModelRow(param);
  if (row == nullptr || row->isSupportDualStreaming == nullptr) return kDUAL_STREAM_SUPPORT_NONE;
  return row->isSupportDualStreaming(param);
}

BOOL IPCamGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) {
  const IPCamInfoItem* row = ModelRow(param);
  if (row == nullptr || row->getSubStreamParamFunc == nullptr || sub == nullptr) return FALSE;
  return row->getSubStreamParamFunc(param, sub);
}

int IPCamMotionRestrictionNum(LITE_CONNECT_PARAM* param) {
  const IPCamInfoItem* row = ModelRow(param);
  if (row == nullptr || row->getMotionRestrictFunc == nullptr) return 0;
  return row->getMotionRestrictFunc(param->ModelName);
}

BOOL IPCamGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr || !ConnectionTextsSafe(param)) return FALSE;
  const IPCamInfoItem* row = FamilyRow(param);
  if (row == nullptr || row->getVideoParamFunc == nullptr) return FALSE;
  return row->getVideoParamFunc(param, video);
}

BOOL IPCamSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video) {
  if (param == nullptr || video == nullptr || !ConnectionTextsSafe(param)) return FALSE;
  const IPCamInfoItem* row = FamilyRow(param);
  if (row == nullptr || row->setVideoParamFunc == nullptr) return FALSE;
  if (!row->setVideoParamFunc(param, video)) return FALSE;
  // Some cameras restart their encoder after a change and must not be asked
  // again before they are back.
  if (video->dwSleepInSec != 0) SleepMs(video->dwSleepInSec * 1000);
  return TRUE;
}

BOOL IPCamAutoDetectModel(LITE_CONNECT_PARAM* param) {
  if (param == nullptr || !IsSafeString(param->HostIP, sizeof(param->HostIP), nullptr) || !AccountTextsSafe(param))
    return FALSE;
  DWORD prev = GetMsCount();
  for (int i = 0; i < g_count; ++i) {
    const IPCamInfoItem& row = g_list[i];
    if (!row.enabled) continue;
    if (row.autoDetectFunc != nullptr) {
      BOOL socketFailed = FALSE;
      if (row.autoDetectFunc(param, socketFailed)) return TRUE;
      if (socketFailed) return FALSE;
    }
    DWORD now = GetMsCount();
    if (now - prev > kMaxProbeMs) return FALSE;
    prev = now;
  }
  return FALSE;
}

LITE_MANUFACTURER IPCamCheckManufacturer(LITE_BRAND brand, const char* modelName) {
  if (brand == LITE_BRAND_NONE || modelName == nullptr) return LITE_MANUFACTORER_NONE;
  for (int i = 0; i < g_count; ++i) {
    const IPCamInfoItem& row = g_list[i];
    if (!row.enabled || row.checkManufacturerFunc == nullptr) continue;
    LITE_MANUFACTURER m = row.checkManufacturerFunc(brand, modelName);
    if (m != LITE_MANUFACTORER_NONE) return m;
  }
  return LITE_MANUFACTORER_NONE;
}

const LITE_MODEL_PARAM* IPCamGetModelParam(LITE_BRAND brand, int* count) {
  static LITE_MODEL_PARAM s_models[kMaxModelEntries];
  if (count) *count = -1;
  int entries = 0;
  for (int i = 0; i < g_count; ++i) {
    const IPCamInfoItem& row = g_list[i];
    if (!row.enabled || row.getModelParamFunc == nullptr) continue;
    const LITE_MODEL_PARAM* table = row.getModelParamFunc(brand, count);
    if (table == nullptr || count == nullptr || *count < 1) continue;
    const int rows = *count;
    if (entries + rows > kMaxModelEntries) {
      *count = -1;
      return nullptr;
    }
    for (int r = 0; r < rows; ++r) {
      if (table[r].Brand != brand) continue;
      LITE_MODEL_PARAM& e = s_models[entries++];
      memset(&e, 0, sizeof(e));
      strncpy(e.Name, table[r].Name, sizeof(e.Name) - 1);
    }
  }
  if (count) *count = entries;
  return s_models;
}

const char* IPCamGetBrandName(LITE_BRAND brand) {
  if (brand >= 1 && brand < LITE_BRAND_LAST && g_brands[brand].enabled) return g_brands[brand].BrandName;
  return g_brands[LITE_BRAND_NONE].BrandName;
}

LITE_BRAND IPCamGetBrand(const char* name) {
  if (name == nullptr) return LITE_BRAND_NONE;
  for (int i = 0; i < LITE_BRAND_LAST; ++i) {
    if (g_brands[i].enabled && strncasecmp(name, g_brands[i].BrandName, sizeof(g_brands[i].BrandName)) == 0)
      return static_cast<LITE_BRAND>(i);
  }
  return LITE_BRAND_NONE;
}

void IPCamInstallFamilies(const IPCamInfoItem* list, int count) {
  g_list = list;
  g_count = list ? count : 0;
}

CIPCamInfoListOverride::CIPCamInfoListOverride(const IPCamInfoItem* list, int count)
    : m_prevList(g_list), m_prevCount(g_count) {
  g_list = list;
  g_count = count;
}

CIPCamInfoListOverride::~CIPCamInfoListOverride() {
  g_list = m_prevList;
  g_count = m_prevCount;
}

CBrandListOverride::CBrandListOverride(const BrandList* list) : m_prevList(g_brands) { g_brands = list; }

CBrandListOverride::~CBrandListOverride() { g_brands = m_prevList; }
