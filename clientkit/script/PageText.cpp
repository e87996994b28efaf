#include "clientkit/script/PageText.h"

#include <QString>
#include <cstdlib>
#include <utility>

namespace clientkit {

std::string PageText(const std::string& escaped) {
  static const std::pair<const char*, char> kNamed[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
  std::string out;
  for (size_t i = 0; i < escaped.size();) {
    if (escaped[i] != '&') {
      out += escaped[i++];
      continue;
    }
    bool done = false;
    for (const auto& n : kNamed) {
      const std::string word = n.first;
      if (escaped.compare(i, word.size(), word) == 0) {
        out += n.second;
        i += word.size();
        done = true;
        break;
      }
    }
    if (done) continue;
    const size_t semi = escaped.find(';', i);
    if (escaped.compare(i, 3, "&#x") == 0 && semi != std::string::npos && semi > i + 3 && semi - i <= 9) {
      char* end = nullptr;
      const std::string digits = escaped.substr(i + 3, semi - i - 3);
      const unsigned long code = std::strtoul(digits.c_str(), &end, 16);
      if (end != nullptr && *end == '\0' && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
        const char32_t c = static_cast<char32_t>(code);
        out += QString::fromUcs4(&c, 1).toStdString();
        i = semi + 1;
        continue;
      }
    }
    out += escaped[i++];
  }
  return out;
}

std::string ArgText(const std::vector<CtlValue>& args, size_t i) {
  return i < args.size() && args[i].type == CtlValue::kString ? args[i].s : std::string();
}

long ArgLong(const std::vector<CtlValue>& args, size_t i) {
  return i < args.size() && args[i].type != CtlValue::kString ? args[i].n : 0;
}

}  // namespace clientkit
