// "upnp_igd": the home router's Internet gateways found with UPnP, their
// port mappings, and the four mappings the recorder needs (web pages, live,
// playback, event notification) added or mappings deleted.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/IniFile.h"
#include "base/system_utils.h"
#include "cgi/CgiCommands.h"
#include "cgi/CgiIGDMgr.h"
#include "cgi/CgiParams.h"
#include "cgi/CgiReply.h"
#include "cgi/CgiText.h"

namespace {

constexpr size_t kMaxMapping = 63;
// The whole request: a gateway that trickles its answers or never ends its
// list holds the page no longer than this.
constexpr int kRequestMs = 6000;

// The reply's body, built while the gateway is asked and printed after.
std::string g_body;

void Add(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Add(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = nullptr;
  const int n = vasprintf(&text, format, args);
  va_end(args);
  if (n >= 0) g_body.append(text, static_cast<size_t>(n));
  free(text);
}

std::string UPnPXml(const std::string& text) {
  return CgiEscaped(text, text.size(), static_cast<int>(text.size()) * 6 + 1);
}

void xmlfmt_begin() { Add("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n"); }

void xmlfmt_end() { Add("</Root>\n"); }

void xmlfmt_errcode_gen(int code) { Add("  <ErrorCode>%d</ErrorCode>", code); }

void ErrorReply(int code) {
  xmlfmt_begin();
  xmlfmt_errcode_gen(code);
  xmlfmt_end();
}

void xmlfmt_discover_gen(const std::vector<QvIGD*>& list) {
  Add("  <ErrorCode>0</ErrorCode>");
  Add("  <IgdListHeader>");
  Add("    <Number>%d</Number>", static_cast<int>(list.size()));
  Add("  </IgdListHeader>");
  for (const QvIGD* igd : list) {
    Add("  <IGD>");
    Add("    <IpAddr>%s</IpAddr>", UPnPXml(igd->MyAddr).c_str());
    Add("    <ModelDes>%s</ModelDes>", UPnPXml(igd->ModelDesc).c_str());
    Add("    <CtrlUrl>%s</CtrlUrl>", UPnPXml(igd->CtrlUrl).c_str());
    Add("    <SrvType>%s</SrvType>", UPnPXml(igd->SrvType).c_str());
    Add("    <CtrlUrlCIF>%s</CtrlUrlCIF>", UPnPXml(igd->CtrlUrl_CIF).c_str());
    Add("    <SrvTypeCIF>%s</SrvTypeCIF>", UPnPXml(igd->SrvType_CIF).c_str());
    Add("  </IGD>");
  }
}

void xmlfmt_listredirect_gen(const std::vector<PortMap>& maps) {
  Add("  <ErrorCode>0</ErrorCode>");
  Add("  <PortMapListHeader>");
  Add("    <Number>%d</Number>", static_cast<int>(maps.size()));
  Add("  </PortMapListHeader>");
  for (const PortMap& m : maps) {
    Add("  <PortMap>");
    Add("    <Protocol>%s</Protocol>", UPnPXml(m.Proto).c_str());
    Add("    <OutboundPort>%s</OutboundPort>", UPnPXml(m.OutPort).c_str());
    Add("    <InboundAddr>%s</InboundAddr>", UPnPXml(m.InAddr).c_str());
    Add("    <InboundPort>%s</InboundPort>", UPnPXml(m.InPort).c_str());
    Add("    <Description>%s</Description>", UPnPXml(m.Desc).c_str());
    Add("  </PortMap>");
  }
}

// The mapping text: mappings separated by blanks, fields by commas
// (protocol, external port, internal address, internal port). -1 at the
// first mapping with another number of fields than the kind takes.
int urlparse_modredirect(const char* kind, const std::string& text, std::vector<PortMap>& maps) {
  maps.clear();
  const size_t want = strcmp(kind, "add") == 0 ? 4 : 2;
  size_t pos = 0;
  for (;;) {
    const size_t blank = text.find(' ', pos);
    const std::string mapping =
        text.substr(pos, blank == std::string::npos ? std::string::npos : blank - pos).substr(0, kMaxMapping);
    std::vector<std::string> fields;
    size_t f = 0;
    while (f < mapping.size()) {
      const size_t comma = mapping.find(',', f);
      const size_t end = comma == std::string::npos ? mapping.size() : comma;
      if (end > f) fields.push_back(mapping.substr(f, end - f));
      f = end + 1;
    }
    if (fields.size() != want) return -1;
    PortMap m;
    m.Proto = fields[0];
    m.OutPort = fields[1];
    if (want == 4) {
      m.InAddr = fields[2];
      m.InPort = fields[3];
    }
    maps.push_back(m);
    if (blank == std::string::npos || blank + 1 == text.size()) return 0;
    pos = blank + 1;
  }
}

int getHostAndPortInfo(int* livePort, int* playbackPort, int* cmsPort, char* host, int hostLen) {
  if (livePort == nullptr || playbackPort == nullptr || cmsPort == nullptr || host == nullptr || hostLen <= 15) {
    return -1;
  }
  if (GetIPAddr(host, hostLen) != 0) return -1;
  *livePort = 5150;
  *playbackPort = 5160;
  *cmsPort = 5170;
  std::unique_ptr<CIniFile> live = CgiOpenSettings("liveserver.ini", false);
  if (!live) return 0;
  *livePort = live->GetIntValue("Port", "LiveServer", 5150);
  *playbackPort = live->GetIntValue("Port", "PlaybackServer", 5160);
  std::unique_ptr<CIniFile> cms = CgiOpenSettings("cmsserver.ini", false);
  if (cms) *cmsPort = cms->GetIntValue("Port", "CMSServer", 5170);
  return 0;
}

// True when this request's discovery found a gateway with exactly this
// control URL and service type: the recorder talks to no other address.
bool Discovered(CQvIGDMgr& mgr, const char* ctrlUrl, const char* srvType) {
  mgr.Discover();
  for (const QvIGD* igd : mgr.IgdList()) {
    if (igd->CtrlUrl == ctrlUrl && igd->SrvType == srvType) return true;
  }
  return false;
}

void ListAction(CQvIGDMgr& mgr) {
  const char* ctrlUrl = getval("ctrlurl");
  const char* srvType = getval("srvtype");
  if (ctrlUrl == nullptr || srvType == nullptr) return ErrorReply(0);
  if (!Discovered(mgr, ctrlUrl, srvType)) return ErrorReply(-2);
  std::vector<PortMap> maps;
  const int r = mgr.ListRedirect(ctrlUrl, srvType, maps);
  if (r != 0) return ErrorReply(r);
  xmlfmt_begin();
  xmlfmt_listredirect_gen(maps);
  xmlfmt_end();
}

void AddAction(CQvIGDMgr& mgr) {
  const char* ctrlUrl = getval("ctrlurl");
  const char* srvType = getval("srvtype");
  const char* httpPort = getval("httpport");
  if (ctrlUrl == nullptr || srvType == nullptr || httpPort == nullptr) return ErrorReply(0);
  int web = atoi(httpPort);
  if (web < 1) web = 80;
  int live = 0, playback = 0, cms = 0;
  char host[256];
  if (getHostAndPortInfo(&live, &playback, &cms, host, sizeof(host)) != 0) return ErrorReply(500);
  // "TCP,%d,%s,%d TCP,%d,%s,%d TCP,%d,%s,%d, TCP,%d,%s,%d"
  auto mapping = [&](int port) { return "TCP," + std::to_string(port) + "," + host + "," + std::to_string(port); };
  const std::string text = mapping(web) + " " + mapping(live) + " " + mapping(playback) + ", " + mapping(cms);
  std::vector<PortMap> maps;
  const int parsed = urlparse_modredirect("add", text, maps);
  if (parsed != 0) return ErrorReply(parsed);
  if (!Discovered(mgr, ctrlUrl, srvType)) return ErrorReply(-2);
  for (const PortMap& m : maps) {
    const int r = mgr.AddRedirect(ctrlUrl, srvType, m.InAddr, m.InPort, m.OutPort, m.Proto);
    if (r != 0) return ErrorReply(r);
  }
  ErrorReply(0);
}

void DelAction(CQvIGDMgr& mgr) {
  const char* ctrlUrl = getval("ctrlurl");
  const char* srvType = getval("srvtype");
  const char* pmaps = getval("pmaps");
  if (ctrlUrl == nullptr || srvType == nullptr || pmaps == nullptr) return ErrorReply(0);
  std::vector<PortMap> maps;
  if (urlparse_modredirect("del", pmaps, maps) != 0) return ErrorReply(-1);
  if (!Discovered(mgr, ctrlUrl, srvType)) return ErrorReply(-2);
  for (const PortMap& m : maps) {
    const int r = mgr.DelRedirect(ctrlUrl, srvType, m.OutPort, m.Proto);
    if (r != 0) return ErrorReply(r);
  }
  ErrorReply(0);
}

void DiscoverAction(CQvIGDMgr& mgr) {
  mgr.Discover();
  xmlfmt_begin();
  xmlfmt_discover_gen(mgr.IgdList());
  xmlfmt_end();
}

// Runs action with a manager of its own on a thread of its own and prints
// its reply. A gateway that holds it past kRequestMs gets the error reply
// -1, and the process ends there, the thread still in its read.
void RunBounded(void (*action)(CQvIGDMgr&)) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;  // under mutex; g_body is the thread's until then
  };
  Shared shared;
  std::thread worker([&shared, action] {
    {
      std::unique_ptr<CQvIGDMgr> mgr(new CMiniUPnPCMgr);
      action(*mgr);
    }
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.done = true;
    shared.cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(shared.mutex);
    if (!shared.cv.wait_for(lock, std::chrono::milliseconds(kRequestMs), [&] { return shared.done; })) {
      CgiHeaderLines("application/xml; charset=utf-8");
      printf("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n  <ErrorCode>-1</ErrorCode></Root>\n");
      fflush(stdout);
      _exit(0);
    }
  }
  worker.join();
  CgiHeaderLines("application/xml; charset=utf-8");
  fwrite(g_body.data(), 1, g_body.size(), stdout);
}

}  // namespace

int cgi_upnpc_igd() {
  const char* act = getval("upnpc_igd_act");
  if (act == nullptr) return 0;
  g_body.clear();
  if (strcmp(act, "discover") == 0) {
    RunBounded(DiscoverAction);
  } else if (strcmp(act, "list_redirect") == 0) {
    RunBounded(ListAction);
  } else if (strcmp(act, "add_redirect") == 0) {
    RunBounded(AddAction);
  } else if (strcmp(act, "del_redirect") == 0) {
    RunBounded(DelAction);
  }
  return 0;
}
