// "ddnssetting": the dynamic-DNS account of "ddns.ini", and the public
// address beside the address the host name resolves to. The dynamic-DNS
// process rereads the file when the flag file appears.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/IniFile.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/SafeFile_linux.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"
#include "services/DDNSUpdater.h"

namespace {

constexpr const char* kDdnsIni = "ddns.ini";
constexpr const char* kSection = "DDNSSettings";
constexpr const char* kFlagFile = "/tmp/ddns_ini_updated";
constexpr int kDefaultInterval = 16;

void TextReply(const char* text) {
  CgiHeaderLines("text/plain");
  fputs(text, stdout);
}

void iniNotFound() { TextReply("request error: ini file not found.\n"); }
void iniBusy() { TextReply("request error: ini file busy.\n"); }

// What the updater can send: a DNS name, and DynDns's "user:password" in
// one Authorization line of at most 63 characters.
constexpr size_t kMaxAccountText = 63;
constexpr size_t kMaxHostname = 253;
constexpr size_t kMaxDynDnsCredentials = 63;

std::string Xml(const std::string& text) {
  return CgiEscaped(text, text.size(), static_cast<int>(text.size()) * 6 + 1);
}

void XmlHead() {
  CgiHeaderLines("application/xml; charset=utf-8");
  printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n");
}

void queryDDNSSettings() {
  std::unique_ptr<CIniFile> ini = CgiOpenSettings(kDdnsIni, false);
  if (!ini) {
    iniNotFound();
    return;
  }
  XmlHead();
  printf("<DDNSEnable>%d</DDNSEnable>\n", ini->GetIntValue("DDNSEnable", kSection, 0));
  printf("<DDNSServer>%s</DDNSServer>\n", Xml(ini->GetValue("DDNSServer", kSection)).c_str());
  printf("<DDNSUsername>%s</DDNSUsername>\n", Xml(ini->GetValue("DDNSUsername", kSection)).c_str());
  printf("<DDNSPassword>%s</DDNSPassword>\n", "");
  printf("<DDNSHostname>%s</DDNSHostname>\n", Xml(ini->GetValue("DDNSHostname", kSection)).c_str());
  printf("<DDNSUpdateInterval>%d</DDNSUpdateInterval>\n",
         ini->GetIntValue("DDNSUpdateInterval", kSection, kDefaultInterval));
  printf("</Root>\n");
}

void updateDDNSSettings() {
  const char* const texts[] = {"DDNSServer", "DDNSUsername", "DDNSPassword", "DDNSHostname"};
  // A line break (or a value cut short by an escaped NUL) would add keys of
  // its own to the file, or a line of its own to the provider's request.
  for (const char* name : texts) {
    const char* v = getval(name);
    if (v != nullptr && (strpbrk(v, "\r\n") != nullptr || getvalhasnul(name))) {
      TextReply("request error: bad parameter.\n");
      return;
    }
  }
  for (const char* name : {"DDNSUsername", "DDNSPassword"}) {
    const char* v = getval(name);
    if (v != nullptr && strlen(v) > kMaxAccountText) {
      TextReply("request error: bad parameter.\n");
      return;
    }
  }
  if (const char* v = getval("DDNSHostname")) {
    if (strlen(v) > kMaxHostname) {
      TextReply("request error: bad parameter.\n");
      return;
    }
  }
  bool busy = false;
  std::unique_ptr<CIniFile> ini = CgiOpenSettings(kDdnsIni, true, &busy);
  if (!ini) {
    busy ? iniBusy() : iniNotFound();
    return;
  }
  {
    // The account as it will be stored: the new values over the old ones.
    auto stored = [&](const char* name) {
      const char* v = getval(name);
      const bool keep = v == nullptr || (strcmp(name, "DDNSPassword") == 0 && v[0] == '\0');
      return keep ? ini->GetValue(name, kSection) : std::string(v);
    };
    if (stored("DDNSServer") == "DynDns" &&
        stored("DDNSUsername").size() + 1 + stored("DDNSPassword").size() > kMaxDynDnsCredentials) {
      TextReply("request error: bad parameter.\n");
      return;
    }
  }
  for (const char* name : texts) {
    const char* v = getval(name);
    if (v == nullptr || (strcmp(name, "DDNSPassword") == 0 && v[0] == '\0')) continue;
    ini->SetValue(name, v, kSection);
  }
  if (const char* v = getval("DDNSUpdateInterval")) {
    const int minutes = atoi(v);
    ini->SetValue("DDNSUpdateInterval", minutes < 2 || minutes > 256 ? kDefaultInterval : minutes, kSection);
  }
  if (const char* v = getval("DDNSEnable")) ini->SetValue("DDNSEnable", atoi(v) != 0 ? 1 : 0, kSection);
  if (!ini->FlushToFile()) {
    iniNotFound();
    return;
  }
  // Made afresh: a link planted at the name is removed, never followed.
  const std::string flag = QvRootPath(kFlagFile);
  if (!QvWriteFileNoFollow(flag.c_str(), std::string(), TRUE)) QV_ASSERT_FAILF("cannot create %s", flag.c_str());
  TextReply("ddns setting update ok.\n");
}

void currStatus() {
  const char* host = getval("hostname");
  if (host == nullptr) {
    TextReply("query current status but no hostname");
    return;
  }
  const QvString publicIp = CDDNSUpdater::GetIP();
  const QvString hostIp = CDDNSUpdater::GetIPFromHostname(host);
  XmlHead();
  printf("<CurrentIP>%s</CurrentIP>\n", Xml(publicIp.c_str()).c_str());
  printf("<CurrentDDNS>%s</CurrentDDNS>\n", Xml(host).c_str());
  printf("<CurrentDDNSIP>%s</CurrentDDNSIP>\n", Xml(hostIp.c_str()).c_str());
  printf("</Root>\n");
}

}  // namespace

int cgi_ddns() {
  const char* act = getval("ddns_act");
  if (act != nullptr && strcmp(act, "query") == 0) {
    queryDDNSSettings();
  } else if (act != nullptr && strcmp(act, "update") == 0) {
    updateDDNSSettings();
  } else if (act != nullptr && strcmp(act, "currstatus") == 0) {
    currStatus();
  } else {
    TextReply("request error: `ddns_act' was not set or mismatch.\n");
  }
  return 0;
}
