#include "servers/StandinService.h"

#include <cstdlib>

#include "base/IniFile.h"
#include "base/utils_files.h"

int StandinIniInt(const char* iniFile, const char* section, const char* key, int def) {
  char* path = GetIniLocation(iniFile, INI_PERM_RO);
  if (path == nullptr) return def;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return def;
  return ini.GetIntValue(key, section, def);
}
