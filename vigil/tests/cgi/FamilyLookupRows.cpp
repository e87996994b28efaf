// Compiled into the web-command tests: the lookup rows of the families the
// commands ask by id are installed before the first test, as every role of
// the program installs them at its start. The registry's own rows stay as
// each test sets them.
#include <gtest/gtest.h>

#include "core/IPCamFamilyLookup.h"
#include "daemon/IPCamInfoFamily.h"

namespace {

class FamilyLookupRows : public ::testing::Environment {
 public:
  void SetUp() override { IPCamInstallFamilyExtras(sm_family_extras_list, sm_family_extras_count); }
};

::testing::Environment* const kFamilyLookupRows = ::testing::AddGlobalTestEnvironment(new FamilyLookupRows);

}  // namespace
