// The rule model of the event engine: one rule (EventItem) with its
// digital-input source (DIParam) and its notify actions (ActionParam), and
// the description an action is given when its rule fires (EventDesc).
//
// Plain values; the engine guards its rules with its event lock. A rule
// refers to the engine's shared action objects without owning them.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "POS/PosEventRule.h"
#include "base/DateTime_linux.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "formats/EventKinds.h"

class INotifyAction;

// What a fired action is told.
struct EventDesc {
  EVENT_TYPE eType = static_cast<EVENT_TYPE>(0);
  int iChannel = -1;
  QvString szEventDesc;
  QvString szParam;  // the action's option text
  CDateTime dtEventTime;
  BOOL bEnable = FALSE;  // the event began (TRUE) or ended
};

// One action of a rule: its option text and the engine's action object of
// its kind, or none (a kind the engine has no object for).
struct ActionParam {
  QvString option;
  INotifyAction* pAction = nullptr;
  // Equal options and actions of the same kind (two absent ones count as equal).
  bool operator==(const ActionParam& other) const;
  bool operator!=(const ActionParam& other) const { return !(*this == other); }
};

// The input a digital-input rule watches: "Camera %d" or "IOBox %d", pin 0-based.
struct DIParam {
  QvString szName;
  int iPin = -1;
  bool operator==(const DIParam& o) const { return szName == o.szName && iPin == o.iPin; }
};

struct EventItem {
  EventItem();
  // Copies carry no run-time state: bValue and dwEvent start at 0.
  EventItem(const EventItem& other);
  EventItem& operator=(const EventItem& other);
  // Identity() and lastExecTime: not dailyExecuted, bValue, dwEvent or the
  // POS rule.
  bool operator==(const EventItem& other) const;

  // The event a rule watches: its kind, its source and, for an input rule,
  // the module and pin.
  auto EventIdentity() const { return std::tie(type, category, param_di); }
  // What a rule is, whatever section holds it: its event, name, window, mode
  // and actions, none of the run-time state. The one list of fields that
  // operator==, a reload's matching and its keys are made of: a field
  // missing here would carry one rule's state to another at a reload.
  auto Identity() const {
    return std::tuple_cat(EventIdentity(), std::tie(name, enable, manual, always, startTime, endTime, eventMode,
                                                    dailyEventTime, execInterval, action));
  }

  EVENT_CATEGORY category;
  EVENT_TYPE type;
  QvString name;
  BOOL enable;
  BOOL manual;          // an "off" change neither fires nor clears bValue
  BOOL always;          // the time window does not apply
  CDateTime startTime;  // window, hour and minute only, both ends inclusive
  CDateTime endTime;
  EVENT_MODE eventMode;
  BOOL dailyExecuted;
  CDateTime dailyEventTime;
  CDateTime lastExecTime;
  DWORD execInterval;  // ms between condition checks; 0 = every check
  // Run-time: the monotonic time of the last check, -1 before the first.
  // The interval is measured on it, so a wall clock set back does not stop
  // the checks.
  int64_t lastExecMs = -1;
  DIParam param_di;
  std::vector<ActionParam> action;
  BOOL bValue;    // run-time: the event is on
  DWORD dwEvent;  // run-time: serial number of the occurrence, 0 when off
  CPosEventRule posEventRule;
  // The rule file section it was read from ("" for a rule the reader adds
  // of its own); with the type it tells a reloaded rule from a new one.
  QvString section;
};
