// CSocketHelper: the recorder's one IPv4 socket wrapper. Camera drivers and
// their stream receivers connect through it, the HTTP client derives from it,
// and the TCP service framework uses it for listening and accepted sockets.
//
// Receives wait at most the receive time-out (5000 ms unless changed) for
// data before each system receive, and an optional read deadline caps the
// total time of a series of receives. Every wait (connect, receive, send)
// also ends, as a time-out, when the thread's wait cancel is raised
// (base/WaitCancel_linux.h). Failures of receives and sends are
// thrown as int (see SOCK_ERR_*; any other value is the system error number);
// the connection's owner catches them and ends the connection.
//
// Chunk mode serves byte-by-byte reads from a 1460-byte receive buffer, so a
// header block costs one system receive per segment, not per byte.
//
// No lock: one thread uses a helper at a time. A connection moves to another
// thread with Delegate on one side and Assign on the other.
//
// The header parsers (base/HeaderOptions.h) read values out of a received
// text header block (lines of key, colon, value).
#pragma once

#include <netinet/in.h>
#include <sys/select.h>

#include <atomic>
#include <cstdint>

#include "base/HeaderOptions.h"
#include "base/QvString_linux.h"
#include "base/Types.h"

typedef unsigned int SOCKET;
constexpr SOCKET INVALID_SOCKET = static_cast<SOCKET>(-1);

// Thrown when no data arrived within the receive time-out (or the read
// deadline passed), or when out-of-band data is pending on the socket.
constexpr int SOCK_ERR_TIMEOUT = 0;
// Thrown when a bounded read reaches its size limit.
constexpr int SOCK_ERR_LIMIT = 75;
// Thrown when the peer closed the connection; no system error number fits.
constexpr int SOCK_ERR_PEER_CLOSED = -1;

constexpr int SOCK_CHUNK_BUFFER_SIZE = 1460;
constexpr DWORD SOCK_DEFAULT_RECV_TIMEOUT = 5000;

class CSocketHelper {
 public:
  explicit CSocketHelper(bool bChunkRead = false);
  // Wraps an existing handle without owning it.
  CSocketHelper(SOCKET s, bool bChunkRead);
  // Closes the handle (without shutdown) when it is set and owned.
  virtual ~CSocketHelper();

  CSocketHelper(const CSocketHelper&) = delete;
  CSocketHelper& operator=(const CSocketHelper&) = delete;

  // Takes s and owns it; a handle held before is not closed.
  void Assign(SOCKET s);
  // Hands the handle to the caller and stops owning it. The helper keeps the
  // value, so IsOk stays true and an explicit Close would still close it.
  void Delegate(SOCKET& s);
  // Shuts both directions down and closes the handle, owned or not.
  void Close();
  // Shuts both directions down without closing: a read blocked on another
  // thread wakes and fails, while the handle stays valid for its owner.
  void Shutdown();

  SOCKET GetSocket() const { return _socket; }
  bool IsOk() const { return _socket != INVALID_SOCKET; }

  void SetChunkRead(bool bChunkRead) { _bChunkRead = bChunkRead; }
  // Bytes received into the chunk buffer and not read yet: a wait on the
  // socket (ReadSelect) does not see them.
  int Buffered() const { return _bufferSize - _bufferPos; }
  void SetRecvTimeout(DWORD timeout) { _recvTimeout = timeout; }
  DWORD GetRecvTimeout() const { return _recvTimeout; }
  // A socket-level (SOL_SOCKET) option; true on success.
  bool SetSocketOption(int optName, const void* optVal, int optValSize);
  // TCP_NODELAY on or off; true on success.
  bool SetNoDelay(bool on);

  // Bounds every following send call as a whole: when its bytes are not all
  // out within ms, it throws SOCK_ERR_TIMEOUT (what was sent stays sent).
  // 0 (the default): a send waits as long as the socket takes.
  void SetSendTimeout(DWORD ms) { _sendTimeout = ms; }

  // Caps every following receive wait so that the whole series ends within
  // ms from now; past the deadline a receive throws SOCK_ERR_TIMEOUT.
  void SetReadDeadline(DWORD ms);
  void ClearReadDeadline() { _bDeadline = false; }
  // True when a read deadline is set and has passed.
  bool ReadDeadlinePassed() const;

  // Receives wait for data inside the system receive, bounded by the
  // socket's own receive time-out, instead of in a poll before it: one
  // system call per receive, and no high-resolution timer set and cancelled
  // for every wait. The limits stay those above, and Shutdown still ends a
  // waiting receive at once. Only on threads without a wait cancel (which a
  // receive waiting in the kernel would not see; there the poll stays), and
  // out-of-band data is not looked for: the kernel drops it from the
  // stream. The handle is made blocking for this; sends keep the stall
  // bound they had on a non-blocking handle. Stays set across connections.
  void SetWaitInReceive(bool on) { _bWaitInRecv = on; }
  // True when receives on this thread wait inside the system receive.
  bool WaitsInReceive() const;

  // Connects to addr:port; success shows as IsOk(). A non-zero dwTimeout
  // bounds the connect and leaves the socket non-blocking for its life.
  // bindDev (may be null) binds the socket to a network device first.
  // REQUIRES: the helper holds no socket (otherwise a failed check).
  void Open(LPCTSTR addr, int port, DWORD dwTimeout, bool fTCP, const char* bindDev);
  void Open(LPCTSTR addr, int port, DWORD dwTimeout) { Open(addr, port, dwTimeout, true, nullptr); }
  // Blocking connect.
  void Open(LPCTSTR addr, int port) { Open(addr, port, 0, true, nullptr); }

  // A blocking TCP socket on every local address, address reuse on. On
  // failure the helper holds no socket.
  bool Listen(int port, int maxUser);

  // "%u.%u.%u.%u", or "255.255.255.255" when the socket has no peer.
  void GetPeerAddress(QvString& addr);
  // True when the socket becomes readable within time ms. pFdSet is unused
  // (waits use poll, so handles of 1024 and above work).
  bool ReadSelect(DWORD time, fd_set* pFdSet = nullptr);
  // True when the peer has left by now: it reset the connection, or the
  // connection failed; waits for nothing. A peer that only shut its sending
  // half has said all it will and still reads: it has not left (a peer that
  // closed looks the same until something is written to it). Bytes it sent
  // before may still be unread. False without a handle.
  bool PeerEnded();
  // After a reply, for a peer that has shut its sending half (one that
  // only finished sending, or one that closed): waits, at most ms, until it
  // has taken every byte written, or reset the connection for want of a
  // reader. True in the second case, or when PeerEnded(); false for a peer
  // that still sends, one that took the reply, or no word within ms.
  bool PeerLeftAfterReply(int ms);

  // The receive core: len bytes into buf (see the .cpp for the modes);
  // *size_read counts what this call delivered, also when it throws.
  void _Recv(char* buf, int len, int* size_read, bool bReadOnce);

  // Exactly len bytes.
  template <typename T>
  void Recv(T buf, int len) {
    _Recv(reinterpret_cast<char*>(buf), len, nullptr, false);
  }
  template <typename T>
  void Recv(T buf, int len, int* size_read, bool bReadOnce) {
    _Recv(reinterpret_cast<char*>(buf), len, size_read, bReadOnce);
  }

  char ReadChar();
  // Up to n bytes appended to str as text; never throws.
  void Read(QvString& str, int n, int* size_read);
  // Appends until str ends with eof; throws SOCK_ERR_LIMIT when str (all of
  // it, including what it held before) reaches max_size.
  void ReadUntil(QvString& str, LPCTSTR eof, int max_size);
  // Appends until str ends with an empty line ("\r\n\r\n", "\n\n", "\r\n\n"
  // or "\n\r\n"); throws SOCK_ERR_LIMIT when str reaches max_size.
  void ReadUntilLFLF(QvString& str, int max_size, BOOL bTRACE = FALSE);
  // Everything until the peer closes or the data stops; receive failures end
  // it quietly, reaching max_size throws SOCK_ERR_LIMIT. *received (may be
  // null) gets the bytes received, also those a zero byte kept out of str.
  void ReadUntilClose(QvString& str, int max_size, int* received = nullptr);
  // The same into the caller's buffer of max_size bytes; returns the count.
  int ReadUntilClose(unsigned char*& str, long& max_size);

  void _Send(const char* buf, int len);
  // Sends the pieces in order as one stream of bytes, gathered by the
  // kernel (no copy into one buffer); returns only when all are out.
  struct SendPiece {
    const void* data;
    int len;
  };
  void SendV(const SendPiece* pieces, int count);
  // len raw bytes starting at buf; returns only when all are out.
  template <typename T>
  void Send(T buf, int len) {
    _Send(reinterpret_cast<const char*>(buf), len);
  }
  // The first len bytes of the text.
  void Send(const QvString& str, int len);
  // The C string without its terminator; nothing for null.
  void SendStr(LPCTSTR msg);
  void SendStr(const QvString& str);
  // The string, then "\r\n".
  void SendStrln(const QvString& str);

 protected:
  // Waits until the socket is readable; throws as a receive does.
  void WaitReadable();
  // The wait for one receive: the receive time-out, cut to the deadline.
  int NextWaitMs();
  // Readies the handle for a wait inside the receive (see SetWaitInReceive)
  // and gives that wait in ms (-1: unbounded), or -2 where the poll must
  // wait instead. Throws past the read deadline.
  int ArmReceiveWait();
  // Gives a handle readied for waits inside the receive its own modes back
  // (before it is handed away); forgets it in any case.
  void ForgetReceiveWait(bool restore);

  bool _bAutoClose;
  bool _bChunkRead;
  bool _bTCP;
  // Atomic: Shutdown may come from another thread while the owner closes or
  // hands the handle away.
  std::atomic<SOCKET> _socket;
  char _buffer[SOCK_CHUNK_BUFFER_SIZE];
  int _bufferPos;
  int _bufferSize;
  DWORD _recvTimeout;
  bool _bDeadline;
  uint64_t _deadlineMs;  // monotonic milliseconds
  DWORD _sendTimeout;    // 0: unbounded
  bool _bWaitInRecv;
  // The handle readied for waits inside the receive (-1: none), whether it
  // was non-blocking before, and the receive time-out it holds (ms; -1 none).
  int _waitFd;
  bool _waitFdWasNonBlocking;
  int _waitFdTimeoutMs;
};

// The TCP service framework built on this helper lives in its own files.
#include "base/TCPService.h"
