#include "formats/RecordPacketWalker.h"

#include "formats/RecordFormat.h"
#include "formats/ZyloHeader.h"

namespace {

constexpr WORD kTailMarkWord = 0xFFFF;

}  // namespace

CRecordPacketWalker::CRecordPacketWalker(FILE* file, DWORD pos, DWORD headerSize, const RecordWalkRules& rules,
                                         DWORD fileSize)
    : m_file(file), m_pos(pos), m_headerSize(headerSize), m_rules(rules), m_fileSize(fileSize), m_size(0) {}

DWORD CRecordPacketWalker::FirstPacketPos(const BYTE* header, const RecordWalkRules& rules) {
  if (rules.shortUnlessType2 && RecordReadWord(header + 4) != 2) return kPacketHeaderSize;
  return rules.streamHeaderSize;
}

RecordStep CRecordPacketWalker::Next(BYTE* head, RecordPacketInfo& p) {
  m_size = 0;
  if (fread(head, 1, m_headerSize, m_file) != m_headerSize) return RecordStep::kEnd;
  const WORD tag = RecordReadWord(head);
  if (tag == kTailMarkWord) return RecordStep::kTailMark;
  if (tag != ZYLO_PACKET_TAG) return RecordStep::kOtherTag;
  p = DecodeRecordPacketHeader(head, m_headerSize, m_pos);
  if (p.size > m_rules.maxPacketSize) return RecordStep::kOverCap;
  if (!m_rules.passCutPacket) {
    const uint64_t dataEnd = static_cast<uint64_t>(m_pos) + m_headerSize + p.size;
    if (dataEnd > m_fileSize) return RecordStep::kCut;
  }
  m_size = p.size;
  return RecordStep::kPacket;
}

bool CRecordPacketWalker::ReadData(BYTE* data) {
  if (m_size > 0 && fread(data, 1, m_size, m_file) != m_size) return false;
  m_pos += m_headerSize + m_size;
  return true;
}

bool CRecordPacketWalker::SkipData() {
  if (m_size > 0 && fseeko(m_file, static_cast<off_t>(m_size), SEEK_CUR) != 0) return false;
  m_pos += m_headerSize + m_size;
  return true;
}
