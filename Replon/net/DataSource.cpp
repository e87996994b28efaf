/*
 * Puts the player's frame interface over the recorder's file readers. Calls go to m_reader, and
 * those that may read a stream header are followed by TakeHeader, which copies it under m_lock for
 * GetOSDInfo and Tag. CPlayerFileReader works the other way: the reader calls its hooks, and
 * HeaderRead passes the file back to the owner for its tail. AddFile fills the reader's list, on
 * which the header, seek and frame calls then work.
 */
#include "Replon/net/DataSource.h"

#include <algorithm>
#include <cstring>

#include "clientkit/platform/CodePage.h"
#include "formats/PacketType.h"
#include "formats/RecordFileReader.h"
#include "formats/TimeQueue.h"

namespace replon {

namespace {

bool ReadExactly(FILE* f, void* buf, size_t n) { return n == 0 || fread(buf, 1, n, f) == n; }

}  // namespace

bool IsUnknownPacketType(WORD type) { return !IsVideoPacketType(type); }

// ---- C264DataSource ----------------------------------------------------------

C264DataSource::C264DataSource() : m_SourceBuf(new BYTE[kInitialBufSize]) { m_bDropAudio = true; }

C264DataSource::~C264DataSource() = default;

bool C264DataSource::EnlargeSourceBuf() {
  // Doubled in 64 bits, so that the test against kMaxPayload sees the true size and not one
  // wrapped at 32 bits.
  const uint64_t size = static_cast<uint64_t>(m_BufSize) * 2;
  if (size > kMaxPayload) return false;
  std::unique_ptr<BYTE[]> buf(new BYTE[size]);
  memcpy(buf.get(), m_SourceBuf.get(), m_BufSize);
  m_SourceBuf = std::move(buf);
  m_BufSize = static_cast<DWORD>(size);
  return true;
}

// used must not exceed m_BufSize, or the subtraction below wraps. With a buffer of 100 bytes, 60
// used and 100 wanted, 40 are free, so one doubling to 200 leaves 140 and ends the loop.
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
  osdFlag = RecordReadDword(m_HeaderBuf + 12);
  // A name marked 'N' after its terminator is UTF-8.
  if (field[47] == 'N' && field[46] == 0) {
    std::string ansi;
    // A name that does not convert, or is longer than 48 bytes afterwards, becomes empty and is
    // not cut inside a character.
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
  // Two bits hold the mount and 0 means no such lens. A flag word of 0x2800 masks to 0x2000,
  // position 1, and its 0x800 bit makes IsInterlaced true as well.
  switch (osd & 0x3000) {
    case 0x1000: position = 0; return true;
    case 0x2000: position = 1; return true;
    case 0x3000: position = 2; return true;
    default: return false;
  }
}

std::string C264DataSource::Tag() {
  clientkit::CCritSecLock lock(m_lock);
  // The length is given, so zero bytes are kept and the result has four characters even while the
  // header area is blank.
  return std::string(reinterpret_cast<const char*>(m_HeaderBuf), 4);
}

// ---- CFileDataSource ---------------------------------------------------------

// The recorder's file source of kind Reader with the player's hooks.
template <class Reader>
class CPlayerFileReader : public Reader {
 public:
  // Stores owner and nothing more: the reader is built while its owner is still under
  // construction, so no call may be made on it here.
  CPlayerFileReader(CFileDataSource* owner, bool vivoAudio) : m_owner(owner), m_vivoAudio(vivoAudio) {}

 protected:
  bool SkipUnopenableFile() const override { return true; }
  bool AssertOnOtherTag() const override { return false; }
  bool IsAudioPacket(WORD type) const override { return m_vivoAudio ? type == 8 : IsUnknownPacketType(type); }
  // The flag makes the engine a new decoder: a new tag needs one, an OSD
  // change alone does not.
  bool FlagsOsdChange() const override { return false; }
  void HeaderRead(FILE* file) override { m_owner->TakeTail(file); }
  bool JumpOverBadFiles() const override { return true; }
  uint64_t MaxFrameBytes() const override { return C264DataSource::kMaxPayload; }
  DWORD SpareBytes() const override { return 0; }
  // The player keeps no assertion log.
  void Report(const char*, int, const char*) override {}

  // Through the tail reader: its blocks well formed and the entries in order.
  bool ReadIFrameIndex(FILE* f, std::vector<DWORD>& pointers, std::vector<DWORD>& times) override {
    CQvFileTail tail;
    std::vector<IFrameInfo> list;
    if (!tail.PushFromFileEnd(f, TRUE) || !tail.GetIFrameInfo(list) || list.empty()) return false;
    // The tail's last block ends with its mark right before the index.
    BYTE mark[4];
    // Three entries give 8 * 3 + 8 = 32 bytes back from the end: 24 for the entries, 4 for the
    // mark and 4 more.
    const long long back = 8LL * static_cast<long long>(list.size()) + 8;
    if (fseeko(f, -back, SEEK_END) != 0 || !ReadExactly(f, mark, 4) || RecordReadDword(mark) != kTailEndMark) {
      return false;
    }
    // Filled only after the mark is checked, so a refused index leaves both lists as they came.
    for (const IFrameInfo& e : list) {
      pointers.push_back(e.pos);
      times.push_back(e.time_stamp);
    }
    return true;
  }

 private:
  CFileDataSource* m_owner;
  bool m_vivoAudio;
};

CFileDataSource::CFileDataSource()
    : CFileDataSource(std::unique_ptr<::CFileDataSource>(new CPlayerFileReader<::CM4FileDataSource>(this, false))) {}

CFileDataSource::CFileDataSource(std::unique_ptr<::CFileDataSource> reader)
    : m_reader(std::move(reader)), m_vH264File(m_reader->m_vH264File) {
  // The base constructor has switched audio dropping on. It is switched off in both places, as
  // this object and the reader each hold the setting.
  m_bDropAudio = false;
  m_reader->SetDropAudio(false);
  m_HeaderSize = m_reader->m_HeaderSize;
}

CFileDataSource::~CFileDataSource() = default;

CM4FileDataSource::CM4FileDataSource()
    : CFileDataSource(std::unique_ptr<::CFileDataSource>(new CPlayerFileReader<::CM4FileDataSource>(this, false))) {}

CIPM4FileDataSource::CIPM4FileDataSource()
    : CFileDataSource(std::unique_ptr<::CFileDataSource>(new CPlayerFileReader<::CIPM4FileDataSource>(this, false))) {}

CVivoFileDataSource::CVivoFileDataSource()
    : CFileDataSource(std::unique_ptr<::CFileDataSource>(new CPlayerFileReader<::CVivoFileDataSource>(this, true))) {}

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

void CFileDataSource::TakeTail(FILE* file) {
  clientkit::CCritSecLock lock(m_lock);
  // Cleared first, so that a file without a usable tail does not keep the camera id of the one
  // before.
  m_tail.Clear();
  m_tail.PushFromFileEnd(file, FALSE);
}

void CFileDataSource::TakeHeader() {
  clientkit::CCritSecLock lock(m_lock);
  memcpy(m_HeaderBuf, m_reader->m_HeaderBuf, sizeof m_HeaderBuf);
  m_HeaderSize = m_reader->m_HeaderSize;
}

bool CFileDataSource::ReadHeader(DWORD i) {
  // m_lock is not held across the reader's call: the HeaderRead hook takes it from inside that
  // call, and TakeHeader takes it afterwards.
  const bool ok = m_reader->ReadHeaderOf(i);
  TakeHeader();
  return ok;
}

float CFileDataSource::GetFrameRate() { return m_reader->GetFrameRate(); }

bool CFileDataSource::EndOfData() { return m_reader->EndOfData(); }

void CFileDataSource::SetDropFrameMode(DS_DropMode mode) {
  m_DropMode = mode;
  m_reader->SetDropFrameMode(mode);
}

void CFileDataSource::SetDropAudio(bool drop) {
  m_bDropAudio = drop;
  m_reader->SetDropAudio(drop);
}

void CFileDataSource::ParseH264File(DWORD i) { m_reader->ParseH264File(i); }

void CFileDataSource::ParseH264File2(DWORD i) { m_reader->ParseH264File2(i); }

bool CFileDataSource::JumpToNextIFrame() {
  const bool ok = m_reader->JumpToNextIFrame();
  TakeHeader();
  return ok;
}

bool CFileDataSource::Seek(int32_t& time) {
  // A seek that finds no file to open leaves the data as it stood.
  const bool endOfData = m_reader->m_bEndOfData, endOfFile = m_reader->m_bEndOfFile;
  const int32_t result = m_reader->Seek(time);
  if (result == -2) {
    m_reader->m_bEndOfData = endOfData;
    m_reader->m_bEndOfFile = endOfFile;
  }
  TakeHeader();
  return result == 0;
}

// Times are appended, never cleared, and are passed on even when the answer is kFrameNone. That
// answer covers both an empty read and a frame over the cap. kFrameEnd is not returned here; the
// end of the files shows in EndOfData.
int CFileDataSource::ReadNextFrame(FrameDesc* desc, std::vector<int32_t>& times) {
  TimeQueue queue;
  m_reader->ReadNextFrame(desc, queue);
  for (int32_t t : queue.Times()) times.push_back(t);
  TakeHeader();
  if (desc->lSize <= 0) return kFrameNone;
  const DWORD size = static_cast<DWORD>(desc->lSize);
  if (!EnsureRoom(0, size)) return kFrameNone;
  memcpy(m_SourceBuf.get(), m_reader->m_SourceBuf, size);
  return kFrameRead;
}

}  // namespace replon
