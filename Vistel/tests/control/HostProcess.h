// vistel-host as a test drives it (clientkit/tests/support/HostProcess.h).
#pragma once

#include "support/HostProcess.h"

namespace controltest {

class CHostProcess : public clienttest::CHostProcess {
 public:
  CHostProcess() : clienttest::CHostProcess(VISTEL_HOST) {}
};

}  // namespace controltest
