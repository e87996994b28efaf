// Plain TCP descriptors for clients that run their own protocol state over
// non-blocking sockets (the FTP client): create, connect, wait, move bytes,
// listen for one data connection. The caller owns every descriptor and
// ends it with TcpConnClose.
//
// Every call returns its failure with errno set, so the caller can print it
// the way its protocol wants; nothing here writes a log line. Writes never
// raise SIGPIPE.
//
// Thread-safe: no state besides the descriptors; one descriptor is used by
// one thread at a time.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

#include "base/Types.h"

// A TCP socket with address reuse on (close-on-exec); nonBlocking makes
// every later call on it non-blocking. -1 on failure.
int TcpConnSocket(BOOL nonBlocking);

// Connects fd to addr (network byte order) and port: 0 connected, 1 in
// progress (non-blocking socket; wait for writability), -1 failed.
int TcpConnConnect(int fd, uint32_t addr, int port);

// Results of TcpConnWait.
enum TcpWaitResult {
  TCP_WAIT_ERROR = -1,       // the wait failed (errno)
  TCP_WAIT_TIMEOUT = 0,      // not ready within the time-out
  TCP_WAIT_READY = 1,        // ready as asked, or an error or hang-up a read/write will show
  TCP_WAIT_INTERRUPTED = 2,  // a signal ended the wait
};

// Waits up to timeoutMs (>= 0) until fd is readable (read), writable
// (write) or either (both).
TcpWaitResult TcpConnWait(int fd, BOOL read, BOOL write, int timeoutMs);

// Without waiting: 1 when fd has urgent data or an error pending or is no
// open descriptor, 0 when not. Interrupted tests are repeated up to three
// times; a test that still fails counts as exceptional.
int TcpConnException(int fd);

// One read / one write of up to n bytes: the count, 0 at the end of the data
// (read), -1 on failure (errno; EAGAIN when a non-blocking socket has
// nothing).
long TcpConnRead(int fd, void* buf, size_t n);
long TcpConnWrite(int fd, const void* buf, size_t n);
// The same without waiting, whatever the socket's mode: -1 with EAGAIN (or
// EWOULDBLOCK) when nothing is queued to read or there is no room to write.
// The write takes count pieces in order as one send.
long TcpConnReadNoWait(int fd, void* buf, size_t n);
long TcpConnWriteVNoWait(int fd, const iovec* pieces, int count);

// The local (TcpConnLocalAddr) address of fd: addr in network byte order,
// port in host order. FALSE on failure.
BOOL TcpConnLocalAddr(int fd, uint32_t* addr, int* port);
// The same of the connected peer.
BOOL TcpConnPeerAddr(int fd, uint32_t* addr, int* port);

// A listening socket on addr (network byte order) with a port the system
// picks, address reuse on, lingering off. -1 on failure.
int TcpConnListen(uint32_t addr, int backlog);
// Accepts one connection, non-blocking; -1 on failure.
int TcpConnAccept(int fd);

// Turns lingering off on fd (a close never waits for unsent data).
BOOL TcpConnNoLinger(int fd);

// Shuts both directions down, the descriptor stays open; -1 is left alone.
void TcpConnShutdown(int fd);
// Shuts both directions down, then closes; -1 is left alone.
void TcpConnShutdownClose(int fd);
// Closes without a shutdown; -1 is left alone.
void TcpConnClose(int fd);
