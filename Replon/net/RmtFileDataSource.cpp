#include "Replon/net/RmtFileDataSource.h"

#include <cstring>

namespace replon {

namespace {

bool IsIPCameraTag(const BYTE* header) {
  static const char* const kTags[] = {"H264", "QVM4", "QVMJ", "VIVO", "M4NP"};
  for (const char* t : kTags) {
    if (memcmp(header, t, 4) == 0) return true;
  }
  return false;
}

}  // namespace

CRmtFileDataSource::CRmtFileDataSource() { m_HeaderSize = 0; }

bool CRmtFileDataSource::Setup(const std::string& address, const CDateTime& start, const CDateTime& end, DWORD camera) {
  BYTE header[CQVPPClient::kHeaderArea] = {0};
  DWORD size = 0;
  std::vector<H264FileInfo> files;
  if (!m_client.SetupFileInfo("qvpp://" + address + "/", m_dwSessionNo, start, end, camera, files, header, size)) {
    return false;
  }
  clientkit::CCritSecLock lock(m_lock);
  m_vH264File = std::move(files);
  memcpy(m_HeaderBuf, header, sizeof(m_HeaderBuf));
  m_HeaderSize = size;
  return true;
}

bool CRmtFileDataSource::IsIPCamera() {
  clientkit::CCritSecLock lock(m_lock);
  return IsIPCameraTag(m_HeaderBuf);
}

bool CRmtFileDataSource::EndOfData() {
  bool ended = true;
  if (!m_client.EndData(m_dwSessionNo, ended)) ended = true;
  m_bEndOfData = ended;
  return ended;
}

int CRmtFileDataSource::ReadNextFrame(FrameDesc* desc, std::vector<int32_t>& times) {
  BYTE header[CQVPPClient::kHeaderArea];
  DWORD headerSize = 0;
  std::string name;
  bool named = false;
  {
    clientkit::CCritSecLock lock(m_lock);
    name = m_cameraName;
  }
  const std::string before = name;
  const int r =
      m_client.NextFrame(m_SourceBuf, m_BufSize, desc, m_dwSessionNo, times, name, m_dwCameraID, header, &headerSize);
  named = name != before;
  if (r == 0 && (headerSize > 0 || named)) {
    clientkit::CCritSecLock lock(m_lock);
    if (headerSize > 0) {
      memset(m_HeaderBuf, 0, sizeof(m_HeaderBuf));
      memcpy(m_HeaderBuf, header, headerSize);
      m_HeaderSize = headerSize;
    }
    m_cameraName = name;
  } else if (named) {
    clientkit::CCritSecLock lock(m_lock);
    m_cameraName = name;
  }
  return r;
}

void CRmtFileDataSource::SetDropFrameMode(DS_DropMode mode) {
  m_DropMode = mode;
  m_client.DropFrame(m_dwSessionNo, static_cast<int>(mode));
}

void CRmtFileDataSource::SetDropAudio(bool drop) {
  m_client.DropAudio(m_dwSessionNo, drop);
  m_bDropAudio = drop;
}

bool CRmtFileDataSource::Seek(int32_t& time) { return m_client.Seek(m_dwSessionNo, time); }

void CRmtFileDataSource::GetOSDInfo(std::string& name, DWORD& osdFlag) {
  clientkit::CCritSecLock lock(m_lock);
  name = m_cameraName;
  DWORD flag = 0;
  if (IsIPCameraTag(m_HeaderBuf)) {
    // osd_flag of the 64-byte header: tag, file_type, width, height,
    // frame_rate, then the flag.
    memcpy(&flag, m_HeaderBuf + 12, 4);
  } else {
    memcpy(&flag, m_HeaderBuf + 48, 4);
  }
  osdFlag = flag;
}

}  // namespace replon
