#include "base/IPFilter.h"

CIPFilter::CIPFilter() : m_bEnableWhite(FALSE), m_bEnableBlack(FALSE) {}

CIPFilter& CIPFilter::operator=(const CIPFilter& other) {
  if (this == &other) return *this;
  CQvAutoLock lock(&m_CritSec);
  m_List = other.m_List;
  m_bEnableWhite = other.m_bEnableWhite;
  m_bEnableBlack = other.m_bEnableBlack;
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
