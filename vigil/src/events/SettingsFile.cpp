#include "events/SettingsFile.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include "base/utils_files.h"

std::unique_ptr<CIniFile> OpenSettingsFile(const char* iniFilename) {
  if (iniFilename == nullptr) return nullptr;
  char* location = GetIniLocation(iniFilename, INI_PERM_RO);
  if (location == nullptr) return nullptr;
  std::unique_ptr<CIniFile> ini(new CIniFile(location, INI_MODE_RO));
  free(location);
  if (!ini->IsOpened()) return nullptr;
  return ini;
}

std::string KeyName(const char* format, int n) {
  char buf[64];
  snprintf(buf, sizeof(buf), format, n);
  return buf;
}

std::string KeyName(const char* format, const char* text, int n) {
  char buf[160];
  snprintf(buf, sizeof(buf), format, text, n);
  return buf;
}

std::vector<int> ContactIndices(CIniFile& ini, int count) {
  std::vector<std::string> keys;
  for (const CIniFile::Record& r : ini.GetSection("Contactors")) keys.push_back(r.Key);
  std::vector<int> found = IniNameIndices(keys, "Name%d", count);
  for (int n : IniNameIndices(keys, "Email%d", count)) found.push_back(n);
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}
