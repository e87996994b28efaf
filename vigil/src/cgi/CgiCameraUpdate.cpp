// "update_new": one channel's camera stored, added, changed or removed
// (brand 0, no model), with what the old camera left behind cleaned up;
// and the older update without the clean-up, which no command reaches.
#include "cgi/CgiCameraUpdate.h"

#include <strings.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/utils_files.h"
#include "base/utils_text.h"
#include "cgi/CgiCameraCleanUp.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiDaemonQueue.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiStreamSettings.h"
#include "cgi/CgiText.h"
#include "core/IPCamFamilyLookup.h"
#include "core/IPCamInfo.h"
#include "services/EmapUpkeep.h"

namespace {

const char* const kProtocolText[] = {"None", "TCP", "UDP", "HTTP"};
constexpr long kBroadcastType = 256;

const char* ProtocolText(int p) { return p >= 0 && p <= 3 ? kProtocolText[p] : ""; }

// The channel index, or -1 (after the error page) when it is not a decimal
// channel number: anything else would name another channel's section or
// none.
int ChannelParam() {
  const char* text = getval("ChannelIndex");
  if (text != nullptr && *text != '\0' && strspn(text, "0123456789") == strlen(text) && strlen(text) <= 2) {
    const int ch = atoi(text);
    if (ch < NUM_OF_IPCAM) return ch;
  }
  CgiErrorPage("Invalid ChannelIndex");
  return -1;
}

// The texts of a request: a CR or LF would start a key or section of its own
// in "camera.ini", so any control character refuses the request.
bool TextsClean() {
  for (const char* name : {"CameraName", "HostIP", "UserName", "Password", "ModelName"}) {
    const char* text = getval(name);
    if (text == nullptr) continue;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
      if (*p < 0x20 || *p == 0x7F) {
        CgiErrorPage((std::string("Invalid ") + name).c_str());
        return false;
      }
    }
  }
  return true;
}

// The parameter cut to fewer than size bytes into dst (by whole UTF-8
// characters, or by bytes for the older handler).
void TextParam(const char* name, char* dst, size_t size, size_t maxLen, bool utf8) {
  char* text = getval(name);
  if (text == nullptr) {
    dst[0] = '\0';
    return;
  }
  if (utf8) utf8Truncate(text, static_cast<int>(maxLen + 1));
  snprintf(dst, size, "%.*s", static_cast<int>(maxLen), text);
}

void ReadTexts(LITE_CONNECT_PARAM& p, bool utf8) {
  TextParam("CameraName", p.CameraName, sizeof(p.CameraName), 63, utf8);
  TextParam("HostIP", p.HostIP, sizeof(p.HostIP), 127, utf8);
  TextParam("UserName", p.UserName, sizeof(p.UserName), 31, utf8);
  TextParam("Password", p.Password, sizeof(p.Password), 31, utf8);
  TextParam("ModelName", p.ModelName, sizeof(p.ModelName), 31, utf8);
}

void WriteCommonKeys(CIniFile& ini, const std::string& section, const LITE_CONNECT_PARAM& p) {
  ini.SetValue("CameraName", p.CameraName, section);
  ini.SetValue("HostIP", p.HostIP, section);
  ini.SetValue("Port", static_cast<int>(p.Port), section);
  ini.SetValue("UserName", p.UserName, section);
  ini.SetValue("Password", p.Password, section);
  ini.SetValue("Brand", static_cast<int>(p.Brand), section);
  ini.SetValue("Manufacturer", static_cast<int>(p.Manufacturer), section);
  ini.SetValue("ModelName", p.ModelName, section);
  ini.SetValue("Channel", static_cast<int>(p.Channel), section);
}

struct Pins {
  bool md = false;
  int di = 0;
  int dout = 0;
};

Pins PinsOf(LITE_CONNECT_PARAM& p) {
  Pins pins;
  pins.md = IPCamIsSupportMD(&p);
  if (!IPCamGetIOInfo(&p, pins.di, pins.dout)) pins.di = pins.dout = 0;
  return pins;
}

std::string Pin(const char* kind, int n, const char* what) {
  char key[32];
  snprintf(key, sizeof(key), "%s%02d%s", kind, n, what);
  return key;
}

std::string Xml(const char* text) { return CgiEscaped(text, 1023, 1024); }

void Redirect() {
  CgiHeaderLines("text/html");
  printf(
      "<html>\n<head>\n\t<meta http-equiv=Content-Type content=\"text/html; "
      "charset=ISO-8859-1\">\n</head>\n");
  printf(
      "<body "
      "onLoad=\"javescript:document.location.href='/cgi-bin/"
      "ipcam_modify'\"></body>\n</html>\n");
}

}  // namespace

BOOL Set2ndStreamSetting(int channel_index, int enabled) {
  if (channel_index < 0 || channel_index >= NUM_OF_IPCAM) return FALSE;
  std::unique_ptr<CIniFile> ini = CgiOpenSettings("dualstreaming.ini", true);
  if (!ini) return FALSE;
  ini->SetValue("Enable", enabled, CgiCameraSection(channel_index));
  if (!ini->FlushToFile()) return FALSE;
  ini.reset();
  NotifyBackupConfToFlash("dualstreaming.ini");
  CgiSendCommand(channel_index + 1, "SSUPDATED");
  return TRUE;
}

int cgi_ipcam_update_new() {
  setenv("LANG", "en_US.utf8", 1);
  setlocale(LC_CTYPE, "");
  const int ch = ChannelParam();
  if (ch < 0 || !TextsClean()) return 0;

  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  const int upnp = CgiIntParam("upnp", 0);
  p.Port = CgiIntParam("Port", 80);
  p.Channel = CgiIntParam("CameraChannel", 1);
  p.Brand = static_cast<LITE_BRAND>(CgiIntParam("Brand", 0));
  p.Protocol = static_cast<LITE_PROTOCOL>(CgiIntParam("Protocol", 0));
  ReadTexts(p, true);
  p.ID = ch;
  if (strncasecmp(p.ModelName, "-- none --", 32) == 0) p.ModelName[0] = '\0';

  if (p.Brand < 1 || p.Brand > 41) {
    p.Brand = static_cast<LITE_BRAND>(0);
    p.Manufacturer = static_cast<LITE_MANUFACTURER>(0);
  } else {
    if (p.Brand == LITE_BRAND_LEVELONE &&
        (strcmp(p.ModelName, "WCS-2010") == 0 || strcmp(p.ModelName, "FCS-1030") == 0 ||
         strcmp(p.ModelName, "WCS-2030") == 0)) {
      // These LevelOne models are Vivotek cameras: only that family's probe
      // tells them apart.
      const IPCamFamilyExtras* vivotek = IPCamFindFamily(LITE_MANUFACTORER_VIVOTEK);
      BOOL socketFailed = FALSE;
      if (vivotek == nullptr || vivotek->autoDetect == nullptr || !vivotek->autoDetect(&p, socketFailed)) {
        p.Brand = static_cast<LITE_BRAND>(0);
        p.ModelName[0] = '\0';
      }
    }
    p.Manufacturer = p.Brand == 0 ? static_cast<LITE_MANUFACTURER>(0) : IPCamCheckManufacturer(p.Brand, p.ModelName);
  }

  char* location = GetIniLocation("camera.ini", INI_PERM_RW);
  if (location == nullptr) {
    CgiErrorPage("Can't open <em>camera.ini</em>");
    return 0;
  }
  const std::string section = CgiCameraSection(ch);
  const Pins now = PinsOf(p);
  LITE_CONNECT_PARAM old;
  memset(&old, 0, sizeof(old));
  bool modelChanged = false;
  {
    CIniFile ini(location, INI_MODE_RW);
    free(location);
    if (!ini.IsOpened()) {
      CgiErrorPage(CgiCantOpenText("camera.ini", ini.LockBusy()).c_str());
      return 0;
    }
    old.Brand = static_cast<LITE_BRAND>(ini.GetIntValue("Brand", section, 0));
    old.Manufacturer = static_cast<LITE_MANUFACTURER>(ini.GetIntValue("Manufacturer", section, 0));
    snprintf(old.ModelName, sizeof(old.ModelName), "%.31s", ini.GetValue("ModelName", section).c_str());

    WriteCommonKeys(ini, section, p);
    ini.SetValue("InputPinCount", now.di, section);
    ini.SetValue("OutputPinCount", now.dout, section);
    modelChanged = old.Brand != p.Brand || strcmp(old.ModelName, p.ModelName) != 0;
    if (modelChanged) {
      for (int i = 0; i < now.di; ++i) ini.SetValue(Pin("Input", i, "Enable"), "1", section);
      for (int i = 0; i < now.dout; ++i) ini.SetValue(Pin("Output", i, "Enable"), "1", section);
      for (int i = 0; i < now.di; ++i) ini.SetValue(Pin("Input", i, "Name"), "", section);
      for (int i = 0; i < now.dout; ++i) ini.SetValue(Pin("Output", i, "Name"), "", section);
      DeleteCameraFromEmap(ch);
      Clear2ndStreamSetting(ch);
      ClearLensSetting(ch);
    }
    if (upnp > 0) p.Protocol = IPCamGetDefaultProtocol(&p);
    if (p.Protocol < LITE_PROTOCOL_TCP || p.Protocol > LITE_PROTOCOL_HTTP || !IPCamIsProtocolEnabled(&p, p.Protocol))
      p.Protocol = IPCamGetDefaultProtocol(&p);
    ini.SetValue("Protocol", static_cast<int>(p.Protocol), section);
    if (!ini.FlushToFile()) {
      CgiErrorPage("Can't save <em>camera.ini</em>");
      return 0;
    }
  }
  CgiSendCommand(ch + 1, "DISCONN");

  bool eventChanged = false, scheduleChanged = false;
  if (modelChanged) {
    const Pins before = PinsOf(old);
    CheckEventAndSchedule(ch, eventChanged, scheduleChanged, before.md != now.md, before.di != now.di,
                          before.dout != now.dout, true);
  }
  const bool alert = eventChanged || scheduleChanged;
  NotifyBackupConfToFlash("camera.ini");
  if (CgiDaemonQueueExists()) {
    if (eventChanged) CgiSendCommand(kBroadcastType, "EVTACT");
    if (scheduleChanged) CgiSendCommand(kBroadcastType, "RECSCHE");
    CgiSendCommand(ch + 1, "CAMMOD");
  }
  Set2ndStreamSetting(ch, 1);

  if (getval("xml") == nullptr) {
    Redirect();
    return 0;
  }
  const bool brandShown = p.Brand >= 1 && p.Brand <= 41 && sm_brand_list[p.Brand].enabled;
  const char* protocol = ProtocolText(p.Protocol);
  CgiHeaderLines("application/xml; charset=utf-8");
  printf(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ZYLO>\n    "
      "<IPCameraUpdate>\n");
  printf("        <ChannelIndex>%d</ChannelIndex>\n", ch);
  printf("        <CameraName>%s</CameraName>\n", Xml(p.CameraName).c_str());
  printf("        <HostIP>%s</HostIP>\n", Xml(p.HostIP).c_str());
  printf("        <Port>%ld</Port>\n", static_cast<long>(p.Port));
  printf("        <Brand>%s</Brand>\n", brandShown ? Xml(sm_brand_list[p.Brand].BrandName).c_str() : "");
  printf("        <BrandID>%d</BrandID>\n", static_cast<int>(p.Brand));
  printf("        <ModelName>%s</ModelName>\n", Xml(p.ModelName).c_str());
  printf("        <CameraChannel>%ld</CameraChannel>\n", static_cast<long>(p.Channel));
  printf("        <Protocol>%s</Protocol>\n", protocol);
  printf("        <UserName>%s</UserName>\n", Xml(p.UserName).c_str());
  printf("        <Password></Password>\n");
  printf("        <Manufacturer>%d</Manufacturer>\n", static_cast<int>(p.Manufacturer));
  printf("        <SupportedProtocols>%d</SupportedProtocols>\n", IPCamSupportedProtocols(&p));
  printf("        <Protocol>%s</Protocol>\n", protocol);
  printf("        <AlertUserEventAndSchedule>%d</AlertUserEventAndSchedule>\n", alert ? 1 : 0);
  printf("    </IPCameraUpdate>\n</ZYLO>\n");
  return 0;
}

int cgi_ipcam_update() {
  const int ch = ChannelParam();
  if (ch < 0 || !TextsClean()) return 0;
  LITE_CONNECT_PARAM p;
  memset(&p, 0, sizeof(p));
  ReadTexts(p, false);
  p.Port = CgiIntParam("Port", 80);
  p.Brand = static_cast<LITE_BRAND>(CgiIntParam("Brand", 0));
  p.Channel = CgiIntParam("CameraChannel", 1);
  p.Protocol = static_cast<LITE_PROTOCOL>(CgiIntParam("Protocol", 0));
  p.ID = ch;
  if (p.Brand < 1 || p.Brand > 41) p.Brand = static_cast<LITE_BRAND>(1);
  p.Manufacturer = IPCamCheckManufacturer(p.Brand, p.ModelName);
  if (p.Manufacturer == 0) p.Manufacturer = static_cast<LITE_MANUFACTURER>(1);
  if (p.Channel < 1 || p.Channel > 8) p.Channel = 1;
  if (p.Protocol < LITE_PROTOCOL_TCP || p.Protocol > LITE_PROTOCOL_HTTP) p.Protocol = LITE_PROTOCOL_TCP;

  char* location = GetIniLocation("camera.ini", INI_PERM_RW);
  if (location == nullptr) {
    CgiErrorPage("Can't open <em>camera.ini</em>");
    return 0;
  }
  {
    CIniFile ini(location, INI_MODE_RW);
    free(location);
    if (!ini.IsOpened()) {
      CgiErrorPage(CgiCantOpenText("camera.ini", ini.LockBusy()).c_str());
      return 0;
    }
    const std::string section = CgiCameraSection(ch);
    WriteCommonKeys(ini, section, p);
    ini.SetValue("Protocol", static_cast<int>(p.Protocol), section);
    if (!ini.FlushToFile()) {
      CgiErrorPage("Can't save <em>camera.ini</em>");
      return 0;
    }
  }
  CgiSendCommand(ch + 1, "RECONN");

  if (getval("xml") == nullptr) {
    Redirect();
    return 0;
  }
  CgiHeaderLines("application/xml");
  printf(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ZYLO>\n    "
      "<IPCameraUpdate>\n");
  printf("        <ChannelIndex>%d</ChannelIndex>\n", ch);
  printf("        <CameraName>%s</CameraName>\n", Xml(p.CameraName).c_str());
  printf("        <HostIP>%s</HostIP>\n", Xml(p.HostIP).c_str());
  printf("        <Port>%ld</Port>\n", static_cast<long>(p.Port));
  printf("        <BrandID>%d</BrandID>\n", static_cast<int>(p.Brand));
  printf("        <ModelName>%s</ModelName>\n", Xml(p.ModelName).c_str());
  printf("        <CameraChannel>%ld</CameraChannel>\n", static_cast<long>(p.Channel));
  printf("        <Protocol>%d</Protocol>\n", static_cast<int>(p.Protocol));
  printf("        <UserName>%s</UserName>\n", Xml(p.UserName).c_str());
  printf("        <Password></Password>\n");
  printf("    </IPCameraUpdate>\n</ZYLO>\n");
  return 0;
}
