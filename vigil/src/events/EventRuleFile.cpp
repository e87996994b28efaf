// The event rule files of CEventActionManager: "eventaction.ini" (camera,
// digital-input and system rules) and "poseventaction.ini" (POS rules),
// read and written. A reload's matching and carrying of state:
// EventRuleReload.cpp.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/utils_files.h"
#include "core/IPCamStatus.h"
#include "events/EventActionManager.h"
#include "events/NotifyAction.h"
#include "events/SettingsFile.h"

namespace {

// Nine camera slots, 0 to 8, and kBoxes box slots, 9 to 24.
const int kSlots = 25;
static_assert(kSlots == NUM_OF_IO_SLOTS, "the input slots of the statistics flags");
const int kBoxes = 16;

// Seconds are zero and the date stays as CDateTime's default constructor leaves it, since a rule's
// window uses the hour and minute only.
CDateTime TimeOfDay(int hour, int minute) {
  CDateTime t;
  t.SetTime(hour, minute, 0);
  return t;
}

// The slot of a digital-input module text: cameras 0..8, boxes 9 + their
// place in the box id table; -1 for anything else (a box id not in the
// table included).
int SlotOf(const QvString& module) {
  // The extra %c catches trailing text: "Camera 3" converts one item and gives slot 2, while
  // "Camera 3x" converts two and is refused. The box pattern below works the same way.
  int n = 0;
  char tail = 0;
  if (sscanf(module.c_str(), "Camera %d%c", &n, &tail) == 1) return n - 1;
  unsigned id = 0;
  if (sscanf(module.c_str(), "IOBox %u%c", &id, &tail) == 1) {
    // The slot follows the box's place in the table, not its id: an id found at place 3 gives slot
    // 12. The first match wins.
    for (int k = 0; k < kBoxes; ++k)
      if (g_statInfo.g_IOBOXDeviceID[k].load() == id) return 9 + k;
  }
  return -1;
}

}  // namespace

// Fills the window and the switches that all rule kinds share; name, type, source and actions are
// left to the caller. FALSE, with the rule untouched, for a null or empty section name.
BOOL FetchCommonSettings(CIniFile& iniEA, const char* eventSectionName, EventItem& eventItem) {
  if (eventSectionName == nullptr || eventSectionName[0] == '\0') return FALSE;
  const std::string s = eventSectionName;
  int sh = iniEA.GetIntValue("StartTimeHour", s, 0);
  int sm = iniEA.GetIntValue("StartTimeMinute", s, 0);
  int eh = iniEA.GetIntValue("EndTimeHour", s, 0);
  int em = iniEA.GetIntValue("EndTimeMinute", s, 0);
  // A missing key reads as 0, hence midnight; only a negative hour or minute selects the default
  // of 07:00 or 17:00. Each end is judged by itself, so StartTimeHour=-1 with an end of 20:30
  // gives 07:00 to 20:30.
  eventItem.startTime = sh < 0 || sm < 0 ? TimeOfDay(7, 0) : TimeOfDay(sh, sm);
  eventItem.endTime = eh < 0 || em < 0 ? TimeOfDay(17, 0) : TimeOfDay(eh, em);
  // An absent key reads as -1 and so as off: a section without Enable yields a disabled rule.
  eventItem.always = iniEA.GetIntValue("AlwaysActivate", s, -1) > 0;
  eventItem.enable = iniEA.GetIntValue("Enable", s, -1) > 0;
  // Read back, as written: the engine keeps a manual rule's event until it is
  // cancelled, and a reload must not turn that setting off.
  eventItem.manual = iniEA.GetIntValue("ManualCancel", s, 0) > 0;
  return TRUE;
}

// Writes the keys that FetchCommonSettings reads, plus Type and ActionCount, which the loaders
// read themselves. The count promises entries that WriteActions must add to the same section.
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

// Appends to the rule's action list without clearing it, so the rule should come in with none.
// File order is kept, and it is the order in which the actions run when the rule fires.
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
    // An entry without an action object is written as -1, which ReadActions passes over. It still
    // takes its index, so the numbering stays in step with ActionCount.
    ini.SetValue(KeyName("ActionType%02d", static_cast<int>(k)), a ? static_cast<int>(a->getType()) : -1, section);
    ini.SetValue(KeyName("ActionOption%02d", static_cast<int>(k)), rule.action[k].option, section);
  }
}

// Fills the given lists instead of the engine's live ones. Cameras are numbered from 1 in the file
// and their events from 0, so the first rule of the first camera is in "Camera01Event00".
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
      // Camera categories are the camera index plus one: index 0 has category 1.
      rule.category = static_cast<EVENT_CATEGORY>(c + 1);
      rule.name = type == EVENT_ONEDGE_MOTION ? MotionEventName
                  : type == Event_SignalLost  ? SignalLostEventName
                                              : "Unkonwn Event";
      FetchCommonSettings(ini, section.c_str(), rule);
      // Disabled rules stop here, so they neither enter the list nor set the motion flag below.
      if (!rule.enable) continue;
      rule.section = section;
      ReadActions(ini, section.c_str(), rule);
      if (type == EVENT_ONEDGE_MOTION) motion = TRUE;
      into.channel[c].push_back(rule);
    }
    // Assigned for every camera, also when it has no rules, so a FALSE here means that no enabled
    // motion rule was read.
    into.motionStarted[c] = motion;
  }
}

// Besides filling the lists, this sets input polarity in the device registry, so a load has an
// effect even before its lists are put to use. A rule must name a known slot and an enabled pin to
// be kept.
void CEventActionManager::LoadDigitalInputRules(CIniFile& ini, RuleLists& into) {
  BOOL* started = into.inputStarted;
  for (int i : IniSectionIndices(ini, "DigitalInputEvent%02d", ini.GetIntValue("EventCount", "DigitalInput", -1))) {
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
    // The name is made from the module and pin, so it is not stored in the file by
    // SaveEventAction.
    rule.name.Format(DIEventNameFormat, rule.param_di.szName.c_str(), rule.param_di.iPin);
    int slot = SlotOf(rule.param_di.szName);
    // Done before the pin and enable tests, so a disabled rule also marks its slot. Camera slots
    // count only for existing cameras: with 4 cameras, slot 5 is passed over while box slot 9 is
    // marked. Entries are only ever set here, so they must come in as FALSE.
    if (slot >= 0 && slot < kSlots && (slot >= 9 || slot < NUM_OF_IPCAM)) started[slot] = TRUE;
    ReadActions(ini, section.c_str(), rule);
    const BOOL normallyClosed = ini.GetIntValue("IOType", section, 0) != 0;
    const int pin = rule.param_di.iPin;
    // The slot must be proven to lie in 0 to 24 before it indexes the pin masks on the next line.
    if (slot < 0 || slot > 24 || (NUM_OF_IPCAM <= 8 && slot >= NUM_OF_IPCAM && slot <= 8)) continue;
    // The range test comes first because shifting a 32-bit value by 32 or more, or by a negative
    // count, is undefined. Pin 3 tests mask 0x8; a pin whose bit is clear drops the rule.
    if (pin < 0 || pin > 31 || (g_InputPinEnable[slot].load() & (1u << pin)) == 0) continue;
    // Applied before the enable test, so the input's polarity follows the file even when its rule
    // is off.
    m_registry.ApplyInputPolarity(rule.param_di.szName, slot, pin, normallyClosed);
    if (!rule.enable) continue;
    into.input.push_back(rule);
    // Collects the watched pins of a slot as bits: rules on pins 0 and 3 of one slot give 0x9.
    into.inputPins[slot] |= 1u << pin;
  }
}

// One file section can yield several rules, and one rule may come from no section at all, so the
// list's size and order need not match the file's.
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
        // Daily mode has the rule run at its time of day instead of on a condition.
        rule.eventMode = EVENT_MODE_DAILY;
        int h = ini.GetIntValue("ExecTimeHour", section, 0);
        int m = ini.GetIntValue("ExecTimeMinute", section, 0);
        // The fixed date lets the same hour and minute compare equal from one load to the next, as
        // dailyEventTime is part of the rule's Identity.
        rule.dailyEventTime = CDateTime(2000, 1, 1, h, m, 0);
        rule.dailyExecuted = FALSE;
        rule.name = "System Daily Report";
        break;
      }
      case System_UnableAccessFTP:
      case System_UnfinishedBackup:
        // Exception mode leaves these rules to HandleExceptionEvent, which fires them when another
        // part of the program reports the event.
        rule.eventMode = EVENT_MODE_EXCEPTION;
        rule.name = type == System_UnableAccessFTP ? "Unable to Access FTP" : "Auto-Backup Unfinished";
        break;
      // Becomes three rules that share window, actions and section: a polled disk-abnormal rule,
      // one fired by report, and the space rule itself, pushed after the switch. As the section is
      // the same, only the type tells them apart at a reload.
      case System_DiskExhausted: {
        EventItem abnormal = rule;
        abnormal.type = System_DiskAbnormal;
        abnormal.name = "Disk Abnormal";
        // In milliseconds: the disk state is checked at most once a minute, although the system
        // pass runs far more often.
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
      // Other types are kept in normal mode and without a name.
      default: break;
    }
    into.system.push_back(rule);
  }
  // Guarantees that a power-on rule exists, so the event is noticed even when nobody set one up. A
  // disabled one in the file counts as absent, as it left the loop before powerOn was set. The
  // added rule has no actions and an empty section.
  if (!powerOn) {
    EventItem rule;
    rule.type = System_Poweron;
    rule.category = Category_Invalid;
    rule.enable = TRUE;
    rule.always = TRUE;
    // The window covers the whole day, though always already makes it irrelevant.
    rule.startTime = TimeOfDay(0, 0);
    rule.endTime.SetTime(23, 59, 59);
    rule.name = "Power-on Notification";
    into.system.push_back(rule);
  }
}

// Rewrites the whole file from the live lists. Sections are numbered from 0 up to the count less
// one, as the loaders expect.
BOOL CEventActionManager::SaveEventAction(const char* iniFilename, const char* backFilename) {
  if (iniFilename == nullptr) return FALSE;
  // The backup must come before the next step empties the file. Emptying it keeps sections of a
  // longer, older rule set from surviving beside the new ones.
  if (backFilename != nullptr) backupFile(iniFilename, backFilename);
  if (!removeFileContent(iniFilename)) QV_ASSERT_FAILF("cannot empty %s", iniFilename);
  CIniFile ini(iniFilename, INI_MODE_RW);
  // Held to the end, flush included, so that the file shows all lists at one moment; the
  // evaluation passes wait meanwhile.
  CQvAutoLock lock(&m_EventCritSec);
  for (int c = 0; c < NUM_OF_IPCAM; ++c) {
    const std::string camera = KeyName("Camera%02d", c + 1);
    // Before the engine's Initialize there are no camera lists; each camera then gets its section
    // with a count of 0.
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
    // Pin and Module are the rule's source, from which the loader finds the slot again and
    // rebuilds the name.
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

// Allocates the POS lists once; a later call keeps the array and lets the load clear it.
BOOL CEventActionManager::InitPosParam() {
  {
    CQvAutoLock lock(&m_EventCritSec);
    m_PosCount = 0;
    if (m_PosEvent == nullptr) m_PosEvent = new std::vector<EventItem>[kPosLists];
  }
  return LoadPosEventAction("poseventaction.ini");
}

// A file that cannot be opened returns FALSE before anything is cleared, so the earlier rules
// stay. Once it is open, the live lists are changed in place under the lock, unlike the other
// loaders, which fill separate lists.
BOOL CEventActionManager::LoadPosEventAction(const char* iniFilename) {
  std::unique_ptr<CIniFile> ini = OpenSettingsFile(iniFilename);
  if (!ini) return FALSE;
  CQvAutoLock lock(&m_EventCritSec);
  if (m_PosEvent == nullptr) return FALSE;
  // Clears all lists, not only those of the m_PosCount devices refilled below, so no rules of a
  // dropped device remain.
  for (int j = 0; j < kPosLists; ++j) m_PosEvent[j].clear();
  for (int j = 0; j < m_PosCount && j < kPosLists; ++j) {
    const std::string device = KeyName("POS%04d", j + 1);
    // Rules are numbered from 1.
    const long long count = ini->GetIntValue("EventCount", device, -1);
    for (int n : IniSectionIndices(*ini, (device + "Event%04d").c_str(), count + 1)) {
      if (n < 1) continue;
      const std::string section = KeyName("%sEvent%04d", device.c_str(), n);
      EventItem rule;
      // The device's place in the list is carried in the category: the first device has
      // Category_POS_First itself.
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
      // Disabled POS rules are kept too, with enable FALSE, whereas the camera, input and system
      // loaders drop theirs.
      m_PosEvent[j].push_back(rule);
    }
  }
  return TRUE;
}

// Follows the steps of SaveEventAction, but writes all kPosLists devices, those without rules with
// a count of 0.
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
      // Both numbers start at 1, matching the loader: the first rule of the first device goes to
      // "POS0001Event0001".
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

// Returns a copy made under the lock, so the caller may use it without holding the lock and cannot
// alter the engine's rules. A copy never shows whether an event is on, as bValue and dwEvent are
// reset. Empty before Initialize and for a channel out of range.
std::vector<EventItem> CEventActionManager::GetChannelRules(int channel) {
  CQvAutoLock lock(&m_EventCritSec);
  if (m_ChannelEvent == nullptr || channel < 0 || channel >= MAX_NUM_OF_IPCAM) return {};
  return m_ChannelEvent[channel];
}

// Also a copy, and it includes the rules that LoadSystemRules derived or added itself.
std::vector<EventItem> CEventActionManager::GetSystemRules() {
  CQvAutoLock lock(&m_EventCritSec);
  return m_SystemEvent;
}

// Holds only what passed the loader's slot, pin and enable tests, so it can be shorter than the
// file's list.
std::vector<EventItem> CEventActionManager::GetDigitalInputRules() {
  CQvAutoLock lock(&m_EventCritSec);
  return m_DInputEvent;
}
