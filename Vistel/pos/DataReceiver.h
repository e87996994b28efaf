// The point-of-sale data sources of the live-view control. CTrpReceiver
// connects to one serial box over TCP (a data connection and a heartbeat
// connection to port 5300 of the same host) and hands every chunk it reads
// to one data callback, with three in-band markers: kPosMarkerEstablished
// once both connections are open, kPosMarkerLost when the first attempt of
// a worker fails, a connection breaks or the heartbeat falls silent, and
// kPosMarkerNoData after a silence of the data connection that followed
// data. It never sends anything to the box and reconnects on its own.
//
// The loop itself is formats/PosReceiverLoop.h; this side skips the
// heartbeat after a failed data read, drops what a broken read got, and
// pauses kRetryPauseMs after each failed attempt.
//
// Time: the silences and the pause between attempts are counted on the
// clock seam (clientkit/platform/Clock.h); the readability and receive waits
// are socket waits.
//
// Threads: the owner calls Connect, Disconnect, TestConnection and the
// destructor from one thread, never from the callback; Connect starts the
// worker, which alone runs the callback. GetCurrentStatus may be polled
// from any thread.
//
// Callback contract: the buffer is the receiver's (1025 bytes: the data or
// the marker followed by at least one zero byte), valid during the call;
// the callee may rewrite it within those bytes. Data chunks are 1 to 1024
// bytes, zero bytes included; a marker comes with its strlen.
#pragma once

#include <atomic>

#include "base/Types.h"
#include "clientkit/net/QvThread.h"
#include "clientkit/platform/SocketHelper.h"
#include "formats/PosReceiverLoop.h"

namespace vistel {

constexpr const char* kPosMarkerEstablished = POS_MARKER_ESTABLISHED;
constexpr const char* kPosMarkerLost = POS_MARKER_LOST;
constexpr const char* kPosMarkerNoData = "### NO DATA RECEIVED ###\n";
constexpr int kPosMarkerNoDataLen = 25;
// TCP port of a serial box's heartbeat connection, on the data port's host.
constexpr int kPosHeartbeatPort = 5300;

typedef void (*fnDataCallBackProc)(unsigned char* data, int length, void* context);

class CDataReceiverInterface {
 public:
  virtual ~CDataReceiverInterface() = default;
  virtual int Connect() = 0;
  virtual int Disconnect() = 0;
};

class CDataReceiverBase : public clientkit::CQvThread, public CDataReceiverInterface {
 public:
  enum Status { Connecting = 0, Connected = 1, Disconnected = 2 };

  ~CDataReceiverBase() override = default;
  virtual int TestConnection() = 0;

  // REQUIRES: before Connect.
  void RegisterDataCallBack(fnDataCallBackProc callback, void* context) {
    m_DataCallback = callback;
    m_DataContext = context;
  }
  Status GetCurrentStatus() const { return m_Status; }

 protected:
  fnDataCallBackProc m_DataCallback = nullptr;
  void* m_DataContext = nullptr;
  std::atomic<Status> m_Status{Disconnected};
};

class CTrpReceiver : public CPosReceiverSide<CDataReceiverBase, clientkit::CSocketHelper> {
 public:
  static constexpr int kReadMax = CPosReceiverLoop::kReadMax;
  static constexpr size_t kAddressMax = kPosAddressSize - 1;
  static constexpr DWORD kReadWaitMs = 500;
  static constexpr DWORD kReceiveMs = 5000;
  static constexpr DWORD kHeartbeatLimitMs = 10000;
  static constexpr DWORD kRetryPauseMs = 1000;
  static constexpr DWORD kStopWaitMs = 10000;

  CTrpReceiver();
  // Disconnects, then closes both connections.
  ~CTrpReceiver() override;

  // An address of more than kAddressMax characters is refused (FALSE) and
  // leaves none: the receiver then never connects.
  BOOL SetAddress(const char* address);
  void SetPort(int port) { m_Port = port; }

  // Starts the worker when Disconnected; 1 always (the outcome shows in the
  // status and the markers).
  int Connect() override;
  // Stops the worker (waiting for its reply), closes both connections,
  // leaves Disconnected; 1.
  int Disconnect() override;
  // 1 at once when Connected; otherwise whether the data connection opens.
  // The status is not changed; the connection stays open until the
  // receiver is destroyed.
  int TestConnection() override;

 private:
  void CloseBoth() override;
  bool Open(Connection c) override;
  bool Receive(Connection c, BYTE* buf, int max, int* got) override;
  // Waits ms on the clock seam, ending early when a request came.
  void Pause(DWORD ms) override;
  DWORD NowMs() override;

  int m_Port = 0;
};

}  // namespace vistel
