#include "IODevice/IOBOXManager.h"

#include <cstring>

#include "base/QvAssert.h"
#include "core/DataCallback.h"

CIOBOXManager::~CIOBOXManager() { ReleaseAllIOBOX(); }

void CIOBOXManager::SetLinkTiming(const IOBOXLinkTiming& timing) {
  CWriterLock g(m_lock);
  m_timing = timing;
}

void CIOBOXManager::AddIOBOX(EIOType type, DWORD dwDeviceID, const char* address, int port, int addressId) {
  const char* addr = address != nullptr ? address : "";
  CWriterLock g(m_lock);
  for (CIOBOXTCPReceiver* link : m_vIOBOXTCPReceiver) {
    if (link->GetPort() == port && strcmp(link->GetAddress(), addr) == 0) {
      link->AddNewIOBox(EIOBOXIndexAndID(type, dwDeviceID, addressId));
      return;
    }
  }
  CIOBOXTCPReceiver* link = new CIOBOXTCPReceiver(addr, port, m_timing);
  link->AddNewIOBox(EIOBOXIndexAndID(type, dwDeviceID, addressId));
  link->RegisterIOStatusCallBack(IOBOXIOStatusCallback, this);
  link->Create();
  m_vIOBOXTCPReceiver.push_back(link);
}

CIOBOXTCPReceiver* CIOBOXManager::FindLink(DWORD dwDeviceID) {
  for (CIOBOXTCPReceiver* link : m_vIOBOXTCPReceiver)
    if (link->IsIOBOXIDExisted(dwDeviceID)) return link;
  return nullptr;
}

BOOL CIOBOXManager::SetOutput(DWORD dwDeviceID, int pin, BOOL on) {
  CReaderLock g(m_lock);
  CIOBOXTCPReceiver* link = FindLink(dwDeviceID);
  if (link == nullptr) {
    QV_ASSERT_FAILF("output for unknown I/O box %u", static_cast<unsigned>(dwDeviceID));
    return FALSE;
  }
  return link->SetOutput(dwDeviceID, pin, on);
}

int CIOBOXManager::GetInputPinCount(DWORD dwDeviceID) {
  CReaderLock g(m_lock);
  CIOBOXTCPReceiver* link = FindLink(dwDeviceID);
  return link != nullptr ? link->GetInputPinCount(dwDeviceID) : 0;
}

int CIOBOXManager::GetOutputPinCount(DWORD dwDeviceID) {
  CReaderLock g(m_lock);
  CIOBOXTCPReceiver* link = FindLink(dwDeviceID);
  if (link == nullptr) {
    QV_ASSERT_FAILF("no I/O box %u", static_cast<unsigned>(dwDeviceID));
    return 0;
  }
  return link->GetOutputPinCount(dwDeviceID);
}

void CIOBOXManager::ReleaseAllIOBOX() {
  std::vector<CIOBOXTCPReceiver*> links;
  {
    CWriterLock g(m_lock);
    links.swap(m_vIOBOXTCPReceiver);
  }
  for (CIOBOXTCPReceiver* link : links) delete link;
}
