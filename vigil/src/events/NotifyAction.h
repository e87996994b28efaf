// INotifyAction: what a rule does when it fires (mail, digital output, push
// to central clients, e-map pop-up, on-screen text). The engine holds one
// object per ACTION_TYPE and hands it the event's description.
//
// Threads: Trigger runs on the thread that fires the rule, with the engine's
// event lock held; an action never takes that lock.
#pragma once

#include <utility>
#include <vector>

#include "events/EventKinds.h"
#include "events/EventRule.h"

class INotifyAction {
 public:
  virtual ~INotifyAction() = default;
  virtual ACTION_TYPE getType() = 0;
  virtual QvString getShortName() = 0;
  virtual QvString getDescription() = 0;
  virtual void Trigger(EventDesc& desc) = 0;
};

// A new action object of the kind (0..4), or null for any other value. The
// caller owns it.
INotifyAction* CreateNotifyAction(ACTION_TYPE type);

// Appends the (device name, output pin) pairs of a digital-output action's
// option: pieces between ";" and line feeds, each "(<device>)DO<n>..."; a
// piece without ")DO" and a number is skipped with an assertion line.
void FormatDOOption(QvString option, std::vector<std::pair<QvString, int>>& result);
