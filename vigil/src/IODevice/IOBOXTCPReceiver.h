// CIOBOXTCPReceiver: the daemon's link to the network I/O boxes that answer
// at one address and TCP port. Its worker thread opens the connection (and
// reopens it after a failure), polls every box on it for its input and
// output states about twice a second, hands each state to the status
// callback and sends the output changes that callers queue.
//
// Wire: ASCII commands ended by CR. Poll "$AA6", reply "!AA" and state
// digits; outputs "#AA1P0V" (c28) or "#AAGPVV" (c24, group "1" or "B").
// AA is the module address in two hex digits, sent lower case, read in
// either case.
//
// Thread-safe: AddNewIOBox, SetOutput, IsIOBOXIDExisted and the pin counts
// may be called from any thread while the worker runs. The worker never
// holds the box-list lock across a pause, a send, a read or the callback,
// so none of them waits for a silent box.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "base/SocketHelper_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

// Kinds of network I/O boxes; only c24, c26 and c28 have a protocol.
enum EIOType : int32_t {
  EIOInvalide = -1,
  EIODIO3208 = 0,
  EIO7134DIO = 1,
  EIOVIVOTEK = 2,
  EIO878DIO = 3,
  EIOTRPC24 = 4,
  EIOTRPC26 = 5,
  EIOTRPC28 = 6,
  EIOZYLODIO = 7,
  EIOSTRETCHDIO = 8,
  EIOLast = 9,
};

// One box of a link.
struct EIOBOXIndexAndID {
  EIOBOXIndexAndID() = default;
  EIOBOXIndexAndID(EIOType type, DWORD id, int addressId) : eIOType(type), dwIOBOXID(id), iAddressID(addressId) {}
  EIOType eIOType = EIOInvalide;
  DWORD dwIOBOXID = 0;
  int iAddressID = 0;                // module address, 0-255 on the wire
  BOOL bConnectedStatus = 0;         // 1 after the box answered a poll
  BOOL bConnectForTheFirstTime = 1;  // 1 until its first connection-lost record
};

// What became of one output change, for the caller waiting on it.
class CIOBOXCommandOutcome {
 public:
  // The first word counts; later ones change nothing.
  void Settle(bool taken);
  // TRUE when the box took it; FALSE when it refused, the command was
  // dropped, or no word came within ms.
  BOOL Wait(DWORD ms);

 private:
  CMutex m_mu;
  std::condition_variable_any m_cv;
  bool m_settled GUARDED_BY(m_mu) = false;
  bool m_taken GUARDED_BY(m_mu) = false;
};

// One queued output change.
struct EIOBOXSetOutputCmd {
  EIOType eIOType = EIOInvalide;
  uint32_t iAddressID = 0;
  int iPin = 0;
  BOOL bOn = 0;
  // Told when the command is answered or dropped; a command dropped with
  // the queue tells its waiter so as it goes.
  std::shared_ptr<CIOBOXCommandOutcome> outcome;
};

// inputs, outputs (bit n = pin n), the box's device identifier, context.
typedef void (*fnIOBOXIOStatusCallBackProc)(DWORD, DWORD, DWORD, void*);

// The link's waits. Retry and cycle are measured on GetMsCount (the clock
// seam); the others are real waits.
struct IOBOXLinkTiming {
  DWORD retryMs = 10000;       // between connection attempts (more than)
  DWORD cycleMs = 500;         // between poll cycles (more than)
  DWORD pauseMs = 20;          // before and after each poll send
  DWORD recvTimeoutMs = 2000;  // one reply read
  DWORD connectTimeoutMs = 5000;
  DWORD turnSleepMs = 10;    // between turns
  DWORD stopWaitMs = 10000;  // the worker's time to end on destruction
};

// The stop request of the worker.
constexpr DWORD IOBOX_CMD_STOP = 0;

class CIOBOXTCPReceiver : public CQvThread {
 public:
  enum Status { Connecting = 0, Connected = 1, Disconnected = 2 };

  // The address is kept only when it has at most 31 characters.
  CIOBOXTCPReceiver(const char* address, int port, const IOBOXLinkTiming& timing = IOBOXLinkTiming());
  // Stops the worker (a pending read or send fails at once), then closes
  // the connection. Queued commands are discarded.
  ~CIOBOXTCPReceiver() override;

  // For a link whose worker has not started; a longer address than 31
  // characters leaves the address unchanged.
  void SetAddress(const char* address);
  void SetPort(int port) { m_iPort = port; }
  const char* GetAddress() const { return m_sAddr; }
  int GetPort() const { return m_iPort; }
  // The connection state (Status), as the worker last set it.
  DWORD GetStatus() const { return m_dwStatus.load(); }

  // Before Create. The callback runs on the worker thread and must not
  // call the link.
  void RegisterIOStatusCallBack(fnIOBOXIOStatusCallBackProc func, void* context);

  void AddNewIOBox(EIOBOXIndexAndID box);
  BOOL IsIOBOXIDExisted(DWORD id);
  // The first box with the id and a kind of the protocol: c24 0/16,
  // c26 16/0, c28 4/4; 0 otherwise.
  int GetInputPinCount(DWORD id);
  int GetOutputPinCount(DWORD id);
  // Queues the change for the worker; the kind and module address come
  // from the last box with the id. Beyond 299 queued commands the 150
  // oldest are dropped. TRUE only when the box answered this command with
  // ">", within the reply time (recvTimeoutMs) from the call. FALSE at once
  // while the link is not connected (the change stays queued) or the box
  // has not answered its last poll (the worker drops it); FALSE too for a
  // "?", no reply, or a command dropped unsent.
  BOOL SetOutput(DWORD id, int pin, BOOL on);

  // The most commands the queue keeps, and how many go when it is full.
  static constexpr size_t kQueueLimit = 299;
  static constexpr size_t kQueueDrop = 150;

 protected:
  DWORD ThreadProc() override;

 private:
  void UpdateIOStatus();
  BOOL ConnectToIOBOX();
  BOOL CheckCommandQueue();
  void GetCommand(EIOBOXSetOutputCmd& cmd);
  // Sends the oldest queued command when its box has answered a poll, and
  // tells its waiter what the box answered.
  void SendOneCommand();
  // One poll of every box. Throws as the socket does on a failed send.
  void PollCycle();
  // Waits a pause; throws when a stop request is pending.
  void Pause(DWORD ms);
  void CloseSocket();
  void WriteConnectionLost(const std::vector<unsigned long>& ids);
  int PinCount(DWORD id, bool inputs);

  std::list<EIOBOXSetOutputCmd> m_lOutPutCommandQueue GUARDED_BY(m_CritSec4Queue);
  std::vector<EIOBOXIndexAndID> m_vIOBOXIndexAndID GUARDED_BY(m_CritSec4IOBOXIndexAndID);
  char m_sAddr[32] = {0};
  int m_iPort = 0;
  CSocketHelper m_sSocket;  // worker only
  CQvCritSec m_CritSec4Queue;
  CQvCritSec m_CritSec4IOBOXIndexAndID;
  std::atomic<DWORD> m_dwStatus{Disconnected};  // written by the worker only
  DWORD m_dwStatusUpdateTimer = 0;              // worker only
  DWORD m_dwLastRetryTime = 0;                  // worker only
  BOOL m_bConnectForTheFirstTime = 1;           // worker only
  fnIOBOXIOStatusCallBackProc m_IOStatusFunc = nullptr;
  void* m_IOStatusContext = nullptr;
  const IOBOXLinkTiming m_timing;

  // The open descriptor, for the destructor to shut down while the worker
  // waits in it; -1 when none. The worker sets and clears it under the lock.
  CQvCritSec m_fdLock;
  int m_liveFd GUARDED_BY(m_fdLock) = -1;
  std::atomic<bool> m_stopping{false};
};
