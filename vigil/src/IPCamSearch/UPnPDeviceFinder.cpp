#include "IPCamSearch/UPnPDeviceFinder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "IPCamSearch/TolmoSearch.h"
#include "base/NetResolve_linux.h"
#include "base/QvAssert.h"
#include "base/UdpSocket_linux.h"
#include "base/utils_text.h"

namespace {

constexpr const char* kDevice = "egiga0";
constexpr const char* kGroup = "239.255.255.250";
constexpr uint16_t kSsdpPort = 1900;
constexpr DWORD kStopRequest = 1;
constexpr DWORD kCloseWaitMs = 10000;

uint32_t GroupAddress() {
  uint32_t group = 0;
  NetParseIPv4(kGroup, &group);
  return group;
}

bool Listed(const std::vector<QvString>& list, const QvString& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

UPnPFinderTiming& FinderTiming() {
  static UPnPFinderTiming timing;
  return timing;
}

CUPnPDeviceFinder::CUPnPDeviceFinder() { m_rcvd_buf[0] = '\0'; }

CUPnPDeviceFinder::~CUPnPDeviceFinder() {
  CancelAsyncFind();
  for (int& fd : m_opened) {
    if (fd >= 0) NetClose(fd);
    fd = -1;
  }
}

void CUPnPDeviceFinder::RegisterCallback(fnSearchCB cb, DWORD userData) {
  m_fnCB = cb;
  m_dwUserData = userData;
}

void CUPnPDeviceFinder::RegisterCallbackExt(fnSearchCBExt cb, DWORD userData) {
  if (ThreadExists()) return;
  m_fnCBExt = cb;
  m_dwUserDataExt = userData;
}

BOOL CUPnPDeviceFinder::StartAsyncFind() {
  if (!ThreadExists()) Create();
  return TRUE;
}

BOOL CUPnPDeviceFinder::CancelAsyncFind() {
  {
    CQvAutoLock lock(&m_cs);
    if (m_sock != -1) {
      NetShutdown(m_sock);
      m_sock = -1;
    }
    if (m_sock2 != -1) {
      NetShutdown(m_sock2);
      m_sock2 = -1;
    }
  }
  // Not under m_cs: the thread may be waiting for it in the group callback.
  if (ThreadExists()) {
    if (!IsThreadFinished()) CallWorker(kStopRequest);
    Close(kCloseWaitMs, TRUE);
  }
  return TRUE;
}

void CUPnPDeviceFinder::format_upnp_discover_msg(char* buffer, const char* target, int waitSeconds) {
  if (buffer == nullptr || target == nullptr) return;
  sprintf(buffer,
          "M-SEARCH * HTTP/1.1\r\n"
          "HOST: %s:%d\r\n"
          "ST:%s\r\n"
          "MAN:\"ssdp:discover\"\r\n"
          "MX:%d\r\n"
          "\r\n",
          kGroup, kSsdpPort, target, waitSeconds);
}

int CUPnPDeviceFinder::create_discover_sock() {
  int sock = NetUdpSocket();
  if (sock < 0) return -1;
  m_opened[0] = sock;
  NetSetReuseAddress(sock, true);
  if (!NetBindToDevice(sock, kDevice)) QV_ASSERT_FAILF("cannot bind to %s", kDevice);
  int sock2 = NetUdpSocket();
  {
    CQvAutoLock lock(&m_cs);
    m_sock = sock;
  }
  if (sock2 < 0) return -1;
  m_opened[1] = sock2;
  const uint32_t group = GroupAddress();
  NetJoinGroup(sock2, group, 0);
  NetSetReuseAddress(sock2, true);
  NetSetMulticastLoop(sock2, false);
  if (!NetBindToDevice(sock2, kDevice)) QV_ASSERT_FAILF("cannot bind to %s", kDevice);
  NetBind(sock2, group, kSsdpPort);
  {
    CQvAutoLock lock(&m_cs);
    m_sock2 = sock2;
  }
  return sock;
}

void CUPnPDeviceFinder::send_mltcst_discover() {
  char msg[128];
  format_upnp_discover_msg(msg, "upnp:rootdevice", 3);
  CQvAutoLock lock(&m_cs);
  if (m_sock == -1) return;
  const uint32_t group = GroupAddress();
  for (int i = 0; i < 2; ++i) NetSendTo(m_sock, msg, static_cast<unsigned>(strlen(msg)), group, kSsdpPort);
}

int CUPnPDeviceFinder::upnp_recv() {
  int socks[2];
  {
    CQvAutoLock lock(&m_cs);
    socks[0] = m_sock;
    socks[1] = m_sock2;
  }
  if (socks[0] == -1 && socks[1] == -1) {
    // No socket to wait on: pass the turn, but answer a stop at once.
    WaitRequest(static_cast<DWORD>(FinderTiming().waitMs), nullptr);
    return 0;
  }
  bool ready[2];
  int rc = NetWaitReadableAny(socks, ready, 2, FinderTiming().waitMs);
  if (rc < 0) return -1;
  if (rc == 0) return 0;
  int len = 0;
  for (int i = 0; i < 2; ++i) {
    if (!ready[i]) continue;
    uint32_t from = 0;
    len = NetRecvFrom(socks[i], m_rcvd_buf, kRecvBufferSize - 1, &from, nullptr);
    if (len < 0) len = 0;
    m_rcvd_buf[len] = '\0';
    if (len <= 0) continue;
    const QvString sender = NetIPv4Text(from);
    if (Listed(m_Addr, sender)) continue;
    m_Addr.push_back(sender);
    if (m_fnCB == nullptr) continue;
    if (i == 1) {
      CQvAutoLock lock(&m_cs);
      m_fnCB(m_dwUserData, reinterpret_cast<BYTE*>(m_rcvd_buf), len, sender.c_str());
    } else {
      m_fnCB(m_dwUserData, reinterpret_cast<BYTE*>(m_rcvd_buf), len, sender.c_str());
    }
  }
  return len;
}

DWORD CUPnPDeviceFinder::ThreadProc() {
  std::vector<IPCamSearchBase*> searchers;
  if (m_fnCBExt != nullptr) {
    CreateSearchObjects(searchers);
    InitializeSearchObjects(searchers);
    DiscoverSearchObjects(searchers);
  }
  create_discover_sock();
  send_mltcst_discover();
  DWORD sent = GetMsCount();
  m_Addr.clear();
  for (;;) {
    DWORD request = 0;
    if (CheckRequest(&request)) {
      Reply(0);
      if (request == kStopRequest) break;
    }
    if (m_fnCBExt != nullptr) {
      HandleSearchObjects(searchers, m_Addr, m_fnCBExt, m_dwUserDataExt);
      DiscoverSearchObjects(searchers);
    }
    upnp_recv();
    if (GetMsCount() - sent > static_cast<DWORD>(FinderTiming().repeatMs)) {
      send_mltcst_discover();
      sent = GetMsCount();
    }
  }
  if (m_fnCBExt != nullptr) {
    UninitializeSearchObjects(searchers);
    ReleaseSearchObjects(searchers);
  }
  return 0;
}

void CreateSearchObjects(std::vector<IPCamSearchBase*>& list) {
  list.clear();
  list.push_back(new TolmoSearch);
}

void InitializeSearchObjects(std::vector<IPCamSearchBase*>& list) {
  for (IPCamSearchBase* s : list)
    if (s != nullptr) s->Initialize();
}

void DiscoverSearchObjects(std::vector<IPCamSearchBase*>& list) {
  for (IPCamSearchBase* s : list)
    if (s != nullptr) s->Discover();
}

void UninitializeSearchObjects(std::vector<IPCamSearchBase*>& list) {
  for (IPCamSearchBase* s : list)
    if (s != nullptr) s->Uninitialize();
}

void ReleaseSearchObjects(std::vector<IPCamSearchBase*>& list) {
  while (!list.empty()) {
    delete list.back();
    list.pop_back();
  }
}

void HandleSearchObjects(std::vector<IPCamSearchBase*>& list, std::vector<QvString>& addresses, fnSearchCBExt cb,
                         DWORD userData) {
  if (list.empty() || cb == nullptr) return;
  for (IPCamSearchBase* s : list) {
    if (s == nullptr) continue;
    CameraInfo info;
    while (s->GetResult(info)) {
      if (Listed(addresses, info.ip)) continue;
      addresses.push_back(info.ip);
      cb(userData, info.ip.c_str(), info.http_port, info.mac.c_str(), info.vendor.c_str(), info.model.c_str());
    }
  }
}
