#include "IPCamNAS/CamKit/CamPictureBuffer.h"

#include <cstring>
#include <new>

CCamPictureBuffer::CCamPictureBuffer(int firstSize, int maxRequest)
    : m_firstSize(firstSize), m_maxRequest(maxRequest) {}

CCamPictureBuffer::~CCamPictureBuffer() { Free(); }

void CCamPictureBuffer::Free() {
  delete[] m_data;
  m_data = nullptr;
  m_size = 0;
}

BOOL CCamPictureBuffer::Allocate(int size) {
  Free();
  if (size <= 0 || size > m_maxRequest) return FALSE;
  m_data = new (std::nothrow) BYTE[static_cast<size_t>(size)];
  if (m_data == nullptr) return FALSE;
  m_size = size;
  return TRUE;
}

BOOL CCamPictureBuffer::Enlarge(int size, BOOL copy) {
  // The limit holds even when a larger buffer is already there.
  if (size > m_maxRequest) {
    Free();
    return FALSE;
  }
  // Nothing to hold: any buffer, even none, already holds it.
  if (size <= 0 || (m_data != nullptr && m_size >= size)) return TRUE;
  long long newSize = m_size;
  if (m_data == nullptr || newSize <= 0) newSize = m_firstSize > 0 ? m_firstSize : size;
  while (newSize < size) newSize *= 2;
  if (m_data != nullptr && newSize == m_size) return TRUE;
  BYTE* grown = new (std::nothrow) BYTE[static_cast<size_t>(newSize)];
  if (grown == nullptr) {
    Free();
    return FALSE;
  }
  if (copy && m_data != nullptr) memcpy(grown, m_data, static_cast<size_t>(m_size));
  delete[] m_data;
  m_data = grown;
  m_size = static_cast<int>(newSize);
  return TRUE;
}
