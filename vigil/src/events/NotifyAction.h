// INotifyAction: what a rule does when it fires (mail, digital output, push
// to central clients, e-map pop-up, on-screen text). The engine holds one
// object per ACTION_TYPE and hands it the event's description;
// CQueueNotifyAction is the base of an action that hands its work to a
// thread of its own.
//
// Threads: Trigger runs on the thread that fires the rule, with the engine's
// event lock held; an action never takes that lock, and work that waits on a
// device or a peer goes to the engine's lanes (NotifyTools). A queued
// action's queue is guarded by its m_CritSec.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "base/wxutil_linux.h"
#include "formats/EventKinds.h"
#include "events/EventRule.h"

class CActionLanes;
class CQVENServer;
class CQVSPServer;
class IMailBook;
struct IODevices;
template <int Width>
class CChannelTextTable;

// The peers beyond the engine that its actions reach, which the daemon
// connects (CEventActionManager::SetActionPeers): the live server whose
// viewers get on-screen notices and e-map pop-ups, the central management
// clients' server, and each channel's camera id (decimal text).
struct ActionPeers {
  CQVSPServer* viewers = nullptr;
  CQVENServer* central = nullptr;
  CChannelTextTable<64>* cameraIds = nullptr;
};

// What the actions work with, given to each when it is made: the engine's
// devices, its lanes, the output-enable masks of the slots, its mail book
// and its peers, each living as long as the engine's actions. An action
// missing one does none of the work that needs it.
struct NotifyTools {
  std::shared_ptr<IODevices> devices;
  CActionLanes* lanes = nullptr;
  const std::atomic<DWORD>* outputEnable = nullptr;  // NUM_OF_IO_SLOTS masks, bit n for pin n
  IMailBook* mail = nullptr;
  ActionPeers peers;
};

class INotifyAction {
 public:
  virtual ~INotifyAction() = default;
  virtual ACTION_TYPE getType() = 0;
  virtual const char* getShortName() = 0;
  virtual const char* getDescription() = 0;
  // May change desc (the mail action rewrites szParam).
  virtual void Trigger(EventDesc& desc) = 0;

 protected:
  QvString m_ActionName;
  QvString m_ActionDesc;
};

class CQueueNotifyAction : public INotifyAction, public CQvThread {
 public:
  // Stops and joins the worker (10 s at most); queued events are dropped.
  ~CQueueNotifyAction() override;
  // Starts the worker on first use, then appends a copy.
  virtual void EnQueue(const EventDesc& desc);

 protected:
  // Asks the worker to stop and waits for it. A derived class whose worker
  // uses its own members calls it in its own destructor.
  void StopWorker();

  CQvCritSec m_CritSec;
  std::deque<EventDesc> m_Queue GUARDED_BY(m_CritSec);
};

// A new action object of the kind (0..4), working with tools, or null for
// any other value. The caller owns it.
INotifyAction* CreateNotifyAction(ACTION_TYPE type, const NotifyTools& tools);

// Tests: while one lives, CreateNotifyAction gives what maker gives (a null
// answer falls back to the real action). One at a time; made and dropped
// while no engine initialises.
class CNotifyActionFactoryOverride {
 public:
  typedef INotifyAction* (*Maker)(ACTION_TYPE type);
  explicit CNotifyActionFactoryOverride(Maker maker);
  ~CNotifyActionFactoryOverride();
  CNotifyActionFactoryOverride(const CNotifyActionFactoryOverride&) = delete;
  CNotifyActionFactoryOverride& operator=(const CNotifyActionFactoryOverride&) = delete;
};

// Appends the (device name, output pin) pairs of a digital-output action's
// option: pieces between ";" and line feeds, each "(<device>)DO<n>..."; a
// piece without ")DO" and a number is skipped with an assertion line.
void FormatDOOption(QvString option, std::vector<std::pair<QvString, int>>& result);
