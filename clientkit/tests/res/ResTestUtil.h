// Small helpers of the resource tests: a scratch folder under the test
// root, whole-file reads and writes.
#pragma once

#include <stdlib.h>
#include <time.h>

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

// Sets TZ for the scope.
class TzGuard {
 public:
  explicit TzGuard(const char* tz) {
    const char* old = getenv("TZ");
    m_had = old != nullptr;
    if (old) m_old = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TzGuard() {
    if (m_had) {
      setenv("TZ", m_old.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool m_had = false;
  std::string m_old;
};

}  // namespace restest
