#include "cgi/CgiIOBoxScript.h"

#include <cstdlib>
#include <vector>

#include "base/IniFile.h"
#include "base/QvString_linux.h"
#include "base/utils_files.h"
#include "cgi/CgiScriptText.h"

namespace {

std::string Join(const std::vector<std::string>& items, const char* sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? sep : "") + items[i];
  return out;
}

// One pin list of a box: enables and names.
void BoxPins(CIniFile& ini, const std::string& section, const char* kind, int count, std::string& enabled,
             std::string& names) {
  std::vector<std::string> en, nm;
  for (int n = 0; n < count; ++n) {
    en.push_back(ini.GetIntValue(QvString().Format("%s%02dEnable", kind, n), section, 1) != 0 ? "true" : "false");
    const std::string name = ini.GetValue(QvString().Format("%s%02dName", kind, n), section);
    nm.push_back(QvString().Format("%d: {name: '", n) + CgiScriptShortQuoted(name) + "', namefull: '" +
                 CgiScriptQuoted(name) + "'}");
  }
  enabled = Join(en, ",");
  names = Join(nm, ",");
}

}  // namespace

void CgiIOBoxPinCounts(const std::string& type, int& ins, int& outs) {
  ins = outs = 0;
  if (type == "c24") outs = 16;
  else if (type == "c26") ins = 16;
  else if (type == "c28") ins = outs = 4;
}

std::string CgiScriptBoxList() {
  char* path = GetIniLocation("iobox.ini", INI_PERM_RO);
  if (path == nullptr) return ", []\n";
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  const int count = ini.IsOpened() ? ini.GetIntValue("IOBOXCount", "INFORMATION", 0) : 0;
  if (count <= 0) return ", []\n";
  std::string out = ", [";
  const std::vector<int> boxes = IniSectionNumbers(ini, "IOBOX%02d", count);
  for (int n : boxes) {
    const std::string section = QvString().Format("IOBOX%02d", n);
    const std::string name = ini.GetValue("DeviceName", section);
    const std::string type = ini.GetValue("DeviceType", section);
    int ins = 0, outs = 0;
    CgiIOBoxPinCounts(type, ins, outs);
    std::string inEnabled, inNames, outEnabled, outNames;
    BoxPins(ini, section, "Input", ins, inEnabled, inNames);
    BoxPins(ini, section, "Output", outs, outEnabled, outNames);
    out += QvString().Format("{devno: %d, devname: '", ini.GetIntValue("DeviceID", section, 0)) +
           CgiScriptShortQuoted(name) + "', devnamefull: '" + CgiScriptQuoted(name) + "', devtype: '" +
           CgiScriptQuoted(type) + "', " + QvString().Format("devinnum: %d, devoutnum: %d, ", ins, outs) +
           "in_enabled: [" + inEnabled + "], out_enabled: [" + outEnabled + "], in_names: {" + inNames +
           "}, out_names: {" + outNames + "}}" + (n != boxes.back() ? "," : "");
  }
  return out + "]\n";
}
