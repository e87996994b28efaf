// CStreamScript: the bytes a streamed fake-camera handler sends, pushed by
// the test and drained by whichever connection serves the stream. A drop
// marker ends the current connection after what was pushed before it.
//
// Thread-safe: the test pushes while connection threads serve.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "support/camkit/FakeNet.h"

namespace camkittest {

class CStreamScript {
 public:
  void Push(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chunks.push_back(bytes);
    m_cv.notify_all();
  }
  // Ends the current connection after what was pushed before.
  void Drop() { Push(std::string("\0DROP", 5)); }
  // Serves one connection: the reply head, then pushed chunks until a drop
  // or the connection ends.
  void Serve(CFakeConn& conn, const std::string& head) {
    if (!conn.Send(head)) return;
    for (;;) {
      std::string chunk;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::milliseconds(20), [this] { return !m_chunks.empty(); });
        if (m_chunks.empty()) {
          if (conn.Stopped()) return;
          continue;
        }
        chunk = m_chunks.front();
        m_chunks.pop_front();
      }
      if (chunk == std::string("\0DROP", 5)) return;
      if (!conn.Send(chunk)) {
        // A receiver that went away leaves its bytes to the next one.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_chunks.push_front(chunk);
        return;
      }
    }
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::string> m_chunks;
};

}  // namespace camkittest
