// A loopback relay in front of a server's port that keeps the bytes both
// ways: all of them in the order they came (Traffic) and each connection's
// sent and received apart (Conversations), so a test reads what a client
// and the real server said to each other.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Mutex.h"
#include "vigil/tests/base/NetTestPeer.h"

namespace clienttest {

// One connection through the relay: what the client sent, what it got.
struct Conversation {
  std::string sent, received;
  // Which side ended it first (0 none yet, 1 the client, 2 the server), and when.
  int endedBy = 0;
  std::chrono::steady_clock::time_point endedAt;
};

class CRelay {
 public:
  explicit CRelay(int target) : m_target(target) {
    m_listen = nettest::ListenLoopback(64, &m_port);
    m_accept = std::thread([this] { AcceptLoop(); });
  }
  ~CRelay() {
    m_stop = true;
    m_accept.join();
    for (std::thread& t : m_pumps) t.join();
    close(m_listen);
  }
  CRelay(const CRelay&) = delete;
  CRelay& operator=(const CRelay&) = delete;

  int Port() const { return m_port; }
  std::string Traffic() {
    CMutexLock lock(m_lock);
    return m_traffic;
  }
  std::vector<Conversation> Conversations() {
    CMutexLock lock(m_lock);
    std::vector<Conversation> out;
    for (const auto& c : m_conversations) out.push_back(*c);
    return out;
  }

 private:
  void AcceptLoop() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int in = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (in < 0) continue;
      const int out = nettest::ConnectLoopback(m_target);
      if (out < 0) {
        close(in);
        continue;
      }
      size_t c;
      {
        CMutexLock lock(m_lock);
        c = m_conversations.size();
        m_conversations.emplace_back(new Conversation);
      }
      m_pumps.emplace_back([this, in, out, c] { Pump(in, out, c); });
    }
  }
  // c: the conversation's index, each reached through the list so that
  // its texts are read and written under the lock as the list is.
  void Pump(int client, int server, size_t c) {
    char buf[16384];
    while (!m_stop) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(p, 2, 50) <= 0) continue;
      bool ended = false;
      for (int i = 0; i < 2 && !ended; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = read(p[i].fd, buf, sizeof buf);
        if (n <= 0) {
          ended = true;
          CMutexLock lock(m_lock);
          m_conversations[c]->endedBy = i == 0 ? 1 : 2;
          m_conversations[c]->endedAt = std::chrono::steady_clock::now();
          break;
        }
        {
          CMutexLock lock(m_lock);
          m_traffic.append(buf, static_cast<size_t>(n));
          (i == 0 ? m_conversations[c]->sent : m_conversations[c]->received).append(buf, static_cast<size_t>(n));
        }
        const int to = i == 0 ? server : client;
        ssize_t done = 0;
        while (done < n) {
          // A side that went away ends the conversation, not the test program.
          const ssize_t w = send(to, buf + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
          if (w <= 0) {
            ended = true;
            break;
          }
          done += w;
        }
      }
      if (ended) break;
    }
    close(client);
    close(server);
  }

  int m_target;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_accept;
  std::vector<std::thread> m_pumps;  // touched by the accept thread only until it ends
  CMutex m_lock;
  std::string m_traffic GUARDED_BY(m_lock);
  std::vector<std::unique_ptr<Conversation>> m_conversations GUARDED_BY(m_lock);
};

}  // namespace clienttest
