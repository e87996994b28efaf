#include "IPCamNAS/CamKit/CamPresetStore.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "base/IniFile.h"
#include "base/utils_files.h"

namespace {

constexpr size_t kNameChars = 63;
constexpr int kOpenAttempts = 20;
constexpr useconds_t kOpenPauseUs = 50000;

std::string Section(int id) {
  char text[32];
  snprintf(text, sizeof(text), "Camera%02d", id + 1);
  return text;
}

std::string Key(int number) {
  char text[32];
  snprintf(text, sizeof(text), "PresetNum%d", number);
  return text;
}

}  // namespace

std::unique_ptr<CIniFile> CamOpenSettingsForWrite(const char* fileName) {
  char* path = GetIniLocation(fileName, INI_PERM_RW);
  if (path == nullptr) return nullptr;
  // The ini lock gives up after about 100 ms, less than one save of another
  // channel may hold it on a busy disk (each save is flushed to disk), and a
  // preset set on two channels at once must reach the file from both.
  std::unique_ptr<CIniFile> opened;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (attempt > 0) usleep(kOpenPauseUs);
    opened.reset(new CIniFile(path, INI_MODE_RW));
    if (opened->IsOpened()) break;
  }
  free(path);
  if (!opened->IsOpened()) opened.reset();
  return opened;
}

std::string CamPresetNameValue(const char* name) {
  std::string value;
  for (const char* p = name != nullptr ? name : ""; *p != '\0' && value.size() < kNameChars; ++p) {
    if (*p != '\r' && *p != '\n') value += *p;
  }
  return value;
}

BOOL CamSavePresetName(const CamPresetFile& file, int id, int number, const char* name) {
  std::unique_ptr<CIniFile> ini = CamOpenSettingsForWrite(file.fileName);
  if (!ini) return FALSE;
  if (number >= 0 && number < file.saveCount) {
    if (!ini->SetValue(Key(number), CamPresetNameValue(name), Section(id))) return FALSE;
  }
  return ini->FlushToFile() ? TRUE : FALSE;
}

BOOL CamLoadPresetNames(const CamPresetFile& file, int id, CamPresetNames names) {
  char* path = GetIniLocation(file.fileName, INI_PERM_RO);
  if (path == nullptr) return FALSE;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return FALSE;
  const std::string section = Section(id);
  for (int n = 0; n < file.loadCount; ++n) {
    const std::string value = ini.GetValue(Key(n), section);
    if (value.empty()) continue;
    snprintf(names[n], 64, "%.*s", static_cast<int>(kNameChars), value.c_str());
  }
  return TRUE;
}
