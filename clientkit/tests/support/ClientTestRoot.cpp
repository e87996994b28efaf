#include "support/ClientTestRoot.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "clientkit/platform/PlatformSettings.h"

namespace clienttest {

namespace {
const char kUnset[] = "\x01";
}  // namespace

CClientTestRoot::CClientTestRoot() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vigil-client-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) return;
  m_dir = pattern;
  // GStreamer's plugin registry stays in the cache it was in: in a fresh
  // cache every GStreamer peer a test starts would scan all the plugins
  // again (some 0.7 s of CPU each, under every test).
  if (getenv("GST_REGISTRY") == nullptr) {
    const char* cache = getenv("XDG_CACHE_HOME");
    const char* home = getenv("HOME");
    std::string folder;
    if (cache != nullptr && *cache != '\0') {
      folder = cache;
    } else if (home != nullptr && *home != '\0') {
      folder = std::string(home) + "/.cache";
    }
    if (!folder.empty()) {
      m_saved.emplace_back("GST_REGISTRY", kUnset);
      setenv("GST_REGISTRY", (folder + "/gstreamer-1.0/vigil-tests-registry.bin").c_str(), 1);
    }
  }
  // The machine-wide registry hive too: its default is the system's own
  // folder, which every test program running at once would share.
  const std::pair<const char*, const char*> vars[] = {
      {"HOME", "/home"},
      {"XDG_CONFIG_HOME", "/config"},
      {"XDG_DATA_HOME", "/data"},
      {"XDG_CACHE_HOME", "/cache"},
      {"XDG_STATE_HOME", "/state"},
      {"XDG_RUNTIME_DIR", "/runtime"},
      {"VIGIL_CLIENT_HKLM", "/machine"},
  };
  for (const auto& [name, sub] : vars) {
    const char* old = getenv(name);
    m_saved.emplace_back(name, old != nullptr ? old : kUnset);
    const std::string path = m_dir + sub;
    mkdir(path.c_str(), 0700);
    setenv(name, path.c_str(), 1);
  }
  clientkit::ResetPlatformSettings();
}

CClientTestRoot::~CClientTestRoot() {
  for (const auto& [name, old] : m_saved) {
    if (old == kUnset) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), old.c_str(), 1);
    }
  }
  if (!m_dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  clientkit::ResetPlatformSettings();
}

}  // namespace clienttest
