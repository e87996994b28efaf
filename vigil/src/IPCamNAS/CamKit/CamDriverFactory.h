// The factory a family's driver class gives the camera monitor's table:
// creation, the brand list and the model-table lookups. The driver class
// derives from CamDriverFactory<itself> and names, in its public part,
//   static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_...}, 1, "X brand"};
//   static constexpr const CamModelRows<Row>& kModels = kXModels;
// GetModelIndex gives the row named exactly modelName, -1 when none or when
// the name is not 1 to 30 characters. A family whose lookup differs (its own
// rule, a table swapped at run time) declares its own, which hides the kit's.
//
// Stateless; any thread.
#pragma once

#include "IPCamNAS/CamKit/CamModelTable.h"
#include "core/IPCamConstLite.h"

class CIPCamBaseLite;

// A family's brands in the order the setup lists them, and the assertion
// text of an index outside them ("<what> <index>").
struct CamFamilyBrands {
  LITE_BRAND list[4];
  int count;
  const char* what;
};

template <class Driver>
struct CamDriverFactory {
  static CIPCamBaseLite* Create() { return new Driver; }
  static int GetBrandCount() { return Driver::kBrands.count; }
  static LITE_BRAND GetBrand(int index) {
    return CamBrandAt(Driver::kBrands.list, Driver::kBrands.count, index, Driver::kBrands.what);
  }
  static int GetModelCount() { return Driver::kModels.count; }
  static const char* GetModelName(int index) { return Driver::kModels.NameAt(index); }
  static LITE_BRAND GetModelBrand(int index) { return Driver::kModels.BrandAt(index); }
  static int GetModelIndex(const char* modelName) { return Driver::kModels.Exact(modelName); }
};
