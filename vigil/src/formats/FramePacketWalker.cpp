#include "formats/FramePacketWalker.h"

CFramePacketWalker::CFramePacketWalker(const BYTE* data, int length, DWORD headerSize, const FrameWalkRules& rules)
    : m_data(data), m_length(data != nullptr && length > 0 ? length : 0), m_headerSize(headerSize), m_rules(rules) {}

bool CFramePacketWalker::Next(RecordPacketInfo& packet) {
  if (m_end != FrameWalkEnd::kWalking) return false;
  const int left = m_length - m_pos;
  if (left == 0) {
    m_end = FrameWalkEnd::kWhole;
    return false;
  }
  if (left < static_cast<int>(m_headerSize)) {
    m_end = FrameWalkEnd::kShortHeader;
    return false;
  }
  RecordPacketInfo p = DecodeRecordPacketHeader(m_data + m_pos, m_headerSize, static_cast<DWORD>(m_pos));
  m_pos += static_cast<int>(m_headerSize);
  const DWORD rest = static_cast<DWORD>(m_length - m_pos);
  if (p.size > rest) {
    if (!m_rules.clampPastEnd) {
      m_damaged = p;
      m_end = FrameWalkEnd::kPastEnd;
      return false;
    }
    p.size = rest;
  }
  m_pos += static_cast<int>(p.size);
  packet = p;
  return true;
}
