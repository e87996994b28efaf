// What a channel's old camera leaves behind in "eventaction.ini" and
// "schedule.ini", cleaned in this process over small fixture files, with a
// camera family of two models standing in for the registry.
#include "cgi/CgiCameraCleanUp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/IniFile.h"
#include "base/QvAssert.h"
#include "base/lockfile.h"
#include "core/IPCamInfo.h"
#include "record/DaySchedule.h"
#include "record/ScheduleIniFile.h"
#include "support/TestRoot.h"
#include "support/FarCount.h"

using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

// The same 7 stands as Manufacturer in both sections of kCameras. The two have to change together,
// or the cameras there no longer belong to the family that SetUp installs.
constexpr LITE_MANUFACTURER kFamily = static_cast<LITE_MANUFACTURER>(7);

// "Four": motion detection, 4 inputs, 2 outputs; "Plain": none of them.
BOOL IoInfo(const char* model, int& di, int& dout) {
  // An unknown model returns FALSE but still sets both counts to 0, so a caller does not go on
  // with stale numbers. "Plain" gives the same zeros with TRUE: a known model without inputs or
  // outputs.
  if (strcmp(model, "Four") == 0) {
    di = 4;
    dout = 2;
    return TRUE;
  }
  di = dout = 0;
  return strcmp(model, "Plain") == 0;
}
BOOL SupportsMd(const char* model) { return strcmp(model, "Four") == 0; }

// Sections count from 1 while channels count from 0, so channel 0 is Camera01 with model Four and
// channel 1 is Camera02 with model Plain.
const char* const kCameras =
    "[Camera01]\nBrand=5\nManufacturer=7\nModelName=Four\n"
    "[Camera02]\nBrand=5\nManufacturer=7\nModelName=Plain\n";

// A rule lives in a section named after its owner plus "Event" and an index from 00, and
// EventCount in the owner's section goes with them. Pins and DO numbers count from 0 and the
// "(Output n)" label from 1, so Pin=5 and DO3 both lie beyond a model with 4 inputs and 2 outputs.
// SystemEvent00 holds the same output text under action types 5 and 1, to show that the type
// decides whether it is cleaned.
const char* const kRules =
    "[Camera01]\nEventCount=3\n"
    "[Camera01Event00]\nType=100\n"
    "[Camera01Event01]\nType=400\nName=first\n"
    "[Camera01Event02]\nType=400\nName=second\n"
    "[Camera02]\nEventCount=1\n"
    "[Camera02Event00]\nType=400\nActionCount=1\nActionType00=1\n"
    "ActionOption00=(Camera 1)DO0 (Output 1);(Camera 2)DO1 (Output 2)\n"
    "[DigitalInput]\nEventCount=4\n"
    "[DigitalInputEvent00]\nType=200\nModule=Camera 1\nPin=0\n"
    "[DigitalInputEvent01]\nType=200\nModule=Camera 2\nPin=3\n"
    "[DigitalInputEvent02]\nType=200\nModule=IOBox 1\nPin=0\n"
    "[DigitalInputEvent03]\nType=200\nModule=Camera 1\nPin=5\n"
    "[System]\nEventCount=1\n"
    "[SystemEvent00]\nActionCount=3\nActionType00=5\nActionOption00=(Camera "
    "1)DO0\n"
    "ActionType01=1\nActionOption01=(Camera 1)DO0 (Output 1);(Camera 2)DO1 "
    "(Output 2)\n"
    "ActionType02=1\nActionOption02=(Camera 1)DO3 (Output 4);(Camera "
    "1)XO1;(Camera 2)DO1\n";

// The two slices name the channels in opposite order, so each channel's trigger is removed once
// from the front of a list and once from the end. The last line holds a trigger text outside a
// Slice tag and has to survive every case.
const char* const kSlices =
    "[Schedule]\r\n"
    "<Slice>00:00-24:00:A:C00M00,C01M00:C00I01:0,5,5</Slice>\r\n"
    "<Slice>00:00-12:00:A:C01M00,C00M00:C01I00:0,5,5</Slice>\r\n"
    "C00M00 is no slice\r\n";

// Each test gets its own root directory, one installed camera family and three fresh ini files.
// The tests overwrite or delete single files after SetUp and then run the clean-up on what is
// left.
class CameraCleanUpTest : public ::testing::Test {
 protected:
  // Also called by hand inside tests, since the clean-up edits the files in place and a second run
  // needs the starting texts again.
  void SetUp() override {
    // Static, so the address handed to IPCamInstallFamilies stays valid after SetUp returns. It
    // also keeps its contents between calls, which is why it is zeroed before the fields are
    // filled in.
    static IPCamInfoItem family;
    memset(&family, 0, sizeof(family));
    family.enabled = TRUE;
    family.manufactor = kFamily;
    family.getIOInfoFunc = IoInfo;
    family.isSupportMDFunc = SupportsMd;
    IPCamInstallFamilies(&family, 1);
    WriteFile(Path("camera.ini"), kCameras);
    WriteFile(Path("eventaction.ini"), kRules);
    WriteFile(Path("schedule.ini"), kSlices);
  }
  // Replaces the family by an empty list, so that it does not carry over into the next test.
  void TearDown() override { IPCamInstallFamilies(nullptr, 0); }
  std::string Path(const std::string& name) const { return m_root.Path("/etc/nvr/" + name); }

  vigiltest::CTestRoot m_root;
};

// section, key, value ("-": the key or section is gone)
typedef std::vector<std::vector<std::string>> Expect;

// One run of CheckEventAndSchedule with its arguments, the two flags it should report and the
// files it should leave.
struct Case {
  const char* what;
  int channel;
  // With force and a single channel everything of that channel goes, even with the three other
  // flags false, as the channel 1 case shows. Without force the model decides what may stay.
  // Channel -1 goes by the models too, although its case sets force.
  bool md, di, dout, force;
  bool eventChanged, scheduleChanged;
  Expect rules;
  // The whole expected file, compared byte for byte, CRLF line ends included.
  std::string slices;
};

// Equals ActionOption01 of SystemEvent00 in kRules, for the case where both entries fit the model.
const std::string kKeptOption = "(Camera 1)DO0 (Output 1);(Camera 2)DO1 (Output 2)";

TEST_F(CameraCleanUpTest, RulesAndSlicesOfTheChannel) {
  // Rules after a removed one move down. For channel 0 forced, Camera01Event01 goes, Event02 takes
  // its number, and "second" is then found under Event01 with EventCount 2. Separators are not
  // tidied: removing the last entry of a list leaves the one before it, as in "C01M00,:" or
  // "(Output 1);". Expected texts must keep these leftovers.
  const Case cases[] = {
      {"channel 0 forced",
       0,
       true,
       true,
       true,
       true,
       true,
       true,
       {{"Camera01", "EventCount", "2"},
        {"Camera01Event00", "Type", "100"},
        {"Camera01Event01", "Name", "second"},  // only the first motion rule goes
        {"Camera01Event02", "Type", "-"},
        {"DigitalInput", "EventCount", "2"},
        {"DigitalInputEvent00", "Module", "Camera 2"},
        {"DigitalInputEvent01", "Module", "IOBox 1"},  // an I/O box rule stays
        {"DigitalInputEvent02", "Type", "-"},
        {"Camera02Event00", "ActionOption00", "(Camera 2)DO1 (Output 2)"},
        {"SystemEvent00", "ActionOption00", "(Camera 1)DO0"},  // not an output action
        {"SystemEvent00", "ActionOption01", "(Camera 2)DO1 (Output 2)"},
        {"SystemEvent00", "ActionOption02", "(Camera 1)XO1;(Camera 2)DO1"}},  // unreadable entry left
       "[Schedule]\r\n<Slice>00:00-24:00:A:C01M00::0,5,5</Slice>\r\n"
       "<Slice>00:00-12:00:A:C01M00,:C01I00:0,5,5</Slice>\r\nC00M00 is no "
       "slice\r\n"},
      {"channel 1 forced",
       1,
       false,
       false,
       false,
       true,
       true,
       true,
       {{"Camera02", "EventCount", "0"},
        {"Camera02Event00", "Type", "-"},
        {"Camera01", "EventCount", "3"},
        {"DigitalInput", "EventCount", "3"},
        {"DigitalInputEvent00", "Pin", "0"},
        {"DigitalInputEvent01", "Module", "IOBox 1"},
        {"DigitalInputEvent02", "Pin", "5"},
        {"DigitalInputEvent03", "Type", "-"},
        {"SystemEvent00", "ActionOption01", "(Camera 1)DO0 (Output 1);"},
        {"SystemEvent00", "ActionOption02", "(Camera 1)DO3 (Output 4);(Camera 1)XO1;"}},
       "[Schedule]\r\n<Slice>00:00-24:00:A:C00M00,:C00I01:0,5,5</Slice>\r\n"
       "<Slice>00:00-12:00:A:C00M00::0,5,5</Slice>\r\nC00M00 is no slice\r\n"},
      {"channel 0 to a model with motion and 4 inputs, 2 outputs",
       0,
       true,
       true,
       true,
       false,
       true,
       true,
       {{"Camera01", "EventCount", "3"},
        {"Camera01Event01", "Name", "first"},
        {"DigitalInput", "EventCount", "3"},
        {"DigitalInputEvent00", "Pin", "0"},  // input 0 of 4 stays, input 5 goes
        {"DigitalInputEvent02", "Module", "IOBox 1"},
        {"DigitalInputEvent03", "Type", "-"},
        {"SystemEvent00", "ActionOption01", kKeptOption},
        {"SystemEvent00", "ActionOption02", "(Camera 1)XO1;(Camera 2)DO1"}},  // output 3 of 2 goes
       "[Schedule]\r\n<Slice>00:00-24:00:A:C00M00,C01M00::0,5,5</Slice>\r\n"
       "<Slice>00:00-12:00:A:C01M00,C00M00:C01I00:0,5,5</Slice>\r\nC00M00 is "
       "no slice\r\n"},
      {"channel 9",
       9,
       true,
       true,
       true,
       true,
       false,
       false,
       {{"Camera01", "EventCount", "3"}, {"DigitalInput", "EventCount", "4"}},
       kSlices},
      {"every channel, each against its model",
       -1,
       false,
       false,
       false,
       true,
       true,
       true,
       {{"Camera01", "EventCount", "3"},
        {"Camera02", "EventCount", "0"},
        {"DigitalInput", "EventCount", "2"},
        {"DigitalInputEvent00", "Pin", "0"},
        {"DigitalInputEvent01", "Module", "IOBox 1"},
        {"SystemEvent00", "ActionOption01", "(Camera 1)DO0 (Output 1);"},
        {"SystemEvent00", "ActionOption02", "(Camera 1)XO1;"}},
       "[Schedule]\r\n<Slice>00:00-24:00:A:C00M00,::0,5,5</Slice>\r\n"
       "<Slice>00:00-12:00:A:C00M00::0,5,5</Slice>\r\nC00M00 is no slice\r\n"},
  };
  for (const Case& c : cases) {
    // The previous case has already changed the files; without this the next one would start from
    // its leftovers.
    SetUp();
    bool eventChanged = false, scheduleChanged = false;
    const BOOL r = CheckEventAndSchedule(c.channel, eventChanged, scheduleChanged, c.md, c.di, c.dout, c.force);
    // The return value has to be true exactly when at least one of the two files changed.
    EXPECT_EQ(c.eventChanged || c.scheduleChanged, r != FALSE) << c.what;
    EXPECT_EQ(c.eventChanged, eventChanged) << c.what;
    EXPECT_EQ(c.scheduleChanged, scheduleChanged) << c.what;
    if (!c.eventChanged) {
      EXPECT_EQ(kRules, ReadFile(Path("eventaction.ini"))) << c.what;
    }
    // Opened only after the clean-up, so that it reads what was written to disk.
    CIniFile rules(Path("eventaction.ini").c_str(), INI_MODE_RO);
    for (const std::vector<std::string>& e : c.rules) {
      // CIniFile takes the key before the section, the reverse of the order in the table. The
      // existence check keeps a missing key ("-") apart from a key whose value is empty.
      const std::string value = rules.RecordExists(e[1], e[0]) ? rules.GetValue(e[1], e[0]) : "-";
      EXPECT_EQ(e[2], value) << c.what << ": " << e[0] << " " << e[1];
    }
    EXPECT_EQ(c.slices, ReadFile(Path("schedule.ini"))) << c.what;
  }
}

// Calls the text helpers directly. Without force an output stays if its number is below the count:
// with 2 outputs DO1 stays and DO2 goes. An entry taken from the middle leaves a space behind its
// neighbour's semicolon.
TEST_F(CameraCleanUpTest, OptionTexts) {
  const struct {
    bool force;
    int outputs;
    const char* key;
    const char* text;
    const char* after;  // null: unchanged
  } cases[] = {
      {true, 0, "(Camera 1)", "(Camera 1)DO0 (Output 1);(Camera 2)DO1 (Output 2)", "(Camera 2)DO1 (Output 2)"},
      {true, 0, "(Camera 2)", "(Camera 1)DO0 (Output 1);(Camera 2)DO1 (Output 2)", "(Camera 1)DO0 (Output 1);"},
      {true, 0, "(Camera 2)",
       "(Camera 1)DO0 (Output 1);(Camera 2)DO1 (Output 2);(Camera 3)DO0 "
       "(Output 1)",
       "(Camera 1)DO0 (Output 1); (Camera 3)DO0 (Output 1)"},
      {false, 2, "(Camera 1)", "(Camera 1)DO1 (Output 2);(Camera 1)DO2 (Output 3)", "(Camera 1)DO1 (Output 2);"},
      {false, 2, "(Camera 1)", "(Camera 1)DO1 (Output 2)", nullptr},
      {true, 0, "(Camera 1)", "(Camera 1) no output", nullptr},
  };
  for (const auto& c : cases) {
    // The option is edited in place, so the literal is first copied into a writable buffer.
    char text[1024];
    snprintf(text, sizeof(text), "%s", c.text);
    EXPECT_EQ(c.after != nullptr, removeDOFromOption(c.force, c.outputs, text, c.key)) << c.text;
    EXPECT_STREQ(c.after ? c.after : c.text, text) << c.text;
  }
  char spaces[] = "  a   b =  c :  d ,  e  ";
  // Copied before combineSpace changes the original; sizeof counts the terminating null as well.
  char spaces2[sizeof(spaces)];
  memcpy(spaces2, spaces, sizeof(spaces));
  combineSpace(spaces);
  combineSpace2(spaces2);
  // Both trim the ends and shrink runs of spaces to one. The second also drops the space after
  // "=", ":" and ",", but keeps the one before.
  EXPECT_STREQ("a b = c : d , e", spaces);
  EXPECT_STREQ("a b =c :d ,e", spaces2);
}

TEST_F(CameraCleanUpTest, ScheduleLeftAloneWhenLockedOrEmpty) {
  const std::string lock = LockFileNameFor("schedule.ini");
  // Held by the test itself while the clean-up runs. ASSERT stops here on failure, since without
  // the lock the rest would prove nothing.
  ASSERT_EQ(LOCKFILE_OK, lockfile_create(lock.c_str(), 0, LOCKFILE_FLAG_PID));
  bool eventChanged = false, scheduleChanged = false;
  // True because of the rules alone: a locked schedule does not turn the call into a failure.
  EXPECT_TRUE(CheckEventAndSchedule(0, eventChanged, scheduleChanged, true, true, true, true));
  // Released before the second half, which would otherwise meet the lock again instead of the
  // empty file.
  lockfile_remove(lock.c_str());
  EXPECT_TRUE(eventChanged);  // the rules are still cleaned
  EXPECT_FALSE(scheduleChanged);
  EXPECT_EQ(kSlices, ReadFile(Path("schedule.ini")));

  // Brings back the uncleaned rules, so that the second call again has something to change and
  // returns TRUE.
  SetUp();
  WriteFile(Path("schedule.ini"), "");
  EXPECT_TRUE(CheckEventAndSchedule(0, eventChanged, scheduleChanged, true, true, true, true));
  EXPECT_FALSE(scheduleChanged);
  EXPECT_EQ("", ReadFile(Path("schedule.ini")));
}

TEST_F(CameraCleanUpTest, LongSliceLineEditedWhole) {
  std::string triggers;
  // 700 triggers of 7 characters make 4900 characters ahead of the one to be removed. They belong
  // to channel 5, so all of them have to come back unshortened.
  for (int i = 0; i < 700; ++i) triggers += "C05M00,";
  WriteFile(Path("schedule.ini"), "<Slice>00:00-24:00:A:" + triggers + "C00M00:C00I01:0,5,5</Slice>\n");
  bool eventChanged = false, scheduleChanged = false;
  CheckEventAndSchedule(0, eventChanged, scheduleChanged, true, true, true, true);
  EXPECT_TRUE(scheduleChanged);
  // The line went in with "\n" and comes back with "\r\n". The comma before the removed C00M00
  // stays as the end of the triggers.
  EXPECT_EQ("<Slice>00:00-24:00:A:" + triggers + "::0,5,5</Slice>\r\n", ReadFile(Path("schedule.ini")));
}

TEST_F(CameraCleanUpTest, NothingWithoutCameraIni) {
  unlink(Path("camera.ini").c_str());
  // Start as true to show that the call resets both flags even when it finds nothing to do.
  bool eventChanged = true, scheduleChanged = true;
  EXPECT_FALSE(CheckEventAndSchedule(0, eventChanged, scheduleChanged, true, true, true, true));
  EXPECT_FALSE(eventChanged || scheduleChanged);
  EXPECT_EQ(kRules, ReadFile(Path("eventaction.ini")));
  EXPECT_EQ(kSlices, ReadFile(Path("schedule.ini")));
}

// What the clean-up writes still reads as a schedule file: the slices of
// both channels, each with what is left of its triggers.
TEST_F(CameraCleanUpTest, CleanedScheduleLoads) {
  // Here "=" follows the time range, unlike the ":" in kSlices, because these slices are also read
  // back by ScheduleIniFile and DaySchedule.
  WriteFile(
      Path("schedule.ini"),
      "[Camera01]\r\n<DaySchedule>\r\n<Type>Day</Type>\r\n<Slice>00:00-24:00=A:C00M00,C01M00:C00I01:0,5,5</Slice>\r\n"
      "</DaySchedule>\r\n[Camera02]\r\n<DaySchedule>\r\n<Type>Day</Type>\r\n"
      "<Slice>00:00-12:00=A:C01M00,C00M00:C01I00,C00I02:0,5,5</Slice>\r\n</DaySchedule>\r\n");
  bool eventChanged = false, scheduleChanged = false;
  CheckEventAndSchedule(0, eventChanged, scheduleChanged, true, true, true, true);
  EXPECT_TRUE(scheduleChanged);
  ScheduleIniFile file(Path("schedule.ini").c_str());
  ASSERT_TRUE(file.IsInitialized());
  // The second slice keeps a trailing comma in both lists, "C01M00," and "C01I00,", and
  // DaySchedule has to load it like that.
  const std::vector<std::string> expected[] = {{"<Slice>00:00-24:00=A:C01M00::0,5,5</Slice>"},
                                               {"<Slice>00:00-12:00=A:C01M00,:C01I00,:0,5,5</Slice>"}};
  for (int ch = 0; ch < 2; ++ch) {
    ScheduleData sched;
    ASSERT_TRUE(file.getSchedule(ch, sched));
    EXPECT_EQ(expected[ch], std::vector<std::string>(sched.daySched.begin(), sched.daySched.end())) << ch;
    DaySchedule day;
    EXPECT_TRUE(day.Load(sched.daySched)) << ch;
  }
}

// The details of the assertion lines written so far, in order.
std::vector<std::string> AssertDetails() {
  std::vector<std::string> details;
  std::istringstream log(ReadFile(QvAssertLogPath()));
  std::string line;
  while (std::getline(log, line)) {
    const size_t at = line.find(" line=");
    // Passes npos through, since npos + 1 would wrap to 0 and search from the start of the line.
    // The search begins at + 1 to skip the space that opens " line=".
    const size_t detail = at == std::string::npos ? at : line.find(' ', at + 1);
    details.push_back(detail == std::string::npos ? "" : line.substr(detail + 1));
  }
  return details;
}

// Counts of two thousand million over rules numbered 10^8: the clean-up
// walks the rules the file holds, at once, and numbers them as before.
TEST_F(CameraCleanUpTest, FarNumberedRulesCostWhatTheFileHolds) {
  WriteFile(Path("eventaction.ini"),
            "[Camera01]\nEventCount=2000000000\n[Camera01Event00]\nType=400\n[Camera01Event100000000]\nType=50\n"
            "ActionCount=2000000000\nActionType100000000=1\nActionOption100000000=(Camera 1)DO0 (Output 0)\n"
            "[DigitalInput]\nEventCount=2000000000\n[DigitalInputEvent100000000]\nType=200\nModule=Camera 1\n"
            "Pin=0\n");
  // Empty, so that the time measured is spent on the rules.
  WriteFile(Path("schedule.ini"), "");
  bool eventChanged = false, scheduleChanged = false;
  const auto start = std::chrono::steady_clock::now();
  CheckEventAndSchedule(0, eventChanged, scheduleChanged, true, true, true, true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, vigiltest::kFarCountBound);
  EXPECT_TRUE(eventChanged);
  CIniFile rules(Path("eventaction.ini").c_str(), INI_MODE_RO);
  EXPECT_FALSE(rules.SectionExists("Camera01Event00")) << "the motion rule went";
  // Removing Event00 moves rule 100000000 down by one to 99999999. Its type is not a motion
  // rule's, so it stays, but its action loses the output of Camera 1.
  EXPECT_EQ("50", rules.GetValue("Type", "Camera01Event99999999"));
  EXPECT_EQ("", rules.GetValue("ActionOption100000000", "Camera01Event99999999"));
  EXPECT_FALSE(rules.SectionExists("DigitalInputEvent100000000"));
}

// Entries that do not read stay where they are, each with an assertion line;
// the rest is still cleaned.
TEST_F(CameraCleanUpTest, BrokenEntriesStay) {
  // Needed so that several assertion lines in quick succession all reach the log. The checks below
  // are EXPECT, not ASSERT, so a failing one still gets to the call at the end that sets the rate
  // again.
  QvAssertSetRateMs(0);
  // Rule 01 of Camera01 is absent although EventCount is 3. The inputs fail in two ways, one
  // without a Pin and one with a module that names no camera, and the output option has an
  // unreadable entry ahead of a good one.
  WriteFile(Path("eventaction.ini"),
            "[Camera01]\nEventCount=3\n[Camera01Event00]\nType=400\n[Camera01Event02]\nType=100\n"
            "[DigitalInput]\nEventCount=2\n[DigitalInputEvent00]\nType=200\nModule=Camera 1\n"
            "[DigitalInputEvent01]\nType=200\nModule=Box\nPin=0\n"
            "[System]\nEventCount=1\n[SystemEvent00]\nActionCount=1\nActionType00=1\n"
            "ActionOption00=(Camera 1)XO1;(Camera 1)DO0 (Output 1)\n");
  const std::string slices = "<Slice>00:00-24:00=A::C00Ixx:0,5,5</Slice>\r\n";
  WriteFile(Path("schedule.ini"), slices);
  bool eventChanged = false, scheduleChanged = false;
  CheckEventAndSchedule(0, eventChanged, scheduleChanged, true, true, true, true);
  EXPECT_TRUE(eventChanged);
  // Leaving an unreadable trigger in place does not count as a change.
  EXPECT_FALSE(scheduleChanged);
  EXPECT_EQ(slices, ReadFile(Path("schedule.ini")));
  CIniFile rules(Path("eventaction.ini").c_str(), INI_MODE_RO);
  EXPECT_EQ("2", rules.GetValue("EventCount", "Camera01"));
  EXPECT_FALSE(rules.SectionExists("Camera01Event00"));  // the missing rule 1 left a gap
  // Removing rule 00 moves each later one down: the absent 01 cannot become 00 and is logged,
  // while 02 becomes 01.
  EXPECT_EQ("100", rules.GetValue("Type", "Camera01Event01"));
  EXPECT_EQ("2", rules.GetValue("EventCount", "DigitalInput"));
  EXPECT_EQ("Camera 1", rules.GetValue("Module", "DigitalInputEvent00"));
  EXPECT_EQ("Box", rules.GetValue("Module", "DigitalInputEvent01"));
  EXPECT_EQ("(Camera 1)XO1;", rules.GetValue("ActionOption00", "SystemEvent00"));
  // The order is checked too: camera rules, digital inputs, output options, then slices. The slice
  // text is cut after 16 characters, hence the broken end tag. The outer parentheses keep the
  // macro from splitting its arguments at the commas in the list.
  EXPECT_EQ((std::vector<std::string>{
                "Camera01Event01 not renamed",
                "DigitalInputEvent00: no pin",
                "DigitalInputEvent01: module \"Box\" is no camera",
                "output entry \"(Camera 1)XO1;(Camera 1)DO0 (Output 1)\" does not read",
                "slice trigger \"C00Ixx:0,5,5</Sl\" does not read",
            }),
            AssertDetails());
  QvAssertSetRateMs(-1);
}

}  // namespace
