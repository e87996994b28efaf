#include "events/NotifyAction.h"

#include <atomic>

#include "events/DeviceNotifyActions.h"
#include "events/EMailNotifyAction.h"

namespace {

std::atomic<CNotifyActionFactoryOverride::Maker> g_maker{nullptr};

}  // namespace

CNotifyActionFactoryOverride::CNotifyActionFactoryOverride(Maker maker) { g_maker = maker; }
CNotifyActionFactoryOverride::~CNotifyActionFactoryOverride() { g_maker = nullptr; }

INotifyAction* CreateNotifyAction(ACTION_TYPE type, const NotifyTools& tools) {
  if (type < Notify_EMail || type >= Notify_Total) return nullptr;
  if (CNotifyActionFactoryOverride::Maker maker = g_maker.load()) {
    if (INotifyAction* made = maker(type)) return made;
  }
  switch (type) {
    case Notify_EMail: return new CEMailNotifyAction(tools.mail);
    case Notify_DigitalOutput: return new CDigitalOutputNotifyAction(tools);
    case Notify_CMS: return new CCMSNotifyAction(tools.lanes, tools.peers.central);
    case Notify_PopupEMap: return new CPopupEMapNotifyAction(tools.peers.viewers);
    case Notify_OnScreen: return new COnScreenNotifyAction(tools.peers);
    default: return nullptr;
  }
}

CQueueNotifyAction::~CQueueNotifyAction() { StopWorker(); }

void CQueueNotifyAction::StopWorker() {
  if (!ThreadExists()) return;
  CallWorker(0);
  Close(10000, FALSE);
}

void CQueueNotifyAction::EnQueue(const EventDesc& desc) {
  if (!ThreadExists()) Create();
  CQvAutoLock lock(&m_CritSec);
  m_Queue.push_back(desc);
}
