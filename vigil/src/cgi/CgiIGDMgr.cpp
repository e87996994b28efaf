#include "cgi/CgiIGDMgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/HttpHelper.h"
#include "cgi/CgiGatewaySoap.h"
#include "cgi/CgiText.h"

namespace {

constexpr const char* kIgdType = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";
constexpr int kDiscoverMs = 2000;
constexpr size_t kMaxModelDesc = 127;
// The device description is read here, bounded (miniupnpc's own fetch reads
// whatever a device sends): a gateway's description is a few kilobytes; a
// longer or slower one is no gateway's.
constexpr int kDescriptionBytes = 64 * 1024;
constexpr int kDescriptionMs = 3000;
// Mapping walks end at the first error; this bounds a gateway that never
// sends one (a home router holds a few dozen).
constexpr int kMaxMappings = 256;

bool KnownProto(const std::string& proto) { return proto == "TCP" || proto == "UDP"; }

// A description that names a WAN connection service with a control URL.
bool IsGateway(const MiniUPnPC& igd) {
  const char* type = igd.Data.first.servicetype;
  return igd.Urls.controlURL != nullptr && igd.Urls.controlURL[0] != '\0' &&
         (strstr(type, ":WANIPConnection:") != nullptr || strstr(type, ":WANPPPConnection:") != nullptr);
}

// The device description at url ("http://host[:port]/path"), "" on failure.
std::string FetchDescription(const char* url) {
  GatewayUrl target;
  if (!SplitGatewayUrl(url, target)) return "";
  CHttpHelper http(target.host.c_str(), static_cast<DWORD>(target.port));
  http.SetResponseTimeout(kDescriptionMs);
  std::vector<char> buf(kDescriptionBytes + 1, '\0');
  int status = 0;
  if (!http.HttpOperationRead(target.path.c_str(), buf.data(), kDescriptionBytes, kDescriptionMs, status) ||
      status != 200) {
    return "";
  }
  return std::string(buf.data(), strnlen(buf.data(), kDescriptionBytes));
}

// The gateway's answers below are read as miniupnpc's calls of the same
// names read them: the same elements, cut to the same lengths, the same
// results; but a failed exchange is -1, and an HTTP error without a UPnP
// fault is no success.

// The element's text, at most max characters; "" when absent.
std::string Field(CSoapAnswer& answer, const char* name, size_t max) {
  const char* value = answer.Value(name);
  return value != nullptr ? std::string(value).substr(0, max) : std::string();
}

// The element's unsigned number; 0 when absent or no number.
unsigned int Number(CSoapAnswer& answer, const char* name) {
  const char* value = answer.Value(name);
  unsigned int n = 0;
  if (value != nullptr) sscanf(value, "%u", &n);
  return n;
}

int GetExternalIPAddress(const std::string& ctrlUrl, const std::string& srvType, std::string& outAddr) {
  CSoapAnswer answer;
  if (GatewaySoapCall(ctrlUrl, srvType, "GetExternalIPAddress", {}, answer) != 0) return -1;
  outAddr = Field(answer, "NewExternalIPAddress", 15);
  return answer.Result(answer.Value("NewExternalIPAddress") != nullptr ? 0 : -1);
}

int GetGenericPortMappingEntry(const std::string& ctrlUrl, const std::string& srvType, int index, PortMap& map) {
  CSoapAnswer answer;
  if (GatewaySoapCall(ctrlUrl, srvType, "GetGenericPortMappingEntry", {{"NewPortMappingIndex", std::to_string(index)}},
                      answer) != 0) {
    return -1;
  }
  map.RedirectHost = Field(answer, "NewRemoteHost", 63);
  map.OutPort = Field(answer, "NewExternalPort", 5);
  map.Proto = Field(answer, "NewProtocol", 3);
  map.InPort = Field(answer, "NewInternalPort", 5);
  map.InAddr = Field(answer, "NewInternalClient", 15);
  map.Desc = Field(answer, "NewPortMappingDescription", 79);
  return answer.Result(answer.Value("NewExternalPort") != nullptr ? 0 : -1);
}

int AddPortMapping(const std::string& ctrlUrl, const std::string& srvType, const std::string& outPort,
                   const std::string& inPort, const std::string& inAddr, const std::string& proto) {
  CSoapAnswer answer;
  if (GatewaySoapCall(ctrlUrl, srvType, "AddPortMapping",
                      {{"NewRemoteHost", ""},
                       {"NewExternalPort", outPort},
                       {"NewProtocol", proto},
                       {"NewInternalPort", inPort},
                       {"NewInternalClient", inAddr},
                       {"NewEnabled", "1"},
                       {"NewPortMappingDescription", kPortMapDescription},
                       {"NewLeaseDuration", "0"}},
                      answer) != 0) {
    return -1;
  }
  return answer.Result(0);
}

// The internal client the gateway holds for a mapping.
int GetSpecificPortMappingEntry(const std::string& ctrlUrl, const std::string& srvType, const std::string& outPort,
                                const std::string& proto, std::string& client) {
  CSoapAnswer answer;
  if (GatewaySoapCall(ctrlUrl, srvType, "GetSpecificPortMappingEntry",
                      {{"NewRemoteHost", ""}, {"NewExternalPort", outPort}, {"NewProtocol", proto}}, answer) != 0) {
    return -1;
  }
  client = Field(answer, "NewInternalClient", 15);
  return answer.Result(answer.Value("NewInternalClient") != nullptr ? 0 : -1);
}

int DeletePortMapping(const std::string& ctrlUrl, const std::string& srvType, const std::string& outPort,
                      const std::string& proto) {
  CSoapAnswer answer;
  if (GatewaySoapCall(ctrlUrl, srvType, "DeletePortMapping",
                      {{"NewRemoteHost", ""}, {"NewExternalPort", outPort}, {"NewProtocol", proto}}, answer) != 0) {
    return -1;
  }
  return answer.Result(0);
}

}  // namespace

std::string GetIGDAddr(const std::string& url) {
  const size_t slashes = url.find("//");
  const size_t colon = url.rfind(':');
  if (slashes == std::string::npos || colon == std::string::npos) return "";
  const size_t start = slashes + 2;
  if (colon < start) return url.substr(start);
  return url.substr(start, colon - start);
}

std::string RootModelDescription(const std::string& description) {
  // The root device's own elements stand before its device list.
  const size_t device = description.find("<device>");
  if (device == std::string::npos) return "";
  const size_t children = description.find("<deviceList>", device);
  const std::string own =
      description.substr(device, children == std::string::npos ? std::string::npos : children - device);
  const char* open = "<modelDescription>";
  const size_t start = own.find(open);
  if (start == std::string::npos) return "";
  const size_t from = start + strlen(open);
  const size_t end = own.find("</modelDescription>", from);
  if (end == std::string::npos) return "";
  return CgiXmlUnescaped(own.substr(from, end - from)).substr(0, kMaxModelDesc);
}

CMiniUPnPCMgr::~CMiniUPnPCMgr() { DestroyIGDList(); }

void CMiniUPnPCMgr::DestroyIGDList() {
  for (QvIGD* igd : m_IgdList) {
    MiniUPnPC* m = static_cast<MiniUPnPC*>(igd);
    FreeUPNPUrls(&m->Urls);
    delete m;
  }
  m_IgdList.clear();
  if (upnpc_devlist != nullptr) freeUPNPDevlist(upnpc_devlist);
  upnpc_devlist = nullptr;
}

int CMiniUPnPCMgr::Discover() {
  DestroyIGDList();
  int error = 0;
  upnpc_devlist = upnpDiscover(kDiscoverMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
  for (UPNPDev* dev = upnpc_devlist; dev != nullptr; dev = dev->pNext) {
    if (dev->st == nullptr || strcmp(dev->st, kIgdType) != 0) continue;
    const std::string description = FetchDescription(dev->descURL);
    if (description.empty()) continue;
    MiniUPnPC* igd = new MiniUPnPC;
    igd->Dev = dev;
    parserootdesc(description.data(), static_cast<int>(description.size()), &igd->Data);
    GetUPNPUrls(&igd->Urls, &igd->Data, dev->descURL, dev->scope_id);
    if (!IsGateway(*igd)) {
      FreeUPNPUrls(&igd->Urls);
      delete igd;
      continue;
    }
    igd->MyAddr = GetIGDAddr(igd->Data.urlbase[0] != '\0' ? igd->Data.urlbase : dev->descURL);
    igd->ModelDesc = RootModelDescription(description);
    igd->CtrlUrl = igd->Urls.controlURL != nullptr ? igd->Urls.controlURL : "";
    igd->SrvType = igd->Data.first.servicetype;
    igd->CtrlUrl_CIF = igd->Urls.controlURL_CIF != nullptr ? igd->Urls.controlURL_CIF : "";
    igd->SrvType_CIF = igd->Data.CIF.servicetype;
    m_IgdList.push_back(igd);
  }
  return 0;
}

int CMiniUPnPCMgr::ListRedirect(const std::string& ctrlUrl, const std::string& srvType, std::vector<PortMap>& maps) {
  std::string outAddr;
  const int r = GetExternalIPAddress(ctrlUrl, srvType, outAddr);
  if (r != 0) return r;
  maps.clear();
  for (int i = 0; i < kMaxMappings; ++i) {
    PortMap map;
    if (GetGenericPortMappingEntry(ctrlUrl, srvType, i, map) != 0) break;
    map.OutAddr = outAddr;
    maps.push_back(map);
  }
  return 0;
}

int CMiniUPnPCMgr::AddRedirect(const std::string& ctrlUrl, const std::string& srvType, const std::string& inAddr,
                               const std::string& inPort, const std::string& outPort, const std::string& proto) {
  if (inAddr.empty() || inPort.empty() || outPort.empty() || proto.empty() || !KnownProto(proto)) return -1;
  int r = AddPortMapping(ctrlUrl, srvType, outPort, inPort, inAddr, proto);
  if (r != 0) return r;
  std::string client;
  r = GetSpecificPortMappingEntry(ctrlUrl, srvType, outPort, proto, client);
  if (r != 0) return r;
  if (client.empty() || inAddr != client) return -2;
  return 0;
}

int CMiniUPnPCMgr::DelRedirect(const std::string& ctrlUrl, const std::string& srvType, const std::string& outPort,
                               const std::string& proto) {
  if (proto.empty() || outPort.empty() || !KnownProto(proto)) return -2;
  return DeletePortMapping(ctrlUrl, srvType, outPort, proto);
}

int CMiniUPnPCMgr::GetConnStatus(const std::string& ctrlUrl, const std::string& srvType, const std::string& ctrlUrlCif,
                                 const std::string& srvTypeCif, ConnInfo& info) {
  CSoapAnswer type, status, link;
  if (GatewaySoapCall(ctrlUrl, srvType, "GetConnectionTypeInfo", {}, type) == 0) {
    info.ConnType = Field(type, "NewConnectionType", 63);
  }
  if (GatewaySoapCall(ctrlUrl, srvType, "GetStatusInfo", {}, status) == 0) {
    info.Status = Field(status, "NewConnectionStatus", 63);
    info.LastConnError = Field(status, "NewLastConnectionError", 63);
    info.Uptime = Number(status, "NewUptime");
  }
  if (GatewaySoapCall(ctrlUrlCif, srvTypeCif, "GetCommonLinkProperties", {}, link) == 0) {
    info.Brdown = Number(link, "NewLayer1DownstreamMaxBitRate");
    info.Brup = Number(link, "NewLayer1UpstreamMaxBitRate");
  }
  std::string outAddr;
  if (GetExternalIPAddress(ctrlUrl, srvType, outAddr) == 0 && !outAddr.empty()) info.OutAddr = outAddr;
  return 0;
}
