// Linked into every target: before the first input, the process moves into
// its own sandbox root, so no parser ever writes a real system path, and the
// shipped camera families are installed, as every role of vigil does.
#include "FuzzSupport.h"
#include "daemon/IPCamInfoFamily.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vigilfuzz::SandboxRoot();
  InstallShippedFamilies();
  return 0;
}
