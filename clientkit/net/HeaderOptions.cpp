#include "clientkit/net/HeaderOptions.h"

#include <cstring>

namespace clientkit {

bool GetOptionAsStringLine(const char* header, const char* key, QvString& value, int count) {
  if (header == nullptr || key == nullptr || count < 0) return false;
  const char* at = strstr(header, key);
  if (at == nullptr) return false;
  at += strlen(key);
  while (*at == ' ' || *at == '\t') ++at;
  if (strnlen(at, static_cast<size_t>(count)) < static_cast<size_t>(count)) return false;
  value.assign(at, static_cast<size_t>(count));
  return true;
}

bool ParseUrlHost(const char* url, QvString& host) {
  host.clear();
  if (url == nullptr) return false;
  const char* start = strstr(url, "://");
  if (start == nullptr) return false;
  start += 3;
  const char* end = strchr(start, '/');
  host.assign(start, end != nullptr ? static_cast<size_t>(end - start) : strlen(start));
  return true;
}

}  // namespace clientkit
