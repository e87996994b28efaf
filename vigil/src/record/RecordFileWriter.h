// CRecordFileWriter writes one record file: created exclusively, the bytes
// buffered in user space and fed to the keyed digest as they go out, the
// tail built from the I-frame index at Close. It knows where the last whole
// packet ended, so a failed write or a failed tail cuts the file back there:
// a file on disk never ends inside a packet or a tail because of an error
// this process saw.
//
// Durability: nothing is synced while packets are written (the writer
// must not wait on the disk per packet); Close syncs the data after
// the tail so that the caller may then publish the file in its day index.
//
// One thread at a time (the owner's lock). All file calls go through the
// store's file-I/O seam.
#pragma once

#include <string>
#include <vector>

#include "base/QvMD5.h"
#include "base/Types.h"
#include "record/RecordDigest.h"
#include "formats/RecordFormat.h"

class CRecordFileWriter {
 public:
  // Bytes held in user space before they are written.
  static constexpr size_t kBufferSize = 64 * 1024;

  CRecordFileWriter();
  ~CRecordFileWriter();  // abandons an open file
  CRecordFileWriter(const CRecordFileWriter&) = delete;
  CRecordFileWriter& operator=(const CRecordFileWriter&) = delete;

  // Creates path, which must not exist, and starts the digest. FALSE with
  // errno (EEXIST for a taken name) when it cannot be created.
  BOOL Create(const char* path);
  bool IsOpen() const { return m_fd >= 0; }
  const std::string& Path() const { return m_path; }
  // Offset at which the next byte lands.
  DWORD Size() const { return m_size; }

  // Appends bytes through the digest. FALSE when a write failed: the file
  // is then cut back to its last whole packet and closed (IsOpen false).
  BOOL Write(const void* data, size_t n);
  // Marks the bytes written so far as whole packets (or the header).
  void EndPacket();
  // Discards the bytes since the last EndPacket (a packet whose own write
  // failed part way). Only bytes still buffered can be taken back; FALSE
  // when some were already written, and then the file is cut and closed.
  BOOL DropPartial();

  // Writes the tail (status, camera id, index) and syncs the data. FALSE
  // when the tail could not be written or synced: the file is cut back to
  // its last whole packet. Either way the file is closed.
  BOOL Close(DWORD status, DWORD cameraId, const std::vector<IFrameInfo>& index);
  // Writes out the buffered whole packets, cuts off a partial one and closes
  // without tail (a file cut off, as after a power loss).
  void Abandon();

  // Benchmarks only: without the digest the tails do not check. Set
  // before any writer runs.
  static void SetDigestForBench(bool on) { s_digest = on; }

 private:
  BOOL Flush();
  // Writes n bytes at the file's end, counting what got out even on failure.
  BOOL WriteOut(const BYTE* p, size_t n);
  // After an error: cut to the last whole packet on disk and close.
  void CutAndClose();

  int m_fd;
  std::string m_path;
  CRecordDigest m_digest;
  std::vector<BYTE> m_buffer;
  DWORD m_size;                      // logical size: written + buffered
  DWORD m_written;                   // bytes handed to the file
  DWORD m_wholeEnd;                  // end of the last whole packet
  DWORD m_wholeOnDisk;               // end of the last whole packet handed to the file
  std::vector<DWORD> m_pendingEnds;  // ends of whole packets still buffered
  static bool s_digest;
};
