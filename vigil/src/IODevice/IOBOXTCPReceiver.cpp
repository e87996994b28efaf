#include "IODevice/IOBOXTCPReceiver.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/TcpConn_linux.h"
#include "base/utils_text.h"
#include "core/QvLogD.h"

namespace {

// Thrown inside a turn when a stop request is pending.
constexpr int kStopRequested = -1000;

// The value of up to n hex digits at text, stopping at the first byte that
// is not one; 0 when the first is not.
unsigned HexValue(const char* text, int n) {
  unsigned v = 0;
  for (int i = 0; i < n; ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = v * 16 + static_cast<unsigned>(d);
  }
  return v;
}

// Tells the waiter of each command that it was dropped unsent.
void SettleDropped(std::list<EIOBOXSetOutputCmd>::iterator begin, std::list<EIOBOXSetOutputCmd>::iterator end) {
  for (auto it = begin; it != end; ++it)
    if (it->outcome) it->outcome->Settle(false);
}

}  // namespace

void CIOBOXCommandOutcome::Settle(bool taken) {
  {
    CMutexLock g(m_mu);
    if (m_settled) return;
    m_settled = true;
    m_taken = taken;
  }
  m_cv.notify_all();
}

BOOL CIOBOXCommandOutcome::Wait(DWORD ms) {
  CMutexLock g(m_mu);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!m_settled && m_cv.wait_until(m_mu, until) == std::cv_status::no_timeout) {
  }
  return m_settled && m_taken ? TRUE : FALSE;
}

CIOBOXTCPReceiver::CIOBOXTCPReceiver(const char* address, int port, const IOBOXLinkTiming& timing)
    : m_iPort(port), m_timing(timing) {
  SetAddress(address);
  SetStackSize(256 * 1024);
}

CIOBOXTCPReceiver::~CIOBOXTCPReceiver() {
  m_stopping = true;
  {
    CQvAutoLock lock(&m_fdLock);
    TcpConnShutdown(m_liveFd);
  }
  if (ThreadExists()) {
    CallWorker(IOBOX_CMD_STOP);
    Close(m_timing.stopWaitMs, TRUE);
  }
  CloseSocket();
  CQvAutoLock lock(&m_CritSec4Queue);
  SettleDropped(m_lOutPutCommandQueue.begin(), m_lOutPutCommandQueue.end());
}

void CIOBOXTCPReceiver::SetAddress(const char* address) {
  if (address == nullptr) return;
  const size_t len = strlen(address);
  if (len > sizeof(m_sAddr) - 1) return;
  memcpy(m_sAddr, address, len + 1);
}

void CIOBOXTCPReceiver::RegisterIOStatusCallBack(fnIOBOXIOStatusCallBackProc func, void* context) {
  m_IOStatusFunc = func;
  m_IOStatusContext = context;
}

void CIOBOXTCPReceiver::AddNewIOBox(EIOBOXIndexAndID box) {
  CQvAutoLock lock(&m_CritSec4IOBOXIndexAndID);
  m_vIOBOXIndexAndID.push_back(box);
}

BOOL CIOBOXTCPReceiver::IsIOBOXIDExisted(DWORD id) {
  CQvAutoLock lock(&m_CritSec4IOBOXIndexAndID);
  for (const EIOBOXIndexAndID& b : m_vIOBOXIndexAndID)
    if (b.dwIOBOXID == id) return TRUE;
  return FALSE;
}

int CIOBOXTCPReceiver::PinCount(DWORD id, bool inputs) {
  CQvAutoLock lock(&m_CritSec4IOBOXIndexAndID);
  for (const EIOBOXIndexAndID& b : m_vIOBOXIndexAndID) {
    if (b.dwIOBOXID != id) continue;
    switch (b.eIOType) {
      case EIOTRPC24: return inputs ? 0 : 16;
      case EIOTRPC26: return inputs ? 16 : 0;
      case EIOTRPC28: return 4;
      default: QV_ASSERT_FAILF("I/O box %u of kind %d has no pins", static_cast<unsigned>(id), b.eIOType);
    }
  }
  return 0;
}

int CIOBOXTCPReceiver::GetInputPinCount(DWORD id) { return PinCount(id, true); }
int CIOBOXTCPReceiver::GetOutputPinCount(DWORD id) { return PinCount(id, false); }

BOOL CIOBOXTCPReceiver::SetOutput(DWORD id, int pin, BOOL on) {
  EIOBOXSetOutputCmd cmd;
  cmd.iPin = pin;
  cmd.bOn = on;
  BOOL answering = FALSE;
  {
    CQvAutoLock lock(&m_CritSec4IOBOXIndexAndID);
    for (const EIOBOXIndexAndID& b : m_vIOBOXIndexAndID) {
      if (b.dwIOBOXID != id) continue;
      cmd.eIOType = b.eIOType;
      cmd.iAddressID = static_cast<uint32_t>(b.iAddressID);
      answering = b.bConnectedStatus != 0;
    }
  }
  // Read before queueing: a worker connecting meanwhile may send the
  // change, but no answer to it can be waited for now.
  const bool connected = m_dwStatus == Connected;
  cmd.outcome = std::make_shared<CIOBOXCommandOutcome>();
  std::shared_ptr<CIOBOXCommandOutcome> outcome = cmd.outcome;
  {
    CQvAutoLock lock(&m_CritSec4Queue);
    if (m_lOutPutCommandQueue.size() > kQueueLimit) {
      auto end = m_lOutPutCommandQueue.begin();
      std::advance(end, kQueueDrop);
      SettleDropped(m_lOutPutCommandQueue.begin(), end);
      m_lOutPutCommandQueue.erase(m_lOutPutCommandQueue.begin(), end);
    }
    m_lOutPutCommandQueue.push_back(std::move(cmd));
  }
  if (!connected || !answering) return FALSE;
  return outcome->Wait(m_timing.recvTimeoutMs);
}

BOOL CIOBOXTCPReceiver::CheckCommandQueue() {
  CQvAutoLock lock(&m_CritSec4Queue);
  return m_lOutPutCommandQueue.empty() ? FALSE : TRUE;
}

void CIOBOXTCPReceiver::GetCommand(EIOBOXSetOutputCmd& cmd) {
  CQvAutoLock lock(&m_CritSec4Queue);
  if (m_lOutPutCommandQueue.empty()) {
    QV_ASSERT_FAILF("no queued I/O box command");
    return;
  }
  cmd = m_lOutPutCommandQueue.front();
  m_lOutPutCommandQueue.pop_front();
}

DWORD CIOBOXTCPReceiver::ThreadProc() {
  for (;;) {
    DWORD request = 0;
    if (CheckRequest(&request)) {
      if (request == IOBOX_CMD_STOP) {
        Reply(0);
        return 0;
      }
      Reply(static_cast<DWORD>(E_FAIL));
    }
    UpdateIOStatus();
    WaitRequest(m_timing.turnSleepMs, nullptr);
  }
}

void CIOBOXTCPReceiver::Pause(DWORD ms) {
  if (WaitRequest(ms, nullptr) || m_stopping) throw kStopRequested;
}

void CIOBOXTCPReceiver::CloseSocket() {
  {
    CQvAutoLock lock(&m_fdLock);
    m_liveFd = -1;
  }
  m_sSocket.Close();
}

void CIOBOXTCPReceiver::WriteConnectionLost(const std::vector<unsigned long>& ids) {
  if (g_pSystemLogd != nullptr) g_pSystemLogd->WriteIOBOXConnectionLost(ids, nullptr);
}

void CIOBOXTCPReceiver::UpdateIOStatus() {
  if (m_dwStatus != Connected) {
    const DWORD now = GetMsCount();
    if (m_dwLastRetryTime != 0 && now - m_dwLastRetryTime <= m_timing.retryMs) return;
    m_dwLastRetryTime = now;
    if (!ConnectToIOBOX()) {
      if (m_bConnectForTheFirstTime) {
        m_bConnectForTheFirstTime = 0;
        std::vector<unsigned long> ids;
        {
          CQvAutoLock lock(&m_CritSec4IOBOXIndexAndID);
          for (const EIOBOXIndexAndID& b : m_vIOBOXIndexAndID) ids.push_back(b.dwIOBOXID);
        }
        WriteConnectionLost(ids);
      }
      m_dwStatus = Disconnected;
      return;
    }
  }
  if (m_dwStatus != Connected) return;
  try {
    SendOneCommand();
    const DWORD now = GetMsCount();
    if (now - m_dwStatusUpdateTimer > m_timing.cycleMs) {
      m_dwStatusUpdateTimer = now;
      PollCycle();
    }
  } catch (int) {
    CloseSocket();
    m_dwStatus = Disconnected;
  }
}

BOOL CIOBOXTCPReceiver::ConnectToIOBOX() {
  if (m_sAddr[0] == '\0') {
    m_dwStatus = Disconnected;
  } else if (m_dwStatus != Connected) {
    m_dwStatus = Connecting;
    CloseSocket();
    if (!m_stopping) m_sSocket.Open(m_sAddr, m_iPort, m_timing.connectTimeoutMs);
    if (m_sSocket.IsOk()) {
      m_sSocket.SetRecvTimeout(m_timing.recvTimeoutMs);
      CQvAutoLock lock(&m_fdLock);
      // A stop that came during the connect finds no descriptor to shut.
      if (m_stopping) {
        m_dwStatus = Disconnected;
      } else {
        m_liveFd = static_cast<int>(m_sSocket.GetSocket());
        m_dwStatus = Connected;
      }
    } else {
      m_dwStatus = Disconnected;
    }
  }
  if (m_dwStatus == Disconnected) {
    CloseSocket();
    return FALSE;
  }
  m_dwStatusUpdateTimer = GetMsCount();
  return TRUE;
}

void CIOBOXTCPReceiver::SendOneCommand() {
  if (!CheckCommandQueue()) return;
  EIOBOXSetOutputCmd cmd;
  GetCommand(cmd);
  bool answered = false;
  {
    CQvAutoLock lock(&m_CritSec4IOBOXIndexAndID);
    for (const EIOBOXIndexAndID& b : m_vIOBOXIndexAndID) {
      if (static_cast<uint32_t>(b.iAddressID) != cmd.iAddressID) continue;
      answered = b.bConnectedStatus != 0;
      break;
    }
  }
  if (!answered) {
    if (cmd.outcome) cmd.outcome->Settle(false);
    return;
  }
  char text[32];
  if (cmd.eIOType == EIOTRPC28) {
    snprintf(text, sizeof(text), "#%02x1%1d0%d%c", cmd.iAddressID, cmd.iPin, cmd.bOn, 13);
  } else if (cmd.eIOType == EIOTRPC24) {
    snprintf(text, sizeof(text), "#%02x%c%1d%02d%c", cmd.iAddressID, cmd.iPin < 8 ? '1' : 'B', cmd.iPin % 8, cmd.bOn,
             13);
  } else {
    QV_ASSERT_FAILF("no output command for I/O box kind %d", cmd.eIOType);
    if (cmd.outcome) cmd.outcome->Settle(false);
    return;
  }
  // A reply that came after its read gave up would be taken for this
  // command's.
  char late[256];
  while (TcpConnReadNoWait(static_cast<int>(m_sSocket.GetSocket()), late, sizeof(late)) > 0) {
  }
  try {
    m_sSocket.Send(text, static_cast<int>(strlen(text)));
  } catch (int) {
    if (cmd.outcome) cmd.outcome->Settle(false);
    throw;
  }
  char reply[256];
  int n = 0;
  bool taken = false;
  try {
    m_sSocket.Recv(reply, sizeof(reply), &n, true);
    taken = n > 0 && reply[0] == '>';
  } catch (int) {
    if (cmd.outcome) cmd.outcome->Settle(false);
    if (m_stopping) throw kStopRequested;
    QV_ASSERT_FAILF("no reply to I/O box output command at %s:%d", m_sAddr, m_iPort);
  }
  if (cmd.outcome) cmd.outcome->Settle(taken);
}

void CIOBOXTCPReceiver::PollCycle() {
  std::vector<EIOBOXIndexAndID> boxes;
  {
    CQvAutoLock lock(&m_CritSec4IOBOXIndexAndID);
    boxes = m_vIOBOXIndexAndID;
  }
  for (size_t i = 0; i < boxes.size(); ++i) {
    const EIOBOXIndexAndID& box = boxes[i];
    char poll[16];
    snprintf(poll, sizeof(poll), "$%02x6%c", static_cast<unsigned>(box.iAddressID), 13);
    Pause(m_timing.pauseMs);
    m_sSocket.Send(poll, static_cast<int>(strlen(poll)));
    Pause(m_timing.pauseMs);
    char reply[257];
    int n = 0;
    bool ok = true;
    try {
      m_sSocket.Recv(reply, 256, &n, true);
    } catch (int) {
      ok = false;
    }
    if (m_stopping) throw kStopRequested;
    if (!ok) {
      bool record = false;
      {
        CQvAutoLock lock(&m_CritSec4IOBOXIndexAndID);
        EIOBOXIndexAndID& b = m_vIOBOXIndexAndID[i];
        if (b.bConnectedStatus || b.bConnectForTheFirstTime) {
          b.bConnectedStatus = 0;
          b.bConnectForTheFirstTime = 0;
          record = true;
        }
      }
      if (record) WriteConnectionLost({box.dwIOBOXID});
      continue;
    }
    {
      CQvAutoLock lock(&m_CritSec4IOBOXIndexAndID);
      m_vIOBOXIndexAndID[i].bConnectedStatus = 1;
    }
    if (n < 8 || reply[0] != '!' || HexValue(reply + 1, 2) != static_cast<unsigned>(box.iAddressID)) continue;
    DWORD inputs = 0, outputs = 0;
    switch (box.eIOType) {
      case EIOTRPC28:
        outputs = HexValue(reply + 3, 2) & 0xF;
        inputs = ~HexValue(reply + 5, 2) & 0xF;
        break;
      case EIOTRPC26: inputs = ~HexValue(reply + 3, 4) & 0xFFFF; break;
      case EIOTRPC24: outputs = HexValue(reply + 3, 4); break;
      default:
        QV_ASSERT_FAILF("I/O box %u of kind %d has no protocol", static_cast<unsigned>(box.dwIOBOXID), box.eIOType);
        continue;
    }
    if (m_IOStatusFunc != nullptr) m_IOStatusFunc(inputs, outputs, box.dwIOBOXID, m_IOStatusContext);
  }
}
