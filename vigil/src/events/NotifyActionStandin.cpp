// STAND-IN: the notify actions replace this file.
#include "events/NotifyActionStandin.h"

#include <mutex>

namespace {

std::mutex g_logLock;
std::vector<RecordedTrigger> g_log;  // guarded by g_logLock

class CRecordingAction : public INotifyAction {
 public:
  explicit CRecordingAction(ACTION_TYPE type) : m_type(type) {}
  ACTION_TYPE getType() override { return m_type; }
  QvString getShortName() override { return QvString("stand-in"); }
  QvString getDescription() override { return QvString("records its triggers"); }
  void Trigger(EventDesc& desc) override {
    std::lock_guard<std::mutex> g(g_logLock);
    g_log.push_back(RecordedTrigger{m_type, desc});
  }

 private:
  ACTION_TYPE m_type;
};

}  // namespace

INotifyAction* CreateNotifyAction(ACTION_TYPE type) {
  if (type < Notify_EMail || type >= Notify_Total) return nullptr;
  return new CRecordingAction(type);
}

std::vector<RecordedTrigger> GetRecordedTriggers() {
  std::lock_guard<std::mutex> g(g_logLock);
  return g_log;
}

void ClearRecordedTriggers() {
  std::lock_guard<std::mutex> g(g_logLock);
  g_log.clear();
}
