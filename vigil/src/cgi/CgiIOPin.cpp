// "iopin_setting" and "iopin_setting_update": the digital inputs and
// outputs of the cameras ("camera.ini") and the network I/O boxes
// ("iobox.ini"), their enable flags, names and output durations. The
// daemon reloads the pins on "IOPINMOD". Pin identifiers are the box
// update's business.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/IniFile.h"
#include "base/utils_files.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiDaemonQueue.h"
#include "cgi/CgiIOBox.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"
#include "cgi/SerialGenerator.h"
#include "core/CamMsg.h"
#include "core/IPCamConstLite.h"
#include "core/IPCamInfo.h"

namespace {

// The most devices a page posts (9 cameras and 16 boxes) and pins a device has.
constexpr int kMaxDevices = 25;
constexpr int kMaxPins = 32;

std::string PinFmt(const char* format, int n) {
  char s[64];
  snprintf(s, sizeof(s), format, n);
  return s;
}

std::string PinConfigKey(const char* kind, int pin, const char* what) { return kind + PinFmt("%02d", pin) + what; }

// The daemon reads a duration as an int of milliseconds: only digits (or
// nothing, which it reads as 0) up to the int range mean what was posted.
bool DaemonReadsDuration(const char* text) {
  const size_t n = strlen(text);
  if (n == 0) return true;
  if (n > 10 || strspn(text, "0123456789") != n) return false;
  return strtoll(text, nullptr, 10) <= INT_MAX;
}

// A settings file opened for the command: null after the error reply.
std::unique_ptr<CIniFile> Open(const char* name, bool write, const char* openFailed) {
  char* path = GetIniLocation(name, write ? INI_PERM_RW : INI_PERM_RO);
  if (path == nullptr) {
    CgiIOBoxError(std::string("no ") + name);
    return nullptr;
  }
  std::unique_ptr<CIniFile> ini(new CIniFile(path, write ? INI_MODE_RW : INI_MODE_RO));
  free(path);
  if (!ini->IsOpened()) {
    CgiIOBoxError(CgiBusyOr(name, ini->LockBusy(), openFailed));
    return nullptr;
  }
  return ini;
}

void PrintDevice(CIniFile& ini, const std::string& section, const std::string& name, int inputs, int outputs) {
  auto escaped = [](const std::string& text) { return CgiEscaped(text, 1023, 1024); };
  printf("    <Device>\n        <DeviceIndex>%s</DeviceIndex>\n", section.c_str());
  printf("        <DeviceName>%s</DeviceName>\n", escaped(name).c_str());
  for (int n = 0; n < inputs; ++n) {
    printf("        <Input>\n            <Index>%d</Index>\n            <Enable>%d</Enable>\n", n,
           ini.GetIntValue(PinConfigKey("Input", n, "Enable"), section, 1));
    printf("            <Pin>Input #%d</Pin>\n            <Name>%s</Name>\n        </Input>\n", n,
           escaped(ini.GetValue(PinConfigKey("Input", n, "Name"), section)).c_str());
  }
  for (int n = 0; n < outputs; ++n) {
    printf("        <Output>\n            <Index>%d</Index>\n            <Enable>%d</Enable>\n", n,
           ini.GetIntValue(PinConfigKey("Output", n, "Enable"), section, 1));
    printf("            <Pin>Output #%d</Pin>\n            <Name>%s</Name>\n", n,
           escaped(ini.GetValue(PinConfigKey("Output", n, "Name"), section)).c_str());
    const std::string duration = ini.GetValue(PinConfigKey("Output", n, "Duration"), section);
    printf("            <Duration>%lu</Duration>\n        </Output>\n", strtoul(duration.c_str(), nullptr, 10));
  }
  printf("    </Device>\n");
}

// "Camera" or "IOBOX" and two digits; the section of the device.
bool DeviceIndex(const char* text, bool& camera) {
  const size_t n = strlen(text);
  const size_t word = strncmp(text, "Camera", 6) == 0 ? 6 : strncmp(text, "IOBOX", 5) == 0 ? 5 : 0;
  if (word == 0 || n != word + 2 || !isdigit(static_cast<unsigned char>(text[word])) ||
      !isdigit(static_cast<unsigned char>(text[word + 1])))
    return false;
  camera = word == 6;
  return true;
}

// Writes the posted pins of one device; false on a missing or bad parameter.
bool ReadDevice(int i, CIniFile& cameras, CIniFile& boxes) {
  const char* index = getval(PinFmt("DeviceType%02d", i).c_str());
  bool camera = false;
  if (index == nullptr || !DeviceIndex(index, camera)) return false;
  const std::string section = index;
  CIniFile& ini = camera ? cameras : boxes;
  bool bad = false;
  auto param = [&](const std::string& suffix) { return CgiIOBoxText(section + "_" + suffix, bad); };
  const struct {
    const char* kind;
    bool duration;
  } kinds[] = {{"Input", false}, {"Output", true}};
  for (const auto& k : kinds) {
    const char* count = param(std::string(k.kind) + "Count");
    if (count == nullptr || atoi(count) > kMaxPins) return false;
    for (int p = 0; p < atoi(count); ++p) {
      const char* enable = param(PinConfigKey(k.kind, p, "Enable"));
      const char* name = param(PinConfigKey(k.kind, p, "Name"));
      const char* duration = k.duration ? param(PinConfigKey(k.kind, p, "Duration")) : "";
      if (enable == nullptr || name == nullptr || duration == nullptr || bad || !DaemonReadsDuration(duration))
        return false;
      ini.SetValue(PinConfigKey(k.kind, p, "Enable"), strcmp(enable, "true") == 0 ? 1 : 0, section);
      ini.SetValue(PinConfigKey(k.kind, p, "Name"), name, section);
      if (k.duration) ini.SetValue(PinConfigKey(k.kind, p, "Duration"), duration, section);
    }
  }
  return true;
}

}  // namespace

int cgi_iopin_settings() {
  std::unique_ptr<CIniFile> cameras = Open("camera.ini", false, "open camera.ini failed");
  if (!cameras) return 0;
  std::unique_ptr<CIniFile> boxes = Open("iobox.ini", false, "open iobox.ini failed");
  if (!boxes) return 0;
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n");
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    const std::string s = CgiCameraSection(ch);
    int inputs = cameras->GetIntValue("InputPinCount", s, -1);
    int outputs = cameras->GetIntValue("OutputPinCount", s, -1);
    const int manufacturer = cameras->GetIntValue("Manufacturer", s, 0);
    if (manufacturer == 0) continue;
    if (inputs == -1 || outputs == -1) {
      LITE_CONNECT_PARAM param;
      memset(&param, 0, sizeof(param));
      param.Manufacturer = static_cast<LITE_MANUFACTURER>(manufacturer);
      snprintf(param.ModelName, sizeof(param.ModelName), "%s", cameras->GetValue("ModelName", s).c_str());
      if (!IPCamGetIOInfo(&param, inputs, outputs)) inputs = outputs = 0;
    }
    if (inputs > 0 || outputs > 0) PrintDevice(*cameras, s, cameras->GetValue("CameraName", s), inputs, outputs);
  }
  for (int i : IniSectionNumbers(*boxes, "IOBOX%02d", boxes->GetIntValue("IOBOXCount", "INFORMATION", 0))) {
    const std::string s = PinFmt("IOBOX%02d", i);
    int inputs = boxes->GetIntValue("InputPinCount", s, -1);
    int outputs = boxes->GetIntValue("OutputPinCount", s, -1);
    if (inputs == -1 || outputs == -1) IOBoxTypePins(boxes->GetValue("DeviceType", s), inputs, outputs);
    if (inputs <= 0 && outputs <= 0) continue;
    const std::string name = "I/O BOX " + std::to_string(static_cast<unsigned>(boxes->GetIntValue("DeviceID", s, 0))) +
                             "(" + boxes->GetValue("DeviceName", s) + ")";
    PrintDevice(*boxes, s, name, inputs, outputs);
  }
  printf("</Root>\n");
  return 0;
}

int cgi_iopin_settings_update() {
  const char* count = getval("DeviceCount");
  if (count == nullptr) {
    CgiIOBoxError("parameter DeviceCount not found.");
    return 0;
  }
  const int devices = atoi(count);
  std::unique_ptr<CIniFile> cameras = Open("camera.ini", true, "open camera.ini failed");
  if (!cameras) return 0;
  std::unique_ptr<CIniFile> boxes = Open("iobox.ini", true, "open iopin.ini failed");
  if (!boxes) return 0;
  bool ok = devices <= kMaxDevices;
  for (int i = 0; ok && i < devices; ++i) ok = ReadDevice(i, *cameras, *boxes);
  if (!ok) {
    // The loaded copies go unwritten; their locks go with them.
    CgiIOBoxError("parse data error");
    return 0;
  }
  if (!cameras->FlushToFile()) {
    CgiIOBoxError("save camera.ini failed");
    return 0;
  }
  if (!boxes->FlushToFile()) {
    CgiIOBoxError("save iobox.ini failed");
    return 0;
  }
  CgiSendCommand(CAMMSG_TYPE_ALL_CHANNELS, "IOPINMOD");
  CgiHeaderLines("text/plain");
  printf("IOPin Update OK\n");
  return 0;
}
