// Thin IPv4 socket calls of the RTSP receive client (datagram and stream
// sockets, buffer sizes, multicast membership, bounded waits).
//
// Addresses are IPv4 addresses in network byte order (as they travel);
// ports are in host order. Every function is a plain system call wrapper:
// no state, so any thread may call them on its own sockets. Failures return
// -1 / false and leave the reason in NetLastError().
#pragma once

#include <cstdint>

// The error number of the last failed call on this thread.
int NetLastError();
// A text for an error number (static storage).
const char* NetErrorText(int err);

// Error numbers the callers tell apart.
extern const int kNetErrInterrupted;      // a signal interrupted the wait
extern const int kNetErrAgain;            // nothing to read on a non-blocking socket
extern const int kNetErrConnRefused;      // ICMP port unreachable came back
extern const int kNetErrHostUnreachable;  // ICMP host unreachable came back
extern const int kNetErrInProgress;       // a non-blocking connect is under way

// New IPv4 datagram / stream socket (close-on-exec), or -1.
int NetUdpSocket();
int NetTcpSocket();
void NetClose(int sock);

bool NetSetReuseAddress(int sock, bool on);
bool NetSetMulticastLoop(int sock, bool on);
bool NetSetMulticastInterface(int sock, uint32_t ifAddr);
bool NetSetMulticastTtl(int sock, uint8_t ttl);
bool NetSetNonBlocking(int sock);
// Makes sock blocking with a receive time-out of timeoutMs (> 0), so that
// NetRecvFrom waits inside the receive (-1 with kNetErrAgain once the
// time-out passed, kNetErrInterrupted on a signal). The calls that say they
// do not wait (NetRecvNow, NetSendNow, NetRecvBatch) stay so.
bool NetSetReceiveWait(int sock, int timeoutMs);
bool NetBind(int sock, uint32_t addr, uint16_t port);
// The port the socket is bound to, or 0.
uint16_t NetLocalPort(int sock);

// Buffer sizes as the system reports them (0 on failure).
unsigned NetReceiveBufferSize(int sock);
unsigned NetSendBufferSize(int sock);
// Sets the receive buffer. The forced variant (which ignores the system's
// cap) is tried first, as a process with the right may use it; the plain one
// follows. Returns the size the system then reports.
unsigned NetSetReceiveBuffer(int sock, unsigned size);
unsigned NetSetSendBuffer(int sock, unsigned size);

// Allows sending to broadcast addresses (SO_BROADCAST).
bool NetSetBroadcast(int sock, bool on);
// Ties the socket to the network device of that name (SO_BINDTODEVICE).
bool NetBindToDevice(int sock, const char* device);
// Shuts the socket down both ways; a thread waiting on it wakes up. The
// descriptor stays allocated until NetClose.
bool NetShutdown(int sock);

bool NetJoinGroup(int sock, uint32_t group, uint32_t ifAddr);
bool NetLeaveGroup(int sock, uint32_t group, uint32_t ifAddr);
bool NetJoinSourceGroup(int sock, uint32_t group, uint32_t source, uint32_t ifAddr);
bool NetLeaveSourceGroup(int sock, uint32_t group, uint32_t source, uint32_t ifAddr);

// Waits until sock is readable: 1 readable, 0 time-out, -1 failure (a
// signal is a failure too; the wait is not restarted). timeoutMs < 0 waits
// without limit.
int NetWaitReadable(int sock, int timeoutMs);
// Waits until one of count sockets (-1 entries are skipped) is readable, up
// to timeoutMs: the number readable (ready[i] tells which), 0 time-out, -1
// failure. A socket that was shut down counts as readable.
int NetWaitReadableAny(const int* socks, bool* ready, int count, int timeoutMs);
// Waits until sock accepts data, same results.
int NetWaitWritable(int sock, int timeoutMs);
// Polls for a pending exceptional condition without waiting: 1 pending,
// 0 none, -1 failure.
int NetPollException(int sock);

// One receive: bytes read (0 for a closed stream), or -1. The peer goes to
// fromAddr/fromPort when given.
int NetRecvFrom(int sock, void* buf, unsigned size, uint32_t* fromAddr, uint16_t* fromPort);
// One non-blocking receive (MSG_DONTWAIT), same results.
int NetRecvNow(int sock, void* buf, unsigned size, uint32_t* fromAddr, uint16_t* fromPort);

// Has a stream socket acknowledge at once what it has taken in and what
// comes next, rather than after the delayed-ACK wait (40 ms and more) the
// kernel takes up after the socket sent something: a sender that holds a
// small segment until its last one is acknowledged (Nagle's wait) then
// sends it at once. The kernel takes the wait up again at the next send,
// so ask after each. True on success.
bool NetAckNow(int sock);

// One datagram of a batch receive: the caller sets buf and size, the
// receive fills in the rest.
struct NetDatagram {
  unsigned char* buf;
  unsigned size;      // room in buf; a longer datagram is cut to it
  unsigned length;    // bytes received
  uint32_t fromAddr;  // network order
  uint16_t fromPort;  // host order
};
// The most datagrams one NetRecvBatch takes.
constexpr unsigned kNetMaxBatch = 64;
// Takes the datagrams already queued on sock, at most count (and at most
// kNetMaxBatch), in one system call and without waiting: the number taken,
// or -1 (kNetErrAgain: none was queued). An error met after some datagrams
// were taken is left for the next call.
int NetRecvBatch(int sock, NetDatagram* batch, unsigned count);
int NetSendTo(int sock, const void* buf, unsigned size, uint32_t addr, uint16_t port);
int NetSend(int sock, const void* buf, unsigned size);
// One non-blocking send (MSG_DONTWAIT), same results.
int NetSendNow(int sock, const void* buf, unsigned size);
// Starts a connect; 0 done, -1 failed (kNetErrInProgress: under way).
int NetConnect(int sock, uint32_t addr, uint16_t port);
// The pending error of a socket (SO_ERROR), or -1 when it cannot be read.
int NetSocketError(int sock);

bool NetIsMulticast(uint32_t addr);
// Dotted-quad text to an address; false for anything else (no name lookup).
bool NetParseIPv4(const char* text, uint32_t* addr);
// Address to dotted-quad text; buf needs 16 bytes.
void NetFormatIPv4(uint32_t addr, char* buf);
uint32_t NetHostToNet32(uint32_t v);
uint32_t NetNetToHost32(uint32_t v);
uint16_t NetHostToNet16(uint16_t v);
uint16_t NetNetToHost16(uint16_t v);
// The machine's host name; false (buf emptied) when unknown or longer than
// size - 1 characters.
bool NetHostName(char* buf, unsigned size);
