// CEventEvaluation: the event engine's passes over its rules, and the firing
// of one rule. The engine (CEventActionManager) holds the rules, their lock
// and its running flag, runs the passes from its thread, answers with them
// the questions of other threads, and the reload fires with them the ends
// of rules that are gone. The engine's methods of the same names forward
// here.
//
// The passes:
//   - HandleSystemEvent, every ~0.8 s: the system rules' conditions (disk
//     exhausted, disk abnormal, power-on, clean-up) and the daily runs;
//   - HandleSignalLost and HandleDigitalInput, every 0.1 s: the cameras'
//     connection and motion, and the devices' inputs;
//   - HandleExceptionEvent, from any thread: the first exception rule of a
//     type, window or not.
// A rule's change fires it (TriggerActions): statistics bits, the event
// log's line, the live viewers' push, then its actions in order.
//
// Threads and locks: every pass, IsEventEnabled and
// TriggerIOBOXOnScreenNotify take the event lock (Rules::lock) for their
// whole run; the running flag is read without it first and again under it.
// The methods marked REQUIRES are called with it held. Under it the device
// registry's lock, the live server's session lock and the actions' own
// locks may be taken, never the reverse: an action never takes the event
// lock. The statics and CheckActionDevice never take the event lock.
//
// Lifetime: the rules, the registry, the peers and everything Rules names
// belong to the engine, which outlives this object. The peers (the live
// server a firing pushes to, the cameras' ids its push and log line carry)
// are the engine's own, set before its Initialize on the main thread and
// only read here; no global is read in their place.
#pragma once

#include <atomic>
#include <vector>

#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "events/EventRule.h"
#include "events/IODeviceRegistry.h"
#include "events/NotifyAction.h"
#include "formats/EventKinds.h"

class CEventEvaluation {
 public:
  // The engine's rules and what goes with them, guarded by lock unless
  // noted.
  struct Rules {
    CQvCritSec& lock;                  // the event lock
    std::vector<EventItem>*& channel;  // MAX_NUM_OF_IPCAM camera lists; null before the engine's Initialize
    std::vector<EventItem>& system;
    std::vector<EventItem>& input;  // digital-input rules
    std::atomic<BOOL>& running;     // written under the lock, read without
    DWORD& serial;                  // the next occurrence's number
    const int& channelCount;        // cameras evaluated; set before the thread starts
  };

  CEventEvaluation(const Rules& rules, CIODeviceRegistry& registry, const ActionPeers& peers)
      : m_rules(rules), m_registry(registry), m_peers(peers) {}
  CEventEvaluation(const CEventEvaluation&) = delete;
  CEventEvaluation& operator=(const CEventEvaluation&) = delete;

  // One pass over the system rules. Nothing while not running.
  void HandleSystemEvent();
  // Fires the first exception-mode system rule of the type, window or not;
  // TRUE when one fired. FALSE while not running.
  BOOL HandleExceptionEvent(EVENT_TYPE type);
  // One pass over the camera rules for connection loss and motion. Nothing
  // while not running.
  void HandleSignalLost();
  // One pass of the digital-input rules over the inputs read afresh.
  // Nothing while not running.
  void HandleDigitalInput();

  // Whether a rule for this event is active now (the engine's contract,
  // EventActionManager.h).
  BOOL IsEventEnabled(EVENT_CATEGORY category, EVENT_TYPE type, const void* extraInfo, int extraInfoLen);
  // Re-sends the on-screen actions of the input rules of type that are on;
  // FALSE for a category other than Category_Digital_Input.
  BOOL TriggerIOBOXOnScreenNotify(EVENT_CATEGORY category, EVENT_TYPE type);
  // Every digital-output action of the rule names a registered device.
  BOOL CheckActionDevice(EventItem& event);

  // The current state of a system rule's condition; an assertion line and
  // FALSE for a type without one.
  BOOL DetectSystemEvent(EventItem& event, QvString& desc);
  // Whether the rule's condition is due for a check (a disk-abnormal rule
  // waits its interval).
  BOOL IsNeedExecute(const EventItem& event);
  // Time-of-day window, minute resolution, both ends inclusive; a start
  // after the end spans midnight.
  static BOOL TimeInRange(const CDateTime& time, const CDateTime& start, const CDateTime& end);
  // The daily run window: the target minute and the one after it.
  static BOOL TimeIsExecutedTime(const CDateTime& time, const CDateTime& targettime);

  // Event log line, viewer push, statistics bits and the rule's actions.
  // width, height and pYV12Buf are not used. REQUIRES: the event lock held.
  void TriggerActions(EventItem& event, CDateTime now, int channel_index = -1, int width = 0, int height = 0,
                      BYTE* pYV12Buf = nullptr);

  // The pieces of a firing, for the reload's end of a gone rule.
  // What the actions of a rule's event are given (all but the option).
  static EventDesc DescribeEvent(const EventItem& event, const CDateTime& now, int channel_index);
  // The statistics flags of a rule's event (motion, input bits).
  void MarkHappened(const EventItem& event, int channel_index);
  // The event log's line of a rule's change (none for some kinds and ends).
  void LogEvent(const EventItem& event, int channel_index);
  // The live viewers' push of a rule's change.
  void PushEvent(EventItem& event, int channel_index);
  // The channel a rule fires with: the camera of a camera rule, the slot of
  // an input rule, -1 for a system rule.
  static int ChannelOf(const EventItem& rule);

 private:
  static BOOL RuleActiveNow(const EventItem& rule, const CDateTime& now);
  // The channel's camera id as text ("" outside the cameras or without ids)
  // and as a number (0 for an empty text).
  QvString CameraIdText(int channel) const;
  DWORD CameraDeviceId(int channel) const;

  const Rules m_rules;
  CIODeviceRegistry& m_registry;  // its own lock, after the event lock
  const ActionPeers& m_peers;     // the engine's
};
