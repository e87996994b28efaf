#include "cgi/CgiScriptText.h"

#include <vector>

#include "base/utils_text.h"

std::string CgiScriptQuoted(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\'') {
      out += "\\'";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      // Line and paragraph separators end a line inside a script string.
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string CgiScriptShortQuoted(const std::string& text, int len) {
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  utf8Truncate(buf.data(), len);
  return CgiScriptQuoted(buf.data());
}
