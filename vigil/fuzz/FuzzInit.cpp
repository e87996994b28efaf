// Linked into every target: before the first input, the process moves into
// its own sandbox root, so no parser ever writes a real system path.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vigilfuzz::SandboxRoot();
  return 0;
}
