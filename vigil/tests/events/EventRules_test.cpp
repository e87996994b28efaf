// The event rule file "eventaction.ini" as the engine reads and writes it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "EventTestEnv.h"
#include "events/EventRuleReload.h"
#include "events/NotifyAction.h"
#include "support/FarCount.h"

using eventtest::EngineTest;

namespace {

// Five characters and the closing zero fit the buffer. Seconds are left out because the rule file
// sets windows to the minute.
std::string Hm(const CDateTime& t) {
  char buf[8];
  snprintf(buf, sizeof(buf), "%02d:%02d", t.GetHour(), t.GetMinute());
  return buf;
}

// Plain ints let a whole rule list be compared with a literal one, order included, and print
// readably on a failure.
std::vector<int> Types(const std::vector<EventItem>& rules) {
  std::vector<int> t;
  for (const EventItem& r : rules) t.push_back(static_cast<int>(r.type));
  return t;
}

}  // namespace

TEST_F(EngineTest, CameraRuleWindowsAndDrops) {
  ASSERT_TRUE(m_engine.Initialize());
  // A negative part replaces the whole time, not just that part: hour -1 with minute 30 becomes
  // 07:00, not 07:30, and 18 with minute -5 becomes 17:00. Missing keys are no such case; they
  // read as 0 and give 00:00. AlwaysActivate leaves the stored window untouched.
  struct Case {
    const char* name;
    std::string keys;
    const char* start;
    const char* end;
    bool always;
  } cases[] = {
      {"negative start and end", "StartTimeHour=-1\nStartTimeMinute=30\nEndTimeHour=18\nEndTimeMinute=-5\n", "07:00",
       "17:00", false},
      {"no time keys", "", "00:00", "00:00", false},
      {"set window, always", "StartTimeHour=22\nStartTimeMinute=0\nEndTimeHour=6\nEndTimeMinute=0\nAlwaysActivate=1\n",
       "22:00", "06:00", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's keys land in the first section, since they stand before the next header. The
    // second section is there only to be dropped.
    WriteRules("[Camera01]\nEventCount=2\n[Camera01Event00]\nType=400\nEnable=1\n" + c.keys +
               "[Camera01Event01]\nType=50\nEnable=0\n");
    ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
    auto rules = m_engine.GetChannelRules(0);
    ASSERT_EQ(rules.size(), 1u);  // the disabled one is dropped
    // The file holds no name; it comes from the type, here 400.
    EXPECT_EQ(rules[0].name, "Motion");
    // The category counts cameras from 1 while GetChannelRules counts from 0, so Camera01 is
    // category 1 in channel 0.
    EXPECT_EQ(rules[0].category, 1);
    EXPECT_EQ(Hm(rules[0].startTime), c.start);
    EXPECT_EQ(Hm(rules[0].endTime), c.end);
    EXPECT_EQ(rules[0].always, c.always ? TRUE : FALSE);
    // Loading a motion rule also marks its channel as started. Channel 1 has no rule and stays
    // unmarked.
    EXPECT_TRUE(g_statInfo.g_bMotionOnEdgeStartedForEvent[0].load());
    EXPECT_FALSE(g_statInfo.g_bMotionOnEdgeStartedForEvent[1].load());
  }
}

TEST_F(EngineTest, SystemRulesDerivedAndDefault) {
  ASSERT_TRUE(m_engine.Initialize());
  // Type 100 brings two derived rules, placed before it, and a default power-on rule comes last
  // when the file has no enabled one. A disabled power-on rule is dropped like other disabled
  // rules, so the default takes its place. An unknown type such as 150 is kept with an empty name,
  // but -1 is dropped.
  struct Case {
    const char* name;
    std::string system;
    std::vector<int> types;
    std::vector<std::string> names;
  } cases[] = {
      {"disk full gives three",
       "EventCount=1\n[SystemEvent00]\nType=100\nEnable=1\n",
       {107, 109, 100, 108},
       {"Disk Abnormal", "Disk Abnormal", "Disk Space Exhausted", "Power-on Notification"}},
      {"enabled power-on: no default",
       "EventCount=1\n[SystemEvent00]\nType=108\nEnable=1\n",
       {108},
       {"Power-on Notification"}},
      {"disabled power-on: default",
       "EventCount=1\n[SystemEvent00]\nType=108\nEnable=0\n",
       {108},
       {"Power-on Notification"}},
      {"out of range kept",
       "EventCount=2\n[SystemEvent00]\nType=150\nEnable=1\n[SystemEvent01]\nType=-1\nEnable=1\n",
       {150, 108},
       {"", "Power-on Notification"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRules("[System]\n" + c.system);
    ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
    auto rules = m_engine.GetSystemRules();
    EXPECT_EQ(Types(rules), c.types);
    std::vector<std::string> names;
    for (const EventItem& r : rules) names.push_back(r.name);
    EXPECT_EQ(names, c.names);
  }
  // The derived rules' modes, and the default rule's form.
  WriteRules("[System]\nEventCount=1\n[SystemEvent00]\nType=100\nEnable=1\n");
  ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
  auto rules = m_engine.GetSystemRules();
  // The first rule is the derived 107, which looks at the disk once in 60000 ms. The second, 109,
  // is an exception rule: it has the same name but another mode.
  EXPECT_EQ(rules[0].execInterval, 60000u);
  EXPECT_EQ(rules[0].eventMode, EVENT_MODE_NORMAL);
  EXPECT_EQ(rules[1].eventMode, EVENT_MODE_EXCEPTION);
  // The default rule belongs to no category of the file, which tells it from a power-on rule that
  // was read.
  EXPECT_EQ(rules[3].category, Category_Invalid);
  EXPECT_TRUE(rules[3].enable && rules[3].always);
  // The assert log keeps its text across reloads, so the entry made by the row with type 150 is
  // still there.
  EXPECT_NE(ReadAssertLog().find("system event type 150"), std::string::npos) << "from the table above";
}

// The four entries cover the cases apart: a known kind, the kind 7 that has no action object, the
// kind -1 that is dropped, and a known kind behind the dropped one.
TEST_F(EngineTest, ActionEntries) {
  ASSERT_TRUE(m_engine.Initialize());
  WriteRules(
      "[System]\nEventCount=1\n[SystemEvent00]\nType=105\nEnable=1\nActionCount=4\n"
      "ActionType00=4\nActionOption00=0,1\nActionType01=7\nActionOption01=inert\n"
      "ActionType02=-1\nActionOption02=dropped\nActionType03=0\nActionOption03=Ann;Bob\n");
  ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
  auto rules = m_engine.GetSystemRules();
  ASSERT_FALSE(rules.empty());
  // Only the -1 entry is gone, so the mail action numbered 03 in the file now stands at index 2.
  ASSERT_EQ(rules[0].action.size(), 3u);
  EXPECT_EQ(rules[0].action[0].option, "0,1");
  ASSERT_NE(rules[0].action[0].pAction, nullptr);
  EXPECT_EQ(rules[0].action[0].pAction->getType(), Notify_OnScreen);
  EXPECT_EQ(rules[0].action[1].option, "inert");
  // The entry stays with its option but without an action object, so code that walks the actions
  // has to expect a null pointer.
  EXPECT_EQ(rules[0].action[1].pAction, nullptr);
  EXPECT_EQ(rules[0].action[2].pAction->getType(), Notify_EMail);
  EXPECT_EQ(rules[0].eventMode, EVENT_MODE_EXCEPTION);
  EXPECT_EQ(rules[0].name, "Unable to Access FTP");

  std::string saved = m_root.Path("/etc/nvr/saved.ini");
  vigiltest::WriteFile(saved, "");  // the writer rewrites an existing file
  // The second argument names a file for the backup; null asks for none.
  ASSERT_TRUE(m_engine.SaveEventAction(saved.c_str(), nullptr));
  std::string text = vigiltest::ReadFile(saved);
  // An entry without an action object is written as -1, whatever its number was. Type 7 thus
  // becomes -1 in the saved file, and a load of that file would drop it.
  EXPECT_NE(text.find("ActionType01=-1"), std::string::npos) << text;
}

// Counts in the rule file are clamped to the sections and action keys
// present before any loop: the largest counts load at once and keep what is
// there, a gap in the numbering included.
TEST_F(EngineTest, HugeCountsAreClampedToWhatIsPresent) {
  ASSERT_TRUE(m_engine.Initialize());
  const std::string huge = "2147483647";
  // Camera01 starts at section 01 with 00 missing, the digital inputs have a count but no section
  // at all, and the actions skip 01. None of these gaps may end the reading early.
  WriteRules("[Camera01]\nEventCount=" + huge +
             "\n[Camera01Event01]\nType=50\nEnable=1\nAlwaysActivate=1\n"
             "[DigitalInput]\nEventCount=" +
             huge +
             "\n"
             "[System]\nEventCount=" +
             huge + "\n[SystemEvent00]\nType=105\nEnable=1\nActionCount=" + huge +
             "\nActionType00=4\nActionOption00=0,1\nActionType02=0\nActionOption02=Ann\n");
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
  // Counting up to 2147483647 section by section would take far longer than these two seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
  auto rules = m_engine.GetSystemRules();
  ASSERT_FALSE(rules.empty());
  EXPECT_EQ(rules[0].type, 105);
  // Entries 00 and 02 are present, so the list holds two. The missing 01 leaves no empty place,
  // and Ann, numbered 02 in the file, is at index 1.
  EXPECT_EQ(rules[0].action.size(), 2u);
  EXPECT_EQ(rules[0].action[1].option, "Ann");
  EXPECT_EQ(Types(m_engine.GetChannelRules(0)), std::vector<int>{50});
}

// A section or an action numbered far beyond the others costs what the file
// holds: it is read in its place, and nothing loops up to its number.
TEST_F(EngineTest, FarNumberedSectionsCostWhatTheFileHolds) {
  ASSERT_TRUE(m_engine.Initialize());
  // Bit 0 enables pin 0 of the first camera, without which the far digital-input rule would be
  // dropped for its pin and not for its number.
  g_InputPinEnable[0] = 0x1;
  // Here the count does not help as a limit, since it is larger than the far section numbers. Only
  // going by the sections and keys that are present keeps the work small.
  WriteRules(
      "[Camera01]\nEventCount=2000000000\n[Camera01Event00]\nType=400\nEnable=1\n"
      "[Camera01Event100000000]\nType=50\nEnable=1\nActionCount=2000000000\nActionType00=4\n"
      "ActionType100000000=0\nActionOption100000000=Ann\n"
      "[DigitalInput]\nEventCount=2000000000\n"
      "[DigitalInputEvent100000000]\nType=200\nEnable=1\nModule=Camera 1\nPin=0\n"
      "[System]\nEventCount=2000000000\n[SystemEvent999999999]\nType=105\nEnable=1\n");
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
  const auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_LT(took, vigiltest::kFarCountBound);
  const auto cam = m_engine.GetChannelRules(0);
  // The rules come in the order of their section numbers, with the far one directly behind section
  // 00.
  EXPECT_EQ(Types(cam), (std::vector<int>{400, 50}));
  ASSERT_EQ(cam.size(), 2u);
  ASSERT_EQ(cam[1].action.size(), 2u);
  EXPECT_EQ(cam[1].action[1].option, "Ann");
  EXPECT_EQ(m_engine.GetDigitalInputRules().size(), 1u);
  // The far system rule is read, and the default power-on rule follows it as with any file that
  // names none.
  EXPECT_EQ(Types(m_engine.GetSystemRules()), (std::vector<int>{105, 108}));
}

// "ManualCancel" reads back as the writer writes it; missing, it is off.
TEST_F(EngineTest, ManualCancelReadsBackAsWritten) {
  ASSERT_TRUE(m_engine.Initialize());
  WriteRules(
      "[Camera01]\nEventCount=3\n[Camera01Event00]\nType=400\nEnable=1\nManualCancel=1\n"
      "[Camera01Event01]\nType=50\nEnable=1\nManualCancel=0\n"
      "[Camera01Event02]\nType=50\nEnable=1\n");
  ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
  // Reads the flags anew from the engine on each call, so the same check can be made before and
  // after the round trip.
  auto manuals = [&] {
    std::vector<int> m;
    for (const EventItem& r : m_engine.GetChannelRules(0)) m.push_back(r.manual ? 1 : 0);
    return m;
  };
  EXPECT_EQ(manuals(), (std::vector<int>{1, 0, 0}));
  const std::string path = m_root.Path("/etc/nvr/eventaction.ini");
  // Saves over the file that was loaded. The load that follows therefore reads the writer's text
  // and not the test's, and the missing key must still come back as off.
  ASSERT_TRUE(m_engine.SaveEventAction(path.c_str(), nullptr));
  ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
  EXPECT_EQ(manuals(), (std::vector<int>{1, 0, 0}));
}

TEST_F(EngineTest, DigitalInputRulesGatedBySlotAndPin) {
  ASSERT_TRUE(m_engine.Initialize());
  // Entry 2 of the box table stands for slot 11, so the module text "IOBox 51007" leads to the pin
  // mask of that slot.
  g_statInfo.g_IOBOXDeviceID[2] = 51007;
  // The masks hold one bit per pin: pin 1 is 1 << 1 = 0x2 and pin 3 is 1 << 3 = 0x8.
  g_InputPinEnable[1] = 0x2;   // camera 2, pin 1
  g_InputPinEnable[11] = 0x8;  // box slot 11, pin 3
  WriteRules(
      "[DigitalInput]\nEventCount=6\n"
      "[DigitalInputEvent00]\nType=200\nEnable=1\nModule=Camera 2\nPin=1\n"
      "[DigitalInputEvent01]\nType=200\nEnable=1\nModule=Camera 2\nPin=2\n"     // pin not enabled
      "[DigitalInputEvent02]\nType=200\nEnable=1\nModule=IOBox 51007\nPin=3\n"  // slot 11
      "[DigitalInputEvent03]\nType=200\nEnable=1\nModule=IOBox 52000\nPin=3\n"  // not in the table
      "[DigitalInputEvent04]\nType=50\nEnable=1\nModule=Camera 2\nPin=1\n"      // wrong type
      "[DigitalInputEvent05]\nType=200\nEnable=0\nModule=Camera 3\nPin=0\n");   // disabled
  ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
  auto rules = m_engine.GetDigitalInputRules();
  // Two of six remain. The others fall to a pin not enabled, a box not in the table, a type that
  // is not a digital input, and Enable=0.
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].name, "Camera 2 - Input:1");
  EXPECT_EQ(rules[1].name, "IOBox 51007 - Input:3");
  // Only the pins of kept rules are marked. The rule for pin 2 of the same camera was dropped, so
  // its bit 0x4 is not set.
  EXPECT_EQ(g_statInfo.g_bDigitalInputPinsEnableStatusForEvent[1].load(), 0x2);
  EXPECT_EQ(g_statInfo.g_bDigitalInputPinsEnableStatusForEvent[11].load(), 0x8);
  EXPECT_TRUE(g_statInfo.g_bDigitalInputStartedForEvent[1].load());
  EXPECT_TRUE(g_statInfo.g_bDigitalInputStartedForEvent[11].load());
  EXPECT_TRUE(g_statInfo.g_bDigitalInputStartedForEvent[2].load());  // disabled rules mark their slot too
  // A wrong type in this part of the file is dropped but also logged, so it leaves a trace.
  EXPECT_NE(ReadAssertLog().find("digital-input event type 50"), std::string::npos);
}

TEST_F(EngineTest, MissingFileKeepsTheRules) {
  ASSERT_TRUE(m_engine.Initialize());
  WriteRules("[Camera01]\nEventCount=1\n[Camera01Event00]\nType=400\nEnable=1\n");
  ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
  std::remove(m_root.Path("/etc/nvr/eventaction.ini").c_str());
  // A load that fails answers FALSE and changes nothing: the rule read before the file was removed
  // is still there at the end. A null name is refused in the same way.
  EXPECT_FALSE(m_engine.LoadEventAction("eventaction.ini"));
  EXPECT_FALSE(m_engine.LoadEventAction(nullptr));
  EXPECT_EQ(m_engine.GetChannelRules(0).size(), 1u);
}

TEST_F(EngineTest, SaveThenLoadGivesEqualRules) {
  ASSERT_TRUE(m_engine.Initialize());
  // Both loads drop inputs whose pin is not enabled, so the mask must cover pin 4 for the rule to
  // make the round trip.
  g_InputPinEnable[0] = 0xffff;
  WriteRules(
      "[Camera01]\nEventCount=2\n"
      "[Camera01Event00]\nType=400\nEnable=1\nStartTimeHour=8\nStartTimeMinute=30\nEndTimeHour=18\nEndTimeMinute=15\n"
      "ActionCount=2\nActionType00=1\nActionOption00=Camera 1:DO0\nActionType01=4\nActionOption01=0\n"
      "[Camera01Event01]\nType=50\nEnable=1\nAlwaysActivate=1\n"
      "[DigitalInput]\nEventCount=1\n[DigitalInputEvent00]\nType=200\nEnable=1\nModule=Camera 1\nPin=4\n"
      "ActionCount=1\nActionType00=2\nActionOption00=x\n"
      "[System]\nEventCount=2\n[SystemEvent00]\nType=105\nEnable=1\n"
      "[SystemEvent01]\nType=108\nEnable=1\nActionCount=1\nActionType00=3\nActionOption00=y\n");
  ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
  // Copies taken before the save; the reload below replaces the engine's rules but not these.
  auto cam = m_engine.GetChannelRules(0);
  auto di = m_engine.GetDigitalInputRules();
  auto sys = m_engine.GetSystemRules();
  std::string path = m_root.Path("/etc/nvr/eventaction.ini");
  std::string back = m_root.Path("/etc/nvr/eventaction.bak");
  ASSERT_TRUE(m_engine.SaveEventAction(path.c_str(), back.c_str()));
  EXPECT_NE(vigiltest::ReadFile(back).find("Camera01Event00"), std::string::npos);
  ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
  // The comparison is strict: order, windows, names, actions and options must all agree, and so
  // must the time of the last check, which operator== also looks at. The reload therefore has to
  // carry that time over, as the file is not where it comes from.
  EXPECT_TRUE(m_engine.GetChannelRules(0) == cam);
  EXPECT_TRUE(m_engine.GetDigitalInputRules() == di);
  EXPECT_TRUE(m_engine.GetSystemRules() == sys);
}

TEST_F(EngineTest, AddressBookCheckedAgainstTheMailActions) {
  ASSERT_TRUE(m_engine.Initialize());
  WriteRules(
      "[System]\nEventCount=2\n"
      "[SystemEvent00]\nType=105\nEnable=1\nActionCount=1\nActionType00=0\nActionOption00=Ann;Bob\n"
      "[SystemEvent01]\nType=106\nEnable=1\nActionCount=1\nActionType00=0\nActionOption00=\n");
  ASSERT_TRUE(m_engine.LoadEventAction("eventaction.ini"));
  std::vector<ContactInfo> book(1);
  book[0].Name = "Ann";
  // FALSE tells the caller that a mail action names somebody the book lacks; it does not mean that
  // the book was refused. The count of 1 below shows the new book in place.
  EXPECT_FALSE(m_engine.SetAddressBook(book)) << "Bob is not in the book";
  EXPECT_EQ(m_engine.GetContactPersonCount(), 1) << "the book is replaced anyway";
  book.resize(2);
  book[1].Name = "Bob";
  EXPECT_TRUE(m_engine.SetAddressBook(book));
  auto rules = m_engine.GetSystemRules();
  // Index 1 is the rule of type 106 with the empty option. Types 105 and 106 derive no rules, so
  // the indexes follow the file.
  EXPECT_TRUE(m_engine.CheckActionContactor(rules[1])) << "an action naming nobody passes";
}

namespace {

// Builds the rule in memory with everything but the section the same on each call. The rule only
// points at the action object; the caller owns it and must keep it alive as long as the rules. The
// always flag is left as EventItem sets it, which is on, so the row that turns it off is a real
// change.
EventItem MotionRule(const char* section, INotifyAction* mail) {
  EventItem rule;
  rule.type = EVENT_ONEDGE_MOTION;
  rule.category = static_cast<EVENT_CATEGORY>(1);
  rule.name = "Motion";
  rule.enable = TRUE;
  rule.section = section;
  ActionParam entry;
  entry.option = "Ann";
  entry.pAction = mail;
  rule.action.push_back(entry);
  return rule;
}

}  // namespace

// What a rule is: a rule changed in any field of its identity is another
// rule, to operator== and to a reload, which carries the state of the rule
// before to its unchanged copy, though the changed one comes first; a
// change of run-time state alone leaves the rule what it was.
TEST(RuleIdentity, EveryFieldOfARuleTellsItFromAnother) {
  // Two kinds of action, so that the "action kind" row can exchange one object for another. They
  // are declared before the rules that point at them.
  std::unique_ptr<INotifyAction> mail(CreateNotifyAction(Notify_EMail, NotifyTools()));
  std::unique_ptr<INotifyAction> screen(CreateNotifyAction(Notify_OnScreen, NotifyTools()));
  // The columns differ in one row only: a changed last check time makes operator== answer no, yet
  // a reload still takes it for the same rule. Neither column counts the four fields of the last
  // row. A new field of a rule belongs in this table with the answer it should give.
  struct Case {
    const char* field;
    std::function<void(EventItem&)> change;
    bool same;   // still the same rule to a reload
    bool equal;  // still == (the last check counts there)
  } cases[] = {
      {"type", [](EventItem& r) { r.type = Event_SignalLost; }, false, false},
      {"category", [](EventItem& r) { r.category = static_cast<EVENT_CATEGORY>(2); }, false, false},
      {"input module", [](EventItem& r) { r.param_di.szName = "Camera 1"; }, false, false},
      {"input pin", [](EventItem& r) { r.param_di.iPin = 3; }, false, false},
      {"name", [](EventItem& r) { r.name = "Motion 2"; }, false, false},
      {"enable", [](EventItem& r) { r.enable = FALSE; }, false, false},
      {"manual", [](EventItem& r) { r.manual = TRUE; }, false, false},
      {"always", [](EventItem& r) { r.always = FALSE; }, false, false},
      {"window start", [](EventItem& r) { r.startTime.SetTime(9, 0, 0); }, false, false},
      {"window end", [](EventItem& r) { r.endTime.SetTime(21, 59, 0); }, false, false},
      {"mode", [](EventItem& r) { r.eventMode = EVENT_MODE_EXCEPTION; }, false, false},
      {"daily time", [](EventItem& r) { r.dailyEventTime.SetTime(6, 30, 0); }, false, false},
      {"check interval", [](EventItem& r) { r.execInterval = 60000; }, false, false},
      {"action option", [](EventItem& r) { r.action[0].option = "Bob"; }, false, false},
      {"action kind", [&](EventItem& r) { r.action[0].pAction = screen.get(); }, false, false},
      {"action gone", [](EventItem& r) { r.action[0].pAction = nullptr; }, false, false},
      {"one action more", [](EventItem& r) { r.action.push_back(r.action[0]); }, false, false},
      {"last check", [](EventItem& r) { r.lastExecTime.SetTime(7, 0, 0); }, true, false},
      {"run-time state",
       [](EventItem& r) {
         r.bValue = TRUE;
         r.dwEvent = 7;
         r.dailyExecuted = TRUE;
         r.lastExecMs = 5000;
       },
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // The three rules stand in different sections on purpose. None can be matched by its place,
    // and the section itself must not count for operator==, or the last row could not be equal.
    const EventItem before = MotionRule("Camera01Event00", mail.get());
    EventItem changed = MotionRule("Camera01Event01", mail.get());
    c.change(changed);
    EXPECT_EQ(changed == before, c.equal);
    // The changed rule comes first and the unchanged copy second. If the changed field counts, the
    // rule before goes to index 1. If it does not, index 0 is already the same rule and is taken.
    // A matcher that overlooked a field would answer 0 where 1 is expected.
    const std::vector<EventItem> after = {changed, MotionRule("Camera01Event02", mail.get())};
    EXPECT_EQ(MatchRules({before}, after), std::vector<int>{c.same ? 0 : 1});
  }
}

// The four passes in their order: the same rule in its section, the same
// rule anywhere, then a rule of the same event in its section, then
// anywhere; a rule with nothing left to match is gone.
TEST(RuleIdentity, AReloadMatchesTheClosestRuleFirst) {
  std::unique_ptr<INotifyAction> mail(CreateNotifyAction(Notify_EMail, NotifyTools()));
  // Another option makes a changed rule of the same event, which the later passes may still match.
  // Another type makes a different event, which no pass may match.
  auto rule = [&](const char* section, const char* option = "Ann", int type = EVENT_ONEDGE_MOTION) {
    EventItem r = MotionRule(section, mail.get());
    r.action[0].option = option;
    r.type = static_cast<EVENT_TYPE>(type);
    return r;
  };
  // match has one entry for each rule before: the index of its rule after, or -1 when it is gone.
  // In the renumbered row Ann moves from E00 to index 1 and Bob from E01 to index 0, which gives
  // {1, 0}. A rule after is given away once, so two equal copies yield {0, 1} and not {0, 0}.
  struct Case {
    const char* what;
    std::vector<EventItem> before, after;
    std::vector<int> match;
  } cases[] = {
      {"the same rule in its section before its copy elsewhere", {rule("E00")}, {rule("E01"), rule("E00")}, {1}},
      {"the same rule renumbered", {rule("E00"), rule("E01", "Bob")}, {rule("E00", "Bob"), rule("E01")}, {1, 0}},
      {"the same rule elsewhere before a changed one in its section",
       {rule("E00")},
       {rule("E00", "Bob"), rule("E01")},
       {1}},
      {"a changed rule in its section before one elsewhere",
       {rule("E00")},
       {rule("E01", "Bob"), rule("E00", "Cy")},
       {1}},
      {"a changed rule elsewhere", {rule("E00")}, {rule("E03", "Bob")}, {0}},
      {"two copies take one each", {rule("E00"), rule("E01")}, {rule("E05"), rule("E06")}, {0, 1}},
      {"another event is not the rule", {rule("E00"), rule("E01")}, {rule("E00", "Ann", Event_SignalLost)}, {-1, -1}},
      {"a rule removed", {rule("E00"), rule("E01", "Bob")}, {rule("E00")}, {0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole list is compared, so a rule matched by mistake shows even when the others are
    // right.
    EXPECT_EQ(MatchRules(c.before, c.after), c.match);
  }
}
