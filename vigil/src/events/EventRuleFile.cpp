// The event rule files of CEventActionManager: "eventaction.ini" (camera,
// digital-input and system rules) and "poseventaction.ini" (POS rules),
// read and written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/utils_files.h"
#include "core/IPCamStatus.h"
#include "events/DeviceNotifyActions.h"
#include "events/EventActionManager.h"
#include "events/NotifyAction.h"
#include "events/SettingsFile.h"

namespace {

const int kSlots = 25;
static_assert(kSlots == NUM_OF_IO_SLOTS, "the input slots of the statistics flags");
const int kBoxes = 16;

CDateTime TimeOfDay(int hour, int minute) {
  CDateTime t;
  t.SetTime(hour, minute, 0);
  return t;
}

// The slot of a digital-input module text: cameras 0..8, boxes 9 + their
// place in the box id table; -1 for anything else (a box id not in the
// table included).
int SlotOf(const QvString& module) {
  int n = 0;
  char tail = 0;
  if (sscanf(module.c_str(), "Camera %d%c", &n, &tail) == 1) return n - 1;
  unsigned id = 0;
  if (sscanf(module.c_str(), "IOBox %u%c", &id, &tail) == 1) {
    for (int k = 0; k < kBoxes; ++k)
      if (g_statInfo.g_IOBOXDeviceID[k].load() == id) return 9 + k;
  }
  return -1;
}

}  // namespace

BOOL FetchCommonSettings(CIniFile& iniEA, const char* eventSectionName, EventItem& eventItem) {
  if (eventSectionName == nullptr || eventSectionName[0] == '\0') return FALSE;
  const std::string s = eventSectionName;
  int sh = iniEA.GetIntValue("StartTimeHour", s, 0);
  int sm = iniEA.GetIntValue("StartTimeMinute", s, 0);
  int eh = iniEA.GetIntValue("EndTimeHour", s, 0);
  int em = iniEA.GetIntValue("EndTimeMinute", s, 0);
  eventItem.startTime = sh < 0 || sm < 0 ? TimeOfDay(7, 0) : TimeOfDay(sh, sm);
  eventItem.endTime = eh < 0 || em < 0 ? TimeOfDay(17, 0) : TimeOfDay(eh, em);
  eventItem.always = iniEA.GetIntValue("AlwaysActivate", s, -1) > 0;
  eventItem.enable = iniEA.GetIntValue("Enable", s, -1) > 0;
  // Read back, as written: the engine keeps a manual rule's event until it is
  // cancelled, and a reload must not turn that setting off.
  eventItem.manual = iniEA.GetIntValue("ManualCancel", s, 0) > 0;
  return TRUE;
}

BOOL WriteCommonSettings(CIniFile& iniEA, const char* eventSectionName, EventItem& eventItem) {
  if (eventSectionName == nullptr || eventSectionName[0] == '\0') return FALSE;
  const std::string s = eventSectionName;
  iniEA.SetValue("Enable", eventItem.enable ? 1 : 0, s);
  iniEA.SetValue("ManualCancel", eventItem.manual ? 1 : 0, s);
  iniEA.SetValue("AlwaysActivate", eventItem.always ? 1 : 0, s);
  iniEA.SetValue("StartTimeHour", eventItem.startTime.GetHour(), s);
  iniEA.SetValue("StartTimeMinute", eventItem.startTime.GetMinute(), s);
  iniEA.SetValue("EndTimeHour", eventItem.endTime.GetHour(), s);
  iniEA.SetValue("EndTimeMinute", eventItem.endTime.GetMinute(), s);
  iniEA.SetValue("ActionCount", static_cast<int>(eventItem.action.size()), s);
  iniEA.SetValue("Type", static_cast<int>(eventItem.type), s);
  return TRUE;
}

void CEventActionManager::ReadActions(CIniFile& ini, const char* section, EventItem& rule) {
  // Entries the count names but the section lacks read as absent, so only
  // the ones it holds are read.
  for (int k : IniKeyIndices(ini, section, {"ActionType%02d"}, ini.GetIntValue("ActionCount", section, -1))) {
    int type = ini.GetIntValue(KeyName("ActionType%02d", k), section, -1);
    if (type < 0) continue;
    ActionParam entry;
    entry.option = ini.GetValue(KeyName("ActionOption%02d", k), section);
    // A kind without an action object stays in the rule and does nothing.
    entry.pAction = type < Notify_Total ? GetNotifyAction(type) : nullptr;
    rule.action.push_back(entry);
  }
}

void CEventActionManager::WriteActions(CIniFile& ini, const char* section, EventItem& rule) {
  for (size_t k = 0; k < rule.action.size(); ++k) {
    INotifyAction* a = rule.action[k].pAction;
    ini.SetValue(KeyName("ActionType%02d", static_cast<int>(k)), a ? static_cast<int>(a->getType()) : -1, section);
    ini.SetValue(KeyName("ActionOption%02d", static_cast<int>(k)), rule.action[k].option, section);
  }
}

void CEventActionManager::ClearRules() {
  for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) g_statInfo.g_bMotionOnEdgeHappened[c] = FALSE;
  for (int s = 0; s < kSlots; ++s) {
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

// The same event: its type, camera and, for an input, the module and pin.
bool SameEvent(const EventItem& a, const EventItem& b) {
  return a.type == b.type && a.category == b.category && a.param_di == b.param_di;
}

// What a rule is, whatever section holds it: its event, window, options and
// actions (not its run-time state).
bool SameRule(const EventItem& a, const EventItem& b) {
  return SameEvent(a, b) && a.name == b.name && a.enable == b.enable && a.manual == b.manual &&
         a.always == b.always && a.startTime == b.startTime && a.endTime == b.endTime &&
         a.eventMode == b.eventMode && a.dailyEventTime == b.dailyEventTime && a.execInterval == b.execInterval &&
         a.action == b.action;
}

std::string TimeKey(const CDateTime& t) {
  return std::to_string(t.GetHour()) + ":" + std::to_string(t.GetMinute()) + ":" + std::to_string(t.GetSecond());
}

std::string EventKey(const EventItem& r) {
  return std::to_string(r.type) + "|" + std::to_string(r.category) + "|" + r.param_di.szName.c_str() + "|" +
         std::to_string(r.param_di.iPin);
}

std::string RuleKey(const EventItem& r) {
  std::string key = EventKey(r) + "|" + r.name.c_str() + "|" + std::to_string(r.enable) + std::to_string(r.manual) +
                    std::to_string(r.always) + "|" + TimeKey(r.startTime) + "|" + TimeKey(r.endTime) + "|" +
                    std::to_string(r.eventMode) + "|" + TimeKey(r.dailyEventTime) + "|" + std::to_string(r.execInterval);
  for (const ActionParam& a : r.action)
    key += std::string("|") + std::to_string(a.pAction ? static_cast<int>(a.pAction->getType()) : -1) + ":" +
           a.option.c_str();
  return key;
}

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

// For each rule before a reload, the rule after it that it is, or -1. A save
// or the camera clean-up numbers rules afresh, so a section's number says
// little: the closest match is taken first (the same rule in the same
// section, then anywhere), then a rule of the same event that a save
// changed in its section, then anywhere.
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

}  // namespace

namespace {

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
  EventDesc desc = DescribeEvent(after, now, ChannelOf(after));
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
  const int channel = ChannelOf(gone);
  gone.bValue = FALSE;
  // The event goes on under a kept rule: no viewer, log or central client
  // hears of an end that did not happen (nor, later, of a second one).
  if (!held) {
    MarkHappened(gone, channel);
    LogEvent(gone, channel);
    PushEvent(gone, channel);
  }
  EventDesc desc = DescribeEvent(gone, now, channel);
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
      case Notify_CMS:
        own = !held;
        break;
      default:
        break;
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
  for (const KeptOn& k : on) MarkHappened(*k.after, ChannelOf(*k.after));
}

void CEventActionManager::LoadCameraRules(CIniFile& ini, RuleLists& into) {
  for (int c = 0; c < NUM_OF_IPCAM; ++c) {
    BOOL motion = FALSE;
    const std::string camera = KeyName("Camera%02d", c + 1);
    for (int i : IniSectionIndices(ini, (camera + "Event%02d").c_str(), ini.GetIntValue("EventCount", camera, -1))) {
      const std::string section = KeyName("%sEvent%02d", camera.c_str(), i);
      int type = ini.GetIntValue("Type", section, -1);
      if (type < 0) continue;
      if (type != Event_SignalLost && type < EVENT_ONEDGE_MOTION) QV_ASSERT_FAILF("camera event type %d", type);
      EventItem rule;
      rule.type = static_cast<EVENT_TYPE>(type);
      rule.category = static_cast<EVENT_CATEGORY>(c + 1);
      rule.name = type == EVENT_ONEDGE_MOTION ? MotionEventName
                  : type == Event_SignalLost  ? SignalLostEventName
                                              : "Unkonwn Event";
      FetchCommonSettings(ini, section.c_str(), rule);
      if (!rule.enable) continue;
      rule.section = section;
      ReadActions(ini, section.c_str(), rule);
      if (type == EVENT_ONEDGE_MOTION) motion = TRUE;
      into.channel[c].push_back(rule);
    }
    into.motionStarted[c] = motion;
  }
}

void CEventActionManager::LoadDigitalInputRules(CIniFile& ini, RuleLists& into) {
  BOOL* started = into.inputStarted;
  for (int i :
       IniSectionIndices(ini, "DigitalInputEvent%02d", ini.GetIntValue("EventCount", "DigitalInput", -1))) {
    const std::string section = KeyName("DigitalInputEvent%02d", i);
    int type = ini.GetIntValue("Type", section, -1);
    if (type < 0) continue;
    if (type != Digital_Input) {
      QV_ASSERT_FAILF("digital-input event type %d", type);
      continue;
    }
    EventItem rule;
    FetchCommonSettings(ini, section.c_str(), rule);
    rule.section = section;
    rule.type = Digital_Input;
    rule.category = Category_Digital_Input;
    rule.param_di.szName = ini.GetValue("Module", section);
    rule.param_di.iPin = ini.GetIntValue("Pin", section, -1);
    rule.name.Format(DIEventNameFormat, rule.param_di.szName.c_str(), rule.param_di.iPin);
    int slot = SlotOf(rule.param_di.szName);
    if (slot >= 0 && slot < kSlots && (slot >= 9 || slot < NUM_OF_IPCAM)) started[slot] = TRUE;
    ReadActions(ini, section.c_str(), rule);
    const BOOL normallyClosed = ini.GetIntValue("IOType", section, 0) != 0;
    const int pin = rule.param_di.iPin;
    if (slot < 0 || slot > 24 || (NUM_OF_IPCAM <= 8 && slot >= NUM_OF_IPCAM && slot <= 8)) continue;
    if (pin < 0 || pin > 31 || (g_InputPinEnable[slot].load() & (1u << pin)) == 0) continue;
    ApplyInputPolarity(rule.param_di.szName, slot, pin, normallyClosed);
    if (!rule.enable) continue;
    into.input.push_back(rule);
    into.inputPins[slot] |= 1u << pin;
  }
}

// The polarity of a rule's input, set even when the rule is disabled: on the
// device's pin named "Input#<pin>" and in the slot's mask and signal table.
void CEventActionManager::ApplyInputPolarity(const QvString& module, int slot, int pin, BOOL normallyClosed) {
  QvString pinName;
  pinName.Format("Input#%d", pin);
  CQvAutoLock lock(&m_OptionCritSec);
  for (IODevInfo& device : m_IODevInfo) {
    if (device.szName != module) continue;
    for (int n = 0; n < 16; ++n) {
      if (device.DIs[n].szName != pinName) continue;
      device.DIs[n].eType = normallyClosed ? NormalClose : NormalOpen;
      if (normallyClosed)
        g_statInfo.g_dwInputMask[slot].fetch_or(1u << pin);
      else
        g_statInfo.g_dwInputMask[slot].fetch_and(~(1u << pin));
      if (pin < 16) g_statInfo.g_IOIOSignalType[slot][pin] = normallyClosed ? NormalClose : NormalOpen;
      return;
    }
    return;  // the first device of that name only
  }
}

void CEventActionManager::LoadSystemRules(CIniFile& ini, RuleLists& into) {
  BOOL powerOn = FALSE;
  for (int i : IniSectionIndices(ini, "SystemEvent%02d", ini.GetIntValue("EventCount", "System", -1))) {
    const std::string section = KeyName("SystemEvent%02d", i);
    int type = ini.GetIntValue("Type", section, -1);
    if (type < 0) continue;
    if (type < System_Begin || type >= System_End) QV_ASSERT_FAILF("system event type %d", type);
    EventItem rule;
    rule.type = static_cast<EVENT_TYPE>(type);
    rule.category = Category_System;
    FetchCommonSettings(ini, section.c_str(), rule);
    if (!rule.enable) continue;
    rule.section = section;
    ReadActions(ini, section.c_str(), rule);
    switch (type) {
      case System_DailyReport: {
        rule.eventMode = EVENT_MODE_DAILY;
        int h = ini.GetIntValue("ExecTimeHour", section, 0);
        int m = ini.GetIntValue("ExecTimeMinute", section, 0);
        rule.dailyEventTime = CDateTime(2000, 1, 1, h, m, 0);
        rule.dailyExecuted = FALSE;
        rule.name = "System Daily Report";
        break;
      }
      case System_UnableAccessFTP:
      case System_UnfinishedBackup:
        rule.eventMode = EVENT_MODE_EXCEPTION;
        rule.name = type == System_UnableAccessFTP ? "Unable to Access FTP" : "Auto-Backup Unfinished";
        break;
      case System_DiskExhausted: {
        EventItem abnormal = rule;
        abnormal.type = System_DiskAbnormal;
        abnormal.name = "Disk Abnormal";
        abnormal.execInterval = 60000;
        into.system.push_back(abnormal);
        EventItem reported = rule;
        reported.eventMode = EVENT_MODE_EXCEPTION;
        reported.type = System_DiskAbnormal_z2orizez;
        reported.name = "Disk Abnormal";
        into.system.push_back(reported);
        rule.name = "Disk Space Exhausted";
        break;
      }
      case System_Poweron:
        rule.name = "Power-on Notification";
        powerOn = TRUE;
        break;
      default:
        break;
    }
    into.system.push_back(rule);
  }
  if (!powerOn) {
    EventItem rule;
    rule.type = System_Poweron;
    rule.category = Category_Invalid;
    rule.enable = TRUE;
    rule.always = TRUE;
    rule.startTime = TimeOfDay(0, 0);
    rule.endTime.SetTime(23, 59, 59);
    rule.name = "Power-on Notification";
    into.system.push_back(rule);
  }
}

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
  for (int s = 0; s < kSlots; ++s) {
    g_statInfo.g_bDigitalInputPinsEnableStatusForEvent[s].fetch_or(static_cast<BOOL>(fresh->inputPins[s]));
    g_statInfo.g_bDigitalInputStartedForEvent[s] = fresh->inputStarted[s];
  }
  CarryState(*old);
  return TRUE;
}

BOOL CEventActionManager::SaveEventAction(const char* iniFilename, const char* backFilename) {
  if (iniFilename == nullptr) return FALSE;
  if (backFilename != nullptr) backupFile(iniFilename, backFilename);
  if (!removeFileContent(iniFilename)) QV_ASSERT_FAILF("cannot empty %s", iniFilename);
  CIniFile ini(iniFilename, INI_MODE_RW);
  CQvAutoLock lock(&m_EventCritSec);
  for (int c = 0; c < NUM_OF_IPCAM; ++c) {
    const std::string camera = KeyName("Camera%02d", c + 1);
    std::vector<EventItem>* rules = m_ChannelEvent ? &m_ChannelEvent[c] : nullptr;
    ini.AddSection(camera);
    ini.SetValue("EventCount", rules ? static_cast<int>(rules->size()) : 0, camera);
    for (size_t i = 0; rules && i < rules->size(); ++i) {
      const std::string section = KeyName("%sEvent%02d", camera.c_str(), static_cast<int>(i));
      ini.AddSection(section);
      WriteCommonSettings(ini, section.c_str(), (*rules)[i]);
      WriteActions(ini, section.c_str(), (*rules)[i]);
    }
  }
  ini.AddSection("DigitalInput");
  ini.SetValue("EventCount", static_cast<int>(m_DInputEvent.size()), "DigitalInput");
  for (size_t i = 0; i < m_DInputEvent.size(); ++i) {
    const std::string section = KeyName("DigitalInputEvent%02d", static_cast<int>(i));
    ini.AddSection(section);
    WriteCommonSettings(ini, section.c_str(), m_DInputEvent[i]);
    ini.SetValue("Pin", m_DInputEvent[i].param_di.iPin, section);
    ini.SetValue("Module", m_DInputEvent[i].param_di.szName, section);
    WriteActions(ini, section.c_str(), m_DInputEvent[i]);
  }
  ini.AddSection("System");
  ini.SetValue("EventCount", static_cast<int>(m_SystemEvent.size()), "System");
  for (size_t i = 0; i < m_SystemEvent.size(); ++i) {
    const std::string section = KeyName("SystemEvent%02d", static_cast<int>(i));
    ini.AddSection(section);
    WriteCommonSettings(ini, section.c_str(), m_SystemEvent[i]);
    WriteActions(ini, section.c_str(), m_SystemEvent[i]);
  }
  ini.FlushToFile();
  return TRUE;
}

BOOL CEventActionManager::InitPosParam() {
  {
    CQvAutoLock lock(&m_EventCritSec);
    m_PosCount = 0;
    if (m_PosEvent == nullptr) m_PosEvent = new std::vector<EventItem>[kPosLists];
  }
  return LoadPosEventAction("poseventaction.ini");
}

BOOL CEventActionManager::LoadPosEventAction(const char* iniFilename) {
  std::unique_ptr<CIniFile> ini = OpenSettingsFile(iniFilename);
  if (!ini) return FALSE;
  CQvAutoLock lock(&m_EventCritSec);
  if (m_PosEvent == nullptr) return FALSE;
  for (int j = 0; j < kPosLists; ++j) m_PosEvent[j].clear();
  for (int j = 0; j < m_PosCount && j < kPosLists; ++j) {
    const std::string device = KeyName("POS%04d", j + 1);
    // Rules are numbered from 1.
    const long long count = ini->GetIntValue("EventCount", device, -1);
    for (int n : IniSectionIndices(*ini, (device + "Event%04d").c_str(), count + 1)) {
      if (n < 1) continue;
      const std::string section = KeyName("%sEvent%04d", device.c_str(), n);
      EventItem rule;
      rule.category = static_cast<EVENT_CATEGORY>(Category_POS_First + j);
      int type = ini->GetIntValue("Type", section, -1);
      if (type < POS_Begin || type > POS_End) QV_ASSERT_FAILF("POS event type %d", type);
      rule.type = static_cast<EVENT_TYPE>(type);
      FetchCommonSettings(*ini, section.c_str(), rule);
      rule.name = ini->GetValue("EventRule_Name", section);
      rule.posEventRule.m_Prefix = ini->GetValue("EventRule_Prefix", section);
      rule.posEventRule.m_Postfix = ini->GetValue("EventRule_Postfix", section);
      rule.posEventRule.m_Keyword = ini->GetValue("EventRule_Keyword", section);
      rule.posEventRule.m_NumericOp = ini->GetValue("EventRule_NumericOp", section);
      rule.posEventRule.m_RuleType = ini->GetIntValue("EventRule_Type", section, -1);
      rule.posEventRule.m_bMatchCase = ini->GetIntValue("EventRule_MatchCase", section, 0) > 0;
      rule.posEventRule.m_bMatchWholeWord = ini->GetIntValue("EventRule_MatchWholeWord", section, 0) > 0;
      ReadActions(*ini, section.c_str(), rule);
      m_PosEvent[j].push_back(rule);
    }
  }
  return TRUE;
}

BOOL CEventActionManager::SavePosEventAction(const char* iniFilename, const char* backFilename) {
  if (iniFilename == nullptr) return FALSE;
  if (backFilename != nullptr) backupFile(iniFilename, backFilename);
  if (!removeFileContent(iniFilename)) QV_ASSERT_FAILF("cannot empty %s", iniFilename);
  CIniFile ini(iniFilename, INI_MODE_RW);
  CQvAutoLock lock(&m_EventCritSec);
  for (int j = 0; j < kPosLists; ++j) {
    const std::string device = KeyName("POS%04d", j + 1);
    std::vector<EventItem>* rules = m_PosEvent ? &m_PosEvent[j] : nullptr;
    ini.AddSection(device);
    ini.SetValue("EventCount", rules ? static_cast<int>(rules->size()) : 0, device);
    for (size_t k = 0; rules && k < rules->size(); ++k) {
      EventItem& rule = (*rules)[k];
      const std::string section = KeyName("%sEvent%04d", device.c_str(), static_cast<int>(k) + 1);
      ini.AddSection(section);
      WriteCommonSettings(ini, section.c_str(), rule);
      ini.SetValue("EventRule_Name", rule.name, section);
      ini.SetValue("EventRule_Type", static_cast<int>(rule.posEventRule.m_RuleType), section);
      ini.SetValue("EventRule_Keyword", rule.posEventRule.m_Keyword, section);
      ini.SetValue("EventRule_Prefix", rule.posEventRule.m_Prefix, section);
      ini.SetValue("EventRule_Postfix", rule.posEventRule.m_Postfix, section);
      ini.SetValue("EventRule_NumericOp", rule.posEventRule.m_NumericOp, section);
      ini.SetValue("EventRule_MatchCase", rule.posEventRule.m_bMatchCase ? 1 : 0, section);
      ini.SetValue("EventRule_MatchWholeWord", rule.posEventRule.m_bMatchWholeWord ? 1 : 0, section);
      WriteActions(ini, section.c_str(), rule);
    }
  }
  ini.FlushToFile();
  return TRUE;
}

std::vector<EventItem> CEventActionManager::GetChannelRules(int channel) {
  CQvAutoLock lock(&m_EventCritSec);
  if (m_ChannelEvent == nullptr || channel < 0 || channel >= MAX_NUM_OF_IPCAM) return {};
  return m_ChannelEvent[channel];
}

std::vector<EventItem> CEventActionManager::GetSystemRules() {
  CQvAutoLock lock(&m_EventCritSec);
  return m_SystemEvent;
}

std::vector<EventItem> CEventActionManager::GetDigitalInputRules() {
  CQvAutoLock lock(&m_EventCritSec);
  return m_DInputEvent;
}
