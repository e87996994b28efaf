#include "clientkit/net/LoginScramble.h"

#include "base/Rc4.h"
#include "base/Types.h"

namespace clientkit {

void ScrambleLogin(char* data, size_t len, const std::string& key) {
  const std::string& k = key.empty() ? std::string(kDefaultLoginScrambleKey) : key;
  Rc4(reinterpret_cast<BYTE*>(data), static_cast<DWORD>(len), reinterpret_cast<const BYTE*>(k.data()),
      static_cast<DWORD>(k.size()));
}

}  // namespace clientkit
