#include "base/QvBitstreamParser.h"

CQvBitParser::CQvBitParser() : m_pBytes(nullptr), m_size(0), m_pos(0), m_bitPos(0), m_bitBuf(0) {}

void CQvBitParser::Create(const BYTE* pBits, int sizeOfBytes) {
  bool usable = pBits != nullptr && sizeOfBytes > 0;
  m_pBytes = usable ? pBits : nullptr;
  m_size = usable ? sizeOfBytes : 0;
  m_pos = 0;
  m_bitPos = 0;
  m_bitBuf = 0;
}

BYTE CQvBitParser::GetByte() {
  if (m_pos >= m_size) return 0;
  return m_pBytes[m_pos++];
}

uint32_t CQvBitParser::GetBits(int n) {
  if (n <= 0 || n > 32) return 0;
  // 64-bit, so that placing a byte's bits with 32 still wanted cannot overflow
  // the shift.
  uint64_t v = 0;
  int wanted = n;
  while (wanted > m_bitPos) {
    wanted -= m_bitPos;
    v |= uint64_t{m_bitBuf} << wanted;
    m_bitBuf = GetByte();
    m_bitPos = 8;
  }
  m_bitPos -= wanted;
  v |= static_cast<uint64_t>(m_bitBuf >> m_bitPos);
  m_bitBuf = static_cast<BYTE>(m_bitBuf & ((1u << m_bitPos) - 1));
  return static_cast<uint32_t>(v);
}

int32_t CQvBitParser::GetSignedBits(int n) {
  uint32_t v = GetBits(n);
  if (n > 0 && n < 32 && (v >> (n - 1)) & 1u) v |= ~0u << n;
  return static_cast<int32_t>(v);
}
