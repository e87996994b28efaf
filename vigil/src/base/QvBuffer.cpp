#include "base/QvBuffer.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "base/QvAssert.h"

CQvBuffer::CQvBuffer() : m_fKeepData(FALSE), m_buf(nullptr), m_size(0), m_pos(0) {}

CQvBuffer::CQvBuffer(int size, BOOL fKeepData) : m_fKeepData(fKeepData), m_buf(nullptr), m_size(0), m_pos(0) {
  Create(size, fKeepData);
}

CQvBuffer::~CQvBuffer() { delete[] m_buf; }

BOOL CQvBuffer::Create(int size, BOOL fKeepData) {
  m_fKeepData = fKeepData;
  delete[] m_buf;
  m_buf = nullptr;
  m_size = 0;
  m_pos = 0;
  if (size < 0) return FALSE;
  // Not zero-filled: a large capacity given here is not touched until used.
  m_buf = new (std::nothrow) BYTE[size];
  if (m_buf == nullptr) return FALSE;
  m_size = size;
  return TRUE;
}

BOOL CQvBuffer::Enlarge(int sizeRequired) {
  if (m_size >= sizeRequired) return TRUE;
  // 64-bit, so that doubling a capacity given directly to Create cannot wrap.
  int64_t newSize = m_size > 0 ? m_size : 1024;
  while (newSize < sizeRequired && newSize <= kMaxSize) newSize *= 2;
  if (newSize > kMaxSize) return FALSE;

  BYTE* grown = new (std::nothrow) BYTE[static_cast<size_t>(newSize)]();
  if (grown == nullptr) return FALSE;
  if (m_fKeepData && m_pos > 0) memcpy(grown, m_buf, static_cast<size_t>(m_pos));
  delete[] m_buf;
  m_buf = grown;
  m_size = static_cast<int>(newSize);
  return TRUE;
}

BOOL CQvBuffer::Append(const BYTE* pData, int sizeData) {
  if (sizeData <= 0) return TRUE;
  if (pData == nullptr) return FALSE;
  if (int64_t{m_pos} + sizeData > m_size) {
    int64_t required = int64_t{m_size} + sizeData;
    if (required > kMaxSize || !Enlarge(static_cast<int>(required))) return FALSE;
  }
  memcpy(m_buf + m_pos, pData, static_cast<size_t>(sizeData));
  m_pos += sizeData;
  if (m_pos > m_size) QV_ASSERT_FAILF("buffer length %d above capacity %d", m_pos, m_size);
  return TRUE;
}

BOOL CQvBuffer::Drop(int sizeToDrop) {
  if (sizeToDrop < 0 || sizeToDrop > m_pos) return FALSE;
  if (sizeToDrop == 0) return TRUE;
  memmove(m_buf, m_buf + sizeToDrop, static_cast<size_t>(m_pos - sizeToDrop));
  m_pos -= sizeToDrop;
  if (m_pos > m_size) QV_ASSERT_FAILF("buffer length %d above capacity %d", m_pos, m_size);
  return TRUE;
}
