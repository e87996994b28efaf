// CClientTestRoot: a fresh temporary folder exported as HOME and the XDG
// folders (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME,
// XDG_RUNTIME_DIR) for the object's lifetime, removed afterwards with
// everything in it. GStreamer keeps its plugin registry in the cache folder
// of before (GST_REGISTRY, unless set). Every client test process has one
// (its main); a test that wants a clean slate of its own makes another.
// Not thread-safe: the environment is the process's.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace clienttest {

class CClientTestRoot {
 public:
  CClientTestRoot();
  ~CClientTestRoot();
  CClientTestRoot(const CClientTestRoot&) = delete;
  CClientTestRoot& operator=(const CClientTestRoot&) = delete;

  bool Ok() const { return !m_dir.empty(); }
  const std::string& Dir() const { return m_dir; }

 private:
  std::string m_dir;
  std::vector<std::pair<std::string, std::string>> m_saved;  // name, old value ("\x01" when unset)
};

}  // namespace clienttest
