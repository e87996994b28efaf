/*
 * Turns an ordered list of record files into one run of video frames, each with the audio packets
 * met before it. ReadNextFrame gathers packets into the shared buffer and moves to the next file
 * when one ends; Seek and JumpToNextIFrame place the stream through the I-frame index at a file's
 * tail. They share the current file number, the time within that file, the frame counter and the
 * two end flags. The first file's header must be read through ReadHeaderOf or Seek before normal
 * reading starts, since the loop reads headers only when it moves on to another file.
 */
#include "formats/DataSource.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/QvAssert.h"
#include "formats/PacketType.h"
#include "formats/RecordFileReader.h"
#include "formats/RecordPacketWalker.h"
#include "formats/ZyloHeader.h"

namespace {

// Audio packets gather in front of their video frame; a damaged file must
// not make that pile grow without bound.
constexpr DWORD kMaxFrameBytes = 64u * 1024 * 1024;

// A short read counts as failure. Zero bytes succeed without touching buf, which may be null then,
// as the data pointer of an empty vector can be.
bool ReadExactly(FILE* f, void* buf, size_t n) { return n == 0 || fread(buf, 1, n, f) == n; }

}  // namespace

// ---- C264DataSource ------------------------------------------------------------

CFrameSourceBase::CFrameSourceBase() { memset(m_HeaderBuf, 0, sizeof(m_HeaderBuf)); }

C264DataSource::C264DataSource()
    : m_SourceBuf(new BYTE[kInitialBufSize]), m_BufSize(kInitialBufSize), m_frameIndex(0) {}

C264DataSource::~C264DataSource() { delete[] m_SourceBuf; }

void C264DataSource::GetOSDInfo(char* name, DWORD& osdFlag) {
  // The header's field is 48 bytes; a name filling all of them loses its
  // last character to the terminator.
  memcpy(name, m_HeaderBuf + 16, 47);
  name[47] = '\0';
  osdFlag = RecordReadDword(m_HeaderBuf + 12);
}

// The contents move to a new block, so a pointer into the old one is dead afterwards.
// ReadNextFrame therefore forms m_SourceBuf + pos afresh after each EnsureRoom.
void C264DataSource::EnlargeSourceBuf() {
  const DWORD size = m_BufSize * 2;
  BYTE* buf = new BYTE[size];
  memcpy(buf, m_SourceBuf, m_BufSize);
  delete[] m_SourceBuf;
  m_SourceBuf = buf;
  m_BufSize = size;
}

// ---- CFileDataSource -------------------------------------------------------------

CFileDataSource::CFileDataSource() : m_iCurrentFile(0), m_dwTimeStamp(0), m_bEndOfFile(false) {}

CFileDataSource::~CFileDataSource() {
  for (DWORD i = 0; i < m_vH264File.size(); ++i) CloseFile(i);
}

// The tag is four bytes without a terminator, hence memcmp. A tag that matches none of those named
// gets the plain source with a 12-byte stream header.
std::unique_ptr<CFileDataSource> CFileDataSource::CreateForTag(const BYTE tag[4]) {
  if (memcmp(tag, "VIVO", 4) == 0) return std::unique_ptr<CFileDataSource>(new CVivoFileDataSource);
  for (const char* t : {"QVMJ", "QVM4", "M4NP", "H264", "MXPG"}) {
    if (memcmp(tag, t, 4) == 0) return std::unique_ptr<CFileDataSource>(new CIPM4FileDataSource);
  }
  return std::unique_ptr<CFileDataSource>(new CM4FileDataSource);
}

// A file already open keeps its handle and its read position, so calling this before each packet
// costs nothing. The index is not checked here; callers must pass one inside the list.
bool CFileDataSource::OpenFile(DWORD index) {
  H264FileInfo& f = m_vH264File[index];
  if (f.pH264File) return true;
  f.pH264File = fopen(f.H264FileName.c_str(), "rb");
  return f.pH264File != nullptr;
}

// The range check matters because m_iCurrentFile may stand one past the last file once the list is
// used up.
void CFileDataSource::CloseFile(DWORD index) {
  if (index >= m_vH264File.size()) return;
  H264FileInfo& f = m_vH264File[index];
  if (f.pH264File) fclose(f.pH264File);
  f.pH264File = nullptr;
}

RecordWalkRules CFileDataSource::WalkRules() const { return RecordWalkRules{m_HeaderSize, false, kMaxPayload, true}; }

RecordWalkRules CVivoFileDataSource::WalkRules() const {
  RecordWalkRules rules = CFileDataSource::WalkRules();
  rules.shortUnlessType2 = true;
  return rules;
}

bool CFileDataSource::IsAudioPacket(WORD type) const { return !IsVideoPacketType(type); }

// 64 MiB of gathered packets plus one largest payload of 16 MiB: 83,886,080 bytes.
uint64_t CFileDataSource::MaxFrameBytes() const { return static_cast<uint64_t>(kMaxFrameBytes) + kMaxPayload; }

void CFileDataSource::Report(const char* file, int line, const char* text) { QvAssertFail(file, line, text); }

// Text beyond 511 characters is cut off.
void CFileDataSource::ReportF(const char* file, int line, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  Report(file, line, text);
}

// The order of the tests matters: the index is checked before the list is touched, and the file is
// opened before its handle is used.
bool CFileDataSource::ReadHeaderOf(DWORD index) {
  return index < m_vH264File.size() && OpenFile(index) && ReadFileHeader(m_vH264File[index].pH264File, m_HeaderBuf);
}

float CFileDataSource::GetFrameRate() {
  return m_iCurrentFile < m_vH264File.size() ? m_vH264File[m_iCurrentFile].fFrameRate : 0.0f;
}

// The lock is the one ReadFileHeader holds while it rewrites the header, so a caller on another
// thread does not copy a half-read name.
void CFileDataSource::GetOSDInfo(char* name, DWORD& osdFlag) {
  CQvAutoLock lock(&m_csOSD);
  C264DataSource::GetOSDInfo(name, osdFlag);
}

bool CFileDataSource::ReadFileHeader(FILE* file, BYTE* header) {
  if (!file) return false;
  HeaderRead(file);
  CQvAutoLock lock(&m_csOSD);
  // Kept for the comparison below, as the buffer is overwritten first. The constructor zeroes that
  // buffer, so the first file's tag normally counts as a change and raises m_wFlag.
  const DWORD oldTag = RecordReadDword(header), oldOsd = RecordReadDword(header + 12);
  memset(header, 0, sizeof(m_HeaderBuf));
  if (fseek(file, 0, SEEK_SET) != 0) return false;
  const bool whole = ReadExactly(file, header, m_HeaderSize);
  if (RecordReadDword(header) != oldTag || (FlagsOsdChange() && RecordReadDword(header + 12) != oldOsd)) m_wFlag = 1;
  return whole;
}

bool CVivoFileDataSource::ReadFileHeader(FILE* file, BYTE* header) {
  if (!file) return false;
  HeaderRead(file);
  CQvAutoLock lock(&m_csOSD);
  const DWORD oldTag = RecordReadDword(header), oldOsd = RecordReadDword(header + 12);
  if (fseek(file, 0, SEEK_SET) != 0 || !ReadExactly(file, header, 12)) return false;
  // Only file type 2 carries the OSD flag and name; other files keep the
  // previous file's.
  const DWORD more = CRecordPacketWalker::FirstPacketPos(header, WalkRules()) - 12;
  // A 64-byte header leaves 52 bytes to read here, a 12-byte one none.
  if (more > 0 && !ReadExactly(file, header + 12, more)) return false;
  if (RecordReadDword(header) != oldTag || (FlagsOsdChange() && RecordReadDword(header + 12) != oldOsd)) m_wFlag = 1;
  return true;
}

// The tail is read from its end: the mark, then count pairs of position and time, then the count
// itself in the file's last 4 bytes. A count of 0 with a good mark succeeds and adds no entries.
bool CFileDataSource::ReadIFrameIndex(FILE* f, std::vector<DWORD>& pointers, std::vector<DWORD>& times) {
  DWORD count = 0, mark = 0;
  if (fseeko(f, 0, SEEK_END) != 0) return false;
  const off_t size = ftello(f);
  if (size < 4 || fseeko(f, size - 4, SEEK_SET) != 0 || !ReadExactly(f, &count, 4)) return false;
  // The count must leave room in the file for its entries and the mark.
  const uint64_t back = (static_cast<uint64_t>(count) + 1) * 8;
  if (back > static_cast<uint64_t>(size) || fseeko(f, size - static_cast<off_t>(back), SEEK_SET) != 0 ||
      !ReadExactly(f, &mark, 4) || mark != 0xFFFFFFFF) {
    return false;
  }
  // Allocated after the size check, so a damaged count cannot ask for more memory than the file is
  // long.
  std::vector<DWORD> raw(static_cast<size_t>(count) * 2);
  if (!ReadExactly(f, raw.data(), raw.size() * 4)) return false;
  for (DWORD i = 0; i < count; ++i) {
    pointers.push_back(raw[2 * i]);
    times.push_back(raw[2 * i + 1]);
  }
  return true;
}

void CFileDataSource::ParseH264File(DWORD index) {
  if (index >= m_vH264File.size()) {
    ReportF(__FILE__, __LINE__, "index of file %u of %zu", index, m_vH264File.size());
    return;
  }
  H264FileInfo& info = m_vH264File[index];
  // A handle of its own leaves the read position of the playing handle alone.
  FILE* f = fopen(info.H264FileName.c_str(), "rb");
  if (!f) return;
  std::vector<DWORD> pointers, times;
  const bool ok = ReadIFrameIndex(f, pointers, times);
  if (!ok) ReportF(__FILE__, __LINE__, "no readable index in %s", info.H264FileName.c_str());
  fclose(f);
  if (!ok) return;
  // Assigned after a complete read, so a failure leaves the entry's former index as it was.
  info.IFilePointer = pointers;
  info.IFrameTimeStamp = times;
  // A span that ends before it starts gives no rate.
  const long long spanMs = (info.endDateTime - info.startDateTime).GetTotalMilliSeconds();
  // 1500 frames over 60,000 ms give 25 frames a second. The frame total must be set beforehand;
  // this method does not count it.
  if (spanMs >= 1) info.fFrameRate = static_cast<float>(info.dwTotalFrame / (spanMs / 1000.0));
}

void CFileDataSource::ParseH264File2(DWORD index) {
  if (index >= m_vH264File.size()) {
    ReportF(__FILE__, __LINE__, "index of file %u of %zu", index, m_vH264File.size());
    return;
  }
  // The index comes first because ParseH264File also sets a rate from the file's dates, which the
  // walked rate below then replaces.
  if (m_vH264File[index].IFilePointer.empty()) ParseH264File(index);
  H264FileInfo& info = m_vH264File[index];
  FILE* f = fopen(info.H264FileName.c_str(), "rb");
  if (!f) return;
  const RecordWalkRules rules = WalkRules();
  BYTE header[kVivoPacketHeaderSize];
  DWORD frames = 0;
  uint64_t duration = 0;
  // A header that cannot be read gives 0, which skips the walk and leaves a frame total of 0.
  const DWORD start = ReadExactly(f, header, 12) ? CRecordPacketWalker::FirstPacketPos(header, rules) : 0;
  if (start > 0 && fseeko(f, start, SEEK_SET) == 0) {
    CRecordPacketWalker walk(f, start, PacketHeaderSize(), rules);
    RecordPacketInfo p;
    for (RecordStep step; (step = walk.Next(header, p)) == RecordStep::kPacket || step == RecordStep::kOverCap;) {
      if (!IsAudioPacket(p.type)) ++frames;
      // Audio packets carry no time of their own (0) in the recorder's files.
      duration += p.time_stamp;
      // A length past any real packet is counted, but not sought past.
      if (step == RecordStep::kOverCap || !walk.SkipData()) break;
    }
  }
  fclose(f);
  info.dwTotalFrame = frames;
  // 250 video packets of 40 ms each add up to 10,000 ms, so 25 frames a second. Without any packet
  // times the earlier rate stays, and nothing is divided by 0.
  if (duration) info.fFrameRate = static_cast<float>(frames * 1000.0 / static_cast<double>(duration));
}

int32_t CFileDataSource::Seek(int32_t& time) {
  const DWORD n = static_cast<DWORD>(m_vH264File.size());
  if (n == 0) {
    m_bEndOfData = m_bEndOfFile = true;
    return -2;
  }
  // The last file starting at or before time is chosen, which needs the list in order of start
  // offset. With offsets 0, 60000 and 120000, a time of 75000 stops at i = 2 and takes file 1. A
  // time before the first file takes file 0.
  DWORD target = n - 1;
  for (DWORD i = 1; i < n; ++i) {
    if (m_vH264File[i].lStartTimeOffset > time) {
      target = i - 1;
      break;
    }
  }
  H264FileInfo& f = m_vH264File[target];
  if (!OpenFile(target)) {
    ReportF(__FILE__, __LINE__, "seek: %s does not open", f.H264FileName.c_str());
    m_bEndOfData = m_bEndOfFile = true;
    return -2;
  }
  // The header has to be in m_HeaderBuf before SeekEntry runs, because that method looks at its
  // tag.
  ReadFileHeader(f.pH264File, m_HeaderBuf);
  if (f.IFilePointer.empty()) ParseH264File(target);
  if (f.IFilePointer.empty()) {
    ReportF(__FILE__, __LINE__, "seek: %s has no index", f.H264FileName.c_str());
    return -1;
  }
  // The last I-frame not later than time. With a file offset of 60000 and index times 0, 2000 and
  // 4000, a time of 63000 is first passed by entry 2 (64000), so entry 1 is taken and time comes
  // back as 62000.
  size_t entry = f.IFrameTimeStamp.size() - 1;
  for (size_t j = 0; j < f.IFrameTimeStamp.size(); ++j) {
    if (static_cast<int64_t>(time) < static_cast<int64_t>(f.IFrameTimeStamp[j]) + f.lStartTimeOffset) {
      entry = j == 0 ? 0 : j - 1;
      break;
    }
  }
  entry = SeekEntry(target, entry);
  // The old file is closed here, after the last failure return, so a seek that finds no index
  // leaves it open.
  if (m_iCurrentFile != target) CloseFile(m_iCurrentFile);
  m_bEndOfData = m_bEndOfFile = false;
  m_iCurrentFile = target;
  m_dwTimeStamp = f.IFrameTimeStamp[entry];
  // At 0 the next video packet keeps the index's time; ReadNextFrame would otherwise add that
  // packet's delta to it.
  m_frameIndex = 0;
  fseeko(f.pH264File, static_cast<off_t>(f.IFilePointer[entry]), SEEK_SET);
  time = static_cast<int32_t>(f.lStartTimeOffset + static_cast<int64_t>(m_dwTimeStamp));
  return 0;
}

// Steps back over later slices to the picture's first, stopping at entry 0 at the latest. Seek
// sets the file position afterwards, so these probes need not restore it.
size_t CFileDataSource::SeekEntry(DWORD index, size_t entry) {
  if (memcmp(m_HeaderBuf, "H264", 4) != 0) return entry;
  const H264FileInfo& f = m_vH264File[index];
  while (entry > 0 && IsLaterSliceAt(f.pH264File, f.IFilePointer[entry])) --entry;
  return entry;
}

bool CFileDataSource::IsLaterSliceAt(FILE* file, DWORD pos) {
  return IsLaterSlicePacket(file, pos, PacketHeaderSize());
}

bool CFileDataSource::JumpToNextIFrame() {
  const DWORD n = static_cast<DWORD>(m_vH264File.size());
  if (m_iCurrentFile >= n) return false;
  if (m_vH264File[m_iCurrentFile].IFilePointer.empty()) ParseH264File(m_iCurrentFile);
  size_t entry = 0;
  bool found = false;
  {
    const H264FileInfo& f = m_vH264File[m_iCurrentFile];
    // A key picture's later slices may be stamped after its first: a jump
    // lands only where a picture begins.
    const bool h264 = memcmp(m_HeaderBuf, "H264", 4) == 0;
    // The slice probes below may move the file, so its position is noted first; -1 means the file
    // is not open.
    const off_t reading = f.pH264File ? ftello(f.pH264File) : -1;
    for (size_t j = 0; j < f.IFrameTimeStamp.size() && j < f.IFilePointer.size(); ++j) {
      // The time must be strictly later than the current one, or repeated jumps would land on the
      // same I-frame again.
      if (f.IFrameTimeStamp[j] > m_dwTimeStamp && !(h264 && IsLaterSliceAt(f.pH264File, f.IFilePointer[j]))) {
        entry = j;
        found = true;
        break;
      }
    }
    // Where no jump is made the stream reads on from where it stood.
    if (reading >= 0) fseeko(f.pH264File, reading, SEEK_SET);
  }
  if (!found && JumpOverBadFiles()) {
    // The next file with a header and an index; at the end the last file
    // stays the current one.
    for (;;) {
      // m_iCurrentFile is kept inside the list here, unlike in the branch below, where it may end
      // up equal to n.
      if (m_iCurrentFile + 1 >= n) {
        m_iCurrentFile = n - 1;
        return false;
      }
      CloseFile(m_iCurrentFile);
      ++m_iCurrentFile;
      if (!OpenFile(m_iCurrentFile) || !ReadFileHeader(m_vH264File[m_iCurrentFile].pH264File, m_HeaderBuf)) continue;
      if (m_vH264File[m_iCurrentFile].IFilePointer.empty()) ParseH264File(m_iCurrentFile);
      if (!m_vH264File[m_iCurrentFile].IFilePointer.empty()) break;
      return false;
    }
    entry = 0;
  } else if (!found) {
    CloseFile(m_iCurrentFile);
    if (++m_iCurrentFile >= n) return false;
    CloseFile(m_iCurrentFile);
    if (!OpenFile(m_iCurrentFile)) {
      ReportF(__FILE__, __LINE__, "jump: %s does not open", m_vH264File[m_iCurrentFile].H264FileName.c_str());
      return false;
    }
    // A header that does not read is reported, but the jump still goes on to the file's first
    // index entry.
    if (!ReadFileHeader(m_vH264File[m_iCurrentFile].pH264File, m_HeaderBuf)) Report(__FILE__, __LINE__, nullptr);
    entry = 0;
  }
  H264FileInfo& f = m_vH264File[m_iCurrentFile];
  if (!OpenFile(m_iCurrentFile)) {
    ReportF(__FILE__, __LINE__, "jump: %s does not open", f.H264FileName.c_str());
    return false;
  }
  if (f.IFilePointer.empty()) ParseH264File(m_iCurrentFile);
  if (f.IFilePointer.empty() || entry >= f.IFilePointer.size()) {
    ReportF(__FILE__, __LINE__, "jump: %s has no index", f.H264FileName.c_str());
    return false;
  }
  m_dwTimeStamp = f.IFrameTimeStamp[entry];
  m_frameIndex = 0;
  // Cleared so that ReadNextFrame reads on from the I-frame found here instead of moving to the
  // next file.
  m_bEndOfFile = false;
  return fseeko(f.pH264File, static_cast<off_t>(f.IFilePointer[entry]), SEEK_SET) == 0;
}

// The limit is tested in 64 bits, before the buffer grows. used must not exceed m_BufSize, or the
// subtraction below would wrap. With 250,000 bytes used of 262,144, room for 20,000 doubles the
// buffer to 524,288.
bool CFileDataSource::EnsureRoom(DWORD used, DWORD room) {
  if (static_cast<uint64_t>(used) + room > MaxFrameBytes()) return false;
  while (m_BufSize - used < room) EnlargeSourceBuf();
  return true;
}

// The true returned is ReadNextFrame's "no frame" result, not a success. The caller's desc keeps
// lSize 0, and the next call starts from the I-frame jumped to.
bool CFileDataSource::LeavePacketArea() {
  if (!JumpToNextIFrame()) m_bEndOfData = true;
  return true;
}

bool CFileDataSource::ReadNextFrame(FrameDesc* desc, TimeQueue& queue) {
  // The bytes gathered so far. It is not reset at a file change, so audio at the end of one file
  // goes out in front of the next file's first video frame.
  DWORD pos = 0;
  memset(desc, 0, sizeof(*desc));
  const DWORD n = static_cast<DWORD>(m_vH264File.size());
  for (;;) {
    if (m_bEndOfData) break;
    if (m_bEndOfFile) {
      CloseFile(m_iCurrentFile);
      if (++m_iCurrentFile >= n) {
        m_bEndOfData = true;
        break;
      }
      if (!OpenFile(m_iCurrentFile)) {
        ReportF(__FILE__, __LINE__, "%s does not open", m_vH264File[m_iCurrentFile].H264FileName.c_str());
        // m_bEndOfFile is still set, so the next pass closes this entry and tries the file after
        // it. A header that does not read is passed over in the same way.
        if (SkipUnopenableFile()) continue;
        m_bEndOfData = true;
        break;
      }
      if (!ReadFileHeader(m_vH264File[m_iCurrentFile].pH264File, m_HeaderBuf)) continue;
      m_bEndOfFile = false;
      // Packet deltas count from the file's own start, so the time begins again at 0 and
      // lStartTimeOffset places it in the range.
      m_dwTimeStamp = 0;
      m_frameIndex = 0;
    }
    if (m_iCurrentFile >= n) {
      m_bEndOfData = true;
      break;
    }
    // In this mode a jump comes before each packet read. It sets m_dwTimeStamp to the I-frame it
    // lands on, so the next jump finds the one after it.
    if (m_DropMode == DS_DropBP && !JumpToNextIFrame()) {
      m_bEndOfData = true;
      break;
    }
    // A header change is reported with the video frame, also when audio
    // packets come first.
    desc->wFlag |= m_wFlag;
    m_wFlag = 0;
    H264FileInfo& f = m_vH264File[m_iCurrentFile];
    if (!OpenFile(m_iCurrentFile)) {
      ReportF(__FILE__, __LINE__, "%s does not open", f.H264FileName.c_str());
      m_bEndOfFile = true;
      continue;
    }
    const DWORD hs = PacketHeaderSize();
    // Reached when gathered packets have used up the limit without a video frame: the rest of this
    // file is given up.
    if (!EnsureRoom(pos, hs)) {
      m_bEndOfFile = true;
      continue;
    }
    BYTE* header = m_SourceBuf + pos;
    // Seeks and jumps move the file between calls: each packet is a walk of
    // its own from where the file stands.
    CRecordPacketWalker walk(f.pH264File, static_cast<DWORD>(ftello(f.pH264File)), hs, WalkRules());
    RecordPacketInfo p;
    const RecordStep step = walk.Next(header, p);
    if (step == RecordStep::kEnd || step == RecordStep::kTailMark) {
      m_bEndOfFile = true;
      continue;
    }
    pos += hs;
    if (step == RecordStep::kOtherTag) {
      if (AssertOnOtherTag()) {
        ReportF(__FILE__, __LINE__, "packet tag %04x in %s", RecordReadWord(header), f.H264FileName.c_str());
      }
      return LeavePacketArea();
    }
    const bool video = !IsAudioPacket(p.type);
    if (video) {
      ++desc->nVideoFrame;
    } else {
      ++desc->nAudioFrame;
    }
    // A length beyond any real packet counts as a cut packet.
    if (step == RecordStep::kOverCap || !EnsureRoom(pos, p.size + SpareBytes()) || !walk.ReadData(m_SourceBuf + pos)) {
      ReportF(__FILE__, __LINE__, "cut packet in %s", f.H264FileName.c_str());
      return LeavePacketArea();
    }
    pos += p.size;
    const DWORD delta = p.time_stamp;
    if (video) {
      // A packet's delta is the time since the video packet before it; the
      // first frame of a file, a seek or a jump keeps the index's time.
      if (m_frameIndex > 0) m_dwTimeStamp += delta;
      // In a file at offset 60000 read from its start, the first frame gets 60000 whatever its
      // delta; a second with delta 40 gets 60040.
      desc->lTimeStamp = static_cast<int32_t>(f.lStartTimeOffset + static_cast<int64_t>(m_dwTimeStamp));
      queue.push_back(desc->lTimeStamp);
      // Covers the audio packets gathered in front as well as this frame, headers included.
      desc->lSize = static_cast<int32_t>(pos);
      if (pos > m_BufSize) Report(__FILE__, __LINE__, nullptr);
      ++m_frameIndex;
      break;
    }
    if (m_bDropAudio) {
      // The next packet overwrites the dropped audio. The counts are cleared with it, but the
      // header-change flag must survive until the video frame that reports it.
      pos = 0;
      const WORD flag = desc->wFlag;
      memset(desc, 0, sizeof(*desc));
      desc->wFlag = flag;
    }
  }
  // True when the data ended without a video frame; audio gathered by then is not handed out,
  // since lSize is set for video alone.
  return desc->lSize < 1;
}
