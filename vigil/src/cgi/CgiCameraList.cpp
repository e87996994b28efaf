// The camera listings: "rec_setting" (every channel's camera and the address
// of its own web page), "motion_restriction" (the family's motion-area
// number of every channel) and "wizard_1" (the setup wizard or the live
// view, by whether any camera is configured).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/QvString_linux.h"
#include "base/utils_files.h"
#include "cgi/CgiCameraRecord.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"
#include "core/IPCamInfo.h"

namespace {

std::string ListXml(const std::string& text) { return CgiEscaped(text, 1023, 1024); }

void ListXmlHead(const char* root) {
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<%s>\n", root);
}

// The family's address of the camera's page; without one, the camera's
// address with its port (none for 80). No host, no address.
std::string WebPage(LITE_CONNECT_PARAM& p) {
  QvString url;
  if (IPCamGetWebInterfaceURL(&p, url, nullptr) && p.HostIP[0] != '\0') return url.c_str();
  if (p.HostIP[0] == '\0') return "";
  char text[160];
  if (p.Port == 80) {
    snprintf(text, sizeof(text), "http://%s", p.HostIP);
  } else {
    snprintf(text, sizeof(text), "http://%s:%d", p.HostIP, static_cast<int>(p.Port));
  }
  return text;
}

// A text key of "camera.ini" that counts as set: longer than one character.
bool Long(CIniFile& ini, const char* key, const std::string& section) { return ini.GetValue(key, section).size() > 1; }

bool AnyCameraConfigured() {
  char* path = GetIniLocation("camera.ini", INI_PERM_RO);
  if (path == nullptr) return false;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return false;
  for (int i = 0; i < 9; ++i) {  // always the nine sections, whatever the camera count
    const std::string s = CgiCameraSection(i);
    if (Long(ini, "HostIP", s) || ini.GetIntValue("Manufacturer", s, 0) != 0 || ini.GetIntValue("Brand", s, 0) != 0 ||
        Long(ini, "ModelName", s) || Long(ini, "CameraName", s) || Long(ini, "UserName", s) ||
        Long(ini, "Password", s) || ini.GetIntValue("Port", s, 80) != 80) {
      return true;
    }
  }
  return false;
}

}  // namespace

int cgi_ipcam_rec() {
  std::unique_ptr<CIniFile> ini = CgiOpenCameraIni(true);
  if (!ini) return 0;
  ListXmlHead("ROOT");
  for (int i = 0; i < NUM_OF_IPCAM; ++i) {
    LITE_CONNECT_PARAM p = CgiReadCameraRecord(*ini, i, kCgiListDefaults);
    printf(
        "<IPCamera><ChannelIndex>%d</ChannelIndex><CameraName>%s</CameraName><CameraAddr>%s</CameraAddr>"
        "<CameraVendor>%s</CameraVendor><CameraModel>%s</CameraModel>",
        i + 1, ListXml(p.CameraName).c_str(), ListXml(p.HostIP).c_str(), ListXml(IPCamGetBrandName(p.Brand)).c_str(),
        ListXml(p.ModelName).c_str());
    printf("<CameraOriUrl>%s</CameraOriUrl></IPCamera>\n", ListXml(WebPage(p)).c_str());
  }
  printf("</ROOT>\n");
  return 0;
}

int cgi_ipcam_motion_restriction() {
  std::unique_ptr<CIniFile> ini = CgiOpenCameraIni(true);
  if (!ini) return 0;
  ListXmlHead("Root");
  for (int i = 0; i < NUM_OF_IPCAM; ++i) {
    LITE_CONNECT_PARAM p = CgiReadCameraRecord(*ini, i, kCgiListDefaults);
    // A stored -1 stands for none, as a missing key does.
    if (p.Brand == -1) p.Brand = LITE_BRAND_NONE;
    if (p.Manufacturer == -1) p.Manufacturer = LITE_MANUFACTORER_NONE;
    printf(
        "    <IPCamera>        <ChannelIndex>%d</ChannelIndex>        <RestrictionNumber>%d</RestrictionNumber>"
        "    </IPCamera>",
        i, IPCamMotionRestrictionNum(&p));
  }
  printf("</Root>\n");
  return 0;
}

int cgi_wizard_1() {
  const bool needed = !AnyCameraConfigured();
  const char* result = needed ? "need wizard" : "liveview";
  const char* page = needed ? "/web/nvr/camera_wizard.asp" : "/web/nvr/liveview_1.asp";
  if (CgiIntParam("onlyresult", 0) > 0) {
    CgiHeaderLines("text/plain");
    printf("result: %s\nlocation: %s\n", result, page);
    return 0;
  }
  CgiHeaderLines("text/html");
  printf(
      "<html>\n<head>\n    <meta http-equiv=Content-Type content=\"text/html; charset=UTF-8\">\n"
      "    <meta HTTP-EQUIV=\"REFRESH\" content=\"0; url=%s\">\n</head>\n<body>\n</body>\n</html>\n",
      page);
  return 0;
}
