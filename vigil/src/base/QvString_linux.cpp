#include "base/QvString_linux.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

QvString::QvString(int n) { Format("%d", n); }

QvString::QvString(float f) { Format("%f", static_cast<double>(f)); }

const QvString& QvString::operator=(const QvString& s) {
  if (this != &s) assign(s.c_str());
  else resize(strlen(c_str()));
  return *this;
}

int QvString::AsInt() const {
  int v = 0;
  return sscanf(c_str(), "%d", &v) == 1 ? v : 0;
}

unsigned int QvString::AsUInt() const {
  unsigned int v = 0;
  return sscanf(c_str(), "%u", &v) == 1 ? v : 0u;
}

float QvString::AsFloat() const {
  float v = 0.0f;
  return sscanf(c_str(), "%f", &v) == 1 ? v : 0.0f;
}

QvString QvString::operator+(const char* s) const {
  QvString result(c_str());
  result.append(s);
  return result;
}

const QvString& QvString::Format(const char* msg, ...) {
  va_list args;
  va_start(args, msg);
  va_list probe;
  va_copy(probe, args);
  int needed = vsnprintf(nullptr, 0, msg, probe);
  va_end(probe);
  if (needed < 0) {
    va_end(args);
    clear();
    return *this;
  }
  // Formatted into a separate buffer first: the arguments may point into us.
  std::string buffer(static_cast<size_t>(needed) + 1, '\0');
  int written = vsnprintf(&buffer[0], buffer.size(), msg, args);
  va_end(args);
  if (written < 0) {
    clear();
    return *this;
  }
  buffer.resize(static_cast<size_t>(written));
  assign(buffer);
  return *this;
}

void QvString::Token(QvStrings& strs, const char* sep) const {
  strs.clear();
  const char* text = c_str();
  size_t len = strlen(text);
  size_t pos = 0;
  while (pos < len) {
    size_t start = pos + strspn(text + pos, sep);
    if (start >= len) break;
    size_t stop = start + strcspn(text + start, sep);
    strs.emplace_back(std::string(text + start, stop - start));
    pos = stop;
  }
}

int QvString::EraseTail(const char* str) {
  int removed = 0;
  while (!empty() && back() != '\0' && strchr(str, back()) != nullptr) {
    pop_back();
    ++removed;
  }
  return removed;
}

void QvString::Remove(char ch) { erase(std::remove(begin(), end(), ch), end()); }

void QvString::MakeReverse() { std::reverse(begin(), end()); }

void QvString::ToUpper() {
  for (char& c : *this) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
}

void QvString::ToLower() {
  for (char& c : *this) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
}
