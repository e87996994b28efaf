#include "Vistel/control/Dispatch.h"

// The module's entry for a loader: a control by ProgID (null for a name
// the module does not make); the caller deletes it.
extern "C" __attribute__((visibility("default"))) vistel::IScriptControl* VistelCreateControl(const char* progId) {
  return progId != nullptr ? vistel::CreateControlByProgId(progId).release() : nullptr;
}
