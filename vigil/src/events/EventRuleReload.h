// A reload of the event rules (CEventActionManager::LoadEventAction): the
// rules read afresh take the place of the engine's, and a rule still there
// keeps the state it had, known by what it is (EventItem::Identity) rather
// than by its section, since a save or the camera clean-up numbers the
// sections afresh.
//
// Matching (MatchRules): each rule before takes one rule after, in four
// passes, each over the rules the passes before it left unmatched:
//   1. the same rule in the same section;
//   2. the same rule in any section;
//   3. a rule of the same event (EventItem::EventIdentity) in the same
//      section: a save changed it there;
//   4. a rule of the same event in any section.
// Within a pass a rule before takes the first untaken rule after, in list
// order.
//
// Carrying (CarryState), under the event lock, in this order:
//   1. each matched rule after takes its rule's state (on, occurrence,
//      daily run, last check);
//   2. each unmatched rule whose event is on ends its own part
//      (EndGoneRule): its outputs, less those a kept rule that is on names,
//      and the event's own words only when no kept rule holds the event;
//   3. then each kept rule that is on switches the outputs its save changed
//      (SwitchChangedOutputs), and those of its own a gone rule's end just
//      switched off go on again;
//   4. the statistics flags of the kept rules that are on are set again.
// Ends before switches: an output a gone rule lets go and a kept rule takes
// ends on, never switched off after the kept rule's "on".
#pragma once

#include <vector>

#include "events/EventRule.h"

// For each rule of before, the index of the rule of after that it is, or -1
// (gone); no rule after is taken twice.
std::vector<int> MatchRules(const std::vector<EventItem>& before, const std::vector<EventItem>& after);
