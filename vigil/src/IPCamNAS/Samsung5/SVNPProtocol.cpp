#include "IPCamNAS/Samsung5/SVNPProtocol.h"

#include <cstring>
#include <new>

void CSVNPProtocol::Clear() {
  if (m_pBuff != nullptr) memset(m_pBuff, 0, static_cast<size_t>(m_nLength));
}

void CSVNPProtocol::Release() {
  delete[] m_pBuff;
  m_pBuff = nullptr;
  m_nLength = 0;
}

int CSVNPProtocol::Allocate(int length) {
  Release();
  m_pBuff = new (std::nothrow) BYTE[static_cast<size_t>(length)]();
  if (m_pBuff == nullptr) return 0;
  m_nLength = length;
  return 1;
}
