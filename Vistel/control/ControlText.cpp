/*
 * Converts strings for the live-view control and checks whether one fits as a path component.
 * Camera names go from the ANSI code page to UTF-8, are cut to length, and then pass through the
 * XML escaping, which relies on the UTF-8 decoder for bytes outside ASCII. Page addresses are
 * split by plain string searches. The functions share no state, so they can be called in any
 * order.
 */
#include "Vistel/control/ControlText.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "clientkit/platform/CodePage.h"
#include "clientkit/res/LanguageWord.h"

namespace vistel {

// ASCII bytes match no entry in the table and give false, so a caller must handle them first. Both
// outputs are written only on success.
bool DecodeUtf8Char(const unsigned char* p, size_t avail, uint32_t& codePoint, int& continuation) {
  if (p == nullptr || avail == 0) return false;
  // Lead byte pattern, mask and the number of continuation bytes; 0xFE
  // and 0xFF lead nothing.
  static const struct {
    unsigned char mask, value;
    int count;
  } kLeads[] = {{0xFE, 0xFC, 5}, {0xFC, 0xF8, 4}, {0xF8, 0xF0, 3}, {0xF0, 0xE0, 2}, {0xE0, 0xC0, 1}};
  const unsigned char lead = p[0];
  for (const auto& l : kLeads) {
    if ((lead & l.mask) != l.value) continue;
    // The lead byte counts towards avail too: a three-byte sequence (count 2) needs avail of at
    // least 3.
    if (static_cast<size_t>(l.count) >= avail) return false;
    // Keeps the lead's payload bits; each continuation byte then adds six. E2 82 AC gives 0x2,
    // 0x82, then 0x20AC.
    uint32_t cp = lead & static_cast<unsigned char>(~l.mask);
    for (int i = 1; i <= l.count; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    codePoint = cp;
    continuation = l.count;
    return true;
  }
  return false;
}

// Not idempotent: a second pass turns "&amp;" into "&amp;amp;".
void EncodeXmlCharRefs(std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b = bytes[i];
    switch (b) {
      case '"': out += "&quot;"; continue;
      case '&': out += "&amp;"; continue;
      case '\'': out += "&apos;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      default: break;
    }
    if (b < 0x7F) {
      out += static_cast<char>(b);
      continue;
    }
    uint32_t cp = 0;
    int more = 0;
    if (!DecodeUtf8Char(bytes + i, n - i, cp, more)) continue;  // dropped
    char ref[24];
    std::snprintf(ref, sizeof ref, "&#x%04x;", cp);
    out += ref;
    // Skips the continuation bytes only; the loop's own ++i steps over the lead.
    i += static_cast<size_t>(more);
  }
  text.swap(out);
}

std::string StatusCameraText(const std::string& ansi) {
  std::string utf8;
  if (!clientkit::CodePageToUtf8(clientkit::AnsiCodePage(), ansi, utf8)) return std::string();
  // At most 63 characters (the UTF-16 buffer), then at most 383 bytes, both
  // cut at a character boundary.
  size_t chars = 0, i = 0;
  while (i < utf8.size() && chars < 63) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (i + len > 383) break;
    chars += len == 4 ? 2 : 1;  // outside the BMP: two UTF-16 units
    // With 62 units taken, a four-byte character makes 64, so it is left out whole, as i has not
    // moved yet.
    if (chars > 63) break;
    i += len;
  }
  utf8.resize(i);
  // Escaping comes after the cut, so no reference is split, but the result can exceed 383 bytes.
  EncodeXmlCharRefs(utf8);
  return utf8;
}

bool GetHostFromPageUrl(const std::string& url, std::string& host, int& port) {
  auto starts = [&](const char* prefix) {
    const size_t n = std::strlen(prefix);
    return url.size() >= n && strncasecmp(url.c_str(), prefix, n) == 0;
  };
  std::string rest;
  if (starts("http://")) {
    rest = url.substr(7);
  } else if (starts("https://")) {
    rest = url.substr(8);
  } else if (starts("file://")) {
    host = "localhost";
    return true;
  } else {
    return false;
  }
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return false;
  const size_t colon = rest.find(':');
  // A colon after the first '/' belongs to the path and is ignored.
  if (colon != std::string::npos && colon < slash) {
    host = rest.substr(0, colon);
    // "%d" of the digits: a sign and digits up to the '/', no digits at all
    // leave the port as it was.
    const std::string digits = rest.substr(colon + 1, slash - colon - 1);
    int value = 0;
    if (std::sscanf(digits.c_str(), "%d", &value) == 1) port = value;
  } else {
    host = rest.substr(0, slash);
  }
  return true;
}

unsigned LanguageIdOf(const std::string& word) { return clientkit::LanguageIdOfWord(word); }

bool IsSafeHostComponent(const std::string& host) {
  if (host.empty() || host == "." || host == ".." || host.size() > 200) return false;
  // Unsigned, so bytes from 0x80 up do not compare as negative and pass the control character
  // test.
  for (unsigned char c : host)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  return host.find("..") == std::string::npos;
}

}  // namespace vistel
