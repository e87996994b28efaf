/*
 * Plays the receiver of the System V message queue that the web commands write to. As the daemon,
 * a thread runs Serve, which logs each command and sends the next scripted reply. In sending order
 * there is no thread: messages stay in the queue until Commands drains them. m_mutex guards the
 * scripts and the log, which the thread and the test share. A script must be set before its
 * command arrives, since Serve looks it up just once.
 */
#include "support/FakeDaemon.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/PathConst.h"
#include "base/SysVQueue_linux.h"
#include "core/CamMsg.h"

namespace vigiltest {

CFakeDaemon::CFakeDaemon(Taking taking) : m_taking(taking) {
  const int key = QvIpcKey(IPC_KEY_DAEMON_OFFSET);
  int id = -1;
  // A queue left over under this key is removed first, so its old messages do not reach this test.
  if (QvSysVQueueGet(key, FALSE, 0, &id) == 0) QvSysVQueueRemove(id);
  if (QvSysVQueueGet(key, TRUE, CAMMSG_QUEUE_DEFAULT_MODE, &id, TRUE) != 0) return;
  m_id = id;
  // m_id is set before the thread starts, because Serve reads it without a lock.
  if (m_taking == kAsTheDaemon) m_thread = std::thread([this] { Serve(); });
}

CFakeDaemon::~CFakeDaemon() {
  m_stop = true;
  // The thread must have ended before the queue it receives from is removed.
  if (m_thread.joinable()) m_thread.join();
  if (m_id >= 0) QvSysVQueueRemove(m_id);
}

void CFakeDaemon::Answer(const std::string& word, const std::vector<std::string>& replies) {
  CMutexLock lock(m_mutex);
  m_scripts[word] = std::deque<std::string>(replies.begin(), replies.end());
}

std::vector<CFakeDaemon::Command> CFakeDaemon::Commands() {
  // Called before locking, since it takes m_mutex itself.
  if (m_taking == kInSendingOrder) TakeInSendingOrder();
  CMutexLock lock(m_mutex);
  return m_commands;
}

bool CFakeDaemon::WaitCommands(size_t count, int ms) {
  for (int waited = 0;; waited += 5) {
    // Checked before the time, so ms = 0 still looks once.
    if (Commands().size() >= count) return true;
    if (waited >= ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool CFakeDaemon::PutReply(const std::string& bytes) {
  return QvSysVQueueSend(m_id, CAMMSG_TYPE_REPLY, bytes.data(), bytes.size(), TRUE) == 0;
}

std::vector<std::string> CFakeDaemon::TakeReplies() {
  std::vector<std::string> replies;
  char buf[QV_SYSV_MAX_TEXT];
  size_t got = 0;
  while (QvSysVQueueReceive(m_id, CAMMSG_TYPE_REPLY, buf, sizeof(buf), TRUE, nullptr, &got) == 0)
    replies.emplace_back(buf, got);
  return replies;
}

void CFakeDaemon::TakeInSendingOrder() {
  char buf[QV_SYSV_MAX_TEXT];
  long type = 0;
  size_t got = 0;
  CMutexLock lock(m_mutex);
  // Type 0: the oldest message, whatever its type.
  while (QvSysVQueueReceive(m_id, 0, buf, sizeof(buf), TRUE, &type, &got) == 0)
    m_commands.push_back(Command{type, std::string(buf, strnlen(buf, got))});
}

void CFakeDaemon::Serve() {
  char buf[QV_SYSV_MAX_TEXT];
  while (!m_stop) {
    long type = 0;
    size_t got = 0;
    // Commands only: the replies (type 1001) are the senders' to take.
    int err = QvSysVQueueReceive(m_id, -CAMMSG_TYPE_MAX, buf, sizeof(buf), TRUE, &type, &got);
    if (err == ENOMSG || err == EINTR) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    // Any other error, such as a removed queue, ends the serving.
    if (err != 0) return;
    Command command{type, std::string(buf, strnlen(buf, got))};
    std::string reply;
    bool answer = false;
    {
      CMutexLock lock(m_mutex);
      // Logged before the reply goes out, so a test that has the reply also finds the command in
      // Commands.
      m_commands.push_back(command);
      auto it = m_scripts.find(command.word);
      if (it != m_scripts.end() && !it->second.empty()) {
        reply = it->second.front();
        // The last entry stays: {"A", "B"} answers A, B, B and so on.
        if (it->second.size() > 1) it->second.pop_front();
        answer = true;
      }
    }
    if (answer) QvSysVQueueSend(m_id, CAMMSG_TYPE_REPLY, reply.data(), reply.size(), TRUE);
  }
}

std::string StatusReply(const std::vector<unsigned char>& status, const std::vector<float>& framerates,
                        const std::vector<float>& bitrates) {
  CamStatusReply r;
  // Clears padding and channels without a value; entries beyond the reply's arrays are dropped.
  memset(&r, 0, sizeof(r));
  for (size_t i = 0; i < status.size() && i < sizeof(r.status); ++i) r.status[i] = status[i];
  for (size_t i = 0; i < framerates.size() && i < 9; ++i) r.framerate[i] = framerates[i];
  for (size_t i = 0; i < bitrates.size() && i < 9; ++i) r.bitrate[i] = bitrates[i];
  return std::string(reinterpret_cast<const char*>(&r), sizeof(r));
}

}  // namespace vigiltest
