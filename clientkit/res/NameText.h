// Two small tests on names (file names, extensions, POS words) that the
// clients' folders share: ASCII case and a name's end.
//
// No state: any thread may call these.
#pragma once

#include <cctype>
#include <string>

namespace clientkit {

// s with its ASCII letters in lower case; other bytes as they are.
inline std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whether s ends with tail, byte for byte (Lower(s) for a test without
// regard to case).
inline bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace clientkit
