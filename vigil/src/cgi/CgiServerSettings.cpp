// "liveserver_xml", "liveserver_update", "cmsserver_xml" and
// "cmsserver_update": the ports and limits of the live, playback and
// central-management servers and the address filter of the first two, kept
// in "liveserver.ini" and "cmsserver.ini".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "base/utils_files.h"
#include "core/CamMsg.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiDaemonQueue.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"

namespace {

constexpr const char* kLiveIni = "liveserver.ini";
constexpr const char* kCmsIni = "cmsserver.ini";
// The filter's range count and address width the servers and pages use.
constexpr int kMaxRanges = 256;
constexpr size_t kMaxAddress = 63;

struct BlackWhite {
  std::string IPBegin;
  std::string IPEnd;
  bool Access;
};

void CantOpen(const char* name, bool busy = false) { CgiErrorPage(CgiCantOpenText(name, busy).c_str()); }

std::string Xml(const std::string& text) {
  return CgiEscaped(text, text.size(), static_cast<int>(text.size()) * 6 + 1);
}

std::string Stored(CIniFile& ini, const char* key, const char* section) { return Xml(ini.GetValue(key, section)); }

void XmlHead() {
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n");
}

void PrintCmsBlock(CIniFile& cms) {
  printf("  <CMSServer>");
  printf("    <Enable>%s</Enable>", Stored(cms, "Enable", "CMSServer").c_str());
  printf("    <Port>%s</Port>", Stored(cms, "Port", "CMSServer").c_str());
  printf("    <MaxConn>%s</MaxConn>", Stored(cms, "MaxConn", "CMSServer").c_str());
  printf("  </CMSServer>");
}

// The first parameter present of the two names.
const char* EitherParam(const char* name, const char* second) {
  const char* v = getval(name);
  return v != nullptr ? v : getval(second);
}

int IntOf(const char* v, int def) { return v != nullptr ? atoi(v) : def; }

bool WriteCms(CIniFile& cms, bool enable, int port, int maxConn) {
  cms.SetValue("Enable", enable ? "1" : "0", "CMSServer");
  cms.SetValue("Port", port, "CMSServer");
  cms.SetValue("MaxConn", maxConn, "CMSServer");
  return cms.FlushToFile();
}

// An address fit to be stored: within the servers' width, and no control
// character that would break the settings line it goes into.
bool StorableAddress(const std::string& text) {
  if (text.size() > kMaxAddress) return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

void RedirectTo(const char* page) {
  CgiHeaderLines("text/html");
  printf("<html>\n<head>\n\t<meta http-equiv=Content-Type content=\"text/html; charset=ISO-8859-1\">\n</head>\n");
  printf("<body onLoad=\"javescript:document.location.href='%s'\">\n</body>\n</html>\n", page);
}

// The filter ranges the stored count names that the file holds: a count no
// writer made costs what the file holds.
std::vector<int> RangeIndices(CIniFile& live) {
  return IniKeyIndices(live, "BlackWhite", {"IPBegin%d", "IPEnd%d", "Access%d"},
                       live.GetIntValue("Count", "BlackWhite", 0));
}

}  // namespace

int cgi_ipcam_liveserver_xml() {
  bool busy = false;
  std::unique_ptr<CIniFile> live = CgiOpenSettings(kLiveIni, false, &busy);
  if (!live) {
    CantOpen(kLiveIni, busy);
    return 0;
  }
  std::unique_ptr<CIniFile> cms = CgiOpenSettings(kCmsIni, false, &busy);
  if (busy) {
    CantOpen(kCmsIni, true);
    return 0;
  }
  XmlHead();
  printf("  <LiveServer>");
  printf("    <Port>%s</Port>", Stored(*live, "Port", "LiveServer").c_str());
  const std::string maxConn = live->GetValue("MaxConn", "LiveServer");
  printf("    <MaxConn>%s</MaxConn>", atoi(maxConn.c_str()) <= 3 ? "4" : Xml(maxConn).c_str());
  printf("  </LiveServer>");
  printf("  <PlaybackServer>");
  printf("    <Port>%s</Port>", Stored(*live, "Port", "PlaybackServer").c_str());
  printf("    <MaxUser>%s</MaxUser>", Stored(*live, "MaxUser", "PlaybackServer").c_str());
  printf("    <LogAccess>%d</LogAccess>", live->GetIntValue("LogAccess", "PlaybackServer", 1));
  printf("  </PlaybackServer>");
  if (cms) PrintCmsBlock(*cms);
  printf("  <WhiteEnable>%s</WhiteEnable>", Stored(*live, "WhiteEnable", "BlackWhite").c_str());
  printf("  <BlackEnable>%s</BlackEnable>", Stored(*live, "BlackEnable", "BlackWhite").c_str());
  for (int i : RangeIndices(*live)) {
    const std::string n = std::to_string(i);
    printf("  <BlackWhite>");
    printf("    <Index>%d</Index>", i);
    printf("    <IPBegin>%s</IPBegin>", Stored(*live, ("IPBegin" + n).c_str(), "BlackWhite").c_str());
    printf("    <IPEnd>%s</IPEnd>", Stored(*live, ("IPEnd" + n).c_str(), "BlackWhite").c_str());
    printf("    <Access>%s</Access>", Stored(*live, ("Access" + n).c_str(), "BlackWhite").c_str());
    printf("  </BlackWhite>");
  }
  printf("</Root>\n");
  return 0;
}

int cgi_ipcam_liveserver_update() {
  const bool listOnly = CgiIntParam("UpdateListOnly", 0) == 1;
  int livePort = CgiIntParam("LivePort", 5150);
  int liveMaxConn = CgiIntParam("LiveMaxConn", 16);
  if (liveMaxConn <= 3) liveMaxConn = 4;
  const int playbackPort = CgiIntParam("PlaybackPort", 5160);
  const int playbackMaxUser = CgiIntParam("PlaybackMaxUser", 4);
  const bool whiteEnable = CgiIntParam("WhiteEnable", 0) == 1;
  const bool blackEnable = CgiIntParam("BlackEnable", 0) == 1;
  const int count = CgiIntParam("BWCount", 0);
  const bool logAccess = CgiIntParam("pblog", 0) != 0;
  const bool updateCms = CgiIntParam("UpdateCMS", 0) > 0;
  const bool cmsEnable = IntOf(EitherParam("CMSEnable", "cmsenable"), 0) == 1;
  const int cmsPort = IntOf(EitherParam("CMSPort", "_cmsport"), 5170);
  const int cmsMaxConn = IntOf(EitherParam("CMSMaxConn", "_cmsmaxconn"), 8);

  // A count or an address the servers could not take is refused before
  // anything is written: the filter would be half applied, or a line break
  // in an address would add keys of its own to the file.
  if (count < 0 || count > kMaxRanges) {
    CgiErrorPage("Bad <em>BWCount</em>");
    return 0;
  }
  std::vector<BlackWhite> ranges(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    const char* begin = getval(("IPBegin_" + n).c_str());
    const char* end = getval(("IPEnd_" + n).c_str());
    const char* access = getval(("Access_" + n).c_str());
    BlackWhite& r = ranges[static_cast<size_t>(i)];
    r.IPBegin = begin ? begin : "";
    r.IPEnd = end != nullptr && end[0] != '\0' ? end : r.IPBegin;
    r.Access = access == nullptr || strcmp(access, "0") != 0;
    if (!StorableAddress(r.IPBegin) || !StorableAddress(r.IPEnd)) {
      CgiErrorPage("Bad address in the IP filter");
      return 0;
    }
  }

  bool busy = false;
  std::unique_ptr<CIniFile> live = CgiOpenSettings(kLiveIni, true, &busy);
  if (!live) {
    CantOpen(kLiveIni, busy);
    return 0;
  }
  for (int i : RangeIndices(*live)) {
    const std::string n = std::to_string(i);
    live->DeleteRecord("IPBegin" + n, "BlackWhite");
    live->DeleteRecord("IPEnd" + n, "BlackWhite");
    live->DeleteRecord("Access" + n, "BlackWhite");
  }
  if (!listOnly) {
    live->SetValue("Port", livePort, "LiveServer");
    live->SetValue("MaxConn", liveMaxConn, "LiveServer");
    live->SetValue("Port", playbackPort, "PlaybackServer");
    live->SetValue("MaxUser", playbackMaxUser, "PlaybackServer");
  }
  live->SetValue("LogAccess", logAccess ? 1 : 0, "PlaybackServer");
  live->SetValue("WhiteEnable", whiteEnable ? "1" : "0", "BlackWhite");
  live->SetValue("BlackEnable", blackEnable ? "1" : "0", "BlackWhite");
  live->SetValue("Count", count, "BlackWhite");
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    const BlackWhite& r = ranges[static_cast<size_t>(i)];
    live->SetValue("IPBegin" + n, r.IPBegin, "BlackWhite");
    live->SetValue("IPEnd" + n, r.IPEnd, "BlackWhite");
    live->SetValue("Access" + n, r.Access ? 1 : 0, "BlackWhite");
  }

  // The lock of "liveserver.ini" is held while "cmsserver.ini" is written:
  // the daemon, told afterwards, finds both changed together.
  // A settings change must not be answered as stored while its CMS half
  // waits on another writer: then nothing is stored.
  bool cmsWritten = false;
  if (updateCms) {
    std::unique_ptr<CIniFile> cms = CgiOpenSettings(kCmsIni, true, &busy);
    if (busy) {
      CantOpen(kCmsIni, true);
      return 0;
    }
    if (cms) cmsWritten = WriteCms(*cms, cmsEnable, cmsPort, cmsMaxConn);
  }
  const bool liveWritten = live->FlushToFile();
  if (liveWritten || cmsWritten) NotifyBackupConfToFlash(kLiveIni);
  if (liveWritten) CgiSendCommand(CAMMSG_TYPE_ALL_CHANNELS, "SERVER");
  if (cmsWritten) CgiSendCommand(CAMMSG_TYPE_ALL_CHANNELS, "CMSSERV");
  if (!liveWritten) {
    CantOpen(kLiveIni);
    return 0;
  }
  RedirectTo("/web/nvr/liveserver.html");
  return 0;
}

int cgi_ipcam_cmsserver_xml() {
  bool busy = false;
  std::unique_ptr<CIniFile> cms = CgiOpenSettings(kCmsIni, false, &busy);
  if (!cms) {
    CantOpen(kCmsIni, busy);
    return 0;
  }
  XmlHead();
  PrintCmsBlock(*cms);
  printf("</Root>\n");
  return 0;
}

int cgi_ipcam_cmsserver_update() {
  const bool enable = CgiIntParam("CMSEnable", 0) == 1;
  const int port = CgiIntParam("CMSPort", 5170);
  const int maxConn = CgiIntParam("CMSMaxConn", 8);
  bool busy = false;
  std::unique_ptr<CIniFile> cms = CgiOpenSettings(kCmsIni, true, &busy);
  if (!cms || !WriteCms(*cms, enable, port, maxConn)) {
    CantOpen(kCmsIni, busy);
    return 0;
  }
  NotifyBackupConfToFlash(kCmsIni);
  CgiSendCommand(CAMMSG_TYPE_ALL_CHANNELS, "CMSSERV");
  CgiLowerHeaderLines("text/plain");
  printf("CMS UPDATE OK");
  return 0;
}
