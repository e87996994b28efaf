#include "services/EmapUpkeep.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/StoreFileIO_linux.h"
#include "base/utils_files.h"

namespace {

const char* const kBuiltInNames[] = {"EMap.ini",        "emap.jpg",        "indicator1.tif", "indicator2.tif",
                                     "indicator3.tif",  "indicator4.tif",  "indicator5.tif", "indicator6.tif",
                                     "indicator7.tif",  "indicator8.tif",  "indicator9.tif", "indicator10.tif"};

// Viewers write the picture's path on their own computer; the picture was
// uploaded under its last part.
std::string PictureName(const std::string& value) {
  const size_t slash = value.rfind('\\');
  return slash == std::string::npos ? value : value.substr(slash + 1);
}

}  // namespace

int GetAllEMapFile(std::vector<QvString>& vExistedEMapName) {
  char* folder = GetEmapLocationInHardDisk();
  if (!folder) return -1;
  std::vector<std::string> names;
  const bool listed = QvListDir(folder, names);
  free(folder);
  if (!listed) return 0;
  for (const std::string& n : names) vExistedEMapName.push_back(n);
  return 1;
}

BOOL DeleteUnusedEmapFiles() {
  char* ini = GetEmapIniLocationFromHardDisk("EMap.ini", INI_PERM_RW);
  if (!ini) {
    QV_ASSERT_FAILF("EMap.ini not located");
    return FALSE;
  }
  std::set<std::string> keep;
  {
    CIniFile file(ini, INI_MODE_RO);
    free(ini);
    if (!file.IsOpened()) return FALSE;
    const int count = file.GetIntValue("IndicatorCount", "EMap", 0);
    for (int i = 0; i < count; ++i) {
      char section[32];
      snprintf(section, sizeof(section), "Indicator%04d", i);
      if (file.GetIntValue("bMap", section, 0) != 1) continue;
      const std::string picture = PictureName(file.GetValue("sMapImageFileName", section));
      if (!picture.empty()) keep.insert(picture);
    }
  }
  for (const char* name : kBuiltInNames) keep.insert(name);

  char* folder = GetEmapLocationInHardDisk();
  if (!folder) return FALSE;
  std::vector<QvString> names;
  GetAllEMapFile(names);
  for (size_t i = names.size(); i-- > 0;) {
    if (keep.count(names[i])) continue;
    const std::string path = std::string(folder) + "/" + names[i];
    remove(path.c_str());
  }
  free(folder);
  return TRUE;
}
