#include "Replon/control/ReplonDispatch.h"

// The module's entry for a loader: a control by ProgID (null for a name
// the module does not make or once its instances are spent); the caller
// deletes it.
extern "C" __attribute__((visibility("default"))) replon::IScriptControl* ReplonCreateControl(const char* progId) {
  std::string error;
  return progId != nullptr ? replon::CreateReplonControl(progId, error).release() : nullptr;
}
