// "modify" (every channel's stored camera settings) and "autodetect" (which
// model answers at an address).
#include <strings.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"
#include "core/IPCamInfo.h"

namespace {

const char* const kProtocolText[] = {"None", "TCP", "UDP", "HTTP"};

// Copies at most maxLen bytes of text and terminates.
template <size_t N>
void CopyCut(char (&dst)[N], const std::string& text, size_t maxLen) {
  const size_t n = std::min(std::min(text.size(), maxLen), N - 1);
  memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

LITE_CONNECT_PARAM ReadChannel(CIniFile& ini, int ch) {
  const std::string section = CgiCameraSection(ch);
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  CopyCut(p.CameraName, ini.GetValue("CameraName", section), 63);
  CopyCut(p.HostIP, ini.GetValue("HostIP", section), 127);
  CopyCut(p.UserName, ini.GetValue("UserName", section), 31);
  CopyCut(p.Password, ini.GetValue("Password", section), 31);
  p.Port = ini.GetIntValue("Port", section, 80);
  p.Channel = ini.GetIntValue("Channel", section, 1);
  p.Brand = static_cast<LITE_BRAND>(ini.GetIntValue("Brand", section, 0));
  p.Manufacturer = static_cast<LITE_MANUFACTURER>(ini.GetIntValue("Manufacturer", section, 0));
  CopyCut(p.ModelName, ini.GetValue("ModelName", section), 31);
  p.Protocol = static_cast<LITE_PROTOCOL>(ini.GetIntValue("Protocol", section, 0));
  p.ID = ch;
  return p;
}

void PrintCamera(CIniFile& ini, int ch) {
  LITE_CONNECT_PARAM p = ReadChannel(ini, ch);
  std::string brandText;
  int brand = 0;
  if (p.Brand >= 1 && p.Brand <= 41 && sm_brand_list[p.Brand].enabled) {
    brandText = sm_brand_list[p.Brand].BrandName;
    brand = p.Brand;
  }
  LITE_PROTOCOL protocol = p.Protocol;
  if (protocol < LITE_PROTOCOL_TCP || protocol > LITE_PROTOCOL_HTTP || !IPCamIsProtocolEnabled(&p, protocol))
    protocol = IPCamGetDefaultProtocol(&p);
  if (protocol < LITE_PROTOCOL_NONE || protocol > LITE_PROTOCOL_HTTP) protocol = LITE_PROTOCOL_NONE;
  const std::string section = CgiCameraSection(ch);
  const bool noModel = strncasecmp(p.ModelName, "-- none --", 32) == 0;

  printf("    <IPCamera>\n");
  printf("        <ChannelIndex>%d</ChannelIndex>", ch);
  printf("        <CameraName>%s</CameraName>", CgiEscaped(ini.GetValue("CameraName", section), 1023, 1024).c_str());
  printf("        <HostIP>%s</HostIP>\n", CgiEscaped(p.HostIP, 127, 1024).c_str());
  printf("        <Port>%ld</Port>\n", static_cast<long>(p.Port));
  printf("        <Brand>%s</Brand>\n", CgiEscaped(brandText, 1023, 1024).c_str());
  printf("        <BrandID>%d</BrandID>\n", brand);
  if (noModel) printf("        <ModelName></ModelName>\n");
  else printf("        <ModelName>%s</ModelName>\n", CgiEscaped(p.ModelName, 31, 1024).c_str());
  printf("        <CameraChannel>%d</CameraChannel>\n", static_cast<int>(p.Channel));
  printf("        <Protocol>%s</Protocol>\n", kProtocolText[protocol]);
  printf("        <UserName>%s</UserName>\n", CgiEscaped(p.UserName, 31, 1024).c_str());
  // The stored camera password is never shown.
  printf("        <Password></Password>\n");
  printf("        <SupportedProtocols>%d</SupportedProtocols>\n", IPCamSupportedProtocols(&p));
  printf("    </IPCamera>\n");
}

// A parameter's text, shortened in place to maxLen bytes; "" when absent.
const char* CutParam(const char* name, size_t maxLen) {
  char* v = getval(name);
  if (v == nullptr) return "";
  if (strlen(v) > maxLen) v[maxLen] = '\0';
  return v;
}

}  // namespace

int cgi_ipcam_modify() {
  setenv("LANG", "en_US.utf8", 1);
  setlocale(LC_CTYPE, "");
  std::unique_ptr<CIniFile> ini = CgiOpenCameraIni(true);
  if (!ini) return 0;
  if (CgiIntParam("xml", 0) == 0) {
    CgiErrorPage("Invalid Parameter. Should be xml=1");
    return 0;
  }
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n");
  for (int ch = 0; ch < NUM_OF_IPCAM.load() && ch < MAX_NUM_OF_IPCAM; ++ch) PrintCamera(*ini, ch);
  printf("</Root>\n");
  return 0;
}

int cgi_ipcam_autodetect() {
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  const int channel = CgiIntParam("ChannelIndex", 0);
  CopyCut(p.HostIP, CutParam("HostIP", 127), 127);
  p.Port = CgiIntParam("Port", 0);
  CopyCut(p.UserName, CutParam("UserName", 31), 31);
  CopyCut(p.Password, CutParam("Password", 31), 31);
  p.Brand = LITE_BRAND_NONE;
  const int found = IPCamAutoDetectModel(&p) ? 1 : 0;
  const int defaultProtocol = IPCamGetDefaultProtocol(&p);
  const int supported = IPCamSupportedProtocols(&p);

  // The camera's password is never echoed.
  if (getval("xml") != nullptr) {
    CgiHeaderLines("text/xml; charset=utf-8");
    printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n");
    printf("<AutoDetectResult><DetectResult>%d</DetectResult><ChannelIndex>%d</ChannelIndex>", found, channel);
    printf("<HostIP>%s</HostIP><UserName>%s</UserName><Password></Password>", CgiEscaped(p.HostIP, 2047, 2048).c_str(),
           CgiEscaped(p.UserName, 2047, 2048).c_str());
    printf("<Brand>%d</Brand><ModelName>%s</ModelName>", static_cast<int>(p.Brand),
           CgiEscaped(p.ModelName, 2047, 2048).c_str());
    printf("<DefaultProtocol>%d</DefaultProtocol><SupportedProtocols>%d</SupportedProtocols></AutoDetectResult>\n",
           defaultProtocol, supported);
  } else {
    CgiHeaderLines("text/plain");
    printf("ChannelIndex=%d\r\nHostIP=%s\r\nPort=%d\r\nUserName=%s\r\nPassword=\r\n", channel, p.HostIP,
           static_cast<int>(p.Port), p.UserName);
    printf("Brand=%d\r\nModelName=%s\r\nDefaultProtocol=%d\r\nSupportedProtocols=%d\r\n", static_cast<int>(p.Brand),
           p.ModelName, defaultProtocol, supported);
  }
  return 0;
}
