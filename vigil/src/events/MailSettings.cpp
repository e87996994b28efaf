#include "events/MailSettings.h"

#include <cstring>

void ReplaceLFtoBR(const char* in, QvString& out) {
  out.clear();
  if (in == nullptr) return;
  for (const char* p = in; *p; ++p) {
    if (*p == '\n') out += "<br>";
    else out += *p;
  }
}

void ReplaceBsNtoLF(const char* in, QvString& out) {
  out.clear();
  if (in == nullptr) return;
  for (const char* p = in; *p; ++p) {
    if (*p != '\\') {
      out += *p;
      continue;
    }
    if (p[1] == '\0') break;
    ++p;
    out += *p == 'n' ? '\n' : *p;
  }
}

std::vector<QvString> SplitPieces(const QvString& text, const char* seps) {
  std::vector<QvString> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(seps, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) pieces.push_back(QvString(text.substr(start, end - start)));
    start = end + 1;
  }
  return pieces;
}
