/*
 * Buffers a channel's latest blocks in two alternating temporary files and, on demand, turns the
 * last stretch of them into a regular record file. WriteIBlock appends blocks and notes each one's
 * position and time; WriteOutRecordFile uses those notes to find the starting I-frame, rebases the
 * index and hands both files to a copy thread. The thread then owns the files and deletes them,
 * while the store goes on under new names. Each copy slot is joined before it gets another job,
 * because the running thread works directly on the job stored in it.
 */
#include "record/TempChannelFileMgr.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/StoreFileIO_linux.h"
#include "record/RecordFileManager.h"
#include "record/RecordFileWriter.h"

// Leaves the descriptor alone, so CloseFile has to come first or the open file would be lost track
// of when the next one is opened.
void TempChannelFile::Clear() {
  nFileSize = 0;
  nTimeSpan = 0;
  video_frame_captured = audio_frame_captured = 0;
  IFrameArray.clear();
  fullPathName.clear();
}

// ---- Copy thread ------------------------------------------------------------------

CCopyTempFileThread::CCopyTempFileThread() {}

// The running thread uses this object's job and event, so destruction waits for the copy to
// finish.
CCopyTempFileThread::~CCopyTempFileThread() { Join(); }

BOOL CCopyTempFileThread::Start() {
  // The event is reset before the thread exists; resetting it afterwards could wipe out the signal
  // of a copy that finished at once, and Join would wait forever.
  if (m_done.Check()) m_done.Reset();
  m_started = Create() == TRUE;
  if (!m_started) m_done.Set();
  return m_started ? TRUE : FALSE;
}

// Waits without limit for the copy itself; the timeout applies only to closing the thread
// afterwards. A slot that was never started, or was already joined, returns at once.
void CCopyTempFileThread::Join() {
  if (!m_started) return;
  m_done.Wait(INFINITE);
  Close(10000, FALSE);
  m_started = false;
}

// Copies size bytes from pos, marking the end of each packet so that the writer knows where a cut
// may fall. An empty range succeeds even without a source.
bool CCopyTempFileThread::CopyRange(FILE* src, DWORD pos, DWORD size, CRecordFileWriter& out) {
  if (size == 0) return true;
  if (src == nullptr || fseeko(src, pos, SEEK_SET) != 0) return false;
  std::vector<BYTE> chunk(kChunk);
  DWORD left = size;
  const bool vivo = m_job.header.size() >= 4 && memcmp(m_job.header.data(), "VIVO", 4) == 0;
  while (left > 0) {
    // Packets are copied whole so that a short read ends the file at its
    // last whole packet; "VIVO" ranges are copied as they stand.
    DWORD packet = left;
    if (!vivo && left >= static_cast<DWORD>(kPacketHeaderSize)) {
      BYTE head[kPacketHeaderSize];
      if (fread(head, 1, sizeof(head), src) != sizeof(head)) return false;
      if (RecordReadWord(head) == ZYLO_PACKET_TAG) {
        // Summed in 64 bits because a length near the DWORD limit would wrap and look small. A
        // packet that claims more than is left, or a head without the tag, makes the whole rest of
        // the range count as one packet.
        const unsigned long long whole = kPacketHeaderSize + static_cast<unsigned long long>(RecordReadDword(head + 8));
        if (whole <= left) packet = static_cast<DWORD>(whole);
      }
      if (!out.Write(head, sizeof(head))) return false;
      // The head is already written, so it comes off both counters. The packet is never smaller
      // than its head, so neither can wrap.
      left -= kPacketHeaderSize;
      packet -= kPacketHeaderSize;
    }
    while (packet > 0) {
      const size_t n = std::min<size_t>(packet, kChunk);
      if (fread(chunk.data(), 1, n, src) != n) {
        QV_ASSERT_FAILF("fread error: range of %u at %u, errno(%d) feof(%d) ferror(%d)", size, pos, errno, feof(src),
                        ferror(src));
        out.DropPartial();
        return false;
      }
      if (!out.Write(chunk.data(), n)) return false;
      packet -= static_cast<DWORD>(n);
      left -= static_cast<DWORD>(n);
    }
    out.EndPacket();
  }
  return true;
}

DWORD CCopyTempFileThread::ThreadProc() {
  Job& job = m_job;
  FILE* src1 = fopen(job.src1.c_str(), "rb");
  CRecordFileWriter out;
  RecordTime start = job.start;
  QvString dayFolder, rel, name;
  bool created = false;
  // A taken name moves the start on by one millisecond and tries again. The folders are worked out
  // anew each time because the step may cross an hour or a day: 10:59:59.999 becomes 11:00:00.000,
  // which belongs in folder 11. Errors other than EEXIST end the attempts.
  for (int attempt = 0; src1 && attempt < 1000 && !created; ++attempt) {
    dayFolder = job.root + DayFolderName(start).c_str();
    QvString hour;
    hour.Format("%02d", start.hour);
    const QvString chan = dayFolder + "/" + ChannelFolderName(job.channel).c_str();
    MakeStoreDir(dayFolder.c_str());
    MakeStoreDir(chan.c_str());
    MakeStoreDir((chan + "/" + hour.c_str()).c_str());
    name = RecordFileName(job.channel, start);
    // Open before it exists: an orphan scan running meanwhile must not take
    // the new file for one.
    const std::string path = (chan + "/" + hour.c_str() + "/" + name.c_str()).c_str();
    if (job.owner) job.owner->MarkFileOpen(path);
    created = out.Create(path.c_str()) == TRUE;
    // Releasing the mark may change errno, which the EEXIST test and the later message still need.
    const int createErrno = errno;
    if (!created && job.owner) job.owner->ReleaseFileOpen(path);
    errno = createErrno;
    if (!created && errno != EEXIST) break;
    if (!created) start = AddMilliseconds(start, 1);
  }
  bool otherUsed = false;
  bool whole = false;
  if (created) {
    // Header, older range, newer range: the index positions were computed for this order. If the
    // older range is cut short, the newer one is not appended, since its entries assume the full
    // older range before it.
    whole = out.Write(job.header.data(), job.header.size()) == TRUE;
    out.EndPacket();
    if (whole && job.other_write_size > 0 && !job.src2.empty()) {
      if (FILE* src2 = fopen(job.src2.c_str(), "rb")) {
        otherUsed = true;
        whole = CopyRange(src2, job.other_start_pos, job.other_write_size, out);
        fclose(src2);
      }
    }
    if (whole) whole = CopyRange(src1, job.start_pos, job.write_size, out);
  }
  if (src1) fclose(src1);
  if (created) {
    // The index keeps only entries of packets that made it into the file.
    std::vector<IFrameInfo> index;
    for (const IFrameInfo& e : job.index) {
      // Positions count from the start of the new file, so a file cut at 70000 keeps an entry at
      // 65000 and drops one at 70000, whose packet is gone.
      if (e.pos < out.Size()) index.push_back(e);
    }
    const std::string path = out.Path();
    if (out.IsOpen() && index.empty()) {
      QV_ASSERT_FAILF("pre-alarm copy wrote no whole I-frame: %s", path.c_str());
      out.Abandon();
      StoreIO().Unlink(path.c_str());
    } else if (out.IsOpen() &&
               out.Close(otherUsed ? kRecordStatusPreAlarm2 : kRecordStatusPreAlarm, job.camId, index)) {
      // The day index gets its line only after the file has been closed with its tail. The start
      // used here is the one the file was finally named by, including any added milliseconds.
      RcdEntry e;
      e.channel = job.channel;
      e.start = start;
      e.end = job.end;
      e.hour = start.hour;
      e.fileName = name.c_str();
      AppendStoreLineOrKeep(DayIndexPath(dayFolder, job.channel).c_str(), FormatRcdLine(e));
    } else {
      // A failed write or tail (a full disk) cut the file at its last whole
      // packet: it stays an orphan for the start-up repair, unless no
      // I-frame is left in it.
      QV_ASSERT_FAILF("pre-alarm copy cut short: %s (errno %d)", path.c_str(), errno);
      const long long size = QvFileSize(path.c_str());
      if (size <= static_cast<long long>(job.header.size() + kPacketHeaderSize)) StoreIO().Unlink(path.c_str());
    }
  } else {
    QV_ASSERT_FAILF("pre-alarm copy of %s not started (errno %d)", job.src1.c_str(), errno);
  }
  // Both temporary files go whatever the outcome. The older one is named in the job even when none
  // of it was copied, so it is removed here too.
  StoreIO().Unlink(job.src1.c_str());
  if (!job.src2.empty()) StoreIO().Unlink(job.src2.c_str());
  // The open mark is lifted only after the index line is appended, so an orphan scan does not meet
  // a finished file that is not yet listed. Signalling done comes last, because Join then lets the
  // slot take a new job.
  if (job.owner && created) job.owner->ReleaseFileOpen(out.Path());
  if (job.owner) job.owner->ReleaseDayInUse(job.dayInUse);
  m_done.Set();
  return 0;
}

// ---- The store ------------------------------------------------------------------------

CTempChannelFileMgr::CTempChannelFileMgr()
    : m_channel_index(0), m_owner(nullptr), m_curr_temp_index(0), m_handOvers(0), m_copy_thread_index(0) {}

// Deletes only files not yet handed over; those in a copy had their names cleared here, so the
// threads can still read them before they are joined.
CTempChannelFileMgr::~CTempChannelFileMgr() {
  for (TempChannelFile& f : m_tempChannel) CloseFile(f, true);
  JoinCopies();
}

void CTempChannelFileMgr::JoinCopies() {
  for (CCopyTempFileThread& t : m_aCopyTempThread) t.Join();
}

void CTempChannelFileMgr::CloseFile(TempChannelFile& f, bool remove) {
  if (f.fd >= 0) StoreIO().Close(f.fd);
  f.fd = -1;
  if (remove && !f.fullPathName.empty()) StoreIO().Unlink(f.fullPathName.c_str());
}

BOOL CTempChannelFileMgr::IsEmpty() const {
  return m_tempChannel[0].nFileSize == 0 && m_tempChannel[1].nFileSize == 0 ? TRUE : FALSE;
}

// The number changes with every hand-over so that new files do not collide with those still being
// copied. Channel 2 after three hand-overs uses T00002S00006.dat and T00002S00007.dat, then 8 and
// 9.
QvString CTempChannelFileMgr::TempName(int index) const {
  QvString name;
  name.Format("T%05uS%05u.dat", static_cast<unsigned>(m_channel_index), (2u * m_handOvers + index) % 100000u);
  return name;
}

void CTempChannelFileMgr::SwitchTempFile() {
  CloseFile(m_tempChannel[m_curr_temp_index], false);
  m_curr_temp_index ^= 1;
  TempChannelFile& next = m_tempChannel[m_curr_temp_index];
  // The older file of the pair is given up; it is emptied when opened again.
  CloseFile(next, false);
  // The name outlives the clearing so that the file on disk can still be deleted if it is never
  // opened again.
  const std::string keepName = next.fullPathName;
  next.Clear();
  next.fullPathName = keepName;
}

void CTempChannelFileMgr::WriteIBlock(RecordFile* pCF) {
  if (pCF == nullptr) return;
  // Tested before writing, so a block is never split between files and a file may exceed the span
  // by its last block.
  if (m_tempChannel[m_curr_temp_index].nTimeSpan > kTempFileSpanMs) SwitchTempFile();
  TempChannelFile& cur = m_tempChannel[m_curr_temp_index];
  if (cur.fd < 0) {
    QvString root;
    if (m_owner == nullptr || !m_owner->ReadyRoot(root)) {
      QV_ASSERT_FAILF("no record root for channel %u's pre-alarm file", m_channel_index);
      return;
    }
    const QvString folder = RootWithSlash(root.c_str()) + "TempData";
    MakeStoreDir(folder.c_str());
    cur.fullPathName = (folder + "/" + TempName(m_curr_temp_index).c_str()).c_str();
    StoreIO().Unlink(cur.fullPathName.c_str());
    // Appending: after a short write is cut back the next block lands at
    // the cut, not after a hole.
    cur.fd = StoreIO().Open(cur.fullPathName.c_str(), kStoreAppend);
    cur.nFileSize = 0;
    if (cur.fd < 0) {
      QV_ASSERT_FAILF("pre-alarm file %s not created (errno %d)", cur.fullPathName.c_str(), errno);
    }
  }
  const std::vector<BYTE>& block = pCF->IBlock;
  if (block.empty() || cur.fd < 0) return;
  const size_t headerSize = static_cast<size_t>(pCF->header_size);
  const bool first = cur.nFileSize == 0;
  // Only the first block of a file brings its header along. With a 40-byte header, a first block
  // of 1040 bytes is indexed at 40 and fills the file to 1040; a second of 840 bytes adds 800 at
  // 1040.
  const BYTE* from = block.data() + (first ? 0 : headerSize);
  const size_t n = block.size() - (first ? 0 : headerSize);
  const DWORD at = first ? static_cast<DWORD>(headerSize) : cur.nFileSize;
  const DWORD gap = first || block.size() < headerSize + 8 ? 0 : RecordReadDword(block.data() + headerSize + 4);
  if (!StoreWriteAll(cur.fd, from, n)) {
    // The index must never point past the data: cut back and drop the block.
    QV_ASSERT_FAILF("pre-alarm block of %zu bytes not stored (errno %d)", n, errno);
    StoreIO().Truncate(cur.fd, static_cast<off_t>(cur.nFileSize));
    return;
  }
  if (first) {
    cur.start_time = pCF->start_time;
    cur.start_time_ms = pCF->start_time_ms;
  }
  // The gap before a block counts towards its start: after 2000 ms of data, a gap of 40 puts the
  // next entry at 2040. A file's first entry is at 0.
  cur.IFrameArray.push_back(IFrameInfo{at, cur.nTimeSpan + gap});
  cur.nTimeSpan += pCF->current_time_stamp + gap;
  cur.nFileSize += static_cast<DWORD>(n);
  cur.video_frame_captured += pCF->video_frame_captured;
  cur.audio_frame_captured += pCF->audio_frame_captured;
}

// Hands over at least the last span milliseconds, or all that is stored if that is less. Returns
// FALSE when there are no blocks or no root.
BOOL CTempChannelFileMgr::WriteOutRecordFile(RecordFile* pCF, DWORD span) {
  if (pCF == nullptr) return FALSE;
  // A current file that could not be created after a switch: the older
  // file still holds whole blocks, which are copied on their own.
  if (m_tempChannel[m_curr_temp_index].IFrameArray.empty()) m_curr_temp_index ^= 1;
  TempChannelFile& cur = m_tempChannel[m_curr_temp_index];
  TempChannelFile& other = m_tempChannel[m_curr_temp_index ^ 1];
  if (cur.IFrameArray.empty()) {
    m_curr_temp_index ^= 1;
    return FALSE;
  }
  size_t i = 0;
  // Searches backwards for the latest I-frame that lies at least span before the end. With 9000 ms
  // stored, entries every 2000 and a span of 4000, it takes the one at 4000 and copies 5000 ms. If
  // none is old enough, i stays 0 and the whole file is used.
  for (size_t k = cur.IFrameArray.size(); k-- > 0;) {
    if (cur.nTimeSpan - cur.IFrameArray[k].time_stamp >= span) {
      i = k;
      break;
    }
  }
  const DWORD start_pos = cur.IFrameArray[i].pos;
  const DWORD start_ts = cur.IFrameArray[i].time_stamp;
  const DWORD write_size = cur.nFileSize - start_pos;
  const DWORD cur_span = cur.nTimeSpan - start_ts;
  DWORD other_start_pos = 0, other_start_ts = 0, other_write_size = 0;
  size_t j = 0;
  const bool useOther = cur_span < span && !other.IFrameArray.empty();
  if (useOther) {
    // The older file supplies only what is lacking: for a span of 10000 with 3000 in the newer
    // file, it must reach back 7000 from its own end.
    const DWORD need = span - cur_span;
    for (size_t k = other.IFrameArray.size(); k-- > 0;) {
      if (other.nTimeSpan - other.IFrameArray[k].time_stamp >= need) {
        j = k;
        break;
      }
    }
    other_start_pos = other.IFrameArray[j].pos;
    other_start_ts = other.IFrameArray[j].time_stamp;
    other_write_size = other.nFileSize - other_start_pos;
  }
  const RecordTime curStart = RecordTime::FromTimeT(cur.start_time, cur.start_time_ms);
  RecordTime origin = curStart;
  long long offset = 0;
  if (useOther) {
    origin = RecordTime::FromTimeT(other.start_time, other.start_time_ms);
    // Distance between the two files' starts in milliseconds: 100 s 500 ms and 160 s 200 ms give
    // 59700. It puts the newer file's times on the older file's clock.
    offset =
        (static_cast<long long>(cur.start_time) - other.start_time) * 1000 + cur.start_time_ms - other.start_time_ms;
  }
  const RecordTime fileStart = AddMilliseconds(origin, useOther ? other_start_ts : start_ts);
  const RecordTime fileEnd = AddMilliseconds(curStart, cur.nTimeSpan);
  QvString root;
  // Nothing has been closed or cleared yet, so a failure here leaves the stored blocks for a later
  // call.
  if (m_owner == nullptr || !m_owner->ReadyRoot(root)) {
    QV_ASSERT_FAILF("no record root for channel %u's pre-alarm copy", m_channel_index);
    return FALSE;
  }
  CCopyTempFileThread& thread = m_aCopyTempThread[m_copy_thread_index];
  thread.Join();  // a copy is never cancelled
  CCopyTempFileThread::Job job;
  const DWORD headerSize = static_cast<DWORD>(pCF->header_size);
  if (useOther) {
    for (size_t k = j; k < other.IFrameArray.size(); ++k) {
      // Moves the first copied entry to just behind the header: with a 40-byte header and a start
      // at 5040, an entry at 7040 becomes 2040.
      job.index.push_back(IFrameInfo{other.IFrameArray[k].pos + headerSize - other_start_pos,
                                     other.IFrameArray[k].time_stamp - other_start_ts});
    }
  }
  for (size_t k = i; k < cur.IFrameArray.size(); ++k) {
    job.index.push_back(
        IFrameInfo{cur.IFrameArray[k].pos + other_write_size + headerSize - start_pos,
                   static_cast<DWORD>(cur.IFrameArray[k].time_stamp + offset - start_ts - other_start_ts)});
  }
  CloseFile(cur, false);
  CloseFile(other, false);
  job.src1 = cur.fullPathName;
  job.src2 = other.fullPathName;
  job.start_pos = start_pos;
  job.write_size = write_size;
  job.other_start_pos = other_start_pos;
  job.other_write_size = other_write_size;
  job.header.assign(pCF->aHeader, pCF->aHeader + headerSize);
  job.root = RootWithSlash(root.c_str());
  job.channel = static_cast<int>(m_channel_index);
  job.start = fileStart;
  job.end = fileEnd;
  job.camId = RecordCameraID(g_CameraID.Get(static_cast<int>(m_channel_index)).c_str());
  job.owner = m_owner;
  // Recycling must leave the destination's day while the copy writes it.
  job.dayInUse = job.root + DayFolderName(fileStart).c_str();
  // Marked before the thread starts, since the thread releases it at its end; if the start fails,
  // it is released here instead.
  m_owner->MarkDayInUse(job.dayInUse);
  thread.SetJob(job);
  if (!thread.Start()) {
    QV_ASSERT_FAILF("pre-alarm copy thread of channel %u not started", m_channel_index);
    m_owner->ReleaseDayInUse(job.dayInUse);
  }
  // Clearing drops the names, so a later reset or destruction cannot delete files the copy is
  // reading.
  cur.Clear();
  other.Clear();
  m_curr_temp_index = 0;
  m_copy_thread_index = (m_copy_thread_index + 1) % kCopySlots;
  ++m_handOvers;
  return TRUE;
}

// Discards what is buffered without waiting for running copies, which have their own files.
BOOL CTempChannelFileMgr::ResetTempFile() {
  for (TempChannelFile& f : m_tempChannel) {
    CloseFile(f, true);
    f.Clear();
  }
  m_curr_temp_index = 0;
  m_copy_thread_index = (m_copy_thread_index + 1) % kCopySlots;
  ++m_handOvers;
  return TRUE;
}
