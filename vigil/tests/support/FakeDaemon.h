// The daemon's side of its command queue, for web-command tests: creates the
// queue of the test's key (owner-only, as the daemon does), logs every
// command it takes (type and word) and answers the words it has a script for
// with a reply of type 1001, as the daemon does.
//
// The daemon takes the lowest type waiting first, so commands of different
// types sent close together reach it grouped by type. To show the order in
// which a sender sent them, the fake can instead hold them in the queue and
// take them oldest first (kInSendingOrder); it answers nothing then.
//
// Thread-safe: a serving thread of its own; the calls below from any thread.
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/Mutex.h"

namespace vigiltest {

class CFakeDaemon {
 public:
  struct Command {
    long type;
    std::string word;
    bool operator==(const Command& o) const { return type == o.type && word == o.word; }
    // For test failures: "2 DISCONN".
    friend void PrintTo(const Command& c, std::ostream* os) { *os << c.type << ' ' << c.word; }
  };

  enum Taking { kAsTheDaemon, kInSendingOrder };

  // The queue of the daemon's key (VIGIL_IPC_KEY_BASE), made afresh.
  explicit CFakeDaemon(Taking taking = kAsTheDaemon);
  // Stops serving and removes the queue.
  ~CFakeDaemon();
  CFakeDaemon(const CFakeDaemon&) = delete;
  CFakeDaemon& operator=(const CFakeDaemon&) = delete;

  bool Ok() const { return m_id >= 0; }
  int QueueId() const { return m_id; }

  // Answers word with these bytes, one script entry per command in order;
  // the last entry answers every further one. No script: no answer.
  void Answer(const std::string& word, const std::vector<std::string>& replies);
  // The commands taken so far, in order. kInSendingOrder: every message
  // waiting is taken first, in the order it was sent, whatever its type.
  std::vector<Command> Commands();
  // Waits until count commands were taken; false after ms.
  bool WaitCommands(size_t count, int ms);

  // Puts a message of type 1001 into the queue, as another reply would be.
  bool PutReply(const std::string& bytes);
  // Takes every message of type 1001 still waiting, oldest first.
  std::vector<std::string> TakeReplies();

 private:
  void Serve();
  void TakeInSendingOrder();

  int m_id = -1;
  Taking m_taking;
  std::atomic<bool> m_stop{false};
  mutable CMutex m_mutex;
  std::map<std::string, std::deque<std::string>> m_scripts GUARDED_BY(m_mutex);
  std::vector<Command> m_commands GUARDED_BY(m_mutex);
  std::thread m_thread;
};

// Helpers for the 88-byte "STATUS" reply of all channels: status bytes,
// frame rates and bit rates per channel.
std::string StatusReply(const std::vector<unsigned char>& status, const std::vector<float>& framerates = {},
                        const std::vector<float>& bitrates = {});

}  // namespace vigiltest
