// CUPnPDeviceFinder looks for devices on the appliance's network for the
// camera search: its thread sends SSDP searches for root devices to
// 239.255.255.250:1900 on "egiga0", hands the first datagram of every sender
// to the datagram callback and, when a camera callback is registered, runs
// the brand searchers and hands each camera they report to it. A sender
// reported by one path is not reported again by either.
//
// Threads: the owner constructs, registers, starts, cancels and destroys;
// the finder's own thread runs the receive loop, the searchers and both
// callbacks. m_cs orders shutting the sockets down against the group
// socket's callback; CancelAsyncFind releases it before it stops the thread.
#pragma once

#include <vector>

#include "IPCamSearch/IPCamSearchBase.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

// One datagram followed by a zero byte, and its sender's dotted address
// (the description it points to is fetched only from that host).
typedef void (*fnSearchCB)(DWORD userData, BYTE* data, int length, const char* sender);
// One camera a brand searcher reported.
typedef void (*fnSearchCBExt)(DWORD userData, const char* address, int port, const char* mac, const char* brand,
                              const char* model);

// The finder's waits; tests shorten them.
struct UPnPFinderTiming {
  int waitMs = 10000;   // the longest quiet wait of one turn
  int repeatMs = 2500;  // the search is sent again after this, at a turn's end
};
UPnPFinderTiming& FinderTiming();

class CUPnPDeviceFinder : public CQvThread {
 public:
  static constexpr int kRecvBufferSize = 5120;

  CUPnPDeviceFinder();
  ~CUPnPDeviceFinder() override;

  // Before StartAsyncFind.
  void RegisterCallback(fnSearchCB cb, DWORD userData);
  // Only takes effect before the thread starts; without it no searcher runs.
  void RegisterCallbackExt(fnSearchCBExt cb, DWORD userData);
  // Starts the thread unless it runs; always TRUE.
  BOOL StartAsyncFind();
  // Shuts both sockets down (waking the thread), stops the thread and waits
  // up to 10 s for it. Safe unstarted and twice; always TRUE.
  BOOL CancelAsyncFind();

  // The 98-byte M-SEARCH and its terminator into buffer (128 bytes will do);
  // nothing for a null buffer or target.
  static void format_upnp_discover_msg(char* buffer, const char* target, int waitSeconds);

 protected:
  DWORD ThreadProc() override;

 private:
  int create_discover_sock();
  void send_mltcst_discover();
  int upnp_recv();

  CQvCritSec m_cs;
  int m_sock GUARDED_BY(m_cs) = -1;   // sending socket; unicast answers arrive on it
  int m_sock2 GUARDED_BY(m_cs) = -1;  // joined to the SSDP group
  // Finder thread, then the destructor: the descriptors to close once the
  // thread has ended (shutting down alone leaves them open).
  int m_opened[2] = {-1, -1};
  char m_rcvd_buf[kRecvBufferSize];
  // Set before the thread starts.
  DWORD m_dwUserData = 0;
  fnSearchCB m_fnCB = nullptr;
  DWORD m_dwUserDataExt = 0;
  fnSearchCBExt m_fnCBExt = nullptr;
  // Finder thread only: senders already handed on, by either path.
  std::vector<QvString> m_Addr;
};

// The search-object list of the finder's thread.
void CreateSearchObjects(std::vector<IPCamSearchBase*>& list);
void InitializeSearchObjects(std::vector<IPCamSearchBase*>& list);
void DiscoverSearchObjects(std::vector<IPCamSearchBase*>& list);
void UninitializeSearchObjects(std::vector<IPCamSearchBase*>& list);
void ReleaseSearchObjects(std::vector<IPCamSearchBase*>& list);
// Drains every searcher; a camera whose ip is not yet in addresses is added
// there and handed to cb. Nothing without searchers or without cb.
void HandleSearchObjects(std::vector<IPCamSearchBase*>& list, std::vector<QvString>& addresses, fnSearchCBExt cb,
                         DWORD userData);
