// Notify actions for the engine tests: each only records the descriptions it
// was triggered with, in one process-wide log, so the engine's firing can be
// checked without mail, outputs or viewers. A RecordingActionsScope makes
// the engine build them instead of the real ones.
#pragma once

#include <mutex>
#include <vector>

#include "events/NotifyAction.h"

struct RecordedTrigger {
  ACTION_TYPE type;
  EventDesc desc;
};

namespace recording_actions {

inline std::mutex& LogLock() {
  static std::mutex m;
  return m;
}
inline std::vector<RecordedTrigger>& Log() {  // guarded by LogLock
  static std::vector<RecordedTrigger> log;
  return log;
}

class CRecordingAction : public INotifyAction {
 public:
  explicit CRecordingAction(ACTION_TYPE type) : m_type(type) {}
  ACTION_TYPE getType() override { return m_type; }
  const char* getShortName() override { return "recording"; }
  const char* getDescription() override { return "records its triggers"; }
  void Trigger(EventDesc& desc) override {
    std::lock_guard<std::mutex> g(LogLock());
    Log().push_back(RecordedTrigger{m_type, desc});
  }

 private:
  ACTION_TYPE m_type;
};

inline INotifyAction* Make(ACTION_TYPE type) { return new CRecordingAction(type); }

}  // namespace recording_actions

// The triggers so far, oldest first; ClearRecordedTriggers empties the log.
inline std::vector<RecordedTrigger> GetRecordedTriggers() {
  std::lock_guard<std::mutex> g(recording_actions::LogLock());
  return recording_actions::Log();
}
inline void ClearRecordedTriggers() {
  std::lock_guard<std::mutex> g(recording_actions::LogLock());
  recording_actions::Log().clear();
}

class RecordingActionsScope {
 public:
  RecordingActionsScope() : m_override(recording_actions::Make) {}

 private:
  CNotifyActionFactoryOverride m_override;
};
