// Notify actions for the engine tests: each only records the descriptions it
// was triggered with, in one process-wide log, so the engine's firing can be
// checked without mail, outputs or viewers. A RecordingActionsScope makes
// the engine build them instead of the real ones.
#pragma once

#include <vector>

#include "base/Mutex.h"
#include "events/NotifyAction.h"

struct RecordedTrigger {
  ACTION_TYPE type;
  EventDesc desc;
};

namespace recording_actions {

struct TriggerLog {
  CMutex mu;
  std::vector<RecordedTrigger> triggers GUARDED_BY(mu);
};
inline TriggerLog& Log() {
  static TriggerLog log;
  return log;
}

class CRecordingAction : public INotifyAction {
 public:
  explicit CRecordingAction(ACTION_TYPE type) : m_type(type) {}
  ACTION_TYPE getType() override { return m_type; }
  const char* getShortName() override { return "recording"; }
  const char* getDescription() override { return "records its triggers"; }
  void Trigger(EventDesc& desc) override {
    TriggerLog& log = Log();
    CMutexLock g(log.mu);
    log.triggers.push_back(RecordedTrigger{m_type, desc});
  }

 private:
  ACTION_TYPE m_type;
};

inline INotifyAction* Make(ACTION_TYPE type) { return new CRecordingAction(type); }

}  // namespace recording_actions

// The triggers so far, oldest first; ClearRecordedTriggers empties the log.
inline std::vector<RecordedTrigger> GetRecordedTriggers() {
  recording_actions::TriggerLog& log = recording_actions::Log();
  CMutexLock g(log.mu);
  return log.triggers;
}
inline void ClearRecordedTriggers() {
  recording_actions::TriggerLog& log = recording_actions::Log();
  CMutexLock g(log.mu);
  log.triggers.clear();
}

class RecordingActionsScope {
 public:
  RecordingActionsScope() : m_override(recording_actions::Make) {}

 private:
  CNotifyActionFactoryOverride m_override;
};
