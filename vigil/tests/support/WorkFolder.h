// CWorkFolder: the process's current folder moved to a fresh folder on the
// second file system of a test root (as the daemon's working folder lies on
// the recording disk), and moved back when the object goes. The folder is
// removed with the root.
// Not thread-safe: the current folder is the process's.
#pragma once

#include <string>

#include "support/TestRoot.h"

namespace vigiltest {

class CWorkFolder {
 public:
  explicit CWorkFolder(CTestRoot& root);
  ~CWorkFolder();
  CWorkFolder(const CWorkFolder&) = delete;
  CWorkFolder& operator=(const CWorkFolder&) = delete;

  // False when no second file system was usable or the move failed.
  bool Ok() const { return m_ok; }
  const std::string& Dir() const { return m_dir; }

 private:
  std::string m_dir;
  std::string m_old;
  bool m_ok = false;
};

}  // namespace vigiltest
