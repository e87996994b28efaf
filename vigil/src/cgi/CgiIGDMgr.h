// The home router's side of port forwarding: Internet gateway devices found
// with UPnP, their port mappings, and mappings added and deleted.
//
// CQvIGDMgr is the abstract manager; CMiniUPnPCMgr implements it with
// miniupnpc. Results: 0 success, -1 an unspecified error, -2 invalid
// arguments, a positive value the UPnP error code the gateway answered.
//
// One request, one manager, one thread; calls block until the gateway
// answers or time-outs pass (the web command bounds the whole request).
// What is read from a gateway is bounded: its description at 64 KiB, each
// of its SOAP answers at 64 KiB within 3 s (an exchange that fails so is
// -1). A mapping list holds at most 256 entries.
#pragma once

#include <miniupnpc/igd_desc_parse.h>
#include <miniupnpc/miniupnpc.h>

#include <string>
#include <vector>

struct QvIGD {
  virtual ~QvIGD() = default;
  std::string MyAddr;     // host of the gateway's base URL (GetIGDAddr)
  std::string ModelDesc;  // the root device's modelDescription, at most 127 characters
  std::string CtrlUrl;    // the WAN connection service
  std::string SrvType;
  std::string CtrlUrl_CIF;  // the WAN common interface configuration service
  std::string SrvType_CIF;
};

// One port mapping; every field text.
struct PortMap {
  std::string Proto;  // "TCP" or "UDP"
  std::string InPort;
  std::string InAddr;
  std::string OutPort;
  std::string OutAddr;
  std::string RedirectHost;
  std::string Desc;
};

struct ConnInfo {
  std::string OutAddr, ConnType, Status, LastConnError;
  unsigned int Uptime = 0, Brup = 0, Brdown = 0, BytesSent = 0, BytesReceived = 0, PacketsReceived = 0, PacketsSent = 0;
};

// The description every mapping the recorder adds carries.
constexpr const char* kPortMapDescription = "ZYLO Inc";

class CQvIGDMgr {
 public:
  virtual ~CQvIGDMgr() = default;
  // The gateways of the last discovery, in discovery order; the manager's.
  const std::vector<QvIGD*>& IgdList() const { return m_IgdList; }

  virtual int Discover() = 0;
  virtual int ListRedirect(const std::string& ctrlUrl, const std::string& srvType, std::vector<PortMap>& maps) = 0;
  virtual int AddRedirect(const std::string& ctrlUrl, const std::string& srvType, const std::string& inAddr,
                          const std::string& inPort, const std::string& outPort, const std::string& proto) = 0;
  virtual int DelRedirect(const std::string& ctrlUrl, const std::string& srvType, const std::string& outPort,
                          const std::string& proto) = 0;
  virtual int GetConnStatus(const std::string& ctrlUrl, const std::string& srvType, const std::string& ctrlUrlCif,
                            const std::string& srvTypeCif, ConnInfo& info) = 0;

 protected:
  std::vector<QvIGD*> m_IgdList;
};

// A gateway with what miniupnpc returned for it.
struct MiniUPnPC : QvIGD {
  UPNPDev* Dev = nullptr;  // its entry in the discovery's device list
  UPNPUrls Urls{};
  IGDdatas Data{};
};

class CMiniUPnPCMgr : public CQvIGDMgr {
 public:
  CMiniUPnPCMgr() = default;
  ~CMiniUPnPCMgr() override;
  CMiniUPnPCMgr(const CMiniUPnPCMgr&) = delete;
  CMiniUPnPCMgr& operator=(const CMiniUPnPCMgr&) = delete;

  int Discover() override;
  int ListRedirect(const std::string& ctrlUrl, const std::string& srvType, std::vector<PortMap>& maps) override;
  int AddRedirect(const std::string& ctrlUrl, const std::string& srvType, const std::string& inAddr,
                  const std::string& inPort, const std::string& outPort, const std::string& proto) override;
  int DelRedirect(const std::string& ctrlUrl, const std::string& srvType, const std::string& outPort,
                  const std::string& proto) override;
  int GetConnStatus(const std::string& ctrlUrl, const std::string& srvType, const std::string& ctrlUrlCif,
                    const std::string& srvTypeCif, ConnInfo& info) override;

  // Frees the device list and every gateway's URL set; empties the list.
  void DestroyIGDList();

 private:
  UPNPDev* upnpc_devlist = nullptr;
};

// The host of a gateway's URL: the text between "//" and the last ':';
// everything after "//" when that ':' stands before it; "" without "//" or
// ':'.
std::string GetIGDAddr(const std::string& url);

// The root device's "modelDescription" of a device description, entities
// undone, at most 127 characters; "" when it has none.
std::string RootModelDescription(const std::string& description);
