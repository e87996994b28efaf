#include "base/QvMessageQueue_linux.h"

#include <errno.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/QvSync_linux.h"
#include "base/SafeFile_linux.h"
#include "base/utils_text.h"

namespace {

enum Verdict { kKeep, kSupersede, kUnknownNew };

// Whether a new request makes a queued one pointless.
Verdict Supersedes(LITE_MSG newMsg, LITE_MSG queued) {
  auto any = [queued](std::initializer_list<LITE_MSG> codes) {
    for (LITE_MSG c : codes) {
      if (c == queued) return kSupersede;
    }
    return kKeep;
  };
  switch (newMsg) {
    case LITE_MSG_QUIT_MESSAGE_QUEUE: return any({LITE_MSG_CREATE, LITE_MSG_CONNECT, LITE_MSG_GOTO_PRESET});
    case LITE_MSG_DESTROY: return any({LITE_MSG_CREATE, LITE_MSG_CONNECT, LITE_MSG_DESTROY, LITE_MSG_GOTO_PRESET});
    case LITE_MSG_CONNECT: return any({LITE_MSG_CONNECT, LITE_MSG_GOTO_PRESET});
    case LITE_MSG_DISCONNECT: return any({LITE_MSG_CONNECT, LITE_MSG_DISCONNECT, LITE_MSG_GOTO_PRESET});
    case LITE_MSG_CREATE: return any({LITE_MSG_CONNECT, LITE_MSG_CREATE, LITE_MSG_GOTO_PRESET});
    case LITE_MSG_GOTO_PRESET: return any({LITE_MSG_GOTO_PRESET});
    case LITE_MSG_CONNECT_QCIF:
    case LITE_MSG_CONNECT_CIF: return any({newMsg});
    case LITE_MSG_DISCONNECT_QCIF:
    case LITE_MSG_DISCONNECT_CIF:
      // The disconnect also drops the queued connect of the same sub-stream.
      return any({newMsg, static_cast<LITE_MSG>(newMsg - 16)});
    default: return kUnknownNew;
  }
}

void ReleaseBlock(IPCamMsg& slot) {
  if (slot.event == nullptr && slot.param != nullptr) {
    delete[] static_cast<BYTE*>(slot.param);
  }
  slot.param = nullptr;
}

}  // namespace

CQvMessageQueue::CQvMessageQueue()
    : m_func(nullptr),
      m_context(nullptr),
      m_camID(-1),
      m_msg_array{},
      m_next_to_insert(0),
      m_msg_count(0),
      m_disconnects_queued(0),
      m_quit_message_posted(FALSE),
      m_hThread(0) {}

CQvMessageQueue::~CQvMessageQueue() {
  Close();
  if (Enabled()) QV_ASSERT_FAILF("message queue %ld destroyed with its thread", m_camID);
}

BOOL CQvMessageQueue::Create(QV_MESSAGE_QUEUE_HANDLER func, long camID, void* pContext) {
  if (func == nullptr || Enabled()) return FALSE;
  m_func = func;
  m_camID = camID;
  m_context = pContext;
  m_next_to_insert = 0;
  m_msg_count = 0;
  m_disconnects_queued = 0;
  m_cancel.Set(false);
  for (IPCamMsg& slot : m_msg_array) slot = IPCamMsg{LITE_MSG_QUIT_MESSAGE_QUEUE, nullptr, 0, nullptr, TRUE};
  m_quit_message_posted = FALSE;

  if (sem_init(&m_semMessageAvailable, 0, 0) != 0) {
    QV_ASSERT_ERRNO("sem_init", errno);
    return FALSE;
  }
  if (sem_init(&m_semMsgArrayModify, 0, 1) != 0) {
    QV_ASSERT_ERRNO("sem_init", errno);
    sem_destroy(&m_semMessageAvailable);
    return FALSE;
  }
  if (sem_init(&m_semQuit, 0, 0) != 0) {
    QV_ASSERT_ERRNO("sem_init", errno);
    sem_destroy(&m_semMsgArrayModify);
    sem_destroy(&m_semMessageAvailable);
    return FALSE;
  }
  pthread_t thread = 0;
  int err = pthread_create(&thread, nullptr, InitialMsgProc, this);
  if (err != 0) {
    QV_ASSERT_ERRNO("pthread_create", err);
    sem_destroy(&m_semQuit);
    sem_destroy(&m_semMsgArrayModify);
    sem_destroy(&m_semMessageAvailable);
    return FALSE;
  }
  m_hThread = thread;
  return TRUE;
}

void CQvMessageQueue::WriteOverflowFile() {
  tm t = QvLocalNow();
  char name[64];
  snprintf(name, sizeof(name), "/%04d%02d%02d.nmq%ld.log", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, m_camID);
  char line[64];
  int len = snprintf(line, sizeof(line), "[%04d-%02d-%02d %02d:%02d:%02d] MESSAGE QUEUE FULL\n", t.tm_year + 1900,
                     t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  // The folder is world-writable and the name predictable: never follow a
  // link planted there.
  if (len <= 0) return;
  QvWriteFileNoFollow((QvRootPath(PATH_TMP_DIR) + name).c_str(), std::string(line, static_cast<size_t>(len)), FALSE);
}

void CQvMessageQueue::SupersedeQueuedLocked(LITE_MSG msg) {
  int oldest = (m_next_to_insert - m_msg_count + kCapacity) % kCapacity;
  for (int k = 0; k < m_msg_count; ++k) {
    IPCamMsg& slot = m_msg_array[(oldest + k) % kCapacity];
    if (slot.invalid) continue;
    switch (Supersedes(msg, slot.msg)) {
      case kKeep: break;
      case kSupersede:
        slot.invalid = TRUE;
        ReleaseBlock(slot);
        CountDisconnectLocked(slot.msg, -1);
        break;
      case kUnknownNew:
        QV_ASSERT_FAILF("message %d supersedes nothing (queued %d)", static_cast<int>(msg), static_cast<int>(slot.msg));
        break;
    }
  }
}

BOOL CQvMessageQueue::PostMsg(LITE_MSG msg, void* param, int param_size, CQvEvent* event) {
  if (!Enabled()) return FALSE;
  bool superseded = false;
  for (;;) {
    int err = QvSemWait(&m_semMsgArrayModify);
    if (err != 0) {
      QV_ASSERT_ERRNO("ring lock", err);
      return FALSE;
    }
    if (m_msg_count >= kCapacity) {
      // While the handler is busy superseded slots wait for it to pass them;
      // a burst of superseding requests (a patrol move every turn to a camera
      // whose connect hangs) would fill the ring with them. Drop them first.
      if (!superseded) SupersedeQueuedLocked(msg);
      superseded = true;
      DropSupersededLocked();
    }
    if (m_msg_count < kCapacity) break;
    WriteOverflowFile();
    sem_post(&m_semMsgArrayModify);
    SleepMs(kFullRetryMs);
  }

  SupersedeQueuedLocked(msg);
  m_msg_array[m_next_to_insert] = IPCamMsg{msg, param, param_size, event, FALSE};
  m_next_to_insert = (m_next_to_insert + 1) % kCapacity;
  ++m_msg_count;
  CountDisconnectLocked(msg, +1);
  BOOL ok = TRUE;
  if (sem_post(&m_semMessageAvailable) != 0) {
    QV_ASSERT_ERRNO("message post", errno);
    ok = FALSE;
  }
  if (sem_post(&m_semMsgArrayModify) != 0) QV_ASSERT_ERRNO("ring unlock", errno);
  return ok;
}

BOOL CQvMessageQueue::PostQuitMsg() {
  if (!Enabled()) return FALSE;
  if (m_quit_message_posted.exchange(TRUE)) {
    QV_ASSERT_FAILF("quit posted twice to message queue %ld", m_camID);
    return FALSE;
  }
  return PostMsg(LITE_MSG_QUIT_MESSAGE_QUEUE, nullptr, 0, nullptr);
}

void* CQvMessageQueue::InitialMsgProc(void* pv) {
  CQvMessageQueue* self = static_cast<CQvMessageQueue*>(pv);
  DWORD result = 0;
  try {
    result = self->MsgProc();
  } catch (...) {  // cancellation (abi::__forced_unwind) or a stray exception
    QvThreadCancelUnwinding();
    throw;
  }
  return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

DWORD CQvMessageQueue::MsgProc() {
  if (m_func == nullptr) QV_ASSERT_FAIL();
  QvSetThreadWaitCancel(&m_cancel);
  for (;;) {
    pthread_testcancel();
    int err = QvSemWait(&m_semMessageAvailable);
    if (err == 0) err = QvSemWait(&m_semMsgArrayModify);
    if (err != 0) {
      QV_ASSERT_ERRNO("dispatch wait", err);
      break;
    }

    // Take slots from the oldest; superseded ones are dropped unseen.
    IPCamMsg taken{};
    bool have = false;
    while (m_msg_count > 0 && !have) {
      IPCamMsg& slot = m_msg_array[(m_next_to_insert - m_msg_count + kCapacity) % kCapacity];
      --m_msg_count;
      if (slot.invalid) continue;
      taken = slot;
      have = true;
      slot.invalid = TRUE;
      slot.param = nullptr;
      CountDisconnectLocked(taken.msg, -1);
    }
    int left = m_msg_count;
    sem_post(&m_semMsgArrayModify);
    if (!have) continue;

    if (taken.msg == LITE_MSG_QUIT_MESSAGE_QUEUE) {
      if (left > 0) QV_ASSERT_FAILF("%d requests behind the quit of message queue %ld dropped", left, m_camID);
      break;
    }
    if (m_func != nullptr) m_func(taken.msg, taken.param, taken.param_size, taken.event, m_camID, m_context);
  }
  if (sem_post(&m_semQuit) != 0) QV_ASSERT_ERRNO("quit post", errno);
  return 0;
}

void CQvMessageQueue::DropSupersededLocked() {
  const int oldest = (m_next_to_insert - m_msg_count + kCapacity) % kCapacity;
  int kept = 0;
  for (int k = 0; k < m_msg_count; ++k) {
    IPCamMsg slot = m_msg_array[(oldest + k) % kCapacity];
    if (!slot.invalid) m_msg_array[(oldest + kept++) % kCapacity] = slot;
  }
  for (int k = kept; k < m_msg_count; ++k) {
    m_msg_array[(oldest + k) % kCapacity] = IPCamMsg{LITE_MSG_QUIT_MESSAGE_QUEUE, nullptr, 0, nullptr, TRUE};
  }
  // The dispatch thread's semaphore may now count more requests than the
  // ring holds; it takes the extra wake-ups as empty turns.
  m_msg_count = kept;
  m_next_to_insert = (oldest + kept) % kCapacity;
}

void CQvMessageQueue::ReleaseLeftoversLocked() {
  int oldest = (m_next_to_insert - m_msg_count + kCapacity) % kCapacity;
  for (int k = 0; k < m_msg_count; ++k) ReleaseBlock(m_msg_array[(oldest + k) % kCapacity]);
  m_msg_count = 0;
  m_disconnects_queued = 0;
  m_cancel.Set(false);
}

void CQvMessageQueue::CountDisconnectLocked(LITE_MSG msg, int delta) {
  // Only the main stream's disconnect: supervision and the daemon's
  // reconnect commands recover a channel through it. A destroy always
  // follows one; a sub-stream's must not cut the main stream's connect.
  if (msg != LITE_MSG_DISCONNECT) return;
  m_disconnects_queued += delta;
  if (m_disconnects_queued < 0) {
    QV_ASSERT_FAILF("message queue %ld: disconnect count below zero", m_camID);
    m_disconnects_queued = 0;
  }
  m_cancel.Set(m_disconnects_queued > 0);
}

BOOL CQvMessageQueue::Close(DWORD dwWaitMs) {
  pthread_t thread = m_hThread.load();
  if (thread == 0) return FALSE;
  // A quit posted earlier by PostQuitMsg still ends the loop; only the join is left.
  if (!m_quit_message_posted && !PostQuitMsg()) return FALSE;

  timespec deadline;
  int err = QvMonotonicDeadline(dwWaitMs, &deadline) ? QvSemWaitUntil(&m_semQuit, deadline) : errno;
  if (err != 0) {
    QV_ASSERT_ERRNO("message queue close wait", err);
    QV_ASSERT_FAILF("cancelling message queue %ld", m_camID);
    pthread_cancel(thread);
    SleepMs(10);
  }
  pthread_join(thread, nullptr);
  m_hThread = 0;

  // Nobody else touches the ring now.
  ReleaseLeftoversLocked();
  sem_destroy(&m_semQuit);
  sem_destroy(&m_semMsgArrayModify);
  sem_destroy(&m_semMessageAvailable);
  m_quit_message_posted = FALSE;
  return TRUE;
}
