#include "base/MemStream.h"

#include <cstdint>

namespace {

const DWORD kDefaultReserve = 1024;
// Bodies are small; a length past this is a negative count that was cast.
const DWORD kMaxInput = 0x7FFFFFFF;

}  // namespace

CMemOutStream::CMemOutStream(DWORD reserve) {
  if (reserve == 0 || reserve > kMaxInput) reserve = kDefaultReserve;
  m_pMem = new BYTE[reserve];
  m_dwSize = reserve;
  m_pCurrentPtr = m_pMem;
  m_dwSizeRemain = reserve;
}

CMemOutStream::~CMemOutStream() { delete[] m_pMem; }

BOOL CMemOutStream::Resize() {
  if (m_dwSize > UINT32_MAX / 2) return FALSE;
  DWORD newSize = m_dwSize * 2;
  BYTE* grown = new BYTE[newSize];
  DWORD used = GetMemSize();
  memcpy(grown, m_pMem, m_dwSize);
  delete[] m_pMem;
  m_pMem = grown;
  m_pCurrentPtr = m_pMem + used;
  m_dwSizeRemain += m_dwSize;
  m_dwSize = newSize;
  return TRUE;
}

BOOL CMemOutStream::PutBytes(const void* p, DWORD n) {
  while (m_dwSizeRemain < n) {
    if (!Resize()) return FALSE;
  }
  if (n > 0) memcpy(m_pCurrentPtr, p, n);
  m_pCurrentPtr += n;
  m_dwSizeRemain -= n;
  return TRUE;
}

BOOL CMemOutStream::PutString(const QvString& str) {
  unsigned int length = static_cast<unsigned int>(str.size());
  if (!Put(length)) return FALSE;
  return PutBytes(str.data(), length);
}

CMemInStream::CMemInStream() : m_pMem(nullptr), m_dwSize(0), m_pCurrentPtr(nullptr), m_dwSizeRemain(0) {}

CMemInStream::~CMemInStream() { delete[] m_pMem; }

void CMemInStream::SetMemInput(const BYTE* pMem, DWORD dwSize) {
  delete[] m_pMem;
  m_pMem = nullptr;
  m_dwSize = 0;
  if (pMem != nullptr && dwSize > 0 && dwSize <= kMaxInput) {
    m_pMem = new BYTE[dwSize];
    memcpy(m_pMem, pMem, dwSize);
    m_dwSize = dwSize;
  }
  m_pCurrentPtr = m_pMem;
  m_dwSizeRemain = m_dwSize;
}

BOOL CMemInStream::GetBytes(void* p, DWORD n) {
  if (m_dwSizeRemain < n) return FALSE;
  if (n > 0) memcpy(p, m_pCurrentPtr, n);
  m_pCurrentPtr += n;
  m_dwSizeRemain -= n;
  return TRUE;
}

BOOL CMemInStream::GetString(QvString& str) {
  BYTE* const start = m_pCurrentPtr;
  const DWORD remainBefore = m_dwSizeRemain;
  int length = 0;
  if (!Get(length)) return FALSE;
  if (length < 0 || static_cast<DWORD>(length) > m_dwSizeRemain) {
    // A short read leaves the position where it was, length included.
    m_pCurrentPtr = start;
    m_dwSizeRemain = remainBefore;
    return FALSE;
  }
  const char* chars = reinterpret_cast<const char*>(m_pCurrentPtr);
  str.assign(chars, strnlen(chars, static_cast<size_t>(length)));
  m_pCurrentPtr += length;
  m_dwSizeRemain -= static_cast<DWORD>(length);
  return TRUE;
}
