// The PTZ line of an ACTi device: "actiptzaparam.ini" and the restart.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "IPCamNAS/ACTi/ACTiIPCamInfo.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/CamKit/CamText.h"
#include "IPCamNAS/CamKit/CamTiming.h"
#include "base/IniFile.h"
#include "base/utils_files.h"

namespace {

const char* const kFile = "actiptzaparam.ini";
constexpr int kRebootTries = 3;
constexpr DWORD kRebootPauseMs = 500;

std::string Section(const LITE_CONNECT_PARAM& p) {
  char text[32];
  snprintf(text, sizeof(text), "Camera%02d", p.ID + 1);
  return text;
}

std::string PresetKey(int n) {
  char text[32];
  snprintf(text, sizeof(text), "PresetNum%d", n);
  return text;
}

// A record's text that fills its field without a terminator.
template <size_t N>
bool Unterminated(const char (&field)[N]) {
  return memchr(field, '\0', N) == nullptr;
}

}  // namespace

BOOL ACTiLoadPTZParamFromIni(const LITE_CONNECT_PARAM* connectParam, ACTi_PTZ_PARAM* PTZParam,
                             ACTi_PTZ_PARAM_INI* inIni) {
  if (connectParam == nullptr || PTZParam == nullptr || inIni == nullptr) return FALSE;
  char* path = GetIniLocation(kFile, INI_PERM_RO);
  if (path == nullptr) return FALSE;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return FALSE;
  const std::string section = Section(*connectParam);
  if (inIni->PTZTypeInIni) {
    const int value = ini.GetIntValue("PTZType", section, -1);
    if (value == -1) return FALSE;
    PTZParam->PTZTypeIndex = value;
  }
  if (inIni->BaudRateInIni) {
    const int value = ini.GetIntValue("BaudRateEnum", section, -1);
    if (value == -1) return FALSE;
    PTZParam->BaudRateIndex = value;
  }
  if (inIni->AddressIni) {
    const int value = ini.GetIntValue("Address", section, -1);
    if (value == -1) return FALSE;
    PTZParam->Address = static_cast<BYTE>(value & 0xFF);
  }
  for (int n = 0; n < ACTI_PRESET_COUNT; ++n) {
    const std::string name = ini.GetValue(PresetKey(n), section);
    if (name.empty()) continue;
    snprintf(PTZParam->PresetName[n], sizeof(PTZParam->PresetName[n]), "%.63s", name.c_str());
  }
  return TRUE;
}

BOOL ACTiSavePTZParamInIni(const LITE_CONNECT_PARAM* connectParam, ACTi_PTZ_PARAM* PTZParam,
                           ACTi_PTZ_PARAM_INI* inIni) {
  if (connectParam == nullptr || PTZParam == nullptr || inIni == nullptr) return FALSE;
  std::unique_ptr<CIniFile> ini = CamOpenSettingsForWrite(kFile);
  if (!ini) return FALSE;
  const std::string section = Section(*connectParam);
  bool ok = true;
  if (inIni->PTZTypeInIni) ok = ini->SetValue("PTZType", PTZParam->PTZTypeIndex, section) && ok;
  if (inIni->BaudRateInIni) ok = ini->SetValue("BaudRateEnum", PTZParam->BaudRateIndex, section) && ok;
  if (inIni->AddressIni) ok = ini->SetValue("Address", static_cast<int>(PTZParam->Address), section) && ok;
  for (int n = 0; n < ACTI_PRESET_COUNT; ++n) {
    if (!inIni->PresetNameIni[n]) continue;
    // The slot may fill its 64 bytes: take at most those.
    const std::string slot(PTZParam->PresetName[n], strnlen(PTZParam->PresetName[n], sizeof(PTZParam->PresetName[n])));
    ok = ini->SetValue(PresetKey(n), CamPresetNameValue(slot.c_str()), section) && ok;
  }
  if (!ok) return FALSE;
  return ini->FlushToFile() ? TRUE : FALSE;
}

BOOL ACTiRebootCamera(const LITE_CONNECT_PARAM* connectParam) {
  if (connectParam == nullptr || Unterminated(connectParam->HostIP) || Unterminated(connectParam->UserName) ||
      Unterminated(connectParam->Password)) {
    return FALSE;
  }
  char path[512];
  const int length =
      snprintf(path, sizeof(path), "/cgi-bin/system?USER=%s&PWD=%s&CHANNEL=%d&SAVE_REBOOT",
               CamPercentEncode(connectParam->UserName).c_str(), CamPercentEncode(connectParam->Password).c_str(),
               static_cast<int>(connectParam->Channel));
  if (length < 0 || length >= static_cast<int>(sizeof(path))) return FALSE;
  const CamHttpTarget cam{connectParam->HostIP, connectParam->Port, ""};
  BOOL ok = FALSE;
  for (int attempt = 0; attempt < kRebootTries && !ok; ++attempt) {
    if (attempt > 0) CamSleepMs(kRebootPauseMs);
    ok = CamHttpSend(cam, path, CamTiming().recvMs);
  }
  return ok;
}
