#include "clientkit/script/ObjectParam.h"

#include <cerrno>
#include <cstdlib>

namespace clientkit {

bool ParseLongParam(const std::string& text, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0) return false;
  out = v;
  return true;
}

}  // namespace clientkit
