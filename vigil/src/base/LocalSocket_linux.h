// Local (Unix-domain) stream sockets for services that only processes of the
// same machine reach, and a wake-up handle that ends a socket wait early.
//
// Plain descriptors: the caller owns every descriptor it gets and releases
// it with LocalSocketClose (sockets) or LocalWakeClose (wake-up handles).
// Calls interrupted by a signal are retried. Failed system calls write an
// assertion line where the comment says so.
//
// Thread-safe: no state besides the descriptors; one descriptor is used by
// one thread at a time, except LocalWakeSignal, which any thread may call.
#pragma once

#include "base/Types.h"

// Longest socket path the address holds; longer paths are cut to it.
constexpr int LOCAL_SOCKET_PATH_MAX = 107;

// Creates a listening stream socket at path (cut to LOCAL_SOCKET_PATH_MAX
// characters): a stale socket file at the path is removed (any other kind of
// file is left, and the bind then fails), the socket file is made readable
// and writable by the owner only before it listens. Returns the descriptor,
// or -1 with an assertion line.
int LocalSocketListen(const char* path, int backlog);

// Results of LocalSocketWait.
enum LocalWaitResult {
  LOCAL_WAIT_ERROR = -1,    // the wait failed (assertion line written)
  LOCAL_WAIT_TIMEOUT = 0,   // nothing within the time-out
  LOCAL_WAIT_READY = 1,     // sock is readable (a connection or data or end of data)
  LOCAL_WAIT_WOKEN = 2,     // wakeFd was signalled (the signal stays until LocalWakeClose)
  LOCAL_WAIT_NOT_READY = 3  // woke up without sock readable
};

// Waits up to timeoutMs for sock to become readable or wakeFd (may be -1)
// to be signalled. The wait re-arms its full time-out when interrupted.
LocalWaitResult LocalSocketWait(int sock, int wakeFd, DWORD timeoutMs);

// Without waiting: 1 when sock has an exceptional condition (urgent data or
// an error condition), 0 when not, -1 when the test itself failed.
int LocalSocketException(int sock);

// Accepts one connection; -1 with an assertion line on failure.
int LocalSocketAccept(int sock);

// Receives up to len bytes: the count, 0 when the peer closed its side, -1
// with an assertion line on failure.
int LocalSocketRecv(int sock, char* buf, int len);

// Sends all len bytes; FALSE (assertion line) when the connection fails.
BOOL LocalSocketSendAll(int sock, const char* data, int len);

// Shuts sock down in both directions and closes it; -1 is left alone.
void LocalSocketClose(int sock);

// A wake-up handle for LocalSocketWait; -1 with an assertion line on failure.
int LocalWakeCreate();
// Signals the handle; it stays signalled.
void LocalWakeSignal(int wakeFd);
void LocalWakeClose(int wakeFd);
