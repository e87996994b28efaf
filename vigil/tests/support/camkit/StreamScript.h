// CStreamScript: the bytes a streamed fake-camera handler sends, pushed by
// the test and drained by whichever connection serves the stream. A drop
// marker ends the current connection after what was pushed before it. A
// connection whose client went away ends by itself and takes a drop meant
// for it along, so a drop never ends the connection after it.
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
  void Drop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_serving == 0 && m_chunks.empty()) return;  // nothing to end
    m_chunks.push_back(Dropped());
    m_cv.notify_all();
  }
  // Serves one connection: the reply head, then pushed chunks until a drop
  // or the connection ends (the client closing it included).
  void Serve(CFakeConn& conn, const std::string& head) {
    CServing serving(*this);
    if (!conn.Send(head)) return;
    for (;;) {
      std::string chunk;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::milliseconds(20), [this] { return !m_chunks.empty(); });
        if (m_chunks.empty()) {
          lock.unlock();
          std::string ignored;
          if (conn.Stopped() || conn.RecvAvailable(&ignored, 4096, 1) < 0) {
            lock.lock();
            if (!m_chunks.empty() && m_chunks.front() == Dropped()) m_chunks.pop_front();
            return;
          }
          continue;
        }
        chunk = m_chunks.front();
        m_chunks.pop_front();
      }
      if (chunk == Dropped()) return;
      if (!conn.Send(chunk)) {
        // A receiver that went away leaves its bytes to the next one.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_chunks.push_front(chunk);
        return;
      }
    }
  }
  // Waits until a connection is being served: a request the camera logged
  // may not have reached Serve yet, and a drop pushed before it would find
  // nothing to end. False after ms.
  bool WaitServing(int ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_serving > 0; });
  }
  // Waits until no connection is being served (a client that closed its
  // connection is let go within a few tens of ms); false after ms.
  bool WaitIdle(int ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_serving == 0; });
  }

 private:
  // A marker no test pushes.
  static const std::string& Dropped() {
    static const std::string drop("\0DROP", 5);
    return drop;
  }

  class CServing {
   public:
    explicit CServing(CStreamScript& script) : m_script(script) {
      std::lock_guard<std::mutex> lock(m_script.m_mutex);
      ++m_script.m_serving;
      m_script.m_cv.notify_all();
    }
    ~CServing() {
      std::lock_guard<std::mutex> lock(m_script.m_mutex);
      --m_script.m_serving;
      m_script.m_cv.notify_all();
    }
    CServing(const CServing&) = delete;
    CServing& operator=(const CServing&) = delete;

   private:
    CStreamScript& m_script;
  };

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::string> m_chunks;
  int m_serving = 0;  // connections in Serve
};

}  // namespace camkittest
