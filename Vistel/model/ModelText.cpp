/*
 * Looks up translated texts and fills numbers or texts into their patterns. Both Format functions
 * turn their values into strings and pass them to Fill, which copies the pattern and swaps markers
 * for values in order. Once the values run out, the rest of the pattern is copied unchanged.
 */
#include "Vistel/model/ModelText.h"

#include <cctype>
#include <vector>

#include "clientkit/res/QvTrans.h"

namespace vistel {

std::string ModelString(UINT id, const char* english) {
  std::string text;
  clientkit::QvTrans().LoadString(text, id);
  return text.empty() ? TranslateEnglish(english) : text;
}

std::string TranslateEnglish(const char* english) {
  std::string text = english;
  clientkit::QvTrans().TranslateText(text);
  return text;
}

namespace {

// Language files are outside input: their patterns are filled by hand,
// never handed to printf.
std::string Fill(const std::string& pattern, const std::vector<std::string>& values) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && next < values.size()) {
      // A '%' at the very end gives an empty rest here, matches no marker and is copied as it
      // stands.
      const std::string rest = pattern.substr(i + 1, 3);
      size_t len = 0;
      if (rest.compare(0, 1, "d") == 0 || rest.compare(0, 1, "s") == 0) len = 1;
      if (rest.compare(0, 3, "02d") == 0) len = 3;
      if (len > 0) {
        out += values[next++];
        // Skips the marker's letters. The inserted value is not scanned again, so a "%s" inside it
        // stays text.
        i += len;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

}  // namespace

std::string FormatNumbers(const std::string& pattern, std::initializer_list<int> values) {
  std::vector<std::string> texts;
  // Fill inserts texts unchanged, so the leading zero is added here: "%02d:%02d" with 9 and 30
  // gives "09:30".
  const bool padded = pattern.find("%02d") != std::string::npos;
  for (int v : values) texts.push_back(padded && v >= 0 && v < 10 ? "0" + std::to_string(v) : std::to_string(v));
  return Fill(pattern, texts);
}

std::string FormatTexts(const std::string& pattern, std::initializer_list<std::string> values) {
  return Fill(pattern, std::vector<std::string>(values));
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace vistel
