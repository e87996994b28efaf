#include "Replon/net/DataSource.h"

#include <algorithm>
#include <cstring>

#include "base/QvAssert.h"
#include "clientkit/codec/lav/SliceStart.h"
#include "clientkit/platform/CodePage.h"
#include "formats/PacketType.h"
#include "formats/ZyloHeader.h"

namespace replon {

namespace {

constexpr WORD kEndOfPackets = 0xFFFF;

DWORD Dword(const BYTE* p) {
  DWORD v;
  memcpy(&v, p, 4);
  return v;
}

WORD Word(const BYTE* p) {
  WORD v;
  memcpy(&v, p, 2);
  return v;
}

bool ReadExactly(FILE* f, void* buf, size_t n) { return n == 0 || fread(buf, 1, n, f) == n; }

}  // namespace

bool IsUnknownPacketType(WORD type) { return !IsVideoPacketType(type); }

// ---- C264DataSource ----------------------------------------------------------

C264DataSource::C264DataSource() : m_SourceBuf(new BYTE[kInitialBufSize]) { memset(m_HeaderBuf, 0, sizeof m_HeaderBuf); }

C264DataSource::~C264DataSource() = default;

bool C264DataSource::EnlargeSourceBuf() {
  const uint64_t size = static_cast<uint64_t>(m_BufSize) * 2;
  if (size > kMaxPayload) return false;
  std::unique_ptr<BYTE[]> buf(new BYTE[size]);
  memcpy(buf.get(), m_SourceBuf.get(), m_BufSize);
  m_SourceBuf = std::move(buf);
  m_BufSize = static_cast<DWORD>(size);
  return true;
}

bool C264DataSource::EnsureRoom(DWORD used, DWORD room) {
  if (static_cast<uint64_t>(used) + room > kMaxPayload) return false;
  while (m_BufSize - used < room) {
    if (!EnlargeSourceBuf()) return false;
  }
  return true;
}

void C264DataSource::GetOSDInfo(std::string& name, DWORD& osdFlag) {
  clientkit::CCritSecLock lock(m_lock);
  const char* field = reinterpret_cast<const char*>(m_HeaderBuf + 16);
  name.assign(field, strnlen(field, 48));
  osdFlag = Dword(m_HeaderBuf + 12);
  // A name marked 'N' after its terminator is UTF-8.
  if (field[47] == 'N' && field[46] == 0) {
    std::string ansi;
    if (!clientkit::Utf8ToCodePage(clientkit::AnsiCodePage(), name, ansi) || ansi.size() > 48) ansi.clear();
    name = ansi;
  }
}

void C264DataSource::GetCameraID(int& id) {
  clientkit::CCritSecLock lock(m_lock);
  QvFileTail_CameraID block;
  id = -2;
  if (m_tail.CameraIDExisted() && m_tail.GetCameraID(&block)) id = static_cast<int>(block.dwCamID);
}

bool C264DataSource::IsInterlaced() {
  std::string name;
  DWORD osd = 0;
  GetOSDInfo(name, osd);
  return (osd & 0x800) != 0;
}

bool C264DataSource::GetImmerVisionCameraPosition(int& position) {
  std::string name;
  DWORD osd = 0;
  GetOSDInfo(name, osd);
  switch (osd & 0x3000) {
    case 0x1000: position = 0; return true;
    case 0x2000: position = 1; return true;
    case 0x3000: position = 2; return true;
    default: return false;
  }
}

std::string C264DataSource::Tag() {
  clientkit::CCritSecLock lock(m_lock);
  return std::string(reinterpret_cast<const char*>(m_HeaderBuf), 4);
}

// ---- CFileDataSource ---------------------------------------------------------

CFileDataSource::CFileDataSource() { m_bDropAudio = false; }

CFileDataSource::~CFileDataSource() {
  for (H264FileInfo& f : m_vH264File) {
    if (f.pH264File) fclose(f.pH264File);
  }
}

std::unique_ptr<CFileDataSource> CFileDataSource::CreateForTag(const std::string& tag) {
  if (tag == "ZYLO") return std::unique_ptr<CFileDataSource>(new CM4FileDataSource);
  if (tag == "VIVO") return std::unique_ptr<CFileDataSource>(new CVivoFileDataSource);
  for (const char* t : {"H264", "QVM4", "MXPG", "M4NP", "QVMJ"}) {
    if (tag == t) return std::unique_ptr<CFileDataSource>(new CIPM4FileDataSource);
  }
  return nullptr;
}

void CFileDataSource::AddFile(const std::string& name, FILE* handle, int32_t startOffsetMs) {
  H264FileInfo info;
  info.H264FileName = name.c_str();
  info.pH264File = handle;
  info.lStartTimeOffset = startOffsetMs;
  m_vH264File.push_back(info);
}

FILE* CFileDataSource::File(DWORD i) {
  if (i >= m_vH264File.size()) return nullptr;
  H264FileInfo& f = m_vH264File[i];
  if (!f.pH264File) f.pH264File = fopen(f.H264FileName.c_str(), "rb");
  return f.pH264File;
}

float CFileDataSource::GetFrameRate() {
  return m_iCurrentFile < m_vH264File.size() ? m_vH264File[m_iCurrentFile].fFrameRate : 0.0f;
}

uint64_t CFileDataSource::PayloadLength(const BYTE* header) const { return Dword(header + 8); }

uint64_t CVivoFileDataSource::PayloadLength(const BYTE* header) const {
  return static_cast<uint64_t>(Dword(header + 8)) + Dword(header + 12);
}

long CFileDataSource::FirstPacketPos(FILE*) { return static_cast<long>(m_HeaderSize); }

long CVivoFileDataSource::FirstPacketPos(FILE* file) {
  BYTE h[12];
  if (fseek(file, 0, SEEK_SET) != 0 || !ReadExactly(file, h, sizeof h)) return -1;
  return Word(h + 4) == 2 ? 64 : 12;
}

bool CFileDataSource::ReadFileHeader(FILE* file, BYTE* header) {
  if (!file) return false;
  clientkit::CCritSecLock lock(m_lock);
  m_tail.Clear();
  m_tail.PushFromFileEnd(file, FALSE);
  const DWORD oldTag = Dword(header);
  memset(header, 0, sizeof m_HeaderBuf);
  if (fseek(file, 0, SEEK_SET) != 0) return false;
  const bool whole = ReadExactly(file, header, m_HeaderSize);
  if (Dword(header) != oldTag) m_wFlag = 1;
  return whole;
}

bool CVivoFileDataSource::ReadFileHeader(FILE* file, BYTE* header) {
  if (!file) return false;
  clientkit::CCritSecLock lock(m_lock);
  m_tail.Clear();
  m_tail.PushFromFileEnd(file, FALSE);
  const DWORD oldTag = Dword(header);
  if (fseek(file, 0, SEEK_SET) != 0 || !ReadExactly(file, header, 12)) return false;
  if (Word(header + 4) == 2 && !ReadExactly(file, header + 12, 52)) return false;
  if (Dword(header) != oldTag) m_wFlag = 1;
  return true;
}

void CFileDataSource::ParseH264File(DWORD i) {
  if (i >= m_vH264File.size()) return;
  H264FileInfo& info = m_vH264File[i];
  FILE* f = fopen(info.H264FileName.c_str(), "rb");
  if (!f) return;
  CQvFileTail tail;
  std::vector<IFrameInfo> list;
  bool ok = tail.PushFromFileEnd(f, TRUE) && tail.GetIFrameInfo(list) && !list.empty();
  if (ok) {
    // The tail's last block ends with its mark right before the index.
    BYTE mark[4];
    const long long back = 8LL * static_cast<long long>(list.size()) + 8;
    ok = fseeko(f, -back, SEEK_END) == 0 && ReadExactly(f, mark, 4) && Dword(mark) == 0xFFFFFFFF;
  }
  fclose(f);
  if (!ok) return;
  info.IFilePointer.clear();
  info.IFrameTimeStamp.clear();
  for (const IFrameInfo& e : list) {
    info.IFilePointer.push_back(e.pos);
    info.IFrameTimeStamp.push_back(e.time_stamp);
  }
  const long long spanMs = (info.endDateTime - info.startDateTime).GetTotalMilliSeconds();
  if (spanMs >= 1) info.fFrameRate = static_cast<float>(info.dwTotalFrame / (spanMs / 1000.0));
}

bool CFileDataSource::LoadIndex(DWORD i) {
  if (i >= m_vH264File.size()) return false;
  if (m_vH264File[i].IFilePointer.empty()) ParseH264File(i);
  return !m_vH264File[i].IFilePointer.empty();
}

void CFileDataSource::ParseH264File2(DWORD i) {
  if (i >= m_vH264File.size()) return;
  LoadIndex(i);
  H264FileInfo& info = m_vH264File[i];
  FILE* f = fopen(info.H264FileName.c_str(), "rb");
  if (!f) return;
  const long start = FirstPacketPos(f);
  const DWORD hs = PacketHeaderSize();
  BYTE header[40];
  DWORD frames = 0;
  uint64_t duration = 0;
  if (start >= 0 && fseek(f, start, SEEK_SET) == 0) {
    while (ReadExactly(f, header, hs) && Word(header) == ZYLO_PACKET_TAG) {
      if (!IsAudio(Word(header + 2))) ++frames;
      duration += Dword(header + 4);
      const uint64_t skip = PayloadLength(header);
      if (skip > kMaxPayload || fseeko(f, static_cast<off_t>(skip), SEEK_CUR) != 0) break;
    }
  }
  fclose(f);
  info.dwTotalFrame = frames;
  if (duration) info.fFrameRate = static_cast<float>(frames * 1000.0 / static_cast<double>(duration));
}

bool CFileDataSource::JumpToNextIFrame() {
  const DWORD n = static_cast<DWORD>(m_vH264File.size());
  if (m_iCurrentFile >= n) return false;
  size_t entry = 0;
  bool found = false;
  if (LoadIndex(m_iCurrentFile)) {
    const H264FileInfo& f = m_vH264File[m_iCurrentFile];
    for (size_t j = 0; j < f.IFrameTimeStamp.size(); ++j) {
      if (f.IFrameTimeStamp[j] > m_dwRunTime) {
        entry = j;
        found = true;
        break;
      }
    }
  }
  if (!found) {
    // The next file with a header and an index.
    for (;;) {
      if (++m_iCurrentFile >= n) {
        m_iCurrentFile = n - 1;
        return false;
      }
      if (!ReadFileHeader(File(m_iCurrentFile), m_HeaderBuf)) continue;
      if (LoadIndex(m_iCurrentFile)) break;
      return false;
    }
    entry = 0;
    m_nFrameCount = 0;
  }
  H264FileInfo& f = m_vH264File[m_iCurrentFile];
  FILE* file = File(m_iCurrentFile);
  if (!file) return false;
  m_dwRunTime = f.IFrameTimeStamp[entry];
  m_bFirstFrame = true;
  m_bNextFile = false;
  return fseeko(file, static_cast<off_t>(f.IFilePointer[entry]), SEEK_SET) == 0;
}

int CFileDataSource::LeavePacketArea() {
  if (!JumpToNextIFrame()) m_bEndOfData = true;
  return kFrameNone;
}

bool CFileDataSource::IsLaterSlice(FILE* file, DWORD pos) {
  const DWORD hs = PacketHeaderSize();
  BYTE head[256 + 40];
  if (fseeko(file, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
  const size_t got = fread(head, 1, sizeof head, file);
  if (got <= hs + 8) return false;
  const size_t payload = static_cast<size_t>(std::min<uint64_t>(got - hs, PayloadLength(head)));
  return clientkit::lav::LaterSliceAt(head + hs, static_cast<int>(payload)) >= 0;
}

bool CFileDataSource::Seek(int32_t& time) {
  const DWORD n = static_cast<DWORD>(m_vH264File.size());
  if (n == 0) return false;
  DWORD target = n - 1;
  for (DWORD i = 1; i < n; ++i) {
    if (m_vH264File[i].lStartTimeOffset > time) {
      target = i - 1;
      break;
    }
  }
  FILE* file = File(target);
  ReadFileHeader(file, m_HeaderBuf);
  if (!file || !LoadIndex(target)) return false;
  H264FileInfo& f = m_vH264File[target];
  size_t entry = f.IFrameTimeStamp.size() - 1;
  for (size_t j = 0; j < f.IFrameTimeStamp.size(); ++j) {
    if (static_cast<int64_t>(f.IFrameTimeStamp[j]) + f.lStartTimeOffset > time) {
      entry = j == 0 ? 0 : j - 1;
      break;
    }
  }
  // Every key slice of a picture is indexed: a seek lands on its first.
  if (Tag() == "H264") {
    while (entry > 0 && IsLaterSlice(file, f.IFilePointer[entry])) --entry;
  }
  m_bEndOfData = false;
  m_bNextFile = false;
  m_nFrameCount = 0;
  m_iCurrentFile = target;
  m_dwRunTime = f.IFrameTimeStamp[entry];
  m_bFirstFrame = true;
  if (fseeko(file, static_cast<off_t>(f.IFilePointer[entry]), SEEK_SET) != 0) return false;
  time = static_cast<int32_t>(f.lStartTimeOffset + static_cast<int64_t>(m_dwRunTime));
  return true;
}

int CFileDataSource::ReadNextFrame(FrameDesc* desc, std::vector<int32_t>& times) {
  memset(desc, 0, sizeof *desc);
  const DWORD n = static_cast<DWORD>(m_vH264File.size());
  const DWORD hs = PacketHeaderSize();
  DWORD pos = 0;
  while (!m_bEndOfData) {
    if (m_bNextFile) {
      if (++m_iCurrentFile >= n) {
        m_iCurrentFile = n;
        m_bEndOfData = true;
        break;
      }
      FILE* next = File(m_iCurrentFile);
      // A file whose header does not read is passed over.
      if (!ReadFileHeader(next, m_HeaderBuf)) continue;
      const long first = FirstPacketPos(next);
      if (first < 0 || fseek(next, first, SEEK_SET) != 0) continue;
      m_bNextFile = false;
      m_dwRunTime = 0;
      m_bFirstFrame = true;
      m_nFrameCount = 0;
    }
    if (m_iCurrentFile >= n) {
      m_bEndOfData = true;
      break;
    }
    if (m_DropMode == DS_DropBP && !JumpToNextIFrame()) {
      m_bEndOfData = true;
      break;
    }
    desc->wFlag |= m_wFlag;
    m_wFlag = 0;
    FILE* file = File(m_iCurrentFile);
    if (!file || !EnsureRoom(pos, hs)) {
      m_bNextFile = true;
      continue;
    }
    BYTE* header = m_SourceBuf.get() + pos;
    if (!ReadExactly(file, header, hs) || Word(header) == kEndOfPackets) {
      m_bNextFile = true;
      continue;
    }
    if (Word(header) != ZYLO_PACKET_TAG) return LeavePacketArea();
    const WORD type = Word(header + 2);
    const DWORD delta = Dword(header + 4);
    const bool audio = IsAudio(type);
    if (audio) {
      ++desc->nAudioFrame;
    } else {
      ++desc->nVideoFrame;
    }
    const uint64_t length = PayloadLength(header);
    if (length > kMaxPayload || !EnsureRoom(pos + hs, static_cast<DWORD>(length)) ||
        !ReadExactly(file, m_SourceBuf.get() + pos + hs, static_cast<size_t>(length))) {
      return LeavePacketArea();
    }
    pos += hs + static_cast<DWORD>(length);
    if (!audio) {
      desc->lTimeStamp = static_cast<int32_t>(m_vH264File[m_iCurrentFile].lStartTimeOffset + static_cast<int64_t>(m_dwRunTime));
      if (m_bFirstFrame) {
        m_bFirstFrame = false;
      } else {
        m_dwRunTime += delta;
        desc->lTimeStamp += static_cast<int32_t>(delta);
      }
      times.push_back(desc->lTimeStamp);
      desc->lSize = static_cast<int32_t>(pos);
      ++m_nFrameCount;
      return kFrameRead;
    }
    if (m_bDropAudio) {
      const WORD flag = desc->wFlag;
      memset(desc, 0, sizeof *desc);
      desc->wFlag = flag;
      pos = 0;
    }
  }
  return desc->lSize > 0 ? kFrameRead : kFrameNone;
}

}  // namespace replon
