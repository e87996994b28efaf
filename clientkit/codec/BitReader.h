// Byte sources and the most-significant-bit-first bit reader of the size
// probes. Running off either end of the data throws the integer 1; the
// probes catch it and report no size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Types.h"

namespace clientkit {

class CInputSource {
 public:
  virtual BYTE ReadByte() = 0;
  // Steps back one byte; the new position.
  virtual size_t UnreadByte() = 0;
  virtual ~CInputSource() = default;
};

class CMemInputSource : public CInputSource {
 public:
  CMemInputSource(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
  BYTE ReadByte() override;
  size_t UnreadByte() override;

 private:
  const BYTE* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

class CBitReader {
 public:
  void Attach(CInputSource* source);
  // Up to 32 bits, most significant first; 0 bits give 0.
  DWORD GetBits(int n);
  // One bit that must be 1.
  void GetMarker();
  // Exp-Golomb codes; more than 31 leading zeros count as damaged data.
  DWORD GetUE();
  LONG GetSE();

 private:
  BYTE m_byte = 0;
  int m_left = 0;
  CInputSource* m_source = nullptr;
};

}  // namespace clientkit
