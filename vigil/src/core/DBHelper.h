// UnixSocketService: a small request server on a local socket speaking
// "DBHELPER/1.0". Its one request, COPYDATABASE, copies the point-of-sale
// rows of a time range from "PosRecord.db.0" into "PosRecord.db" of one
// workspace folder. Nothing in the recorder starts it; an owner constructs
// it with a socket path and calls Start and Stop.
//
// Request (at most 4095 bytes, ended by an empty line or by the client
// closing its side):
//   COPYDATABASE <anything> DBHELPER/1.0\r\n
//   Workspace: <folder under the recording volume>\r\n
//   Start-Time: <YYYYMMDDhhmmss>\r\n
//   End-Time: <YYYYMMDDhhmmss>\r\n
//   \r\n
// Replies (the connection is closed after each request):
//   "200 OK DBHELPER/1.0\r\n\r\n"                   the copy ran (a missing
//                                                   source copies nothing)
//   "DBHELPER/1.0 400 Bad Request\r\n\r\n"          malformed request, a
//       missing header, a time that is not a number, or a workspace that is
//       not a folder under the recording volume
//   "DBHELPER/1.0 500 Internal Server Error\r\n\r\n" the copy failed; the
//       destination is left as it was
//   nothing                                         another method
//
// Threads: Start, Stop and the destructor run on the owner's thread; one
// worker thread owns the listening socket and serves one connection at a
// time. They meet only through the request/reply handshake (request 1 ends
// the worker) and a wake-up handle that cuts the worker's waits short.
// The socket file is readable and writable by its owner only.
#pragma once

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

class UnixSocketService : public CQvThread {
 public:
  // Keeps at most 511 characters of the path; null gives an empty path.
  explicit UnixSocketService(const char* unix_sock_path);
  // Stops the worker and closes the socket.
  ~UnixSocketService() override;

  // Opens the socket and starts the worker; TRUE at once when the socket is
  // already open. FALSE when either fails (nothing is left open then).
  virtual BOOL Start();
  // Ends the worker (request 1, then Close with 10000 ms) and closes the
  // socket. Returns within a moment even while the worker waits.
  virtual void Stop();
  // Parses one request and writes the reply to sock. Nothing for an empty
  // request or sock -1.
  virtual void HandleRequest(int sock, char* request, int requestLen);

  // Copies the path into buf when it is shorter than bufLen.
  BOOL GetSockPath(char* buf, int bufLen);

  // Copies the PosRecord rows with LogTime in [startTime, endTime] from
  // workspace/PosRecord.db.0 to workspace/PosRecord.db (whose table must
  // exist), in one transaction. The rows copied, 0 when the source file is
  // missing; -1 (assertion line, destination unchanged) on failure.
  // REQUIRES: workspace was accepted by IsAcceptedWorkspace.
  static long CopyDatabase(const char* workspace, LONGLONG startTime, LONGLONG endTime);

  // Whether folder names an existing folder at or under the recording
  // volume once links and ".." are resolved; the resolved path goes to
  // resolved when given.
  static bool IsAcceptedWorkspace(const char* folder, QvString* resolved = nullptr);

 protected:
  DWORD ThreadProc() override;

 private:
  // Serves one accepted connection. FALSE when the worker was asked to end.
  bool ServeConnection(int conn);
  // After an error of the listening socket: serves nothing until request 1.
  DWORD IdleUntilStopped();
  // TRUE (after replying) when request 1 is pending.
  bool StopRequested();

  // Set once at construction:
  char m_theSockPath[512];
  // Opened by Start and closed by Stop on the owner's thread while no
  // worker runs; used by the worker in between:
  int m_theSock;
  int m_wakeFd;
};

// Creates the listening socket (backlog 1); its descriptor or -1.
int startService(const char* unix_sock_path);

// Shuts the socket down in both directions and closes it; -1 is left alone.
void closeSocket(int sock);

// The value of header tag in str ("tag", blanks or tabs, ':', blanks or
// tabs, value up to CR, LF or the end), as a string from malloc that the
// caller frees; null when absent. The name is found by plain text search, so
// it also matches at the end of a longer header name.
char* GetOptionAsString(const char* str, const char* tag);
