// CCallbackRecorder: what a receiver's callbacks saw, in order, as short
// texts: "frame:<bytes>", "audio:<bytes>", "motion:<0|1>", "io:<inputs>"
// (UPDATE_DI), "do:<outputs>" (UPDATE_DO), "dio:<inputs>/<outputs>"
// (UPDATE_DI_DO), "cif:<length>", "qcif:<length>". The static functions fit
// the recorder's callback types with the recorder as context; the motion
// callback has no context and goes to s_current.
//
// Thread-safe: callbacks add on receiver threads while the test reads.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/DataCallback.h"

namespace camkittest {

class CCallbackRecorder {
 public:
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(e);
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  bool Has(const std::string& e) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& s : m_events) {
      if (s == e) return true;
    }
    return false;
  }
  size_t Count() { return Events().size(); }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
  }

  static inline CCallbackRecorder* s_current = nullptr;
  static void Data(BYTE* frame, int length, BOOL audio, DWORD, LPVOID ctx) {
    static_cast<CCallbackRecorder*>(ctx)->Add((audio ? "audio:" : "frame:") +
                                              std::string(reinterpret_cast<char*>(frame), static_cast<size_t>(length)));
  }
  static void Motion(long, BOOL on) { s_current->Add("motion:" + std::to_string(on)); }
  static void IO(DWORD inputs, DWORD outputs, LPVOID ctx, UPDATE_IO_STATUS which) {
    std::string e = which == UPDATE_DI   ? "io:" + std::to_string(inputs)
                    : which == UPDATE_DO ? "do:" + std::to_string(outputs)
                                         : "dio:" + std::to_string(inputs) + "/" + std::to_string(outputs);
    static_cast<CCallbackRecorder*>(ctx)->Add(e);
  }
  static void Cif(BYTE*, int length, BOOL, DWORD, LPVOID ctx) {
    static_cast<CCallbackRecorder*>(ctx)->Add("cif:" + std::to_string(length));
  }
  static void Qcif(BYTE*, int length, BOOL, DWORD, LPVOID ctx) {
    static_cast<CCallbackRecorder*>(ctx)->Add("qcif:" + std::to_string(length));
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_events;
};

}  // namespace camkittest
