/*
 * Builds, copies and compares rules so that equality rests on their settings and last run time,
 * and a copy starts with its event off.
 */
#include "events/EventRule.h"

#include "events/NotifyAction.h"

bool ActionParam::operator==(const ActionParam& other) const {
  if (option != other.option) return false;
  // Absent actions are settled before getType is called; one absent action equals only another.
  if (pAction == nullptr || other.pAction == nullptr) return pAction == other.pAction;
  return pAction->getType() == other.pAction->getType();
}

EventItem::EventItem()
    : category(Category_Invalid),
      type(static_cast<EVENT_TYPE>(0)),
      enable(FALSE),
      manual(FALSE),
      always(TRUE),
      startTime(2000, 1, 1, 8, 0, 0),
      endTime(2000, 1, 1, 22, 0, 0),
      eventMode(EVENT_MODE_NORMAL),
      dailyExecuted(FALSE),
      dailyEventTime(2000, 1, 1, 0, 0, 0),
      lastExecTime(2000, 1, 1, 0, 0, 0),
      execInterval(0),
      bValue(FALSE),
      dwEvent(0) {}

EventItem::EventItem(const EventItem& other) { *this = other; }

// The copy constructor comes through here and, as no move is declared, so does a growing vector:
// relocating a rule that is on turns it off. lastExecMs is copied, so the check interval runs on.
// A new field must be added here by hand, or copies lose it.
EventItem& EventItem::operator=(const EventItem& other) {
  category = other.category;
  type = other.type;
  name = other.name;
  enable = other.enable;
  manual = other.manual;
  always = other.always;
  startTime = other.startTime;
  endTime = other.endTime;
  eventMode = other.eventMode;
  dailyExecuted = other.dailyExecuted;
  dailyEventTime = other.dailyEventTime;
  lastExecTime = other.lastExecTime;
  execInterval = other.execInterval;
  lastExecMs = other.lastExecMs;
  param_di = other.param_di;
  action = other.action;
  posEventRule = other.posEventRule;
  section = other.section;
  bValue = FALSE;
  dwEvent = 0;
  return *this;
}

bool EventItem::operator==(const EventItem& o) const {
  return Identity() == o.Identity() && lastExecTime == o.lastExecTime;
}
