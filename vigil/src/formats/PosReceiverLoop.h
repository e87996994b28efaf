// The worker loop of a serial box's TCP receiver, shared by the recorder's
// and the live view's CTrpReceiver. A box has a data connection and a
// heartbeat connection; the loop opens both, hands every chunk of data to
// the owner with three in-band markers (established, lost, no data after a
// silence that followed data) and reconnects on its own. It never sends.
//
// Each side keeps its own sockets, worker thread and clock: it implements
// IPosReceiverLink over them, and says in PosReceiverOptions where the two
// sides differ (the no-data text, what a broken read keeps, whether the
// heartbeat is read after a failed data read, the waits and the retry rule).
//
// Threads: Run, ConnectToPOS and the link's calls happen on the worker;
// ClearHeartbeat may come from the owner's thread while the worker runs.
#pragma once

#include <atomic>
#include <cstddef>

#include "base/Types.h"

enum class PosLinkState { Connecting = 0, Connected = 1, Disconnected = 2 };

// The side's platform under the loop. Called from the worker only.
class IPosReceiverLink {
 public:
  enum Connection { kData, kHeartbeat };

  virtual ~IPosReceiverLink() = default;
  virtual bool HasAddress() = 0;
  // Opens one connection to the box (the heartbeat on its own port).
  virtual bool Open(Connection c) = 0;
  virtual void CloseBoth() = 0;
  virtual bool WaitReadable(Connection c, DWORD ms) = 0;
  // One receive of up to max bytes. On failure false, *got holding what
  // came before it broke.
  virtual bool Receive(Connection c, BYTE* buf, int max, int* got) = 0;
  // TRUE when the owner asked the worker to stop; the side has answered it.
  virtual bool StopAsked() = 0;
  // Waits ms, returning early on a request.
  virtual void Pause(DWORD ms) = 0;
  // Milliseconds; differences are taken as unsigned 32-bit values.
  virtual DWORD NowMs() = 0;
  virtual PosLinkState LinkStatus() = 0;
  virtual void SetLinkStatus(PosLinkState s) = 0;
  // Hands data or a marker to the owner's callback (see the receivers'
  // callback contract: buf is the loop's 1025-byte buffer).
  virtual void Hand(BYTE* buf, int length) = 0;
};

struct PosReceiverOptions {
  enum class Retry {
    // Attempts at most once per retryMs, counted from the last attempt.
    kGapBetweenAttempts,
    // After each failed attempt, a pause of retryMs.
    kPauseAfterFailure,
  };

  const char* noDataMarker = nullptr;  // the side's own text
  bool keepPartialRead = false;        // a broken read still hands what came
  bool heartbeatAfterFailedRead = false;
  Retry retry = Retry::kGapBetweenAttempts;
  DWORD readWaitMs = 500;
  DWORD heartbeatLimitMs = 10000;  // silence that counts as lost (strictly more)
  DWORD retryMs = 10000;
  DWORD maxWaitMs = 10000;  // data silence before the no-data marker
};

// Room for a box's host name: 31 characters and the terminating zero.
constexpr size_t kPosAddressSize = 32;

constexpr const char* POS_MARKER_ESTABLISHED = "### CONNECTION ESTABLISHED ###";
constexpr const char* POS_MARKER_LOST = "### CONNECTION LOST ###";

class CPosReceiverLoop {
 public:
  static constexpr int kReadMax = 1024;

  CPosReceiverLoop(IPosReceiverLink& link, const PosReceiverOptions& options);

  // REQUIRES: no worker running.
  void SetMaxWaitMs(DWORD ms) { m_options.maxWaitMs = ms; }
  void ClearHeartbeat() { m_heartbeatMs = 0; }

  // The worker's body; returns 1 once the link says stop.
  DWORD Run();
  // Opens both connections unless connected; TRUE when connected.
  bool ConnectToPOS();

 private:
  void Deliver(const char* marker);
  // One wait and read: the count, 0 when nothing came, -1 when it failed.
  int ReadOnce(IPosReceiverLink::Connection c);

  IPosReceiverLink& m_link;
  PosReceiverOptions m_options;
  std::atomic<DWORD> m_heartbeatMs{0};
  DWORD m_waitDataMs = 0;       // worker only
  BYTE m_buffer[kReadMax + 1];  // worker only
};

// The hooks both sides answer alike, over the side's receiver base (its
// worker thread with m_Status and the data callback) and its socket type:
// the side's receiver is the data connection, m_HeartbeatSocket the other.
// The worker runs the loop.
template <class ReceiverBase, class Socket>
class CPosReceiverSide : public ReceiverBase, public Socket, protected IPosReceiverLink {
 public:
  void SetMaxWaitTime(DWORD ms) { m_loop.SetMaxWaitMs(ms); }

 protected:
  template <class... SocketArgs>
  explicit CPosReceiverSide(const PosReceiverOptions& options, SocketArgs... args)
      : Socket(args...), m_HeartbeatSocket(args...), m_loop(*this, options) {}

  DWORD ThreadProc() override { return m_loop.Run(); }

  Socket& SocketOf(Connection c) { return c == kData ? *this : m_HeartbeatSocket; }
  bool WaitReadable(Connection c, DWORD ms) override { return SocketOf(c).ReadSelect(ms); }
  bool StopAsked() override {
    DWORD request = 1;
    if (!this->CheckRequest(&request) || request != 0) return false;
    this->Reply(0);
    return true;
  }
  PosLinkState LinkStatus() override { return static_cast<PosLinkState>(this->m_Status.load()); }
  void SetLinkStatus(PosLinkState s) override { this->m_Status = static_cast<typename ReceiverBase::Status>(s); }
  void Hand(BYTE* buf, int length) override {
    if (this->m_DataCallback) this->m_DataCallback(buf, length, this->m_DataContext);
  }

  bool HasAddress() override { return m_sAddr[0] != '\0'; }

  char m_sAddr[kPosAddressSize] = {0};  // the box's host, zero-terminated
  Socket m_HeartbeatSocket;
  CPosReceiverLoop m_loop;
};
