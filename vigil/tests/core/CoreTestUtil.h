// Small helpers shared by the core tests.
#pragma once

#include <string>

#include "base/QvAssert.h"
#include "support/TestRoot.h"

namespace coretest {

// Lines written to today's assertion log so far.
inline int AssertLines() {
  std::string text = vigiltest::ReadFile(QvAssertLogPath());
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// Writes a settings file into the sandbox's settings folder.
inline void WriteSetting(const vigiltest::CTestRoot& root, const std::string& name, const std::string& content) {
  vigiltest::WriteFile(root.Path("/etc/nvr/" + name), content);
}

}  // namespace coretest
