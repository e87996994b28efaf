#include "base/HttpText.h"
#include "base/md5.h"
#include <random>
#include <sys/random.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

bool HttpTextIsClean(const char* text, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    if (text[i] == '\r' || text[i] == '\n' || text[i] == '\0') return false;
  }
  return true;
}

QvString HttpQueryEncode(const char* text) {
  static const char kHex[] = "0123456789ABCDEF";
  QvString out;
  if (text == nullptr) return out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p) {
    if ((*p < 0x80 && isalnum(*p)) || strchr("-._~", *p) != nullptr) {
      out += static_cast<char>(*p);
    } else {
      out += '%';
      out += kHex[*p >> 4];
      out += kHex[*p & 0x0F];
    }
  }
  return out;
}

size_t HttpHeadEnd(const char* text) {
  size_t best = std::string::npos;
  for (const char* end : {"\r\n\r\n", "\n\n", "\r\n\n", "\n\r\n"}) {
    const char* at = strstr(text, end);
    if (at != nullptr) {
      size_t stop = static_cast<size_t>(at - text) + strlen(end);
      if (stop < best) best = stop;
    }
  }
  return best;
}

bool HttpContentLength(const char* head, long* length) {
  static const char kKey[] = "content-length:";
  const size_t keyLen = sizeof(kKey) - 1;
  for (const char* line = head; line != nullptr && *line != '\0';) {
    if (strncasecmp(line, kKey, keyLen) == 0) {
      const char* value = line + keyLen;
      while (*value == ' ' || *value == '\t') ++value;
      if (!isdigit(static_cast<unsigned char>(*value))) return false;
      char* stop = nullptr;
      long n = strtol(value, &stop, 10);
      if (n < 0) return false;
      *length = n;
      return true;
    }
    line = strchr(line, '\n');
    if (line != nullptr) ++line;
  }
  return false;
}

bool HttpLooksLikeHead(const QvString& head) { return head.size() > 11 && head.compare(0, 7, "HTTP/1.") == 0; }

bool HttpStatusIs(const QvString& head, const char* code) {
  return HttpLooksLikeHead(head) && head.compare(8, 4, code) == 0;
}

bool HttpStatusWordIs200(const QvString& line) {
  // The word buffer is as long as the text, so %s cannot overrun it.
  std::vector<char> word(line.size() + 1);
  int code = 0;
  return sscanf(line.c_str(), "%s %d", word.data(), &code) == 2 && code == 200;
}

QvString HttpMd5Hex(const std::string& text) {
  md5_state_t state;
  md5_init(&state);
  md5_append(&state, reinterpret_cast<const md5_byte_t*>(text.data()), static_cast<int>(text.size()));
  char hex[33];
  md5_finish_32_Hex(&state, hex);
  return QvString(hex);
}

bool HttpListHasToken(const char* list, const char* token) {
  if (list == nullptr || token == nullptr) return false;
  const size_t len = strlen(token);
  const char* p = list;
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    const char* start = p;
    while (*p != '\0' && *p != ',') ++p;
    const char* stop = p;
    while (stop > start && (stop[-1] == ' ' || stop[-1] == '\t')) --stop;
    if (static_cast<size_t>(stop - start) == len && strncasecmp(start, token, len) == 0) return true;
  }
  return false;
}

QvString HttpNewClientNonce() {
  unsigned char bytes[8];
  if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) {
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  QvString hex;
  for (unsigned char b : bytes) {
    char two[3];
    snprintf(two, sizeof(two), "%02x", b);
    hex += two;
  }
  return hex;
}
