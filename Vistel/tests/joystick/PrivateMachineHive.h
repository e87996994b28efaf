// The machine-wide registry hive in a folder of the test's own for the
// object's lifetime: tests of the old registry settings run in parallel
// processes and must not share the default hive.
#pragma once

#include "clientkit/platform/PlatformSettings.h"
#include "clientkit/tests/support/TempFolder.h"

namespace vistel_test {

class CPrivateMachineHive {
 public:
  CPrivateMachineHive() : m_saved(clientkit::GetPlatformSettings()), m_dir("joystick-hive") {
    clientkit::PlatformSettings s = m_saved;
    s.machineRegistryDir = m_dir.Path();
    clientkit::SetPlatformSettings(s);
  }
  ~CPrivateMachineHive() { clientkit::SetPlatformSettings(m_saved); }
  CPrivateMachineHive(const CPrivateMachineHive&) = delete;
  CPrivateMachineHive& operator=(const CPrivateMachineHive&) = delete;

 private:
  clientkit::PlatformSettings m_saved;
  clienttest::CTempFolder m_dir;
};

}  // namespace vistel_test
