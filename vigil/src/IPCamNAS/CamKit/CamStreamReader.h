// CCamStreamReader reads a camera's stream connection through a look-ahead
// buffer: delimiters and header blocks are searched in what one receive
// brought, so a picture with its part header costs a few receives, not one
// per header byte. Large bodies go straight into the caller's memory.
//
// Failures are thrown as the socket throws them (int codes of
// SocketHelper_linux.h): a receive time-out, the camera closing, and
// SOCK_ERR_LIMIT when a search passes its limit.
//
// Not thread-safe: used by the thread that owns the connection. The socket
// is borrowed and must outlive the reader.
#pragma once

#include <string>

#include "base/QvString_linux.h"
#include "base/SocketHelper_linux.h"
#include "base/Types.h"

class CCamStreamReader {
 public:
  // chunk is the most one receive asks for.
  explicit CCamStreamReader(CSocketHelper& sock, int chunk = 16384);

  // Forgets buffered bytes (a new connection starts).
  void Reset();
  // Consumes bytes up to and including the first occurrence of token; out
  // (may be null) gets them. Throws SOCK_ERR_LIMIT when limit bytes are
  // buffered without the token having arrived, or when the text through the
  // token would reach limit bytes.
  void ReadUntil(const char* token, int limit, QvString* out);
  // What is buffered, or else what one receive brings, up to max bytes into
  // buf; the count (at least 1). Throws as a receive does.
  int ReadSome(BYTE* buf, int max);
  // Exactly n bytes into buf.
  void ReadExact(BYTE* buf, int n);
  // Consumes n bytes without keeping them (at most one chunk held at a time),
  // so a payload too large for any buffer leaves the stream in step.
  void Skip(long long n);
  // Bytes received but not consumed yet.
  int Buffered() const { return static_cast<int>(m_data.size() - m_pos); }
  // Receives counted since construction (for the benchmark and tests).
  long Receives() const { return m_receives; }

 private:
  // One receive appended to the buffer; throws on failure.
  void Fill();

  CSocketHelper& m_sock;
  int m_chunk;
  std::string m_data;  // m_data[m_pos..] is unread
  size_t m_pos = 0;
  long m_receives = 0;
};
