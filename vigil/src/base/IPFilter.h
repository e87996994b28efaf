// CIPFilter decides from lists of allowed and denied IPv4 address ranges
// whether a client may connect. Every TCP service is one.
//
// A denied range in force wins over an allowed one; with the allowed ranges in
// force an address must lie in one of them; with both switches off everybody
// is allowed. The order of the list does not matter.
//
// Thread-safe: the accept thread reads the filter under m_CritSec while an
// owner that reloads its settings replaces it under the same lock.
#pragma once

#include <netinet/in.h>

#include <vector>

#include "base/Types.h"
#include "base/wxutil_linux.h"

struct IPFilterItem {
  DWORD IPStart;    // host byte order
  DWORD IPEnd;      // host byte order, inclusive
  BOOL bWhiteItem;  // non-zero: an allowed range; zero: a denied range
  IPFilterItem() : IPStart(0), IPEnd(0), bWhiteItem(FALSE) {}
  IPFilterItem(DWORD start, DWORD end, BOOL white) : IPStart(start), IPEnd(end), bWhiteItem(white) {}
};

class CIPFilter {
 public:
  // An empty list with both switches off: everybody is allowed.
  CIPFilter();
  // Copies other's switches and list, read under its lock, then stores them
  // under this filter's (never both at once).
  CIPFilter& operator=(const CIPFilter& other);

  // Whether a client with this address (host byte order) may connect.
  BOOL Allow(DWORD dwAddress);
  // The same for a socket address (network byte order).
  BOOL Allow(const sockaddr_in& addr);

  // Replaces switches and list in one step under the lock.
  void SetFilter(BOOL bEnableWhite, BOOL bEnableBlack, const std::vector<IPFilterItem>& items);

 protected:
  // Guarded by m_CritSec.
  std::vector<IPFilterItem> m_List GUARDED_BY(m_CritSec);
  BOOL m_bEnableWhite GUARDED_BY(m_CritSec);
  BOOL m_bEnableBlack GUARDED_BY(m_CritSec);
  mutable CQvCritSec m_CritSec;
};
