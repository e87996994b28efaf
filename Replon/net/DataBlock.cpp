/*
 * Copies a reply body into an owned buffer and walks it with a read pointer and a count of bytes
 * left, which move together so that a read past the end is refused.
 */
#include "Replon/net/DataBlock.h"

#include <cstring>

#include "formats/QvDayLog.h"

namespace replon {

void CDataBlock::Free() {
  m_data.reset();
  m_dwSize = 0;
  m_pRead = nullptr;
  m_dwRemain = 0;
}

// bytes must not point into this block, since the old copy is released first. A null bytes gives
// an empty block whatever length says.
void CDataBlock::Assign(const BYTE* bytes, DWORD length) {
  Free();
  m_data.reset(new BYTE[length ? length : 1]);
  if (length && bytes) memcpy(m_data.get(), bytes, length);
  m_dwSize = bytes ? length : 0;
  m_pRead = m_data.get();
  m_dwRemain = m_dwSize;
}

bool CDataBlock::ReadDword(DWORD& value) {
  if (m_dwRemain < 4) return false;
  memcpy(&value, m_pRead, 4);
  m_pRead += 4;
  m_dwRemain -= 4;
  return true;
}

int CDataBlock::ReadString(std::string& text) {
  text.clear();
  DWORD length = 0;
  if (!ReadDword(length) || length > m_dwRemain) return 1;
  text.assign(reinterpret_cast<const char*>(m_pRead), length);
  m_pRead += length;
  m_dwRemain -= length;
  return 1;
}

int IsSameDay(const CDateTime& a, const CDateTime& b) { return ::SameDate(a, b) ? 1 : 0; }

BOOL IsTerminatedString(const char* buffer, int size, BOOL allowEmpty) {
  if (!buffer || size <= 0) return FALSE;
  const void* zero = memchr(buffer, 0, static_cast<size_t>(size));
  if (!zero) return FALSE;
  return (allowEmpty || buffer[0] != 0) ? TRUE : FALSE;
}

}  // namespace replon
