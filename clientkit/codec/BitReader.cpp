#include "clientkit/codec/BitReader.h"

namespace clientkit {

BYTE CMemInputSource::ReadByte() {
  if (m_pos >= m_size) throw 1;
  return m_data[m_pos++];
}

size_t CMemInputSource::UnreadByte() {
  if (m_pos == 0) throw 1;
  return --m_pos;
}

void CBitReader::Attach(CInputSource* source) {
  m_source = source;
  m_byte = 0;
  m_left = 0;
}

DWORD CBitReader::GetBits(int n) {
  DWORD v = 0;
  for (int i = 0; i < n; ++i) {
    if (m_left == 0) {
      if (m_source == nullptr) throw 1;
      m_byte = m_source->ReadByte();
      m_left = 8;
    }
    --m_left;
    v = (v << 1) | ((m_byte >> m_left) & 1u);
  }
  return v;
}

void CBitReader::GetMarker() {
  if (GetBits(1) != 1) throw 1;
}

DWORD CBitReader::GetUE() {
  int k = 0;
  while (GetBits(1) == 0) {
    if (++k > 31) throw 1;
  }
  return ((1u << k) - 1u) + GetBits(k);
}

LONG CBitReader::GetSE() {
  const DWORD c = GetUE();
  const LONG mag = static_cast<LONG>((static_cast<uint64_t>(c) + 1) / 2);
  return (c & 1u) ? mag : -mag;
}

}  // namespace clientkit
