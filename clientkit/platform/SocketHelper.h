// The clients' socket wrapper. Unlike the recorder's (base), it keeps no
// receive buffer (every read goes straight to the system), a failed send or
// receive throws an int carrying the system error number, which is 0 for a
// receive time-out and for the peer's orderly close, and a connect may be
// bounded in time. Both live side by side in one program, hence the
// namespace.
//
// One thread uses a helper at a time; a connection moves to another object
// (and thread) with Delegate on the old owner and Assign on the new one.
#pragma once

#include <cstddef>
#include <string>

#include "base/QvString_linux.h"
#include "base/Types.h"

namespace clientkit {

typedef int SOCKET;  // 0: no socket

// Thrown when a read reaches its length cap before its end.
constexpr int SOCK_ERR_TOO_LONG = 90;  // EMSGSIZE
// The cap of header reads unless a caller gives another.
constexpr size_t kDefaultReadCap = 64 * 1024;

class CSocketHelper {
 public:
  CSocketHelper() = default;
  // Closes the socket when it is owned.
  virtual ~CSocketHelper();
  CSocketHelper(const CSocketHelper&) = delete;
  CSocketHelper& operator=(const CSocketHelper&) = delete;

  // Resolves host (a name or dotted address; its first IPv4 address) and
  // connects with a blocking connect (TCP, or UDP when tcp is false). On
  // success the object owns the socket; on failure it holds none (0).
  void Open(const char* host, int port, bool tcp = true);
  // The same, the connect bounded by timeoutMs.
  void Open(const char* host, int port, DWORD timeoutMs, bool tcp);
  // Closes the socket if one is set, owned or not.
  void Close();
  // Hands the handle out and stops owning it (the handle stays set).
  void Delegate(SOCKET& s);
  // Takes the handle and owns it.
  void Assign(SOCKET s);
  SOCKET GetSocket() const { return _socket; }

  // true when the socket turns readable within timeoutMs (0 only polls).
  bool ReadSelect(DWORD timeoutMs);

  // Sends all len bytes (nothing for len <= 0). With a send deadline set,
  // a peer that does not take them within it fails the send (ETIMEDOUT).
  void _Send(const char* data, int len);
  // 0 (the default): sends wait as long as the peer makes them.
  void SetSendDeadline(DWORD ms) { _sendDeadlineMs = ms; }
  // Ends both directions of the connection and keeps the handle, so a
  // thread blocked reading it returns without the handle being reused.
  void Shutdown();
  void Send(const QvString& text) { SendStr(text); }
  void SendStr(const QvString& text) { _Send(text.data(), static_cast<int>(text.size())); }
  void SendStr(const char* text);

  // Exactly len bytes, each system read waited for up to timeoutMs.
  void Recv(void* buf, int len, DWORD timeoutMs);
  // One wait of up to timeoutMs and one system read of at most len bytes;
  // received is set to 0 first and then to the count.
  void _Recv(void* buf, int len, int& received, DWORD timeoutMs);
  // Appends to text one byte at a time (each waited for up to timeoutMs)
  // until text ends with terminator; a zero byte is read but not appended.
  // Reading more than cap bytes in this call throws SOCK_ERR_TOO_LONG.
  // What was appended stays appended when it throws.
  void ReadUntil(QvString& text, const char* terminator, DWORD timeoutMs, size_t cap = kDefaultReadCap);
  // Appends bytes until a read fails (close, error or time-out), which ends
  // it normally; more than cap bytes throws SOCK_ERR_TOO_LONG.
  void ReadUntilClose(QvString& text, DWORD timeoutMs, size_t cap);

 protected:
  bool _bAutoClose = false;
  SOCKET _socket = 0;
  DWORD _sendDeadlineMs = 0;
};

// CSocketHelper with the text forms of the clients' dialogs and workers: a
// read up to a terminator changes the caller's text only when it completes.
class CNetHelper : public CSocketHelper {
 public:
  void SendStr(const std::string& text) { _Send(text.data(), static_cast<int>(text.size())); }
  using CSocketHelper::ReadUntil;
  using CSocketHelper::SendStr;
  void ReadUntil(std::string& text, const char* terminator, DWORD timeoutMs = 5000, size_t cap = kDefaultReadCap);
};

// For a socket the helper does not own (or a thread that does not own the
// helper): shut both directions, which wakes a read blocked on it; turn
// off Nagle's delay; set the send buffer's size (0: the system's least).
void ShutdownSocket(SOCKET s);
void SetSocketNoDelay(SOCKET s);
void SetSocketSendBuffer(SOCKET s, int bytes);

}  // namespace clientkit
