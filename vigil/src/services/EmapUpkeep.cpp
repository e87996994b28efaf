#include "services/EmapUpkeep.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/StoreFileIO_linux.h"
#include "base/utils_files.h"

namespace {

const char* const kBuiltInNames[] = {"EMap.ini",       "emap.jpg",       "indicator1.tif", "indicator2.tif",
                                     "indicator3.tif", "indicator4.tif", "indicator5.tif", "indicator6.tif",
                                     "indicator7.tif", "indicator8.tif", "indicator9.tif", "indicator10.tif"};

// Viewers write the picture's path on their own computer; the picture was
// uploaded under its last part (a "/" path comes from other systems' viewers).
std::string PictureName(const std::string& value) {
  const size_t slash = value.find_last_of("\\/");
  return slash == std::string::npos ? value : value.substr(slash + 1);
}

struct EMapIndicator {
  int DeviceID = -1;
  float x = 0;
  float y = 0;
  int direction = 0;
  int state = 0;
  QvString sParentMapName;
  BOOL bPOS = FALSE;
  BOOL bIO = FALSE;
  BOOL bMap = FALSE;
  BOOL bMapRoot = FALSE;
  QvString sMapName;
  QvString sMapImageFileName;
  // Keys of the section this entry does not know, written back with it.
  std::vector<std::pair<std::string, std::string>> unknown;
};

const char* const kIndicatorKeys[] = {"DeviceID", "x",   "y",        "direction", "sParentMapName",   "bPOS",
                                      "bMap",     "bIO", "bMapRoot", "sMapName",  "sMapImageFileName"};

bool KnownKey(const std::string& key) {
  for (const char* k : kIndicatorKeys) {
    if (key == k) return true;
  }
  return false;
}

std::string IndicatorSection(int i) {
  char section[32];
  snprintf(section, sizeof(section), "Indicator%04d", i);
  return section;
}

EMapIndicator ReadIndicator(CIniFile& file, const std::string& section) {
  EMapIndicator e;
  e.DeviceID = file.GetIntValue("DeviceID", section, -1);
  e.x = static_cast<float>(atof(file.GetValue("x", section).c_str()));
  e.y = static_cast<float>(atof(file.GetValue("y", section).c_str()));
  e.direction = file.GetIntValue("direction", section, 0);
  e.sParentMapName = file.GetValue("sParentMapName", section);
  e.bPOS = file.GetIntValue("bPOS", section, 0);
  e.bIO = file.GetIntValue("bIO", section, 0);
  e.bMap = file.GetIntValue("bMap", section, 0);
  e.bMapRoot = file.GetIntValue("bMapRoot", section, 0);
  e.sMapName = file.GetValue("sMapName", section);
  e.sMapImageFileName = file.GetValue("sMapImageFileName", section);
  for (const CIniFile::Record& r : file.GetSection(section)) {
    if (r.Commented == ' ' && !r.Key.empty() && !KnownKey(r.Key)) e.unknown.emplace_back(r.Key, r.Value);
  }
  return e;
}

std::string Real(float v) {
  char text[64];
  snprintf(text, sizeof(text), "%f", v);
  return text;
}

void WriteIndicator(CIniFile& file, const std::string& section, const EMapIndicator& e) {
  file.SetValue("DeviceID", e.DeviceID, section);
  file.SetValue("x", Real(e.x), section);
  file.SetValue("y", Real(e.y), section);
  file.SetValue("direction", e.direction, section);
  file.SetValue("sParentMapName", e.sParentMapName, section);
  file.SetValue("bPOS", e.bPOS, section);
  file.SetValue("bMap", e.bMap, section);
  file.SetValue("bIO", e.bIO, section);
  file.SetValue("bMapRoot", e.bMapRoot, section);
  file.SetValue("sMapName", e.sMapName, section);
  file.SetValue("sMapImageFileName", e.sMapImageFileName, section);
  for (const auto& kv : e.unknown) file.SetValue(kv.first, kv.second, section);
}

}  // namespace

BOOL DeleteCameraFromEmap(int iChannelIndex) {
  char* ini = GetEmapIniLocationFromHardDisk("EMap.ini", INI_PERM_RW);
  if (!ini) {
    QV_ASSERT_FAILF("EMap.ini not located");
    return FALSE;
  }
  CIniFile file(ini, INI_MODE_RW, INI_LINK_REFUSE);
  free(ini);
  if (!file.IsOpened()) return FALSE;
  // The indicators the file holds below the stored count, in their order:
  // a count or a section number far beyond the others costs nothing.
  const std::vector<int> held = IniSectionIndices(file, "Indicator%04d", file.GetIntValue("IndicatorCount", "EMap", 0));
  const int version = file.GetIntValue("EMapVersion", "EMap", 0);
  std::vector<EMapIndicator> list;
  for (int i : held) list.push_back(ReadIndicator(file, IndicatorSection(i)));

  std::set<int> doomed{10000 + iChannelIndex};
  for (int j = 0; j < 32; ++j) doomed.insert(60000 + 32 * iChannelIndex + j);
  bool removed = false;
  for (size_t i = list.size(); i-- > 0;) {
    const EMapIndicator& e = list[i];
    if (!doomed.count(e.DeviceID)) continue;
    const bool camera = !e.bMapRoot && !e.bIO && !e.bMap && !e.bPOS;
    if (camera || e.bIO == 1) {
      list.erase(list.begin() + static_cast<long>(i));
      removed = true;
    }
  }
  if (!removed) return TRUE;

  for (int i : held) file.DeleteSection(IndicatorSection(i));
  file.SetValue("EMapVersion", version + 1, "EMap");
  file.SetValue("IndicatorCount", static_cast<int>(list.size()), "EMap");
  for (size_t i = 0; i < list.size(); ++i) WriteIndicator(file, IndicatorSection(static_cast<int>(i)), list[i]);
  file.FlushToFile();
  return TRUE;
}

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
    CIniFile file(ini, INI_MODE_RO, INI_LINK_REFUSE);
    free(ini);
    if (!file.IsOpened()) return FALSE;
    for (int i : IniSectionIndices(file, "Indicator%04d", file.GetIntValue("IndicatorCount", "EMap", 0))) {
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
