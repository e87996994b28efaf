// A copy of a reply body read front to back (32-bit values and texts of a
// 32-bit length and that many bytes), and two small helpers of the backup
// and search code.
#pragma once

#include <memory>
#include <string>

#include "base/DateTime_linux.h"
#include "base/Types.h"

namespace replon {

class CDataBlock {
 public:
  CDataBlock() = default;
  CDataBlock(const CDataBlock&) = delete;
  CDataBlock& operator=(const CDataBlock&) = delete;

  // Both empty the block; it owns its copy, so neither can leak it.
  void Clear() { Free(); }
  void Free();
  // Replaces the contents with a copy of length bytes, read from the start.
  void Assign(const BYTE* bytes, DWORD length);
  // A value only while 4 bytes remain; otherwise nothing changes.
  bool ReadDword(DWORD& value);
  // One length-prefixed text; 1 always. A length that cannot be read, or
  // more bytes than remain, give the empty text (the length is consumed
  // when it could be read).
  int ReadString(std::string& text);

  DWORD Size() const { return m_dwSize; }
  DWORD Remaining() const { return m_dwRemain; }

 private:
  std::unique_ptr<BYTE[]> m_data;
  DWORD m_dwSize = 0;
  const BYTE* m_pRead = nullptr;
  DWORD m_dwRemain = 0;
};

// 1 when both have the same calendar date (two times that are not valid
// count as the same day), else 0.
int IsSameDay(const CDateTime& a, const CDateTime& b);

// Whether a fixed-size name buffer holds a terminated string within size
// bytes, and a non-empty one unless allowEmpty.
BOOL IsTerminatedString(const char* buffer, int size, BOOL allowEmpty);

}  // namespace replon
