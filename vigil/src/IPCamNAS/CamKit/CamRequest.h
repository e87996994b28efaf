// The one-shot camera request of the camera-family kit: connect with a
// bound, send one request as the family built it, read the answer head up
// to a limit, take the status, and read the body until the camera closes,
// within the caller's buffer. Each family builds its own request text (its
// headers, its credentials) and decides what a status means; the steps and
// the bounds are the same for all.
//
// Every exchange is bounded as a whole: after the connect, the request and
// the whole answer get twice the receive wait, so a camera that trickles its
// answer a byte at a time fails like a silent one and never holds the
// caller (often a channel's queue) longer than that.
//
// Thread: runs on the caller's thread on the caller's socket, which must be
// closed when the call starts; it is closed again on every way out, so a
// Close or Shutdown from another thread ends a wait in progress.
#pragma once

#include "base/QvString_linux.h"
#include "base/SocketHelper_linux.h"
#include "base/Types.h"

struct CamExchangeSpec {
  const char* host = "";  // host name or dotted address
  DWORD port = 80;
  int connectMs = 5000;  // > 0 bounds the connect; 0 or less connects without a bound
  DWORD recvMs = 0;      // receive wait for this exchange; 0 keeps the socket's setting
  int headLimit = 2048;  // a head that reaches this many bytes fails
  // The body is read when body is set, bodySize is positive and the status
  // equals bodyStatus. It is stored as text (see CamHttpExchange).
  char* body = nullptr;
  int bodySize = 0;
  int bodyStatus = 200;
};

enum CamExchangeError {
  CAM_EX_OK = 0,
  CAM_EX_UNSAFE_TEXT,   // CR, LF or NUL in the host; nothing was sent
  CAM_EX_NO_CONNECT,    // no connection within the bound
  CAM_EX_SEND,          // the request could not be sent
  CAM_EX_HEAD,          // no complete head (closed, silent, empty or too long)
  CAM_EX_BODY_TOO_LONG  // the body reached the buffer's size; the buffer is untouched
};

struct CamExchangeResult {
  CamExchangeError error = CAM_EX_NO_CONNECT;
  // The number after the first word of the status line ("%s %d"); -1 when
  // the line does not read so. The reason text is not looked at.
  int status = -1;
  QvString head;        // the head as received, empty line included
  int bodyLength = -1;  // bytes stored in body (without the terminator); -1 when not read
};

// Connects to spec.host:spec.port, sends request (every byte, as given),
// reads the head and, when asked, the body. The body is received in pieces
// until the camera closes the connection, a receive fails or waits longer
// than the receive time-out; each of these ends it normally. A body of
// bodySize bytes or more fails and leaves body as it was; otherwise body gets
// the text and a terminator (as text: the bytes from a NUL to the end of the
// piece it arrived in are dropped). Head and body together end within
// CamExchangeBoundMs of the receive wait: a body still arriving then ends
// as a silent one does. CAM_EX_OK means the exchange ran; the caller judges
// the status.
CamExchangeResult CamHttpExchange(CSocketHelper& sock, const CamExchangeSpec& spec, const QvString& request);
// The same on a socket the caller opened (spec's host, port and connect
// bound are not used) and closes: for a receiver whose Stop shuts its
// socket down.
CamExchangeResult CamHttpExchangeOpen(CSocketHelper& sock, const CamExchangeSpec& spec, const QvString& request);

// What one exchange may take after its connect: twice the receive wait
// (INFINITE stays INFINITE).
DWORD CamExchangeBoundMs(DWORD recvMs);

// Bounds the receives on sock within its scope as one exchange
// (CamExchangeBoundMs of recvMs, counted from construction); the deadline is
// cleared on the way out. recvMs 0 takes the socket's receive time-out.
class CCamExchangeDeadline {
 public:
  CCamExchangeDeadline(CSocketHelper& sock, DWORD recvMs);
  ~CCamExchangeDeadline() { m_sock.ClearReadDeadline(); }
  CCamExchangeDeadline(const CCamExchangeDeadline&) = delete;
  CCamExchangeDeadline& operator=(const CCamExchangeDeadline&) = delete;

 private:
  CSocketHelper& m_sock;
};

class CCamPictureBuffer;

// One picture over an open connection: sends request, reads the answer head
// (up to 2048 bytes, not judged) and the body until the camera closes, into
// buffer. The body's length, or -1 when a step failed or the body would
// fill the buffer. The socket's receive time-out becomes recvMs and the
// whole answer is bounded as an exchange; the caller opens and closes the
// socket.
int CamFetchPicture(CSocketHelper& sock, const QvString& request, CCamPictureBuffer& buffer, DWORD recvMs);

// The status number of a head ("%s %d"); -1 when it does not read so.
int CamStatusOf(const char* head);
