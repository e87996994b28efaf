#include "Replon/net/RTPDataSource.h"

#include <cstring>

#include "formats/PacketType.h"

namespace replon {

namespace {

WORD PacketType(const BYTE* header) {
  WORD type;
  memcpy(&type, header + 2, 2);
  return type;
}

}  // namespace

CRTPDataSource::CRTPDataSource(std::unique_ptr<CRTSPClient> client) : m_client(std::move(client)) {}

CRTPDataSource::~CRTPDataSource() = default;

void CRTPDataSource::SetStreamHeader(const BYTE* header, DWORD length) {
  clientkit::CCritSecLock lock(m_lock);
  memset(m_HeaderBuf, 0, sizeof m_HeaderBuf);
  if (length > sizeof m_HeaderBuf) length = sizeof m_HeaderBuf;
  if (header && length) memcpy(m_HeaderBuf, header, length);
  m_HeaderSize = length;
}

bool CRTPDataSource::IsAudioPacket(const BYTE* header) const { return IsUnknownPacketType(PacketType(header)); }

bool CVivoRTPDataSource::IsAudioPacket(const BYTE* header) const { return PacketType(header) == 8; }

int CRTPDataSource::ReadNextFrame(FrameDesc* desc, std::vector<int32_t>& times) {
  memset(desc, 0, sizeof(*desc));
  const size_t timesBefore = times.size();
  if (!m_client) return kFrameEnd;
  for (;;) {
    const DWORD used = static_cast<DWORD>(desc->lSize);
    StreamPacketInfo info;
    int rc;
    while ((rc = m_client->GetFrame(info, m_SourceBuf.get() + used, m_BufSize - used)) == kPacketTooLong) {
      if (!EnlargeSourceBuf()) return kFrameEnd;
    }
    if (rc != kPacketRead) {
      if (rc == kPacketNone) return desc->nAudioFrame > 0 ? kFrameRead : kFrameNone;
      return kFrameEnd;
    }
    // Too short to be a packet: nothing to hand on.
    if (info.length < PacketHeaderSize()) continue;
    const BYTE* header = m_SourceBuf.get() + used;
    desc->lSize += static_cast<int32_t>(info.length);
    if (IsAudioPacket(header)) {
      ++desc->nAudioFrame;
      if (m_bDropAudio) {
        memset(desc, 0, sizeof(*desc));
        times.resize(timesBefore);
      }
      continue;
    }
    ++desc->nVideoFrame;
    times.push_back(0);
    const WORD type = PacketType(header);
    if (!m_bStarted && type != kPACKET_TYPE_I && type != 16385) {
      memset(desc, 0, sizeof(*desc));
      times.resize(timesBefore);
      continue;
    }
    m_bStarted = true;
    return kFrameRead;
  }
}

bool CRTPDataSource::Seek(int32_t& time) {
  if (m_client) m_client->Seek(static_cast<DWORD>(time));
  return true;
}

void CRTPDataSource::Play() {
  if (!m_client) return;
  if (!m_client->HasReceiver()) {
    const std::string url = m_client->Url();
    if (m_client->Open(url, m_client->AudioFlag() ? 1 : 0) != 0) return;
  }
  m_client->Play();
}

void CRTPDataSource::Pause() {
  if (m_client) m_client->Pause();
}

void CRTPDataSource::Stop() {
  if (m_client) m_client->Stop();
}

std::unique_ptr<CRTPDataSource> CreateStreamSource(const std::string& tag, std::unique_ptr<CRTSPClient> client) {
  if (tag == "ZYLO") return std::unique_ptr<CRTPDataSource>(new CM4RTPDataSource(std::move(client)));
  if (tag == "VIVO") return std::unique_ptr<CRTPDataSource>(new CVivoRTPDataSource(std::move(client)));
  for (const char* t : {"H264", "QVM4", "MXPG", "M4NP", "QVMJ"}) {
    if (tag == t) return std::unique_ptr<CRTPDataSource>(new CIPM4RTPDataSource(std::move(client)));
  }
  return nullptr;
}

}  // namespace replon
