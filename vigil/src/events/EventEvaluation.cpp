/*
 * Turns sampled conditions (disk state, camera signal and motion, input pins, time of day) into
 * begin and end events of the rules. Each pass takes the rule lock, compares the fresh state with
 * the rule's bValue and, on a change that counts, stores the new value before calling
 * TriggerActions. That order matters, because the statistics, log line, viewers' push and actions
 * all read bValue to tell a begin from an end. The rule lists, lock, running flag and event serial
 * are shared with the engine through m_rules. Questions about whether a rule is active use the
 * same time window but leave the rule's state alone.
 */
#include "events/EventEvaluation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "base/SafeFile_linux.h"
#include "base/utils_files.h"
#include "base/utils_text.h"
#include "core/CameraControl.h"
#include "core/IPCamStatus.h"
#include "core/QvLogD.h"
#include "events/NotifyAction.h"
#include "record/RecordFileManager.h"
#include "servers/QVSPServer.h"

namespace {

const DWORD kNoDevice = 0xFFFFFFFF;
// Boxes take the slots after the nine cameras, 9 to 24.
const int kBoxes = 16;

// The slot a digital-input rule's module names, for firing: -1 when none.
int FiringChannel(const QvString& module) {
  // "Camera 3" gives slot 2, and a box whose id stands third in the table gives 9 + 2 = 11. The %c
  // catches trailing text: "Camera 3x" makes sscanf return 2, so it is refused.
  int n = 0;
  char tail = 0;
  int channel = -1;
  unsigned id = 0;
  if (sscanf(module.c_str(), "Camera %d%c", &n, &tail) == 1) {
    channel = n - 1;
  } else if (sscanf(module.c_str(), "IOBox %u%c", &id, &tail) == 1) {
    for (int i = 0; i < kBoxes && channel < 0; ++i)
      if (g_statInfo.g_IOBOXDeviceID[i].load() == id) channel = 9 + i;
  }
  return channel >= 0 && channel < NUM_OF_IO_SLOTS ? channel : -1;
}

// Drops the date and the seconds, so that window ends compare by hour and minute alone.
CDateTime TimeOfDay(const CDateTime& t) {
  CDateTime d;
  d.SetTime(t.GetHour(), t.GetMinute(), 0);
  return d;
}

// The camera number of "Camera %d", or -1.
int CameraNumberOf(const QvString& module) {
  int n = 0;
  char tail = 0;
  if (sscanf(module.c_str(), "Camera %d%c", &n, &tail) != 1) return -1;
  return n;
}

// The box id of "IOBox %u", or -1.
long BoxIdOf(const QvString& module) {
  unsigned id = 0;
  char tail = 0;
  if (sscanf(module.c_str(), "IOBox %u%c", &id, &tail) != 1) return -1;
  return static_cast<long>(id);
}

// A pin outside 0 to 31 is skipped, as the shift would be undefined. The atomic or/and changes one
// bit and keeps those other threads set meanwhile.
void SetPinBit(std::atomic<DWORD>& bits, int pin, BOOL on) {
  if (pin < 0 || pin > 31) return;
  DWORD mask = 1u << pin;
  if (on) bits.fetch_or(mask);
  else bits.fetch_and(~mask);
}

}  // namespace

BOOL CEventEvaluation::TimeInRange(const CDateTime& time, const CDateTime& start, const CDateTime& end) {
  CDateTime t = TimeOfDay(time);
  CDateTime s = TimeOfDay(start);
  CDateTime e = TimeOfDay(end);
  // With both ends inclusive, a window ending at 18:00 still holds at 18:00:59, and equal ends
  // give a window of one minute.
  if (s <= e) return s <= t && t <= e;
  // For 22:00 to 06:00, 23:30 passes the second test and 05:00 the first, while 12:00 fails both.
  return t <= e || t >= s;
}

// A target of 08:30 accepts 08:30:00 to 08:31:59, so a late pass still finds it. The caller must
// keep the rule from firing twice in that span.
BOOL CEventEvaluation::TimeIsExecutedTime(const CDateTime& time, const CDateTime& targettime) {
  CDateTime start;
  start.SetTime(targettime.GetHour(), targettime.GetMinute(), 0);
  // The minute after the target; for hh:59 that is the next hour's 00, and
  // for 23:59 it wraps to 00:00, which TimeInRange reads across midnight.
  int minutes = (targettime.GetHour() * 60 + targettime.GetMinute() + 1) % (24 * 60);
  CDateTime end;
  end.SetTime(minutes / 60, minutes % 60, 0);
  return TimeInRange(time, start, end);
}

BOOL CEventEvaluation::RuleActiveNow(const EventItem& rule, const CDateTime& now) {
  return rule.enable && (rule.always || TimeInRange(now, rule.startTime, rule.endTime));
}

// The interval limits just the two disk-abnormal types. It is measured on the monotonic clock, so
// setting the wall clock neither stalls nor hurries a check.
BOOL CEventEvaluation::IsNeedExecute(const EventItem& event) {
  if ((event.type == System_DiskAbnormal || event.type == System_DiskAbnormal_z2orizez) && event.execInterval != 0) {
    // A negative stamp means no check has run yet, so the first is due at once.
    if (event.lastExecMs < 0) return TRUE;
    const int64_t since = static_cast<int64_t>(QvClock().MonotonicMs()) - event.lastExecMs;
    return since > static_cast<int64_t>(event.execInterval);
  }
  return TRUE;
}

BOOL CEventEvaluation::DetectSystemEvent(EventItem& event, QvString& /*desc*/) {
  switch (event.type) {
    case System_DiskExhausted: {
      CRecordFileManager* record = g_pRecordFileManager;
      return record != nullptr && record->GetDiskFullStopRecording() ? TRUE : FALSE;
    }
    case System_DiskAbnormal: {
      CRecordFileManager* record = g_pRecordFileManager;
      return record != nullptr && record->GetDiskAbnormalStatus() ? TRUE : FALSE;
    }
    case System_Poweron: {
      // Created exclusively and never through a link: any entry already
      // there counts as present, so a planted link cannot make the daemon
      // create a file elsewhere.
      std::string flag = QvRootPath("/tmp/nvr_poweron");
      // Asking has an effect: the call that creates the file reports the event, and later calls
      // find the file and report none.
      return QvCreateNewFile(flag.c_str());
    }
    // The work is done by the detector itself. Returning FALSE means that no begin is ever
    // reported for this type.
    case System_Clean_z2orizez: {
      int removed = 0;
      ClearDir(QvRootPath("/tmp/disk_timeout").c_str(), nullptr, &removed);
      ClearDir(QvRootPath("/tmp/disk_error").c_str(), nullptr, &removed);
      return FALSE;
    }
    default: QV_ASSERT_FAILF("no detector for system event %d", static_cast<int>(event.type)); return FALSE;
  }
}

void CEventEvaluation::HandleSystemEvent() {
  // The first test spares a stopped engine the wait for the lock. The second is the binding one:
  // the flag is cleared under this lock, so no rule fires once it is off.
  if (!m_rules.running.load()) return;
  CQvAutoLock lock(&m_rules.lock);
  if (!m_rules.running.load()) return;
  CDateTime now = CDateTime::GetPresentTime();
  for (EventItem& rule : m_rules.system) {
    // Outside its window a system rule is left as it is: a condition that clears then is reported
    // by the first pass back inside.
    if (!rule.always && !TimeInRange(now, rule.startTime, rule.endTime)) continue;
    switch (rule.eventMode) {
      case EVENT_MODE_DAILY:
        if (TimeIsExecutedTime(now, rule.dailyEventTime)) {
          // Passes come many times within the two-minute run window; the flag lets just the first
          // one fire. A pass outside the run window clears it for the next day.
          if (!rule.dailyExecuted) {
            rule.dailyExecuted = TRUE;
            rule.bValue = TRUE;
            TriggerActions(rule, now, -1);
          }
        } else {
          rule.dailyExecuted = FALSE;
        }
        break;
      case EVENT_MODE_NORMAL: {
        if (!IsNeedExecute(rule)) break;
        QvString desc;
        BOOL state = DetectSystemEvent(rule, desc) ? TRUE : FALSE;
        // Stamped at each check, fired or not, so execInterval spaces the checks rather than the
        // events.
        rule.lastExecTime = now;
        rule.lastExecMs = static_cast<int64_t>(QvClock().MonotonicMs());
        // A manual rule does not end by itself: bValue stays TRUE when the condition clears, so
        // its return does not fire again from this pass either.
        if (state != rule.bValue && (state || !rule.manual)) {
          rule.bValue = state;
          TriggerActions(rule, now, -1);
          // A begin takes the next serial number, an end goes back to 0. It is set after the
          // actions have run.
          rule.dwEvent = state ? m_rules.serial++ : 0;
        }
        break;
      }
      case EVENT_MODE_EXCEPTION: break;
      default: QV_ASSERT_FAILF("unknown event mode %d", static_cast<int>(rule.eventMode)); break;
    }
  }
}

BOOL CEventEvaluation::HandleExceptionEvent(EVENT_TYPE type) {
  if (!m_rules.running.load()) return FALSE;
  CQvAutoLock lock(&m_rules.lock);
  if (!m_rules.running.load()) return FALSE;
  for (EventItem& rule : m_rules.system) {
    if (rule.eventMode != EVENT_MODE_EXCEPTION || rule.type != type) continue;
    // The old value is not compared, so each report fires, even when bValue is TRUE already. One
    // rule at most fires per report.
    rule.bValue = TRUE;
    TriggerActions(rule, CDateTime::GetPresentTime(), -1);
    return TRUE;
  }
  return FALSE;
}

void CEventEvaluation::HandleSignalLost() {
  if (!m_rules.running.load()) return;
  CQvAutoLock lock(&m_rules.lock);
  if (!m_rules.running.load() || m_rules.channel == nullptr) return;
  CDateTime now = CDateTime::GetPresentTime();
  for (int ch = 0; ch < m_rules.channelCount && ch < MAX_NUM_OF_IPCAM; ++ch) {
    for (EventItem& rule : m_rules.channel[ch]) {
      if (!rule.enable || (rule.type != Event_SignalLost && rule.type != EVENT_ONEDGE_MOTION)) continue;
      BOOL state = FALSE;
      // Without a camera control the state reads as FALSE, which ends a rule that is on.
      if (ICameraControl* cams = CameraControl()) {
        state = rule.type == Event_SignalLost ? cams->IsConnectionLost(ch) : cams->GetMotionValue(ch);
      }
      // Brought to exactly TRUE or FALSE, since a non-zero value such as 2 would otherwise differ
      // from a stored TRUE on each pass.
      state = state ? TRUE : FALSE;
      if (state == rule.bValue) continue;
      // An event may only begin inside the window; its end is always reported.
      bool counts = rule.always || TimeInRange(now, rule.startTime, rule.endTime) || !state;
      // A begin refused by the window leaves bValue FALSE, so a camera still lost when the window
      // opens fires then.
      if (!counts || (!state && rule.manual)) continue;
      rule.bValue = state;
      TriggerActions(rule, now, ch);
      rule.dwEvent = state ? m_rules.serial++ : 0;
    }
  }
}

// Answers from the rule's enable flag and window, not from bValue or the running flag, so it also
// answers while evaluation is stopped.
BOOL CEventEvaluation::IsEventEnabled(EVENT_CATEGORY category, EVENT_TYPE type, const void* extraInfo,
                                      int extraInfoLen) {
  CDateTime now = CDateTime::GetPresentTime();
  if (category >= Category_Camera_First && category <= Category_Camera_Last) {
    // Categories count cameras from 1 and the lists from 0.
    int channel = category - 1;
    if (channel >= m_rules.channelCount) return FALSE;
    CQvAutoLock lock(&m_rules.lock);
    if (m_rules.channel == nullptr) return FALSE;
    for (const EventItem& rule : m_rules.channel[channel]) {
      if (rule.type == type) return RuleActiveNow(rule, now);
    }
    return FALSE;
  }
  if (category == Category_Digital_Input) {
    int len = 0;
    // The text comes with a length, so its end is checked before the comparison below reads up to
    // the NUL.
    if (extraInfo == nullptr || extraInfoLen <= 0 ||
        !IsSafeString(static_cast<const char*>(extraInfo), extraInfoLen, &len)) {
      QV_ASSERT_FAILF("input event check without a module text");
      return FALSE;
    }
    const char* module = static_cast<const char*>(extraInfo);
    CQvAutoLock lock(&m_rules.lock);
    for (const EventItem& rule : m_rules.input) {
      if (rule.type == type && rule.param_di.szName == module && RuleActiveNow(rule, now)) return TRUE;
    }
    return FALSE;
  }
  if (category == Category_System) {
    CQvAutoLock lock(&m_rules.lock);
    for (const EventItem& rule : m_rules.system) {
      if (rule.type == type) return RuleActiveNow(rule, now);
    }
    return FALSE;
  }
  return FALSE;
}

QvString CEventEvaluation::CameraIdText(int channel) const {
  return m_peers.cameraIds ? m_peers.cameraIds->Get(channel) : QvString();
}

// Text that does not start with a number, empty included, gives 0.
DWORD CEventEvaluation::CameraDeviceId(int channel) const {
  return static_cast<DWORD>(strtoul(CameraIdText(channel).c_str(), nullptr, 10));
}

void CEventEvaluation::PushEvent(EventItem& event, int channel_index) {
  CQVSPServer* const viewers = m_peers.viewers;
  if (viewers == nullptr) return;
  const bool cameraChannel = channel_index >= 0 && channel_index < MAX_NUM_OF_IPCAM;
  switch (event.type) {
    case EVENT_ONEDGE_MOTION:
    case Event_SignalLost:
      viewers->SendEventActionToLiveViewer(event.type, event.bValue, QvString(),
                                           cameraChannel ? CameraDeviceId(channel_index) : kNoDevice);
      return;
    case Digital_Input:
      // An input on a camera is pushed twice, under the camera's id and then under the pin's own
      // id; one on a box goes out under the pin's id alone.
      if (cameraChannel)
        viewers->SendEventActionToLiveViewer(event.type, event.bValue, QvString(), CameraDeviceId(channel_index));
      viewers->SendEventActionToLiveViewer(event.type, event.bValue, QvString(),
                                           m_registry.GetIOPinID(channel_index, event.param_di.iPin, 1));
      return;
    default:
      // The range test relies on the order of the system types in their enumeration; power-on lies
      // in it but is not pushed.
      if (event.type >= System_DiskExhausted && event.type <= System_Clean_z2orizez && event.type != System_Poweron)
        viewers->SendEventActionToLiveViewer(event.type, event.bValue, QvString(), kNoDevice);
      return;
  }
}

// Keeps flags that follow the event's present state: "Camera 4" with pin 3 sets bit 8 of slot 3 at
// the begin and clears it at the end. A camera's slot comes from the module text, a box's from
// channel_index.
void CEventEvaluation::MarkHappened(const EventItem& event, int channel_index) {
  if (event.type == EVENT_ONEDGE_MOTION && channel_index >= 0 && channel_index < NUM_OF_IPCAM) {
    g_statInfo.g_bMotionOnEdgeHappened[channel_index] = event.bValue;
  } else if (event.type == Digital_Input) {
    int camera = CameraNumberOf(event.param_di.szName);
    if (camera >= 0) {
      int slot = camera - 1;
      if (slot >= 0 && slot < NUM_OF_IPCAM)
        SetPinBit(g_statInfo.g_bDigitalInputHappened[slot], event.param_di.iPin, event.bValue);
    } else if (BoxIdOf(event.param_di.szName) >= 0 && channel_index >= 9 && channel_index <= 24) {
      SetPinBit(g_statInfo.g_bDigitalInputHappened[channel_index], event.param_di.iPin, event.bValue);
    }
  }
}

EventDesc CEventEvaluation::DescribeEvent(const EventItem& event, const CDateTime& now, int channel_index) {
  EventDesc desc;
  desc.eType = event.type;
  desc.bEnable = event.bValue;
  desc.iChannel = channel_index;
  desc.szEventDesc = event.name;
  desc.dtEventTime = now;
  return desc;
}

// Motion and inputs log both begin and end; signal loss and a full disk log the begin only. The
// camera number in the text is the category, so channel 2 reads "Camera 3".
void CEventEvaluation::LogEvent(const EventItem& event, int channel_index) {
  if (g_pEventLogd == nullptr) return;
  // Channels outside 0..8 (system events, boxes) have no camera identifier.
  char ident[128];
  snprintf(ident, sizeof(ident), "%d,%s", static_cast<int>(event.type), CameraIdText(channel_index).c_str());
  QvString text;
  switch (event.type) {
    case Digital_Input:
      text.Format(event.bValue ? "The input#%d of %s is on" : "The input#%d of %s is off", event.param_di.iPin,
                  event.param_di.szName.c_str());
      g_pEventLogd->WriteLog(LOG_WARNING, text, ident);
      break;
    case EVENT_ONEDGE_MOTION:
      text.Format(event.bValue ? "Camera %d motion detected" : "Camera %d motion disappeared",
                  static_cast<int>(event.category));
      g_pEventLogd->WriteLog(LOG_WARNING, text, ident);
      break;
    case Event_SignalLost:
      if (event.bValue) g_pEventLogd->WriteCameraLost(static_cast<int>(event.category), nullptr);
      break;
    case System_DiskExhausted:
      if (event.bValue) {
        text = "Disk Exhausted";
        g_pEventLogd->WriteLog(LOG_WARNING, text, ident);
      }
      break;
    default: break;
  }
}

// The caller holds the rule lock and has set bValue already. Statistics, log and push come before
// the actions, which run in list order and share one description with their own option text put
// in.
void CEventEvaluation::TriggerActions(EventItem& event, CDateTime now, int channel_index, int /*width*/, int /*height*/,
                                      BYTE* /*pYV12Buf*/) {
  EventDesc desc = DescribeEvent(event, now, channel_index);
  MarkHappened(event, channel_index);
  LogEvent(event, channel_index);
  PushEvent(event, channel_index);
  for (ActionParam& entry : event.action) {
    desc.szParam = entry.option;
    if (entry.pAction != nullptr) entry.pAction->Trigger(desc);
  }
}

void CEventEvaluation::HandleDigitalInput() {
  if (!m_rules.running.load()) return;
  CQvAutoLock lock(&m_rules.lock);
  if (!m_rules.running.load()) return;
  CDateTime now = CDateTime::GetPresentTime();
  // The devices are read once per pass, so that all rules see the same sample, and not at all when
  // no rule needs it.
  if (!m_rules.input.empty()) m_registry.ReadDigitalInput();
  for (EventItem& rule : m_rules.input) {
    DWORD status = 0;
    const bool found = m_registry.InputStatus(rule.param_di.szName, status);
    const int pin = rule.param_di.iPin;
    // A device that is not found keeps the rule's state, so an unknown input is not taken for an
    // end.
    if (!found || pin < 0 || pin > 31) continue;
    // With status 10 (binary 1010), pin 3 is on and pin 2 is off.
    BOOL on = (status >> pin) & 1 ? TRUE : FALSE;
    if (on == rule.bValue) continue;
    // An input that comes on outside the window does not fire; its end always does.
    if (!rule.always && !TimeInRange(now, rule.startTime, rule.endTime) && on) continue;
    if (!on && rule.manual) continue;
    rule.bValue = on;
    TriggerActions(rule, now, FiringChannel(rule.param_di.szName), 0, 0, nullptr);
    rule.dwEvent = on ? m_rules.serial++ : 0;
  }
}

// Gives the channel number that a pass would fire this rule with; -1 stands for system rules and
// unknown modules.
int CEventEvaluation::ChannelOf(const EventItem& rule) {
  if (rule.category >= Category_Camera_First && rule.category <= Category_Camera_Last) return rule.category - 1;
  if (rule.type == Digital_Input) return FiringChannel(rule.param_di.szName);
  return -1;
}

// Repeats what is on screen without a new event: bValue, the log and the statistics stay
// untouched. TRUE means the category fits, even when no action was sent.
BOOL CEventEvaluation::TriggerIOBOXOnScreenNotify(EVENT_CATEGORY category, EVENT_TYPE type) {
  if (category != Category_Digital_Input) return FALSE;
  CQvAutoLock lock(&m_rules.lock);
  CDateTime now = CDateTime::GetPresentTime();
  for (EventItem& rule : m_rules.input) {
    if (rule.type != type) continue;
    for (ActionParam& entry : rule.action) {
      EventDesc desc;
      desc.eType = rule.type;
      desc.bEnable = rule.bValue;
      desc.szEventDesc = rule.name;
      desc.dtEventTime = now;
      desc.szParam = entry.option;
      if (entry.pAction != nullptr && entry.pAction->getType() == Notify_OnScreen && desc.bEnable == 1)
        entry.pAction->Trigger(desc);
    }
  }
  return TRUE;
}

// The first output action with an unregistered device fails the rule; a rule without output
// actions passes.
BOOL CEventEvaluation::CheckActionDevice(EventItem& event) {
  for (ActionParam& entry : event.action) {
    if (entry.pAction == nullptr || entry.pAction->getType() != Notify_DigitalOutput) continue;
    std::vector<std::pair<QvString, int>> pairs;
    FormatDOOption(entry.option, pairs);
    if (!m_registry.HasDevices(pairs)) return FALSE;
  }
  return TRUE;
}
