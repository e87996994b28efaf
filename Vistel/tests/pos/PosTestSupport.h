// Helpers of the POS engine tests: what a receiver or tagger hands its
// callbacks, collected across threads, and waits on real time.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/QvClock.h"

namespace postest {

class CCollected {
 public:
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> g(m_lock);
    m_items.push_back(s);
  }
  std::vector<std::string> Items() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_items;
  }
  size_t Count(const std::string& s) {
    std::lock_guard<std::mutex> g(m_lock);
    size_t n = 0;
    for (const std::string& i : m_items) n += i == s;
    return n;
  }
  // Every item but the markers, joined.
  std::string Data(const std::vector<std::string>& markers) {
    std::string out;
    for (const std::string& i : Items()) {
      bool marker = false;
      for (const std::string& m : markers) marker = marker || i == m;
      if (!marker) out += i;
    }
    return out;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_items;
};

template <typename F>
bool WaitUntil(F f, int ms = 8000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class CClockScope {
 public:
  CClockScope() { QvSetClock(&clock); }
  ~CClockScope() { QvSetClock(nullptr); }
  CQvManualClock clock;
};

}  // namespace postest
