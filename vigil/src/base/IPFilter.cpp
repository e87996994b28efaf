#include "base/IPFilter.h"

#include <utility>

CIPFilter::CIPFilter() : m_bEnableWhite(FALSE), m_bEnableBlack(FALSE) {}

CIPFilter& CIPFilter::operator=(const CIPFilter& other) {
  if (this == &other) return *this;
  std::vector<IPFilterItem> list;
  BOOL white, black;
  {
    CQvAutoLock lock(&other.m_CritSec);
    list = other.m_List;
    white = other.m_bEnableWhite;
    black = other.m_bEnableBlack;
  }
  CQvAutoLock lock(&m_CritSec);
  m_List = std::move(list);
  m_bEnableWhite = white;
  m_bEnableBlack = black;
  return *this;
}

BOOL CIPFilter::Allow(DWORD dwAddress) {
  CQvAutoLock lock(&m_CritSec);
  bool allowed = !m_bEnableWhite;
  if (m_bEnableWhite) {
    for (const IPFilterItem& item : m_List) {
      if (item.bWhiteItem && item.IPStart <= dwAddress && dwAddress <= item.IPEnd) {
        allowed = true;
        break;
      }
    }
  }
  if (m_bEnableBlack) {
    for (const IPFilterItem& item : m_List) {
      if (!item.bWhiteItem && item.IPStart <= dwAddress && dwAddress <= item.IPEnd) return FALSE;
    }
  }
  return allowed ? TRUE : FALSE;
}

BOOL CIPFilter::Allow(const sockaddr_in& addr) { return Allow(static_cast<DWORD>(ntohl(addr.sin_addr.s_addr))); }

void CIPFilter::SetFilter(BOOL bEnableWhite, BOOL bEnableBlack, const std::vector<IPFilterItem>& items) {
  CQvAutoLock lock(&m_CritSec);
  m_List = items;
  m_bEnableWhite = bEnableWhite;
  m_bEnableBlack = bEnableBlack;
}
