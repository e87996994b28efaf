// The event engine's evaluation: the thread's checks, power-on, windows,
// daily and exception rules, the live server's question, and firing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "EventTestEnv.h"
#include "record/RecordFileManager.h"

using eventtest::EngineTest;

namespace {

// Type 108 is the power-on rule, always active and with one action, so each firing shows up as
// exactly one recorded trigger. Because the file names an enabled power-on rule, the loader adds
// no default one beside it that could fire as well.
const std::string kPowerOnRule =
    "[System]\nEventCount=1\n[SystemEvent00]\nType=108\nEnable=1\nAlwaysActivate=1\n"
    "ActionCount=1\nActionType00=2\nActionOption00=cms\n";

// The recorded triggers' enable flags, in order.
std::vector<int> Enables() {
  std::vector<int> e;
  for (const RecordedTrigger& t : GetRecordedTriggers()) e.push_back(t.desc.bEnable ? 1 : 0);
  return e;
}

// Polls in real time, because the triggers come from the engine's own thread while the test's
// clock stands still. TRUE means at least n triggers, not exactly n. The look after the loop
// catches one that arrived during the last 5 ms sleep.
bool WaitForTriggers(size_t n, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (GetRecordedTriggers().size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return GetRecordedTriggers().size() >= n;
}

// Sets only the time of day, which is the part the window cases compare.
CDateTime At(int h, int m, int s = 0) {
  CDateTime t;
  t.SetTime(h, m, s);
  return t;
}

}  // namespace

// The boundary is exact. The first check comes at 799 ms; 798 ms later (1597) nothing may happen,
// and one more millisecond (1598, a gap of 799) brings the second check.
TEST_F(EngineTest, ThreadChecksMoreThan798MsApart) {
  WriteRules(kPowerOnRule);
  // The thread's first turn (which takes this flag) must pass before rules
  // run, so the first check is the one the clock below makes due.
  g_EmailNotifyModifyIni.SetValue(TRUE);
  // Initialize already brings up the thread, but rules run only after Start. The flag set above is
  // therefore taken by a turn that cannot fire anything.
  ASSERT_TRUE(m_engine.Initialize());
  // The wait is bounded at 5 s, so a thread that never takes the flag cannot hang the run.
  for (int waited = 0; g_EmailNotifyModifyIni.GetValue() && waited < 5000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The flag is taken in the course of a turn, not at its end. The pause lets the rest of that
  // turn pass before Start allows rules to run.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(m_engine.Start());
  EXPECT_TRUE(GetRecordedTriggers().empty());
  m_clock.Advance(799);
  ASSERT_TRUE(WaitForTriggers(1)) << "the first check fires power-on";
  EXPECT_EQ(Enables(), std::vector<int>{1});
  EXPECT_TRUE(vigiltest::FileExists(m_root.Path("/tmp/nvr_poweron")));
  m_clock.Advance(798);
  // A trigger that must not come can only be waited for: the real 300 ms give the thread its
  // chance to make a wrong check.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(GetRecordedTriggers().size(), 1u) << "798 ms: no second check";
  m_clock.Advance(1);
  ASSERT_TRUE(WaitForTriggers(2));
  // Power-on lasts one check: the first sends its actions with enable 1, the next sends them again
  // with enable 0.
  EXPECT_EQ(Enables(), (std::vector<int>{1, 0}));
}

// The engine sleeps until its next system check (799 ms on this frozen
// clock); a reload flag of the command loop and a stop still end the wait.
TEST_F(EngineTest, AReloadOrAStopWakesTheSleepingEngine) {
  WriteRules(kPowerOnRule);
  ASSERT_TRUE(m_engine.Initialize());
  // Gives the thread time to settle into its wait, so that what follows measures a wake-up and not
  // a start.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Returns the flag's final state, so running out of the 5 s is reported as a failure and not
  // taken for success.
  auto taken = [] {
    for (int waited = 0; g_EmailNotifyModifyIni.GetValue() && waited < 5000; waited += 2)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return !g_EmailNotifyModifyIni.GetValue();
  };
  auto start = std::chrono::steady_clock::now();
  // The flag is set before the wake. In the other order the thread could wake, find nothing to
  // take and go back to sleep.
  g_EmailNotifyModifyIni.SetValue(TRUE);
  m_engine.WakeForReload();
  ASSERT_TRUE(taken());
  // The limit lies below the 799 ms of a full wait, so a thread that slept on to its next check
  // would miss it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << "waited for the check";

  start = std::chrono::steady_clock::now();
  // UnInitialize has to end the same wait from the stop side; the time is measured afresh.
  m_engine.UnInitialize();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(EngineTest, PowerOnNotAgainAfterARestart) {
  WriteRules(kPowerOnRule);
  // An entry already there counts, a link included: nothing is created through it.
  std::string target = m_root.Path("/etc/nvr/planted");
  // The link dangles, since its target is never created. A look that followed the link would find
  // no marker and fire power-on, and creating the marker through it would make the target file;
  // the two checks at the end rule out both.
  ASSERT_EQ(symlink(target.c_str(), m_root.Path("/tmp/nvr_poweron").c_str()), 0);
  StartEngine();
  // Several checks in a row, since a power-on that was merely late would not show in the first.
  for (int i = 0; i < 3; ++i) m_engine.HandleSystemEvent();
  EXPECT_TRUE(GetRecordedTriggers().empty());
  EXPECT_FALSE(vigiltest::FileExists(target));
}

// A window whose start is later than its end runs over midnight: 22:00 to 06:00 holds 23:30 and
// 05:59 but not 12:00. The end minute belongs to the window, so 08:00 to 22:00 still holds
// 22:00:59 and shuts at 22:01. Equal ends give one minute, not a whole day: 00:00 to 00:00 holds
// 00:00:30 but not 00:01.
TEST_F(EngineTest, TimeWindows) {
  struct Case {
    CDateTime start, end, t;
    bool open;
  } cases[] = {
      {At(22, 0), At(6, 0), At(23, 30), true},  {At(22, 0), At(6, 0), At(5, 59), true},
      {At(22, 0), At(6, 0), At(12, 0), false},  {At(8, 0), At(22, 0), At(22, 0, 59), true},
      {At(8, 0), At(22, 0), At(22, 1), false},  {At(8, 0), At(22, 0), At(7, 59, 59), false},
      {At(0, 0), At(0, 0), At(0, 0, 30), true}, {At(0, 0), At(0, 0), At(0, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.t.GetHour()) + ":" + std::to_string(c.t.GetMinute()));
    EXPECT_EQ(CEventActionManager::TimeInRange(c.t, c.start, c.end) != 0, c.open);
  }
}

// The rows cover a rule checked twice within its minute, a rule whose first check comes a minute
// late at 07:16 and still fires, and a rule at 23:59 that must not fire again once the time of day
// has wrapped to 00:00.
TEST_F(EngineTest, DailyRuleFiresOnceADay) {
  struct Case {
    int hour, minute;
    std::vector<std::pair<int, int>> checks;  // times of day checked, in order
    size_t fired;
  } cases[] = {
      {7, 15, {{7, 14}, {7, 15}, {7, 15}, {7, 16}, {7, 30}, {8, 0}}, 1},
      {7, 15, {{7, 16}, {7, 16}, {7, 17}}, 1},
      {23, 59, {{23, 58}, {23, 59}, {0, 0}, {0, 1}, {12, 0}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    // The recorded triggers pile up across rows, so each row starts from none and compares its own
    // count.
    ClearRecordedTriggers();
    WriteRules("[System]\nEventCount=2\n[SystemEvent00]\nType=104\nEnable=1\nAlwaysActivate=1\nExecTimeHour=" +
               std::to_string(c.hour) + "\nExecTimeMinute=" + std::to_string(c.minute) +
               "\nActionCount=1\nActionType00=0\nActionOption00=Ann\n"
               "[SystemEvent01]\nType=108\nEnable=1\n");  // no default power-on rule
    // With the marker in place power-on counts as already reported, which leaves the daily rule as
    // the only source of triggers.
    vigiltest::WriteFile(m_root.Path("/tmp/nvr_poweron"), "");
    // A missing action object shows that the engine has not been started yet. Only the first row
    // starts it; the later rows reuse the running engine.
    if (!m_engine.GetNotifyAction(0)) StartEngine();
    // The explicit load puts this row's file into force, also when the engine was already running
    // with the rules of the row before.
    ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
    for (auto& hm : c.checks) {
      // Half past the minute: a rule set for 07:15 has to fire at 07:15:30, not only on the full
      // minute.
      SetTimeOfDay(hm.first, hm.second, 30);
      m_engine.HandleSystemEvent();
    }
    EXPECT_EQ(GetRecordedTriggers().size(), c.fired);
  }
}

// The search stops at the first rule of the type and does not look at its window. At 12:00 the 8
// to 9 o'clock rule fires, and the always active one behind it never does.
TEST_F(EngineTest, ExceptionRulesFireTheFirstOnly) {
  WriteRules(
      "[System]\nEventCount=2\n"
      "[SystemEvent00]\nType=105\nEnable=1\nStartTimeHour=8\nEndTimeHour=9\n"
      "ActionCount=1\nActionType00=1\nActionOption00=first\n"
      "[SystemEvent01]\nType=105\nEnable=1\nAlwaysActivate=1\nActionCount=1\nActionType00=1\nActionOption00=second\n");
  ASSERT_TRUE(m_engine.Initialize());
  SetTimeOfDay(12, 0);  // outside the first rule's window
  EXPECT_FALSE(m_engine.HandleExceptionEvent(System_UnableAccessFTP)) << "stopped";
  EXPECT_TRUE(GetRecordedTriggers().empty());
  ASSERT_TRUE(m_engine.Start());
  EXPECT_TRUE(m_engine.HandleExceptionEvent(System_UnableAccessFTP));
  EXPECT_TRUE(m_engine.HandleExceptionEvent(System_UnableAccessFTP));
  // No rule in the file has this type, so the answer is FALSE although the engine is running.
  EXPECT_FALSE(m_engine.HandleExceptionEvent(System_UnfinishedBackup));
  auto triggers = GetRecordedTriggers();
  // Two reports of the same exception give two triggers; the second is not held back as a repeat.
  ASSERT_EQ(triggers.size(), 2u);
  for (const RecordedTrigger& t : triggers) {
    EXPECT_EQ(t.desc.szParam, "first");
    EXPECT_TRUE(t.desc.bEnable);
  }
  ASSERT_TRUE(m_engine.Stop());
  EXPECT_FALSE(m_engine.HandleExceptionEvent(System_UnableAccessFTP));
  // Stopping an engine that is already stopped is answered with FALSE.
  EXPECT_FALSE(m_engine.Stop());
}

TEST_F(EngineTest, IsEventEnabledTable) {
  // Must be set before the rules are read: the loader drops a digital-input rule whose pin is not
  // enabled for its slot. 0xffff enables pins 0 to 15.
  g_InputPinEnable[0] = 0xffff;
  WriteRules(
      "[Camera01]\nEventCount=2\n"
      "[Camera01Event00]\nType=50\nEnable=1\nStartTimeHour=8\nEndTimeHour=9\n"  // first decides
      "[Camera01Event01]\nType=50\nEnable=1\nAlwaysActivate=1\n"
      "[Camera02]\nEventCount=1\n[Camera02Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "[DigitalInput]\nEventCount=2\n"
      "[DigitalInputEvent00]\nType=200\nEnable=1\nModule=Camera 1\nPin=0\nStartTimeHour=8\nEndTimeHour=9\n"
      "[DigitalInputEvent01]\nType=200\nEnable=1\nModule=Camera 1\nPin=1\nAlwaysActivate=1\n"
      "[System]\nEventCount=1\n[SystemEvent00]\nType=100\nEnable=1\nAlwaysActivate=1\n");
  ASSERT_TRUE(m_engine.Initialize());
  SetTimeOfDay(12, 0);
  char camera1[64] = "Camera 1";
  char camera2[64] = "Camera 2";
  // Eight characters that fill the array with no closing zero. The table passes the length 8, so
  // the engine has to stop at the end of the buffer and refuse the text.
  char unterminated[8] = {'C', 'a', 'm', 'e', 'r', 'a', ' ', '1'};
  // Camera categories count from 1. For a camera the first rule of the type decides, so the always
  // active rule behind it does not help at 12:00. For digital inputs a later open rule of the same
  // module is enough, as pin 1 shows beside the shut pin 0. Type 107 is answered although the file
  // holds only type 100, because the loader derives it.
  struct Case {
    const char* name;
    EVENT_CATEGORY category;
    EVENT_TYPE type;
    const void* info;
    int len;
    bool enabled;
  } cases[] = {
      {"camera first rule shut", static_cast<EVENT_CATEGORY>(1), Event_SignalLost, nullptr, -1, false},
      {"camera 2 motion", static_cast<EVENT_CATEGORY>(2), EVENT_ONEDGE_MOTION, nullptr, -1, true},
      {"camera 2 no rule", static_cast<EVENT_CATEGORY>(2), Event_SignalLost, nullptr, -1, false},
      {"camera 10", static_cast<EVENT_CATEGORY>(10), Event_SignalLost, nullptr, -1, false},
      {"input: a later rule", Category_Digital_Input, Digital_Input, camera1, 64, true},
      {"input: other module", Category_Digital_Input, Digital_Input, camera2, 64, false},
      {"input: no length", Category_Digital_Input, Digital_Input, camera1, 0, false},
      {"input: no text", Category_Digital_Input, Digital_Input, nullptr, 64, false},
      {"input: unterminated", Category_Digital_Input, Digital_Input, unterminated, 8, false},
      {"system 100", Category_System, System_DiskExhausted, nullptr, -1, true},
      {"system 107 derived", Category_System, System_DiskAbnormal, nullptr, -1, true},
      {"system 105 none", Category_System, System_UnableAccessFTP, nullptr, -1, false},
      {"other category", static_cast<EVENT_CATEGORY>(301), Event_SignalLost, nullptr, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(m_engine.IsEventEnabled(c.category, c.type, c.info, c.len) != 0, c.enabled);
  }
  // Inside the first rule's window the same question turns to yes, so it was the window that shut
  // it.
  SetTimeOfDay(8, 30);
  EXPECT_TRUE(m_engine.IsEventEnabled(static_cast<EVENT_CATEGORY>(1), Event_SignalLost, nullptr, -1));
  std::string log = ReadAssertLog();
  size_t n = 0;
  // Counts the log entries about module text. Three rows must each leave one: no length, no text
  // and no closing zero. A module that merely has no rule is not logged.
  for (size_t p = log.find("module text"); p != std::string::npos; p = log.find("module text", p + 1)) ++n;
  EXPECT_EQ(n, 3u);
}

TEST_F(EngineTest, TriggerActionsLogsPushesAndRunsActionsInOrder) {
  std::string day = m_root.Dir() + "/day";
  vigiltest::MakeDirs(day);
  CQvLogD eventLog("event.log");
  ASSERT_TRUE(eventLog.Start(day.c_str()));
  // The engine logs through this global pointer, which here names an object local to the test. It
  // is cleared again before that log is stopped.
  g_pEventLogd = &eventLog;
  g_CameraID.Set(1, "7002");
  // Entry 3 of the box table belongs to slot 12, the slot used for the box below.
  g_statInfo.g_IOBOXDeviceID[3] = 51003;
  // Slots 1 and 12 need enabled pins, or the loader would drop both digital-input rules.
  g_InputPinEnable[1] = 0xffff;
  g_InputPinEnable[12] = 0xffff;
  WriteRules(
      "[Camera02]\nEventCount=1\n[Camera02Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n"
      "ActionCount=3\nActionType00=4\nActionOption00=a\nActionType01=8\nActionOption01=skipped\n"
      "ActionType02=1\nActionOption02=c\n"
      "[DigitalInput]\nEventCount=2\n"
      "[DigitalInputEvent00]\nType=200\nEnable=1\nModule=Camera 2\nPin=3\nAlwaysActivate=1\n"
      "[DigitalInputEvent01]\nType=200\nEnable=1\nModule=IOBox 51003\nPin=2\nAlwaysActivate=1\n"
      "[System]\nEventCount=1\n[SystemEvent00]\nType=100\nEnable=1\nAlwaysActivate=1\n");
  ASSERT_TRUE(m_engine.Initialize());
  eventtest::ViewerChannel viewer(*m_server, 1);
  IODevInfo camera2;  // slot 1 and box slot 12 have records, slot 5 none
  camera2.cam_id = 1;
  camera2.szName = "Camera 2";
  camera2.DIs[3].dwPinID = 60035;
  // The registry supplies the pin ids in the pushes, so both devices must be in it before the
  // first firing.
  m_engine.Registry().AddIODevice(camera2);
  IODevInfo box;
  box.cam_id = 12;
  box.szName = "IOBox 51003";
  box.bIsIOBOX = TRUE;
  box.dwIOBOXID = 51003;
  box.DIs[2].dwPinID = 61234;
  m_engine.Registry().AddIODevice(box);
  // These are copies: setting bValue on them below leaves the engine's own rules as they were.
  auto motion = m_engine.GetChannelRules(1);
  auto inputs = m_engine.GetDigitalInputRules();
  auto systemRules = m_engine.GetSystemRules();
  ASSERT_EQ(motion.size(), 1u);
  ASSERT_EQ(inputs.size(), 2u);
  SetTimeOfDay(10, 0);
  CDateTime now = CDateTime::GetPresentTime();

  motion[0].bValue = TRUE;
  m_engine.TriggerActions(motion[0], now, 1);
  EXPECT_TRUE(g_statInfo.g_bMotionOnEdgeHappened[1].load());
  auto triggers = GetRecordedTriggers();
  // Three actions are configured, but the one of type 8 produces no trigger. The other two keep
  // their order and their own options.
  ASSERT_EQ(triggers.size(), 2u);
  EXPECT_EQ(triggers[0].type, Notify_OnScreen);
  EXPECT_EQ(triggers[0].desc.szParam, "a");
  EXPECT_EQ(triggers[1].type, Notify_DigitalOutput);
  EXPECT_EQ(triggers[1].desc.szParam, "c");
  EXPECT_EQ(triggers[1].desc.szEventDesc, "Motion");
  EXPECT_EQ(triggers[1].desc.iChannel, 1);

  inputs[0].bValue = TRUE;
  m_engine.TriggerActions(inputs[0], now, 1);
  // The bit is that of the rule's pin: pin 3 gives 1 << 3, which is 0x8.
  EXPECT_EQ(g_statInfo.g_bDigitalInputHappened[1].load(), 0x8u);
  inputs[1].bValue = TRUE;
  m_engine.TriggerActions(inputs[1], now, 5);  // box input fired with a camera slot: no bit
  EXPECT_EQ(g_statInfo.g_bDigitalInputHappened[5].load(), 0u);
  m_engine.TriggerActions(inputs[1], now, 12);
  // The box's own slot does record the input: pin 2 gives 1 << 2, which is 0x4. Firing the same
  // rule with bValue FALSE clears the bit again.
  EXPECT_EQ(g_statInfo.g_bDigitalInputHappened[12].load(), 0x4u);
  inputs[1].bValue = FALSE;
  m_engine.TriggerActions(inputs[1], now, 12);
  EXPECT_EQ(g_statInfo.g_bDigitalInputHappened[12].load(), 0u);

  // The one rule of type 100 was loaded as 107, 109, 100 and the default 108, and they fire in
  // that order. Slot -1 stands for no device.
  for (EventItem& r : systemRules) {
    r.bValue = TRUE;
    m_engine.TriggerActions(r, now, -1);
  }

  // A camera slot pushes the camera's id (empty text: 0), then the pin id
  // (-1 for a slot without a record); system events carry no device.
  auto device = [](DWORD id, int type, int enable) {
    // Builds the body a viewer receives for a device event. The id is a DWORD, so a missing pin's
    // -1 is expected as 4294967295.
    return "DeviceID:" + std::to_string(id) + "\r\nEventType:" + std::to_string(type) +
           "\r\nEventMsg:\r\nEventEnable:" + std::to_string(enable) + "\r\n";
  };
  auto system = [](int type) { return "EventType:" + std::to_string(type) + "\r\nEventEnable:1\r\n"; };
  // Power-on is never pushed.
  EventItem powerOn;
  powerOn.type = System_Poweron;
  powerOn.bValue = TRUE;
  m_engine.TriggerActions(powerOn, now, -1);
  // The order is part of the check. A camera input gives two pushes, camera id and then pin id,
  // while the box slot gives only the pin id. So slot 1 sends 7002 and 60035, slot 5 sends 0 and
  // -1, and slot 12 sends 61234 once for on and once for off.
  EXPECT_EQ(viewer.EventBodies(),
            (std::vector<std::string>{device(7002, 400, 1), device(7002, 200, 1), device(60035, 200, 1),
                                      device(0, 200, 1), device(0xFFFFFFFF, 200, 1), device(61234, 200, 1),
                                      device(61234, 200, 0), system(107), system(109), system(100)}));

  // The text is read back from the file, so it must be flushed there first.
  ASSERT_TRUE(eventLog.FlushToFile());
  std::string text = vigiltest::ReadFile(day + "/event.log");
  EXPECT_NE(text.find("(400,7002) Camera 2 motion detected"), std::string::npos) << text;
  EXPECT_NE(text.find("(200,7002) The input#3 of Camera 2 is on"), std::string::npos) << text;
  // A box has no camera id, so the place after the type stays empty in the log line.
  EXPECT_NE(text.find("(200,) The input#2 of IOBox 51003 is off"), std::string::npos) << text;
  EXPECT_NE(text.find("(100,) Disk Exhausted"), std::string::npos) << text;
  // The derived rule 107 is pushed to viewers but leaves no line in the event log.
  EXPECT_EQ(text.find("(107,"), std::string::npos) << text;
  g_pEventLogd = nullptr;
  eventLog.Stop();
  // The ids are global and would otherwise still name slot 1 in the tests that follow.
  g_CameraID.Clear();
}

// A firing pushes to the live server the engine was given, with the camera
// ids it was given, in the push and in the log line, whichever the daemon's
// globals name.
TEST_F(EngineTest, AFiringReachesTheEnginesOwnViewersAndCameraIds) {
  // Clears the global ids on every way out, including an ASSERT that returns from the middle of
  // the test.
  struct ClearIds {
    ~ClearIds() { g_CameraID.Clear(); }
  } clearIds;
  std::string day = m_root.Dir() + "/day";
  vigiltest::MakeDirs(day);
  CQvLogD eventLog("event.log");
  ASSERT_TRUE(eventLog.Start(day.c_str()));
  g_pEventLogd = &eventLog;
  // With no global server, a push that still went through the global could not reach the viewer.
  g_pQvspServer = nullptr;
  g_CameraID.Set(1, "7002");
  CChannelTextTable<64> ids;
  // The same slot has 7002 in the global table and 8002 in the engine's own, so the id that
  // appears tells which table was read.
  ids.Set(1, "8002");
  m_engine.SetActionPeers({m_server.get(), nullptr, &ids});
  WriteRules("[Camera02]\nEventCount=1\n[Camera02Event00]\nType=400\nEnable=1\nAlwaysActivate=1\n");
  ASSERT_TRUE(m_engine.Initialize());
  eventtest::ViewerChannel viewer(*m_server, 1);
  auto motion = m_engine.GetChannelRules(1);
  ASSERT_EQ(motion.size(), 1u);
  motion[0].bValue = TRUE;
  m_engine.TriggerActions(motion[0], CDateTime::GetPresentTime(), 1);
  EXPECT_EQ(viewer.EventBodies(),
            (std::vector<std::string>{"DeviceID:8002\r\nEventType:400\r\nEventMsg:\r\nEventEnable:1\r\n"}));
  ASSERT_TRUE(eventLog.FlushToFile());
  std::string text = vigiltest::ReadFile(day + "/event.log");
  EXPECT_NE(text.find("(400,8002) Camera 2 motion detected"), std::string::npos) << text;
  g_pEventLogd = nullptr;
  eventLog.Stop();
}

TEST_F(EngineTest, DiskRulesFollowTheRecordStore) {
  WriteRules("[System]\nEventCount=1\n[SystemEvent00]\nType=100\nEnable=1\nAlwaysActivate=1\n");
  eventtest::ViewerChannel viewer(*m_server, 1);
  SetTimeOfDay(10, 0);
  // The engine's thread reads the store's pointer: it is set before the start.
  CRecordFileManager record;
  g_pRecordFileManager = &record;
  record.SetDiskStates(FALSE, FALSE);
  StartEngine();
  m_engine.HandleSystemEvent();
  EXPECT_TRUE(viewer.EventBodies(200).empty());

  // The first state is the full disk, the second the abnormal one.
  record.SetDiskStates(TRUE, FALSE);
  m_engine.HandleSystemEvent();
  EXPECT_EQ(viewer.EventBodies(), std::vector<std::string>{"EventType:100\r\nEventEnable:1\r\n"});

  // The abnormal state is looked at once a minute at most, a minute of the
  // monotonic clock: a wall clock set back an hour meanwhile changes nothing.
  record.SetDiskStates(FALSE, TRUE);
  m_clock.Advance(30000);
  m_engine.HandleSystemEvent();
  // One check shows both rules. The full disk has cleared, so type 100 is sent once more with
  // enable 0. The abnormal state is already set but not reported, as only 30 s have passed since
  // it was last looked at.
  EXPECT_EQ(viewer.EventBodies(), std::vector<std::string>{"EventType:100\r\nEventEnable:0\r\n"});
  SetTimeOfDay(9, 0, 30);
  // 30 s and 31 s make 61 s on the monotonic clock, past the 60 s interval, although the wall
  // clock went from 10:00 back to 09:00:30.
  m_clock.Advance(31000);
  m_engine.HandleSystemEvent();
  EXPECT_EQ(viewer.EventBodies(), std::vector<std::string>{"EventType:107\r\nEventEnable:1\r\n"});
  // The engine's thread reads the store through the global pointer, so it has to end before the
  // pointer is cleared and the local store goes away.
  m_engine.UnInitialize();
  g_pRecordFileManager = nullptr;
}

// A rule file of 8,000 sections, reloaded as saved and renumbered (its
// first rule deleted): a viewer's login question, which waits for the
// event lock, never waits for the file's reading.
TEST_F(EngineTest, AReloadOfThousandsOfRulesKeepsQuestionsWaitingBriefly) {
  // The sections are numbered from 00, but each option keeps its rule's first number. With first =
  // 1, section 00 holds option 1 and there are 7,999 rules, each the same rule as before one
  // section further down.
  auto rules = [](int first) {
    std::string text = "[Camera01]\nEventCount=" + std::to_string(8000 - first) + "\n";
    for (int n = first; n < 8000; ++n)
      text += "[Camera01Event" + std::string(n - first < 10 ? "0" : "") + std::to_string(n - first) +
              "]\nType=400\nEnable=1\nAlwaysActivate=1\nActionCount=1\nActionType00=4\nActionOption00=" +
              std::to_string(n) + "\n";
    return text;
  };
  WriteRules(rules(0));
  ASSERT_TRUE(m_engine.Initialize());
  ASSERT_EQ(m_engine.GetChannelRules(0).size(), 8000u);
  std::atomic<bool> done{false};
  std::atomic<long long> longest{0};
  std::thread asker([&] {
    while (!done.load()) {
      const auto begin = std::chrono::steady_clock::now();
      m_engine.IsEventEnabled(static_cast<EVENT_CATEGORY>(1), EVENT_ONEDGE_MOTION, nullptr, 0);
      const long long ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
      // Only this thread writes the value, so a plain compare and store loses nothing.
      if (ms > longest.load()) longest = ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The longest reload sets the limit for the longest question: half of it, but at least 250 ms. A
  // reload of 6000 ms allows 3000, while one of 300 ms still allows 250 and not 150.
  long long reloads = 0;
  // First the same file again, then the renumbered one, then the renumbered one unchanged.
  for (int first : {0, 1, 1}) {
    WriteRules(rules(first));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
    reloads = std::max<long long>(
        reloads,
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count());
  }
  done = true;
  // Joined before the figure is read, so the last question is counted too.
  asker.join();
  printf("8,000 sections: the longest reload %lld ms, the longest login question %lld ms\n", reloads, longest.load());
  EXPECT_EQ(m_engine.GetChannelRules(0).size(), 7999u);
  // The reload that read the file under the lock held a question as long as
  // itself (8.5 s). A question waits now only for the rules' swap and the
  // carrying of their state, a part of the reload that grows on a starved
  // machine (1003 ms beside a reload of 6860 ms, 729 beside 2453 on two
  // busy cores): half the longest reload still tells the two apart.
  EXPECT_LT(longest.load(), std::max<long long>(reloads / 2, 250));
}

TEST_F(EngineTest, ReloadsAreSeenWholeByConcurrentQuestions) {
  const std::string withRule =
      "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=50\nEnable=1\nAlwaysActivate=1\n"
      "[Camera02]\nEventCount=1\n[Camera02Event00]\nType=50\nEnable=1\nAlwaysActivate=1\n";
  const std::string without = "[Camera01]\nEventCount=0\n[Camera02]\nEventCount=0\n";
  WriteRules(withRule);
  ASSERT_TRUE(m_engine.Initialize());
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> askers;
  for (int i = 0; i < 8; ++i) {
    askers.emplace_back([&] {
      while (!done.load()) {
        // The two questions are separate calls and a reload may fall between them, so differing
        // answers are no error and are not compared. What is counted is an answer that is neither
        // TRUE nor FALSE.
        BOOL a = m_engine.IsEventEnabled(static_cast<EVENT_CATEGORY>(1), Event_SignalLost, nullptr, -1);
        BOOL b = m_engine.IsEventEnabled(static_cast<EVENT_CATEGORY>(2), Event_SignalLost, nullptr, -1);
        (void)b;
        if (a != TRUE && a != FALSE) torn++;
      }
    });
  }
  for (int i = 0; i < 100; ++i) {
    // Even rounds write the file without rules and odd ones the file with them, so every reload
    // changes the answer while the askers run.
    WriteRules(i % 2 ? withRule : without);
    ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
  }
  done = true;
  for (auto& t : askers) t.join();
  EXPECT_EQ(torn.load(), 0);
}
