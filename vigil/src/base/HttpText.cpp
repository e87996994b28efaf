#include "base/HttpText.h"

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
