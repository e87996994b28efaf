// CQvFileStream reads one file front to back through a 4096-byte buffer: the
// packet walk of record-file checkers and the forward tail loader.
//
// One thread per object; no lock.
#pragma once

#include <cstdio>

#include "base/Types.h"

// Opens filename for binary reading as CQvFileStream::Open does, with its
// size (a size past 32 bits reads as 0xFFFFFFFF) into size; null when it
// does not open.
FILE* QvOpenForReading(const char* filename, DWORD& size);

class CQvFileStream {
 public:
  static constexpr int kBufferSize = 4096;

  CQvFileStream();
  virtual ~CQvFileStream();
  CQvFileStream(const CQvFileStream&) = delete;
  CQvFileStream& operator=(const CQvFileStream&) = delete;

  // Opens for binary reading (closing any file first). FALSE for a name of
  // 0 or over 259 characters, a file whose status cannot be read (assertion
  // line) or that does not open.
  BOOL Open(const char* filename);
  void Close();
  // Back to the first byte of the same file.
  void Reset();
  // Delivers the next size bytes. FALSE when fewer were left (sizeRead says
  // how many were delivered), for size <= 0, null data or no file.
  BOOL Read(void* pData, int size, int& sizeRead);
  // Skips size bytes. A remainder past the end of the file is not skipped;
  // FALSE unless all size bytes were skipped.
  BOOL Bypass(int size, int& sizeBypassed);
  // Bytes delivered or skipped since Open or Reset.
  DWORD GetPos() const { return m_file_pos; }
  DWORD GetFileSize() const { return m_file_size; }
  const char* GetFileName() const { return m_filename; }

 private:
  FILE* m_file;
  int m_pos;   // next unread byte in m_stream; kBufferSize when empty
  int m_size;  // unread bytes in m_stream
  DWORD m_file_pos;
  DWORD m_file_size;
  BYTE m_stream[kBufferSize];
  char m_filename[261];
};
