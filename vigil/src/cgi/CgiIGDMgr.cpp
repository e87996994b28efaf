#include "cgi/CgiIGDMgr.h"

#include <miniupnpc/upnpcommands.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/HttpHelper.h"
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
  if (url == nullptr || strncmp(url, "http://", 7) != 0) return "";
  const std::string rest = url + 7;
  const size_t slash = rest.find('/');
  const std::string hostPort = rest.substr(0, slash);
  const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  const size_t colon = hostPort.rfind(':');
  const std::string host = hostPort.substr(0, colon);
  const int port = colon == std::string::npos ? 80 : atoi(hostPort.c_str() + colon + 1);
  if (host.empty() || port < 1 || port > 65535) return "";
  CHttpHelper http(host.c_str(), static_cast<DWORD>(port));
  http.SetResponseTimeout(kDescriptionMs);
  std::vector<char> buf(kDescriptionBytes + 1, '\0');
  int status = 0;
  if (!http.HttpOperationRead(path.c_str(), buf.data(), kDescriptionBytes, kDescriptionMs, status) || status != 200) {
    return "";
  }
  return std::string(buf.data(), strnlen(buf.data(), kDescriptionBytes));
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
  const std::string own = description.substr(device, children == std::string::npos ? std::string::npos
                                                                                     : children - device);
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
  char outAddr[40] = {};
  const int r = UPNP_GetExternalIPAddress(ctrlUrl.c_str(), srvType.c_str(), outAddr);
  if (r != 0) return r;
  maps.clear();
  for (int i = 0; i < kMaxMappings; ++i) {
    char index[8], outPort[8] = {}, inAddr[40] = {}, inPort[8] = {}, proto[8] = {}, desc[96] = {}, enabled[8] = {},
                   host[80] = {}, duration[24] = {};
    snprintf(index, sizeof(index), "%d", i);
    if (UPNP_GetGenericPortMappingEntry(ctrlUrl.c_str(), srvType.c_str(), index, outPort, inAddr, inPort, proto, desc,
                                        enabled, host, duration) != 0) {
      break;
    }
    maps.push_back({proto, inPort, inAddr, outPort, outAddr, host, desc});
  }
  return 0;
}

int CMiniUPnPCMgr::AddRedirect(const std::string& ctrlUrl, const std::string& srvType, const std::string& inAddr,
                               const std::string& inPort, const std::string& outPort, const std::string& proto) {
  if (inAddr.empty() || inPort.empty() || outPort.empty() || proto.empty() || !KnownProto(proto)) return -1;
  int r = UPNP_AddPortMapping(ctrlUrl.c_str(), srvType.c_str(), outPort.c_str(), inPort.c_str(), inAddr.c_str(),
                              kPortMapDescription, proto.c_str(), nullptr, "0");
  if (r != 0) return r;
  char client[40] = {}, port[8] = {}, desc[96] = {}, enabled[8] = {}, duration[24] = {};
  r = UPNP_GetSpecificPortMappingEntry(ctrlUrl.c_str(), srvType.c_str(), outPort.c_str(), proto.c_str(), nullptr,
                                       client, port, desc, enabled, duration);
  if (r != 0) return r;
  if (client[0] == '\0' || inAddr != client) return -2;
  return 0;
}

int CMiniUPnPCMgr::DelRedirect(const std::string& ctrlUrl, const std::string& srvType, const std::string& outPort,
                               const std::string& proto) {
  if (proto.empty() || outPort.empty() || !KnownProto(proto)) return -2;
  return UPNP_DeletePortMapping(ctrlUrl.c_str(), srvType.c_str(), outPort.c_str(), proto.c_str(), nullptr);
}

int CMiniUPnPCMgr::GetConnStatus(const std::string& ctrlUrl, const std::string& srvType,
                                 const std::string& ctrlUrlCif, const std::string& srvTypeCif, ConnInfo& info) {
  char type[72] = {}, status[72] = {}, lastError[72] = {}, outAddr[40] = {};
  UPNP_GetConnectionTypeInfo(ctrlUrl.c_str(), srvType.c_str(), type);
  info.ConnType = type;
  UPNP_GetStatusInfo(ctrlUrl.c_str(), srvType.c_str(), status, &info.Uptime, lastError);
  info.Status = status;
  info.LastConnError = lastError;
  UPNP_GetLinkLayerMaxBitRates(ctrlUrlCif.c_str(), srvTypeCif.c_str(), &info.Brdown, &info.Brup);
  if (UPNP_GetExternalIPAddress(ctrlUrl.c_str(), srvType.c_str(), outAddr) == 0 && outAddr[0] != '\0') {
    info.OutAddr = outAddr;
  }
  return 0;
}
