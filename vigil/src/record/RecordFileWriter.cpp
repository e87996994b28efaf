/*
 * Gathers packet bytes in a buffer and moves them to the file through WriteOut, which alone
 * advances m_written and m_wholeOnDisk. Write and EndPacket alternate after Create: Write moves
 * m_size on, and EndPacket turns that size into a point the file may be cut back to. Failures in
 * Write, DropPartial and Close end in CutAndClose, so the descriptor is gone once they return
 * FALSE.
 */
#include "record/RecordFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/QvAssert.h"
#include "base/StoreFileIO_linux.h"
#include "formats/RecordFileWrite.h"

bool CRecordFileWriter::s_digest = true;

CRecordFileWriter::CRecordFileWriter() : m_fd(-1), m_size(0), m_written(0), m_wholeEnd(0), m_wholeOnDisk(0) {
  m_buffer.reserve(kBufferSize);
}

CRecordFileWriter::~CRecordFileWriter() {
  if (IsOpen()) Abandon();
}

BOOL CRecordFileWriter::Create(const char* path) {
  if (IsOpen()) Abandon();
  m_fd = StoreIO().Open(path, kStoreCreateExclusive);
  if (m_fd < 0) return FALSE;
  m_path = path;
  m_digest.Start();
  m_buffer.clear();
  m_pendingEnds.clear();
  m_size = m_written = m_wholeEnd = m_wholeOnDisk = 0;
  return TRUE;
}

void CRecordFileWriter::EndPacket() {
  m_wholeEnd = m_size;
  // With nothing buffered the packet is already in the file; otherwise its end waits until
  // WriteOut passes it.
  if (m_size <= m_written) m_wholeOnDisk = m_size;
  else m_pendingEnds.push_back(m_size);
}

BOOL CRecordFileWriter::WriteOut(const BYTE* p, size_t n) {
  bool ok = true;
  while (n > 0) {
    const long w = StoreIO().Write(m_fd, p, n);
    if (w <= 0) {
      // A write of 0 bytes sets no errno, so callers would report a stale one.
      if (w == 0) errno = ENOSPC;
      ok = false;
      break;
    }
    m_written += static_cast<DWORD>(w);
    p += w;
    n -= static_cast<size_t>(w);
  }
  // Runs after a failure too, so packets that got out whole survive the cut. With ends 100, 250
  // and 400 pending and 300 bytes written, m_wholeOnDisk becomes 250 and 400 stays pending.
  size_t done = 0;
  while (done < m_pendingEnds.size() && m_pendingEnds[done] <= m_written) m_wholeOnDisk = m_pendingEnds[done++];
  m_pendingEnds.erase(m_pendingEnds.begin(), m_pendingEnds.begin() + static_cast<long>(done));
  return ok ? TRUE : FALSE;
}

BOOL CRecordFileWriter::Flush() {
  if (m_buffer.empty()) return TRUE;
  const BOOL ok = WriteOut(m_buffer.data(), m_buffer.size());
  // The digest takes the buffer as it stands (no copy) and gives back an
  // empty one; bytes taken back before the write never reach it.
  if (s_digest) m_digest.Take(m_buffer);
  else m_buffer.clear();
  return ok;
}

BOOL CRecordFileWriter::Write(const void* data, size_t n) {
  if (!IsOpen()) return FALSE;
  if (n == 0) return TRUE;
  const BYTE* p = static_cast<const BYTE*>(data);
  // Flushing first also leaves the buffer empty for a large frame, which keeps file and digest in
  // the same order.
  if (m_buffer.size() + n > kBufferSize && !Flush()) {
    CutAndClose();
    return FALSE;
  }
  if (n >= kBufferSize) {
    // Large frames go straight to the file instead of through the buffer.
    if (s_digest) m_digest.Update(p, n);
    if (!WriteOut(p, n)) {
      CutAndClose();
      return FALSE;
    }
  } else {
    m_buffer.insert(m_buffer.end(), p, p + n);
  }
  m_size += static_cast<DWORD>(n);
  return TRUE;
}

BOOL CRecordFileWriter::DropPartial() {
  if (!IsOpen()) return FALSE;
  if (m_written > m_wholeEnd) {
    CutAndClose();
    return FALSE;
  }
  // With 65536 written, the last packet ending at 70000 and m_size 71000, the buffer shrinks from
  // 5464 to 4464 bytes.
  m_buffer.resize(m_wholeEnd - m_written);
  m_size = m_wholeEnd;
  return TRUE;
}

void CRecordFileWriter::CutAndClose() {
  // Truncate and Close may overwrite the errno the caller is to see.
  const int saved = errno;
  IStoreFileIO& io = StoreIO();
  if (m_written > m_wholeOnDisk) io.Truncate(m_fd, static_cast<off_t>(m_wholeOnDisk));
  io.Close(m_fd);
  m_fd = -1;
  m_buffer.clear();
  m_pendingEnds.clear();
  errno = saved;
}

void CRecordFileWriter::Abandon() {
  if (!IsOpen()) return;
  DropPartial();
  // DropPartial may already have closed the file.
  if (IsOpen()) {
    Flush();
    CutAndClose();
  }
}

BOOL CRecordFileWriter::Close(DWORD status, DWORD cameraId, const std::vector<IFrameInfo>& index) {
  if (!IsOpen()) return FALSE;
  if (m_size != m_wholeEnd) {
    QV_ASSERT_FAILF("record file closed inside a packet: %u of %u", m_wholeEnd, m_size);
    Abandon();
    return FALSE;
  }
  // Hashed before the tail is appended, so the digest covers only what precedes it.
  if (s_digest) m_digest.Update(m_buffer.data(), m_buffer.size());
  qv::MD5_CTX ctx = m_digest.Context();
  const std::vector<BYTE> tail = BuildRecordTail(&ctx, status, cameraId, index);
  IStoreFileIO& io = StoreIO();
  // The tail goes out with the last buffered packets in one write.
  m_buffer.insert(m_buffer.end(), tail.begin(), tail.end());
  // The tail's end never enters m_pendingEnds, so a failed write or sync cuts the whole tail off.
  bool ok = WriteOut(m_buffer.data(), m_buffer.size()) == TRUE;
  m_buffer.clear();
  // The data must be on disk before the day index names the file.
  ok = ok && io.DataSync(m_fd) == 0;
  if (!ok) {
    QV_ASSERT_FAILF("record file tail not written: %s (errno %d)", m_path.c_str(), errno);
    CutAndClose();
    return FALSE;
  }
  m_size = m_written;
  const int fd = m_fd;
  // Cleared first, so that a failed close is not tried again by the destructor.
  m_fd = -1;
  if (io.Close(fd) != 0) {
    QV_ASSERT_FAILF("record file close failed: %s (errno %d)", m_path.c_str(), errno);
    return FALSE;
  }
  return TRUE;
}
