// Small helpers of the resource tests: a scratch folder under the test
// root, whole-file reads and writes.
#pragma once

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

namespace restest {

// A fresh folder under HOME (the test root), left for the root to remove.
inline std::string ScratchDir() {
  std::string tmpl = std::string(getenv("HOME")) + "/res-XXXXXX";
  char* dir = mkdtemp(&tmpl[0]);
  return dir ? std::string(dir) : std::string();
}

inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace restest
