// "ptzsetting": the serial line of an ACTi device's PTZ head (protocol, baud
// rate, head address) stored for the family's driver, then the device
// restarted so that it takes them.
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/IniFile.h"
#include "base/utils_files.h"
#include "cgi/CgiCameraRecord.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"
#include "core/IPCamFamilyLookup.h"

namespace {

int Status(const char* line) {
  CgiHeaderLines("text/plain");
  printf("%s\n", line);
  return 0;
}

}  // namespace

int cgi_ipcam_ptzsetting() {
  bool valid = false;
  const int ch = CgiChannelIndexParam("ChannelIndex", &valid);
  if (!valid) return Status("400 Bad Request");
  char* path = GetIniLocation("camera.ini", INI_PERM_RO);
  if (path == nullptr) return Status("404 Not Found");
  std::unique_ptr<CIniFile> ini(new CIniFile(path, INI_MODE_RO));
  free(path);
  if (ini->LockBusy()) return Status("camera.ini busy");
  const LITE_CONNECT_PARAM p = CgiReadCameraRecord(*ini, ch, kCgiCameraDefaults);
  ini.reset();
  if (p.Manufacturer != LITE_MANUFACTORER_ACTi) return Status("400 Bad Request");

  const IPCamFamilyExtras* family = IPCamFindFamily(p.Manufacturer);
  if (family == nullptr || family->savePtzLine == nullptr) return Status("400 Bad Request");
  CAM_PTZ_LINE line;
  line.typeIndex = CgiIntParam("PTZTYPE", 0);
  line.baudRateIndex = CgiIntParam("PTZBAUDRATE", 0);
  line.address = static_cast<BYTE>(CgiIntParam("PTZADDRESS", 0) & 0xFF);
  if (!family->savePtzLine(&p, &line)) return Status("400 Bad Request");
  // The restart brings the daemon's new connection, on which the driver
  // applies the line; a reconnect order now would only race the reboot.
  if (family->reboot != nullptr) family->reboot(&p);
  return Status("200 OK");
}
