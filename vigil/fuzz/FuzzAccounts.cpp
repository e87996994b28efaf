#include "FuzzAccounts.h"

#include <string>

#include "FuzzSupport.h"
#include "base/Globals.h"
#include "core/UserList.h"

namespace vigilfuzz {

void InstallAccounts(bool withAdmin) {
  // "secret", SHA-512 crypt with a fixed salt: a login in a seed stays valid.
  const std::string hash =
      "$6$vigilsalt$vadbA06JztfrnZlCrXs5M1t1O1uAZ3yHHjXWkZGViJC5KGKRz4hAAhUgHTEItwV2hkKiVz0fbbtwhrqitVMcu/";
  std::string shadow;
  shadow += "viewer:" + hash + ":19000:0:99999:7:::\n";
  if (withAdmin) shadow += "admin:" + hash + ":19000:0:99999:7:::\n";
  WriteWholeFile(SandboxRoot() + "/etc/shadow", shadow);
  // No e-map editing: the e-map folder is relative to the working folder,
  // which a fuzzer shares with its corpora.
  WriteWholeFile(SandboxRoot() + "/etc/nvr/access", "viewer;1,2,3,4,5,6,7,8,9;;1;0;1;0;0\n");
  g_UserList.LoadSetting("access");
}

}  // namespace vigilfuzz
