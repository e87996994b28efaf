// The reload of the event rules: matching the rules read afresh to the
// engine's and carrying their state over (EventRuleReload.h); reading and
// writing the file is EventRuleFile.cpp.
#include "events/EventRuleReload.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Globals.h"
#include "core/IPCamStatus.h"
#include "events/DeviceNotifyActions.h"
#include "events/EventActionManager.h"
#include "events/NotifyAction.h"
#include "events/SettingsFile.h"

BOOL CEventActionManager::LoadEventAction(const char* iniFilename) {
  std::unique_ptr<CIniFile> ini = OpenSettingsFile(iniFilename);
  if (!ini) return FALSE;
  // Read before the event lock is taken: a file of thousands of rules keeps
  // no question to the engine waiting.
  std::unique_ptr<RuleLists> fresh(new RuleLists);
  LoadCameraRules(*ini, *fresh);
  LoadDigitalInputRules(*ini, *fresh);
  LoadSystemRules(*ini, *fresh);
  // The rules replaced are freed after the lock is let go.
  std::unique_ptr<RuleLists> old(new RuleLists);
  CQvAutoLock lock(&m_EventCritSec);
  *old = TakeRules();
  ClearRules();
  if (m_ChannelEvent != nullptr)
    for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) m_ChannelEvent[c].swap(fresh->channel[c]);
  m_DInputEvent.swap(fresh->input);
  m_SystemEvent.swap(fresh->system);
  for (int c = 0; c < NUM_OF_IPCAM; ++c) g_statInfo.g_bMotionOnEdgeStartedForEvent[c] = fresh->motionStarted[c];
  for (int s = 0; s < NUM_OF_IO_SLOTS; ++s) {
    g_statInfo.g_bDigitalInputPinsEnableStatusForEvent[s].fetch_or(static_cast<BOOL>(fresh->inputPins[s]));
    g_statInfo.g_bDigitalInputStartedForEvent[s] = fresh->inputStarted[s];
  }
  CarryState(*old);
  return TRUE;
}

void CEventActionManager::ClearRules() {
  for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) g_statInfo.g_bMotionOnEdgeHappened[c] = FALSE;
  for (int s = 0; s < NUM_OF_IO_SLOTS; ++s) {
    g_statInfo.g_bDigitalInputHappened[s] = 0;
    g_statInfo.g_bDigitalInputPinsEnableStatusForEvent[s] = 0;
  }
  if (m_ChannelEvent != nullptr)
    for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) m_ChannelEvent[c].clear();
  m_SystemEvent.clear();
  m_DInputEvent.clear();
}

CEventActionManager::RuleLists CEventActionManager::TakeRules() {
  RuleLists taken;
  if (m_ChannelEvent != nullptr)
    for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) taken.channel[c].swap(m_ChannelEvent[c]);
  taken.system.swap(m_SystemEvent);
  taken.input.swap(m_DInputEvent);
  return taken;
}

namespace {

bool SameEvent(const EventItem& a, const EventItem& b) { return a.EventIdentity() == b.EventIdentity(); }

bool SameRule(const EventItem& a, const EventItem& b) { return a.Identity() == b.Identity(); }

// The parts of a key: equal fields give equal texts (the times to the
// second, which is all a rule file holds).
void AppendKey(std::string& key, long long value) { key += std::to_string(value) + "|"; }
void AppendKey(std::string& key, const QvString& text) { key += text + "|"; }
void AppendKey(std::string& key, const CDateTime& t) {
  key += std::to_string(t.GetHour()) + ":" + std::to_string(t.GetMinute()) + ":" + std::to_string(t.GetSecond()) + "|";
}
void AppendKey(std::string& key, const DIParam& input) {
  AppendKey(key, input.szName);
  AppendKey(key, input.iPin);
}
void AppendKey(std::string& key, const std::vector<ActionParam>& actions) {
  for (const ActionParam& a : actions) {
    AppendKey(key, a.pAction ? static_cast<long long>(a.pAction->getType()) : -1);
    AppendKey(key, a.option);
  }
}

// A text equal for fields equal in identity (a rule's or its event's).
template <typename Identity>
std::string KeyOf(const Identity& identity) {
  std::string key;
  std::apply([&key](const auto&... field) { (AppendKey(key, field), ...); }, identity);
  return key;
}

std::string EventKey(const EventItem& r) { return KeyOf(r.EventIdentity()); }

std::string RuleKey(const EventItem& r) { return KeyOf(r.Identity()); }

// One pass of MatchRules: each unmatched rule before takes the first
// untaken rule after of the same key for which same holds. Keys group the
// candidates, so a file of thousands of rules costs about what it holds.
void MatchPass(const std::vector<EventItem>& before, const std::vector<EventItem>& after, std::vector<int>& match,
               std::vector<bool>& taken, const std::function<std::string(const EventItem&)>& key,
               const std::function<bool(const EventItem&, const EventItem&)>& same) {
  if (std::find(match.begin(), match.end(), -1) == match.end()) return;
  std::unordered_map<std::string, std::pair<size_t, std::vector<size_t>>> byKey;  // first maybe free, candidates
  for (size_t j = 0; j < after.size(); ++j)
    if (!taken[j]) byKey[key(after[j])].second.push_back(j);
  for (size_t i = 0; i < before.size(); ++i) {
    if (match[i] >= 0) continue;
    auto it = byKey.find(key(before[i]));
    if (it == byKey.end()) continue;
    size_t& head = it->second.first;
    const std::vector<size_t>& candidates = it->second.second;
    while (head < candidates.size() && taken[candidates[head]]) ++head;
    for (size_t k = head; k < candidates.size(); ++k) {
      const size_t j = candidates[k];
      if (taken[j] || !same(before[i], after[j])) continue;
      taken[j] = true;
      match[i] = static_cast<int>(j);
      break;
    }
  }
}

}  // namespace

// The passes and their order: EventRuleReload.h.
std::vector<int> MatchRules(const std::vector<EventItem>& before, const std::vector<EventItem>& after) {
  std::vector<int> match(before.size(), -1);
  std::vector<bool> taken(after.size(), false);
  auto section = [](const EventItem& r) { return std::string(r.section.c_str()); };
  MatchPass(before, after, match, taken, section, SameRule);
  MatchPass(before, after, match, taken, RuleKey, SameRule);
  MatchPass(before, after, match, taken, section, SameEvent);
  MatchPass(before, after, match, taken, EventKey, SameEvent);
  return match;
}

namespace {

using Output = std::pair<QvString, int>;

// The outputs a rule's digital-output actions name, in order; action gets
// the action object that switches them (shared by every rule).
std::vector<Output> OutputsOf(const EventItem& rule, INotifyAction*& action) {
  std::vector<Output> outputs;
  for (const ActionParam& entry : rule.action) {
    if (entry.pAction == nullptr || entry.pAction->getType() != Notify_DigitalOutput) continue;
    action = entry.pAction;
    FormatDOOption(entry.option, outputs);
  }
  return outputs;
}

// The option naming those of outputs that others lacks.
QvString OptionOfMissing(const std::vector<Output>& outputs, const std::vector<Output>& others) {
  QvString option, piece;
  for (const Output& output : outputs) {
    if (std::find(others.begin(), others.end(), output) != others.end()) continue;
    if (!option.empty()) option += ";";
    option += piece.Format("(%s)DO%d", output.first.c_str(), output.second);
  }
  return option;
}

// The outputs of outputs that others lacks.
std::vector<Output> Missing(const std::vector<Output>& outputs, const std::vector<Output>& others) {
  std::vector<Output> missing;
  for (const Output& output : outputs)
    if (std::find(others.begin(), others.end(), output) == others.end()) missing.push_back(output);
  return missing;
}

// The on-screen channels of a rule.
std::vector<int> ScreenChannelsOf(const EventItem& rule) {
  std::vector<int> channels;
  for (const ActionParam& entry : rule.action) {
    if (entry.pAction == nullptr || entry.pAction->getType() != Notify_OnScreen) continue;
    for (int ch : COnScreenNotifyAction::Channels(entry.option)) channels.push_back(ch);
  }
  return channels;
}

}  // namespace

void CEventActionManager::SwitchChangedOutputs(const EventItem& before, const EventItem& after,
                                               const std::vector<std::pair<QvString, int>>& ended,
                                               const std::vector<std::pair<QvString, int>>& othersOn,
                                               const CDateTime& now) {
  INotifyAction* action = nullptr;
  const std::vector<Output> was = OutputsOf(before, action);
  const std::vector<Output> is = OutputsOf(after, action);
  if (action == nullptr) return;
  EventDesc desc = CEventEvaluation::DescribeEvent(after, now, CEventEvaluation::ChannelOf(after));
  // Off first: an output moved to another pin of the same device is never
  // on twice at once. One another rule still on names stays as it is.
  desc.szParam = OptionOfMissing(Missing(was, is), othersOn);
  if (!desc.szParam.empty()) {
    desc.bEnable = FALSE;
    action->Trigger(desc);
  }
  // On: the new outputs, and the rule's own that a gone rule's end just
  // switched off.
  desc.szParam = OptionOfMissing(is, Missing(was, ended));
  if (!desc.szParam.empty()) {
    desc.bEnable = after.bValue;
    action->Trigger(desc);
  }
}

void CEventActionManager::EndGoneRule(EventItem& gone, bool held, const std::vector<Output>& keptOutputs,
                                      const std::vector<int>& keptChannels, const CDateTime& now,
                                      std::vector<Output>& ended) {
  const int channel = CEventEvaluation::ChannelOf(gone);
  gone.bValue = FALSE;
  // The event goes on under a kept rule: no viewer, log or central client
  // hears of an end that did not happen (nor, later, of a second one).
  if (!held) {
    m_eval.MarkHappened(gone, channel);
    m_eval.LogEvent(gone, channel);
    m_eval.PushEvent(gone, channel);
  }
  EventDesc desc = CEventEvaluation::DescribeEvent(gone, now, channel);
  for (const ActionParam& entry : gone.action) {
    if (entry.pAction == nullptr) continue;
    desc.szParam = entry.option;
    bool own = true;  // something of this action is the gone rule's alone
    switch (entry.pAction->getType()) {
      case Notify_DigitalOutput: {
        // An output a rule still on names keeps its state: told nothing,
        // so a siren does not pause nor a held gate let go.
        std::vector<Output> named;
        FormatDOOption(entry.option, named);
        const std::vector<Output> off = Missing(named, keptOutputs);
        desc.szParam = OptionOfMissing(off, {});
        ended.insert(ended.end(), off.begin(), off.end());
        own = !off.empty() || named.empty();
        break;
      }
      case Notify_OnScreen: {
        // The notice a kept rule of the same input still shows stays up.
        if (!held) break;
        QvString option, piece;
        for (int ch : COnScreenNotifyAction::Channels(entry.option)) {
          if (std::find(keptChannels.begin(), keptChannels.end(), ch) != keptChannels.end()) continue;
          option += piece.Format(option.empty() ? "%d" : ",%d", ch);
        }
        own = !option.empty();
        desc.szParam = option;
        break;
      }
      case Notify_CMS: own = !held; break;
      default: break;
    }
    if (own) entry.pAction->Trigger(desc);
  }
  gone.dwEvent = 0;
}

void CEventActionManager::CarryState(RuleLists& old) {
  const CDateTime now = CDateTime::GetPresentTime();
  struct Lists {
    std::vector<EventItem>* before;
    std::vector<EventItem>* after;
    std::vector<int> match;
  };
  std::vector<Lists> lists;
  if (m_ChannelEvent != nullptr)
    for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) lists.push_back({&old.channel[c], &m_ChannelEvent[c], {}});
  lists.push_back({&old.input, &m_DInputEvent, {}});
  lists.push_back({&old.system, &m_SystemEvent, {}});
  for (Lists& l : lists) l.match = MatchRules(*l.before, *l.after);

  // A kept rule keeps its state: a lasting loss, motion or input is no new
  // edge; a daily report run today stays run.
  struct KeptOn {
    const EventItem* before;
    EventItem* after;
  };
  std::vector<KeptOn> on;
  std::vector<Output> keptOutputs;
  for (Lists& l : lists) {
    for (size_t i = 0; i < l.before->size(); ++i) {
      if (l.match[i] < 0) continue;
      const EventItem& o = (*l.before)[i];
      EventItem& kept = (*l.after)[static_cast<size_t>(l.match[i])];
      kept.bValue = o.bValue;
      kept.dwEvent = o.dwEvent;
      kept.dailyExecuted = o.dailyExecuted;
      kept.lastExecTime = o.lastExecTime;
      kept.lastExecMs = o.lastExecMs;
      if (!kept.bValue) continue;
      on.push_back({&o, &kept});
      INotifyAction* action = nullptr;
      for (const Output& output : OutputsOf(kept, action)) keptOutputs.push_back(output);
    }
  }

  // A rule removed or switched off while its event is on: nothing would end
  // it now, so it ends its own part here (mail goes only with beginnings).
  // All ends before any kept rule's switch.
  std::vector<Output> ended;
  for (Lists& l : lists) {
    for (size_t i = 0; i < l.before->size(); ++i) {
      EventItem& o = (*l.before)[i];
      if (l.match[i] >= 0 || !o.bValue || o.eventMode != EVENT_MODE_NORMAL) continue;
      bool held = false;
      std::vector<int> keptChannels;
      for (const KeptOn& k : on) {
        if (!SameEvent(o, *k.after)) continue;
        held = true;
        for (int ch : ScreenChannelsOf(*k.after)) keptChannels.push_back(ch);
      }
      EndGoneRule(o, held, keptOutputs, keptChannels, now, ended);
    }
  }
  for (const KeptOn& k : on) {
    std::vector<Output> othersOn;
    for (const KeptOn& other : on) {
      if (other.after == k.after) continue;
      INotifyAction* action = nullptr;
      for (const Output& output : OutputsOf(*other.after, action)) othersOn.push_back(output);
    }
    SwitchChangedOutputs(*k.before, *k.after, ended, othersOn, now);
  }
  // After the ends: another rule's end must not clear a flag one still on holds.
  for (const KeptOn& k : on) m_eval.MarkHappened(*k.after, CEventEvaluation::ChannelOf(*k.after));
}
