#include "core/LoginScrambleKey.h"

#include <cstdlib>

#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/utils.h"

namespace {

// RC4 uses at most 256 key bytes.
constexpr size_t kMaxKeyLength = 256;

}  // namespace

std::string LoadLoginScrambleKey() {
  char* path = GetIniLocation("login.ini", INI_PERM_RO);
  if (path == nullptr) return kDefaultLoginScrambleKey;
  std::string value;
  {
    CIniFile ini(path, INI_MODE_RO);
    if (ini.IsOpened()) value = ini.GetValue("ScrambleKey", "Login");
  }
  free(path);
  if (value.empty()) return kDefaultLoginScrambleKey;
  if (value.size() > kMaxKeyLength) {
    // The value itself is a secret: the line names only the problem.
    QV_ASSERT_FAILF("login scramble key too long, default used");
    return kDefaultLoginScrambleKey;
  }
  return value;
}

const std::string& GetLoginScrambleKey() {
  static const std::string key = LoadLoginScrambleKey();
  return key;
}
