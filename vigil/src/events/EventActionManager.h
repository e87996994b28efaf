// STAND-IN for the event engine (CEventActionManager) until the events and
// notifications subsystem is built. It keeps the engine's life cycle and its
// thread, which takes the five reload flags the command loop sets and traces
// each reload; it runs no rule. Its I/O devices are those given to
// AddIODevice (the real engine loads them from its settings); SetOutput
// switches their outputs as the real one does (camera outputs through the
// camera monitor) and keeps a log of the switches and of the exception
// events it was asked to handle, so tests can check them.
//
// Threads: Initialize, Start and Stop on the daemon's main thread; the other
// operations from any thread.
#pragma once

#include <atomic>
#include <utility>
#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "events/EventHandler.h"
#include "events/EventKinds.h"
#include "events/MailSettings.h"

// One output or input pin of an I/O device.
struct IOPinInfo {
  DWORD dwPinID = 0;
  DWORD dwStartTime = 0;  // GetMsCount when switched on; 0 when off
  DWORD dwDuration = 0;   // ms; 0: no limit
};

// One I/O device (camera or I/O box) with its 16 output pins.
struct IODevInfo {
  IOPinInfo DOs[16];
};

class CEventActionManager : public CQvThread {
 public:
  CEventActionManager();
  ~CEventActionManager() override;

  // Starts the engine's thread; TRUE.
  BOOL Initialize();
  // Rules are evaluated from now on: TRUE when initialized and not running.
  BOOL Start();
  // Stops rule evaluation; the thread keeps running.
  BOOL Stop();
  // FALSE when not running; the stand-in fires nothing and gives FALSE.
  BOOL HandleExceptionEvent(EVENT_TYPE type);
  // The stand-in knows no box: "IOBOX %u" and FALSE.
  BOOL GetIOBOXName(unsigned long ioBoxId, QvString& name);
  // Replaces out with copies of the I/O devices.
  void GetIODevice(std::vector<IODevInfo>& out);
  // Switches the first output whose dwPinID is pinID: its start time becomes
  // GetMsCount() when on, 0 when off; a camera pin (device number 60000 +
  // 32 x camera + pin + 16) is set through CIPCamMonitor::SetDOLevel. FALSE
  // when no output has that pin.
  BOOL SetOutput(unsigned long pinID, bool on);

  // ---- Rule questions of the live server (stand-in: EventEnabledStandin.cpp)
  // Whether a rule for the event is active; the stand-in answers what
  // SetEventEnabled said (FALSE otherwise), whatever param and extra are.
  BOOL IsEventEnabled(int category, EVENT_TYPE type, const char* param, int extra);
  void SetEventEnabled(int category, EVENT_TYPE type, BOOL enabled);
  // Pushes the I/O boxes' input states to the live viewers; the stand-in
  // counts the calls.
  void TriggerIOBOXOnScreenNotify(int category, EVENT_TYPE type);
  int OnScreenNotifyCount() const { return m_onScreenNotifies; }

  // ---- Mail settings and address book (EventActionMail.cpp) ---------------
  // Each takes the option lock for its whole run.

  // Reads iniFilename (under the settings folder; must exist). FALSE when it
  // cannot be found or opened: settings and contacts then stay as they were.
  BOOL LoadSmtpEmail(const char* iniFilename);
  void GetHotlineOption(HotlineOption& option);
  void SetHotlineOption(const HotlineOption& option);
  int GetContactPersonCount();
  // "" when index is outside the book.
  QvString GetContactPersonName(int index);
  // The address of the first contact named exactly Name; "" when none.
  QvString GetContactPersonInfo(const char* Name, ContactType type);
  void GetAddressBook(std::vector<ContactInfo>& book);
  // The non-empty pieces of NameList between ";" appended to Result. No lock.
  static void FormatContactor(const QvString& NameList, std::vector<QvString>& Result);
  // Replaces the book (the file is not written). The stand-in holds no rules
  // to check against it: TRUE.
  BOOL SetAddressBook(const std::vector<ContactInfo>& book);
  CEventHandler& GetEventHandler() { return m_EventHandler; }

  // ---- Stand-in feed and readers ------------------------------------------
  void AddIODevice(const IODevInfo& device);
  std::vector<std::pair<DWORD, bool>> GetOutputLog();
  std::vector<EVENT_TYPE> GetExceptionEvents();

 protected:
  DWORD ThreadProc() override;

 private:
  std::atomic<bool> m_bInitialized;
  std::atomic<bool> m_bRunning;
  CQvCritSec m_csDevices;
  // Guarded by m_csDevices.
  std::vector<IODevInfo> m_devices;
  std::vector<std::pair<DWORD, bool>> m_outputLog;
  std::vector<EVENT_TYPE> m_exceptionEvents;
  std::vector<std::pair<int, EVENT_TYPE>> m_enabledEvents;  // guarded by m_csDevices
  std::atomic<int> m_onScreenNotifies{0};

  // The option lock: guards the mail settings and the address book.
  CQvCritSec m_OptionCritSec;
  HotlineOption m_HotlineOption;
  std::vector<ContactInfo> m_ContactList;
  CEventHandler m_EventHandler;  // no state shared between sends
};
