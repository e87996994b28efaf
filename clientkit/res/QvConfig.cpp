#include "clientkit/res/QvConfig.h"

#include <limits.h>
#include <unistd.h>

#include "clientkit/res/InitialFile.h"

namespace clientkit {

namespace {

const char* const kDeveloperNameList[__qv_config::kDeveloperNames] = {
    "Vigil",  "VigilPro", "Northgate", "Stellar", "Harbor", "Keystone", "Beacon",
    "Summit", "Meridian", "Crestline", "Lumen",   "Atlas",  "Orbit"};
const char* const kResourceFolderNameList[__qv_config::kResourceFolderNames] = {"VigilRes", "VigilResOem"};

const char kFileName[] = "qv_config.ini";

}  // namespace

std::string ProgramFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

namespace {

int InRange(int v, int count) { return v >= 0 && v < count ? v : 0; }

}  // namespace

__qv_config::__qv_config() : __qv_config(ProgramFolder()) {}

__qv_config::__qv_config(const std::string& hostFolder) { ReadFrom(hostFolder + "/" + kFileName); }

__qv_config::~__qv_config() = default;

bool __qv_config::ReadFrom(const std::string& path) {
  CInitialFile ini(path);
  if (!ini.IsOpened()) return false;
  m_cardType = InRange(ini.GetIntValue("CARD_TYPE", "SETUP", 0), 4);
  m_developerType = InRange(ini.GetIntValue("DEVELOPER_TYPE", "SETUP", 0), kDeveloperNames);
  m_resourceType = InRange(ini.GetIntValue("RESOURCE_TYPE", "SETUP", 0), kResourceFolderNames);
  return true;
}

bool __qv_config::SetConfigPath(const std::string& folder) {
  std::string path = folder + "/" + kFileName;
  if (path.size() > 259) return false;
  m_configPath = path;
  return true;
}

bool __qv_config::Reload() { return !m_configPath.empty() && ReadFrom(m_configPath); }

const char* __qv_config::GetDeveloperName() const { return kDeveloperNameList[m_developerType]; }

const char* __qv_config::GetResourceFolderName() const { return kResourceFolderNameList[m_resourceType]; }

__qv_config& QvConfig() {
  static __qv_config config;
  return config;
}

}  // namespace clientkit
