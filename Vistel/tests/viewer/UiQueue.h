// The window's thread as the viewer tests see it: functions posted to it
// wait until the test runs them.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "../model/ModelTestSupport.h"
#include "Vistel/viewer/UiRequest.h"

namespace viewertest {

class CUiQueue {
 public:
  vistel::UiPoster Poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard<std::mutex> lock(m_mu);
      m_queue.push_back(std::move(fn));
    };
  }
  size_t Size() {
    std::lock_guard<std::mutex> lock(m_mu);
    return m_queue.size();
  }
  int Pump() {
    int n = 0;
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_queue.empty()) return n;
        fn = std::move(m_queue.front());
        m_queue.pop_front();
      }
      fn();
      ++n;
    }
  }

 private:
  std::mutex m_mu;
  std::deque<std::function<void()>> m_queue;
};

using modeltest::WaitUntil;

}  // namespace viewertest
