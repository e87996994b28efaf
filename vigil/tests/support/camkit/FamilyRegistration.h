// Test registration of a dormant camera family: for the object's lifetime
// the registry answers from the shipped rows followed by the family's
// capability row, the camera monitor's factory table holds the shipped rows
// followed by the family's factory row, and the family's brands are enabled
// on top of the shipped brand list. Nothing of the shipped tables changes.
//
// Header only: the test programs that use it link the daemon.
// Not thread-safe: make it before and drop it after the threads that use
// the registry or the monitor.
#pragma once

#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/IPCamInfo.h"
#include "daemon/IPCamInfoFamily.h"
#include "daemon/IPCamMonitor.h"

// A factory row from a driver class's statics.
#define CAMKIT_FACTORY_ROW(MANUFACTURER, CLASS) \
  ManufactorModuleItem { \
    TRUE, MANUFACTURER, CLASS::Create, CLASS::GetBrandCount, CLASS::GetBrand, CLASS::GetModelCount, \
        CLASS::GetModelName, CLASS::GetModelBrand, CLASS::GetModelIndex \
  }

namespace camkittest {

class CFamilyRegistration {
 public:
  // factory may be null: the family has no driver in the test.
  CFamilyRegistration(const IPCamInfoItem& info, const ManufactorModuleItem* factory,
                      std::initializer_list<LITE_BRAND> brands)
      : m_info(sm_ipcam_info_list, sm_ipcam_info_list + sm_ipcam_info_count),
        m_factory(CIPCamMonitor::sm_manufactor_list,
                  CIPCamMonitor::sm_manufactor_list + CIPCamMonitor::sm_manufactor_count) {
    m_info.push_back(info);
    if (factory != nullptr) m_factory.push_back(*factory);
    memcpy(m_brands, sm_brand_list, sizeof(m_brands));
    for (LITE_BRAND b : brands) m_brands[b].enabled = TRUE;
    m_infoUse = new CIPCamInfoListOverride(m_info.data(), static_cast<int>(m_info.size()));
    m_factoryUse = new CManufactorListOverride(m_factory.data(), static_cast<int>(m_factory.size()));
    m_brandUse = new CBrandListOverride(m_brands);
  }
  ~CFamilyRegistration() {
    delete m_brandUse;
    delete m_factoryUse;
    delete m_infoUse;
  }
  CFamilyRegistration(const CFamilyRegistration&) = delete;
  CFamilyRegistration& operator=(const CFamilyRegistration&) = delete;

 private:
  std::vector<IPCamInfoItem> m_info;
  std::vector<ManufactorModuleItem> m_factory;
  BrandList m_brands[LITE_BRAND_LAST];
  CIPCamInfoListOverride* m_infoUse;
  CManufactorListOverride* m_factoryUse;
  CBrandListOverride* m_brandUse;
};

}  // namespace camkittest
