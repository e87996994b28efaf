// CQvBitParser reads bit fields of 0 to 32 bits, most significant bit first,
// from a byte array; camera drivers decode bit-packed user data with it.
// Reading past the end yields zero bits and zero bytes; there are no errors.
//
// No lock: one thread at a time. The bytes are neither copied nor owned; they
// must outlive their reading.
#pragma once

#include <cstdint>

#include "base/Types.h"

class CQvBitParser {
 public:
  CQvBitParser();
  virtual ~CQvBitParser() {}

  // Points the reader at sizeOfBytes bytes and restarts at their first bit.
  // A null pointer or a negative size reads as no bytes.
  void Create(const BYTE* pBits, int sizeOfBytes);

  // The next byte not yet loaded into the bit buffer (0 past the end, where it
  // stays). Leaves the bit buffer alone: after GetBits it gives the byte that
  // follows the partly read one.
  BYTE GetByte();

  // The next n bits as an unsigned number, the first read the most
  // significant. n outside 0..32 gives 0 and consumes nothing.
  uint32_t GetBits(int n);

  // GetBits(n) as an n-bit two's complement number (n = 32 as it is).
  int32_t GetSignedBits(int n);

 private:
  const BYTE* m_pBytes;  // not owned
  int m_size;
  int m_pos;      // next byte not yet loaded
  int m_bitPos;   // unread bits of the loaded byte, 0..8
  BYTE m_bitBuf;  // those bits, right-aligned; read bits cleared
};
