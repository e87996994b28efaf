// Compiled into the test programs on the daemon library: the shipped camera
// families are in the registry before the first test, as every role of the
// program installs them at its start. Tests that need other rows override
// them for their own time (CIPCamInfoListOverride).
#include <gtest/gtest.h>

#include "daemon/IPCamInfoFamily.h"

namespace {

class ShippedFamilies : public ::testing::Environment {
 public:
  void SetUp() override { InstallShippedFamilies(); }
};

::testing::Environment* const kShippedFamilies = ::testing::AddGlobalTestEnvironment(new ShippedFamilies);

}  // namespace
