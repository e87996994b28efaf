// CEventActionManager, the daemon's event engine (g_pEventManager): it holds
// the event rules of "eventaction.ini" and "poseventaction.ini", runs one
// thread that reloads flagged settings files, checks the system conditions
// (disk exhausted, disk abnormal, power-on, daily report) every ~0.8 s and
// the cameras' connection and motion and the devices' inputs every 0.1 s,
// fires the exception rules other threads report, answers the live
// server whether a rule is active now, and when a rule's event begins or
// ends writes the event log, pushes the event to live viewers and runs the
// rule's notify actions in order. It also keeps the mail settings and
// address book (EventActionMail.cpp), the mail action's book (IMailBook).
//
// The engine coordinates: the passes over the rules and the firing of a
// rule are CEventEvaluation's (EventEvaluation.h), the devices the
// registry's, the work for devices and peers the lanes'; it holds the rules
// and runs the passes from its thread.
//
// Threads: Initialize, Start, Stop and UnInitialize on the daemon's main
// thread; IsEventEnabled on the live server's threads; HandleExceptionEvent
// on any thread; the loaders, HandleSystemEvent (every ~0.8 s),
// HandleSignalLost and HandleDigitalInput (every 0.1 s) on the engine's
// thread (and Initialize). Everything else from any thread.
// Locks: m_EventCritSec (rule lists, their run-time fields, the running
// flag) before m_OptionCritSec (mail settings, address book) and before the
// device registry's own lock; none is re-entrant, and the last two are
// never held together. TriggerActions runs under m_EventCritSec and the
// actions it calls take their own locks (never m_EventCritSec); an action
// that talks to a device or a peer posts that work to the engine's lanes
// (given to it when the engine made it, NotifyTools), which carry it out
// off the lock, so no question to the engine waits on a device.
//
// The I/O device registry (CIODeviceRegistry) keeps the cameras with inputs
// or outputs and the network I/O boxes; the engine owns it and hands it out
// (Registry).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "IODevice/IOBOXManager.h"
#include "base/ChannelConst.h"
#include "base/DateTime_linux.h"
#include "base/IniFile.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "events/ActionLanes.h"
#include "formats/EventKinds.h"
#include "core/QvLogD.h"
#include "events/EventEvaluation.h"
#include "events/EventHandler.h"
#include "events/EventRule.h"
#include "events/IODeviceInfo.h"
#include "events/IODeviceRegistry.h"
#include "events/MailBook.h"
#include "events/MailSettings.h"
#include "events/NotifyAction.h"
#include "servers/LiveEventRules.h"

// Requests of the engine's thread handshake; only EC_STOP has an effect.
enum EventActionCmd { EC_STOP = 0, EC_CANCELEVENT, EC_SYSTEMEVENT, EC_DIGITALINPUT, EC_SIGNALLOST, EC_IMAGEREADY };

// Rule names the loader gives.
extern const char* const MotionEventName;      // "Motion"
extern const char* const SignalLostEventName;  // "Connection Lost"
extern const char* const DIEventNameFormat;    // "%s - Input:%d"

// The common keys of one rule section; FALSE for a null or empty section name.
BOOL FetchCommonSettings(CIniFile& iniEA, const char* eventSectionName, EventItem& eventItem);
BOOL WriteCommonSettings(CIniFile& iniEA, const char* eventSectionName, EventItem& eventItem);

class CEventActionManager : public CQvThread, public ILiveEventRules, public IMailBook {
 public:
  static const int kPosLists = 4;

  CEventActionManager();
  ~CEventActionManager() override;

  // Builds the rule lists and actions, loads "camera.ini" devices,
  // "eventaction.ini", "email.ini" and "poseventaction.ini", starts the
  // thread. Evaluation stays off until Start. TRUE.
  BOOL Initialize();
  // Stops evaluation and the thread, drops the camera and POS lists and the
  // actions. TRUE.
  BOOL UnInitialize();
  // FALSE when not initialised or already running (Start) / not running (Stop).
  BOOL Start();
  BOOL Stop();
  // Ends the thread's wait, so a reload flag the command loop just set is
  // taken at once rather than at the next system check.
  void WakeForReload() { m_wake.Set(); }

  // ---- Rule evaluation (CEventEvaluation, EventEvaluation.h) -------------
  // Each is the evaluation's method of the same name.

  // Whether a rule for this event is active now. category 1..9: the
  // camera's first rule of the type decides; Category_Digital_Input: any
  // enabled, active rule whose module text (extraInfo, NUL within
  // extraInfoLen bytes) equals it; Category_System: the first system rule of
  // the type.
  BOOL IsEventEnabled(EVENT_CATEGORY category, EVENT_TYPE type, const void* extraInfo, int extraInfoLen) override {
    return m_eval.IsEventEnabled(category, type, extraInfo, extraInfoLen);
  }
  // Notes the event (GetExceptionEvents), then fires the first
  // exception-mode system rule of the type, window or not; TRUE when one
  // fired. FALSE while stopped.
  BOOL HandleExceptionEvent(EVENT_TYPE type);
  // One pass over the system rules (the thread's turn).
  void HandleSystemEvent() { m_eval.HandleSystemEvent(); }
  // One pass over the camera rules for connection loss and motion.
  void HandleSignalLost() { m_eval.HandleSignalLost(); }
  void HandleChannelEvent(int /*ch*/) {}
  // The current state of a system rule's condition.
  BOOL DetectSystemEvent(EventItem& event, QvString& desc) { return m_eval.DetectSystemEvent(event, desc); }
  BOOL IsNeedExecute(const EventItem& event) { return m_eval.IsNeedExecute(event); }
  // Time-of-day window, minute resolution, both ends inclusive; a start
  // after the end spans midnight.
  static BOOL TimeInRange(const CDateTime& time, const CDateTime& start, const CDateTime& end) {
    return CEventEvaluation::TimeInRange(time, start, end);
  }
  // The daily run window: the target minute and the one after it.
  static BOOL TimeIsExecutedTime(const CDateTime& time, const CDateTime& targettime) {
    return CEventEvaluation::TimeIsExecutedTime(time, targettime);
  }
  // Event log line, viewer push, statistics bits and the rule's actions.
  // The engine's thread calls it with m_EventCritSec held; the tests call
  // it while the thread runs no pass.
  void TriggerActions(EventItem& event, CDateTime now, int channel_index = -1, int width = 0, int height = 0,
                      BYTE* pYV12Buf = nullptr) {
    m_eval.TriggerActions(event, now, channel_index, width, height, pYV12Buf);
  }
  // One pass of the digital-input rules over the current inputs.
  void HandleDigitalInput() { m_eval.HandleDigitalInput(); }
  // Every digital-output action of the rule names a registered device.
  BOOL CheckActionDevice(EventItem& event) { return m_eval.CheckActionDevice(event); }
  // Re-sends the on-screen actions of the input rules of type that are on;
  // FALSE for a category other than Category_Digital_Input.
  BOOL TriggerIOBOXOnScreenNotify(EVENT_CATEGORY category, EVENT_TYPE type) override {
    return m_eval.TriggerIOBOXOnScreenNotify(category, type);
  }

  INotifyAction* GetNotifyAction(int index);
  // The peers the actions made at the next Initialize and the rules' firings
  // reach (none until set); the daemon sets them before Initialize, on the
  // main thread.
  void SetActionPeers(const ActionPeers& peers) { m_peers = peers; }
  // What the engine's actions are made with: its devices, lanes, mail book,
  // the slots' output-enable masks (g_OutputPinEnable) and its peers.
  NotifyTools ActionTools();
  // Carries out work for a device or a peer (target names it) off the event
  // lock, after the work posted for that target before. Dropped after
  // UnInitialize.
  void PostAction(const std::string& target, std::function<void()> work);
  // Switches a device's output on the device's lane; a switch of the same
  // output not yet sent gives way to this one, and one the device did not
  // take is sent again (CActionLanes).
  void PostOutput(const QvString& device, int pin, bool on);
  // The same for the first output (list order) whose pin id is pinId, on
  // the lane of its record's name: the end of an output's duration and a
  // central client's switch go through the lane, so that the lane knows
  // what its device holds. FALSE when no output has the id.
  BOOL PostOutput(DWORD pinId, bool on);
  // Tests: TRUE once the work posted so far has been carried out, within ms.
  BOOL WaitActionsDone(DWORD ms) { return m_lanes.WaitIdle(ms); }

  // ---- Rule files (EventRuleFile.cpp; the reload, EventRuleReload.h) -----
  // Replaces the camera, digital-input and system rules from the file under
  // the settings folder, each rule still there keeping its state. FALSE
  // (rules kept) when it cannot be read.
  BOOL LoadEventAction(const char* iniFilename);
  // Writes the rules to the path (after copying it to backFilename when given).
  BOOL SaveEventAction(const char* iniFilename, const char* backFilename);
  BOOL InitPosParam();
  BOOL LoadPosEventAction(const char* iniFilename);
  BOOL SavePosEventAction(const char* iniFilename, const char* backFilename);

  // Copies of the rules (tests and the web's rule checks).
  std::vector<EventItem> GetChannelRules(int channel);
  std::vector<EventItem> GetSystemRules();
  std::vector<EventItem> GetDigitalInputRules();

  // ---- Mail settings and address book (EventActionMail.cpp) ---------------
  // Each takes the option lock for its whole run.

  // Reads iniFilename (under the settings folder; must exist). FALSE when it
  // cannot be found or opened: settings and contacts then stay as they were.
  BOOL LoadSmtpEmail(const char* iniFilename);
  void GetHotlineOption(HotlineOption& option) override;
  void SetHotlineOption(const HotlineOption& option);
  int GetContactPersonCount();
  // "" when index is outside the book.
  QvString GetContactPersonName(int index);
  // The address of the first contact named exactly Name; "" when none.
  QvString GetContactPersonInfo(const char* Name, ContactType type) override;
  void GetAddressBook(std::vector<ContactInfo>& book);
  // The non-empty pieces of NameList between ";" appended to Result. No lock.
  static void FormatContactor(const QvString& NameList, std::vector<QvString>& Result);
  // Every contact named by the rule's e-mail actions is in the book. No lock.
  BOOL CheckActionContactor(EventItem& event);
  // Replaces the book (the file is not written), then checks every camera,
  // digital-input and system rule against it: TRUE when all pass.
  BOOL SetAddressBook(const std::vector<ContactInfo>& book);
  CEventHandler& GetEventHandler() override { return m_EventHandler; }

  // ---- I/O device registry (CIODeviceRegistry, IODeviceRegistry.h) -------
  // The engine's devices; callers ask the registry itself. It lives as long
  // as the engine.
  CIODeviceRegistry& Registry() { return m_registry; }
  CIOBOXManager& GetIOBOXManager() { return m_vIOBOXManager; }

  // The exception events reported so far (running or not).
  std::vector<EVENT_TYPE> GetExceptionEvents();

 protected:
  DWORD ThreadProc() override;
  // The thread sleeps on m_wake rather than on its requests.
  void WakeWorker() override { m_wake.Set(); }

 private:
  void StopThread();
  // The camera, digital-input and system rules, moved out (TakeRules).
  struct RuleLists {
    std::vector<EventItem> channel[MAX_NUM_OF_IPCAM];
    std::vector<EventItem> system;
    std::vector<EventItem> input;
    // What a load found, for the statistics flags: cameras with a motion
    // rule, input slots with a rule, and the input pins of enabled rules.
    BOOL motionStarted[MAX_NUM_OF_IPCAM] = {};
    BOOL inputStarted[NUM_OF_IO_SLOTS] = {};
    DWORD inputPins[NUM_OF_IO_SLOTS] = {};
  };
  RuleLists TakeRules() REQUIRES(m_EventCritSec);
  void ClearRules() REQUIRES(m_EventCritSec);
  // After a reload: a rule still there, known by what it is rather than by
  // its section, keeps the state it had, and one that is gone while its
  // event is on ends its own part (EndGoneRule), before any kept rule's
  // outputs are switched (the steps: EventRuleReload.h).
  void CarryState(RuleLists& old) REQUIRES(m_EventCritSec);
  // A rule kept on across a reload whose save changed its digital outputs:
  // those only the rule before named go off as its end would (unless
  // another rule kept on names them: othersOn), those only the rule after
  // names go on, and so do its outputs in ended (switched off by a gone
  // rule's end).
  void SwitchChangedOutputs(const EventItem& before, const EventItem& after,
                            const std::vector<std::pair<QvString, int>>& ended,
                            const std::vector<std::pair<QvString, int>>& othersOn, const CDateTime& now)
      REQUIRES(m_EventCritSec);
  // The rules of the file into lists of their own, without the event lock.
  void LoadCameraRules(CIniFile& ini, RuleLists& into);
  void LoadDigitalInputRules(CIniFile& ini, RuleLists& into);
  void LoadSystemRules(CIniFile& ini, RuleLists& into);
  void ReadActions(CIniFile& ini, const char* section, EventItem& rule);
  void WriteActions(CIniFile& ini, const char* section, EventItem& rule);
  // A gone rule's end at a reload (CarryState): its own actions, less the
  // outputs and on-screen channels a kept rule that is on still names; the
  // event's own words (statistics flags, log line, viewers' push, central
  // clients) only when no kept rule still holds the event on. Appends the
  // outputs it switched off to ended.
  void EndGoneRule(EventItem& gone, bool held, const std::vector<std::pair<QvString, int>>& keptOutputs,
                   const std::vector<int>& keptChannels, const CDateTime& now,
                   std::vector<std::pair<QvString, int>>& ended) REQUIRES(m_EventCritSec);

  // Guarded by m_EventCritSec.
  CQvCritSec m_EventCritSec;
  std::vector<EventItem>* m_ChannelEvent GUARDED_BY(m_EventCritSec);  // 9 lists; null until Initialize
  std::vector<EventItem> m_SystemEvent GUARDED_BY(m_EventCritSec);
  std::vector<EventItem> m_DInputEvent GUARDED_BY(m_EventCritSec);
  std::vector<EventItem>* m_PosEvent GUARDED_BY(m_EventCritSec);  // kPosLists lists; null until InitPosParam
  int m_PosCount GUARDED_BY(m_EventCritSec);
  std::atomic<BOOL> m_bRunning;  // written under the lock, read without
  DWORD m_dwEvent GUARDED_BY(m_EventCritSec);

  // Set by Initialize / UnInitialize on the main thread.
  std::atomic<BOOL> m_bInitialize;
  int m_ChannelCount;
  INotifyAction** m_pNotifyAction;  // Notify_Total entries; null until Initialize
  ActionPeers m_peers;              // written on the main thread before Initialize only

  // The option lock: guards the mail settings, the address book and the
  // exception events reported.
  CQvCritSec m_OptionCritSec;
  HotlineOption m_HotlineOption;
  std::vector<ContactInfo> m_ContactList;
  CEventHandler m_EventHandler;  // no state shared between sends
  std::vector<EVENT_TYPE> m_exceptionEvents;

  // What an output's work calls on, held by that work too; the registry's
  // lock comes after the event lock.
  const std::shared_ptr<IODevices> m_devices = std::make_shared<IODevices>();
  CIOBOXManager& m_vIOBOXManager = m_devices->boxes;
  CIODeviceRegistry& m_registry = m_devices->registry;

  // The passes over the rules above; after them, which it names.
  CEventEvaluation m_eval{
      {m_EventCritSec, m_ChannelEvent, m_SystemEvent, m_DInputEvent, m_bRunning, m_dwEvent, m_ChannelCount},
      m_registry,
      m_peers};

  CQvEvent m_wake;  // automatic reset: a reload flag or a request

  CActionLanes m_lanes;  // stopped before the actions are destroyed
};
