#include "events/SettingsFile.h"

#include <cstdio>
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
