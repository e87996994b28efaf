// CCamStreamReader reads a camera's stream connection through a look-ahead
// buffer: delimiters and header blocks are searched in what one receive
// brought, so a picture with its part header costs a few receives, not one
// per header byte. Large bodies go straight into the caller's memory.
//
// A receive asks for a whole chunk (64 KiB) or more and is one system call:
// the reader has the socket wait inside its receives (SetWaitInReceive), so
// what has arrived is taken at once and only an empty connection waits (the
// socket's receive time-out and read deadline apply as to every receive,
// and Stop's shutdown ends the wait). On a thread whose waits are
// cancellable the socket polls first; there, while the last receive filled
// what it asked for, the next one is tried without the poll.
//
// Failures are thrown as the socket throws them (int codes of
// SocketHelper_linux.h): a receive time-out, the camera closing, and
// SOCK_ERR_LIMIT when a search passes its limit.
//
// Not thread-safe: used by the thread that owns the connection. The socket
// is borrowed (not in chunk mode), set to wait in its receives, and must
// outlive the reader.
#pragma once

#include <cstddef>
#include <memory>

#include "base/QvString_linux.h"
#include "base/SocketHelper_linux.h"
#include "base/Types.h"

class CCamStreamReader {
 public:
  // chunk is the most one receive asks for at least.
  explicit CCamStreamReader(CSocketHelper& sock, int chunk = 65536);

  // Forgets buffered bytes (a new connection starts).
  void Reset();
  // Consumes bytes up to and including the first occurrence of token; out
  // (may be null) gets them. Throws SOCK_ERR_LIMIT when limit bytes are
  // buffered without the token having arrived, or when the text through the
  // token would reach limit bytes.
  void ReadUntil(const char* token, int limit, QvString* out);
  // The same, giving the consumed bytes in place: *data points at them
  // until the next call on the reader; returns their count.
  size_t ReadUntilView(const char* token, int limit, const char** data);
  // What is buffered, or else what one receive brings, up to max bytes into
  // buf; the count (at least 1). Throws as a receive does.
  int ReadSome(BYTE* buf, int max);
  // Exactly n bytes into buf.
  void ReadExact(BYTE* buf, int n);
  // Consumes n bytes when all of them are buffered and returns them in
  // place (valid until the next call on the reader); else null, nothing
  // consumed.
  BYTE* TakeBuffered(int n);
  // Consumes n bytes without keeping them (at most one chunk held at a time),
  // so a payload too large for any buffer leaves the stream in step.
  void Skip(long long n);
  // Bytes received but not consumed yet.
  int Buffered() const { return static_cast<int>(m_end - m_pos); }
  // The last receive took all the connection held: the camera is not ahead
  // of the reader, and reading on soon waits for it.
  bool Drained() const { return m_drained; }
  // Receives counted since construction (for the benchmark and tests).
  long Receives() const { return m_receives; }

 private:
  // One receive appended to the buffer; throws on failure.
  void Fill();
  // One system receive of up to want bytes into at (see the head); the
  // count, at least 1, or throws.
  int Receive(char* at, size_t want);

  CSocketHelper& m_sock;
  size_t m_chunk;
  std::unique_ptr<char[]> m_buf;
  size_t m_cap = 0;
  size_t m_pos = 0;  // m_buf[m_pos..m_end) is unread
  size_t m_end = 0;
  bool m_drained = true;  // the last receive got less than it asked for
  long m_receives = 0;
};
