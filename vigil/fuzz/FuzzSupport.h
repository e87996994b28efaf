// What the fuzz targets share: a private sandbox root for the process (so a
// parser that writes a log or a file never touches the real system paths)
// and a reader that takes typed pieces off the front of an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CSocketHelper;

namespace vigilfuzz {

// Once per process: a fresh folder with the appliance's fixed folders,
// exported as VIGIL_ROOT (and a private VIGIL_IPC_KEY_BASE), removed at exit.
// Returns the folder.
const std::string& SandboxRoot();

// Takes pieces off the front of the input; past the end it gives zeros and
// empty pieces, so a target never needs to check before it takes.
class CFuzzInput {
 public:
  CFuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  size_t Left() const { return m_size - m_pos; }
  uint8_t Byte();
  uint16_t U16();  // big-endian
  uint32_t U32();  // big-endian
  bool Bool() { return (Byte() & 1) != 0; }
  // A piece of n bytes (fewer at the end).
  std::string Bytes(size_t n);
  // A piece of at most max bytes, its length in a 16-bit prefix.
  std::string Chunk(size_t max = 0xFFFF);
  // The bytes up to the next NUL (dropped) or the end.
  std::string UntilNul();
  std::string Rest() { return Bytes(Left()); }
  const uint8_t* Here() const { return m_data + m_pos; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

}  // namespace vigilfuzz

namespace vigilfuzz {

// A connected stream socket that already holds reply and then reads as
// closed by the peer; what is sent into it is accepted and never read, so no
// read or send on it waits. Take() hands the socket over (the taker closes
// it); the peer side closes with this object.
class CReplySocket {
 public:
  explicit CReplySocket(const std::string& reply);
  ~CReplySocket();
  CReplySocket(const CReplySocket&) = delete;
  CReplySocket& operator=(const CReplySocket&) = delete;

  // -1 when the pair could not be made.
  int Take();
  // Takes the socket into sock, whose reads then wait at most recvTimeoutMs
  // (a guard: the reply is already there); false when there is none.
  bool GiveTo(CSocketHelper& sock, unsigned recvTimeoutMs = 1000);

 private:
  int m_ours = -1;
  int m_peer = -1;
};

}  // namespace vigilfuzz

namespace vigilfuzz {

// Writes content to path (replacing it); false when it could not.
bool WriteWholeFile(const std::string& path, const std::string& content);
// The file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace vigilfuzz

namespace vigilfuzz {

// Aborts when, during its life, the assertion log grew by more than a line
// per bytesPerLine bytes of input (plus a few): a peer must not be able to
// flood the appliance's disk with log lines.
class CAssertLogBudget {
 public:
  CAssertLogBudget(size_t inputSize, size_t bytesPerLine);
  ~CAssertLogBudget();
  CAssertLogBudget(const CAssertLogBudget&) = delete;
  CAssertLogBudget& operator=(const CAssertLogBudget&) = delete;

 private:
  size_t m_allowed;
  size_t m_before;
};

}  // namespace vigilfuzz

namespace vigilfuzz {

// A one-connection TCP server on 127.0.0.1 for clients that open their own
// connection (the mail client): Serve() takes the next connection on a
// thread of its own (one for the server's life), sends reply, ends its
// sending side, and reads whatever the client sends until the client
// closes. So the client never waits: all it reads is there, and then the
// end. Wait() returns once that connection is done.
class CLoopbackServer {
 public:
  CLoopbackServer();
  ~CLoopbackServer();
  CLoopbackServer(const CLoopbackServer&) = delete;
  CLoopbackServer& operator=(const CLoopbackServer&) = delete;

  unsigned short Port() const { return m_port; }
  void Serve(const std::string& reply);
  void Wait();

 private:
  int m_listen = -1;
  unsigned short m_port = 0;
  struct Worker;
  Worker* m_worker = nullptr;
};

}  // namespace vigilfuzz

namespace vigilfuzz {

// A TCP port on loopback that nothing listens on now (for a server the
// target starts itself).
unsigned short FreeLoopbackPort();

// A client of a server on 127.0.0.1:port: sends request, ends its sending
// side, and reads until the server closes, idleMs pass without a byte once
// the answer began, or totalMs pass in all. A service closes a finished
// connection when it reaps its responder, on its next accept: while waiting,
// the client makes empty connections now and then to bring that about (the
// last one is closed by the next call). What came back; empty when no
// connection was made. Not thread-safe.
std::string TalkTo(unsigned short port, const std::string& request, int idleMs, int totalMs);

}  // namespace vigilfuzz
