// Receivers of point-of-sale text: CTrpReceiver connects to one serial box
// over TCP (a data connection and a heartbeat connection to port 5300 of the
// same host) and hands every chunk it reads to one data callback, with three
// in-band markers: POS_MARKER_ESTABLISHED once both connections are open,
// POS_MARKER_LOST when a connection fails or the heartbeat stays silent, and
// POS_MARKER_NO_DATA after a silence of the data connection. It never sends
// anything to the box, and reconnects on its own. The loop itself is
// formats/PosReceiverLoop.h; this side reads the heartbeat after a failed
// data read too, hands what a broken read got, and takes its waits from
// PosTimings.
//
// Threads: the owner calls Connect, Disconnect, TestConnection and the
// destructor from one thread; Connect starts the worker, which alone runs
// the callback. Disconnect stops the worker before the connections close.
// GetCurrentStatus may be polled from any thread.
//
// Callback contract: the buffer is the receiver's (1025 bytes, the data or
// the marker followed by at least one zero byte) and valid during the call;
// the callee may rewrite it within those bytes. Data chunks are 1 to 1024
// bytes, zero bytes included; a marker comes with its strlen.
#pragma once

#include <atomic>

#include "POS/PosTimings.h"
#include "base/SocketHelper_linux.h"
#include "formats/PosReceiverLoop.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

constexpr const char* POS_MARKER_NO_DATA = "### NO DATA RECEVIED ###\n";
constexpr int POS_MARKER_NO_DATA_LEN = 25;

typedef void (*fnDataCallBackProc)(BYTE* data, int length, LPVOID context);

class CDataReceiverInterface {
 public:
  virtual ~CDataReceiverInterface() = default;
  virtual BOOL Connect() = 0;
  virtual BOOL Disconnect() = 0;
};

class CDataReceiverBase : public CQvThread, public CDataReceiverInterface {
 public:
  enum Status { Connecting = 0, Connected = 1, Disconnected = 2 };

  ~CDataReceiverBase() override = default;
  virtual BOOL TestConnection() = 0;

  // REQUIRES: before Connect.
  void RegisterDataCallBack(fnDataCallBackProc callback, LPVOID context) {
    m_DataCallback = callback;
    m_DataContext = context;
  }
  Status GetCurrentStatus() const { return m_Status; }

 protected:
  fnDataCallBackProc m_DataCallback = nullptr;
  LPVOID m_DataContext = nullptr;
  BOOL m_bConnected = FALSE;
  // Written by the worker, polled by others.
  std::atomic<Status> m_Status{Disconnected};
};

class CTrpReceiver : public CPosReceiverSide<CDataReceiverBase, CSocketHelper> {
 public:
  static constexpr int kReadMax = CPosReceiverLoop::kReadMax;

  CTrpReceiver();
  // Disconnects first.
  ~CTrpReceiver() override;

  // At most 31 characters are kept.
  void SetAddress(const char* addr);
  void SetPort(DWORD port) { m_Port = port; }

  // Starts the worker when the status is Disconnected; TRUE always (the
  // outcome shows in the status and the markers).
  BOOL Connect() override;
  // Stops the worker (waiting its reply), closes both connections; TRUE.
  BOOL Disconnect() override;
  // TRUE at once when connected; otherwise whether the data connection
  // opens within the connect wait. The status is not changed and the test
  // connection stays open until the receiver is destroyed.
  BOOL TestConnection() override;

 private:
  explicit CTrpReceiver(const PosTimings& timings);
  void CloseBoth() override;
  bool Open(Connection c) override;
  bool Receive(Connection c, BYTE* buf, int max, int* got) override;
  void Pause(DWORD ms) override;
  DWORD NowMs() override;

  const PosTimings m_timings;
  DWORD m_Port = 0;
};
