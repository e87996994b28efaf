#include "RTSPClient/liveMedia/RTSPUrl.h"

#include <strings.h>

#include <cstring>

#include "base/NetResolve_linux.h"

namespace {

char const kPrefix[] = "rtsp://";
size_t const kPrefixLen = sizeof(kPrefix) - 1;
size_t const kMaxHostLen = 99;

// Where the credentials of url end (just past the "@"), or null; they lie
// between the scheme and the first "/", ended by the last "@" there.
char const* credentialsEnd(char const* url) {
  if (url == nullptr || strncasecmp(url, kPrefix, kPrefixLen) != 0) return nullptr;
  char const* from = url + kPrefixLen;
  char const* end = nullptr;
  for (char const* p = from; *p != '\0' && *p != '/'; ++p) {
    if (*p == '@') end = p + 1;
  }
  return end;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(char const* from, char const* to) {
  std::string out;
  for (char const* p = from; p < to; ++p) {
    if (*p == '%' && to - p >= 3) {
      int hi = hexValue(p[1]);
      int lo = hexValue(p[2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        p += 2;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

}  // namespace

Boolean parseRTSPURL(UsageEnvironment& env, char const* url, netAddressBits& address, portNumBits& portNum,
                     char const** urlSuffix) {
  if (url == nullptr || strncasecmp(url, kPrefix, kPrefixLen) != 0) {
    env.setResultMsg("URL is not of the form \"", kPrefix, "\"");
    return False;
  }
  char const* from = credentialsEnd(url);
  if (from == nullptr) from = url + kPrefixLen;
  size_t hostLen = strcspn(from, ":/");
  if (hostLen > kMaxHostLen) {
    env.setResultMsg("URL is too long");
    return False;
  }
  std::string host(from, hostLen);
  from += hostLen;
  if (!NetResolveIPv4(host.c_str(), &address)) {
    env.setResultMsg("Failed to find network address for \"", host.c_str(), "\"");
    return False;
  }
  portNum = 554;
  if (*from == ':') {
    ++from;
    char const* digits = from;
    if (*digits == '-' || *digits == '+') ++digits;
    if (*digits < '0' || *digits > '9') {
      env.setResultMsg("No port number follows ':'");
      return False;
    }
    long value = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits) {
      if (value <= 65535) value = value * 10 + (*digits - '0');
    }
    if (*from == '-' || value < 1 || value > 65535) {
      env.setResultMsg("Bad port number");
      return False;
    }
    portNum = static_cast<portNumBits>(value);
    from = digits;
  }
  if (urlSuffix != nullptr) *urlSuffix = from;
  return True;
}

Boolean parseRTSPURLUsernamePassword(char const* url, std::string& username, std::string& password) {
  char const* end = credentialsEnd(url);
  if (end == nullptr) return False;
  char const* from = url + kPrefixLen;
  char const* at = end - 1;
  char const* colon = static_cast<char const*>(memchr(from, ':', static_cast<size_t>(at - from)));
  if (colon == nullptr) {
    username = percentDecode(from, at);
    password.clear();
  } else {
    username = percentDecode(from, colon);
    password = percentDecode(colon + 1, at);
  }
  return True;
}

std::string urlWithoutCredentials(char const* url) {
  if (url == nullptr) return std::string();
  char const* end = credentialsEnd(url);
  if (end == nullptr) return url;
  return std::string(url, kPrefixLen) + end;
}

std::string encodeURLCredential(char const* text) {
  static char const kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char const* p = text ? text : ""; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '@' || c == ':' || c == '/' || c == '%' || c == '?' || c == '#' || c <= ' ' || c == 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string urlWithCredentials(char const* url, char const* username, char const* password) {
  std::string bare = urlWithoutCredentials(url);
  if (bare.size() < kPrefixLen || strncasecmp(bare.c_str(), kPrefix, kPrefixLen) != 0) return bare;
  return bare.substr(0, kPrefixLen) + encodeURLCredential(username) + ":" + encodeURLCredential(password) + "@" +
         bare.substr(kPrefixLen);
}
