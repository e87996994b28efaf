// Slice lines: reading and writing them, checking their event items
// against camera.ini, iobox.ini and the family registry, and the schedule
// page's item texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/QvAssert.h"
#include "core/IPCamInfo.h"
#include "record/DaySchedule.h"
#include "record/RecordTestSupport.h"
#include "record/ScheduleDevices.h"
#include "record/ScheduleText.h"
#include "support/TestRoot.h"

namespace {

class SliceLineTest : public ::testing::Test {
 protected:
  SliceLineTest() : m_row(recordtest::TestCameraFamily()), m_registry(&m_row, 1) {
    // Channel 0: motion, 4 inputs; channel 2: motion; channel 5: no motion.
    Cameras({"MD4", "", "MD4", "", "", "PLAIN", "", "", ""});
    Boxes(
        "[INFORMATION]\nIOBOXCount=2\n[IOBOX01]\nDeviceType=c26\nDeviceID=12\n[IOBOX02]\nDeviceType=c24\nDeviceID=7\n");
  }
  void Cameras(const std::vector<std::string>& models) { recordtest::WriteCameras(m_root, models); }
  void Boxes(const std::string& ini) { vigiltest::WriteFile(m_root.Path("/etc/nvr/iobox.ini"), ini); }
  // Loads one line; the slices after Load.
  std::vector<SchedSlice> LoadLines(const QvStrings& lines, BOOL* ok = nullptr) {
    DaySchedule d;
    d.Create(kDaySched_Day, 8, nullptr);
    const BOOL loaded = d.Load(lines);
    if (ok) *ok = loaded;
    SchedSlice out[64];
    int read = 0, needed = 0;
    d.Get(out, 64, read, needed);
    return std::vector<SchedSlice>(out, out + read);
  }
  static std::string Line(const std::string& text) { return "<Slice>" + text + "</Slice>"; }
  static std::string Hm(const CDateTime& t) {
    char b[8];
    snprintf(b, sizeof(b), "%02d:%02d", t.GetHour(), t.GetMinute());
    return b;
  }

  vigiltest::CTestRoot m_root;
  IPCamInfoItem m_row;
  CIPCamInfoListOverride m_registry;
};

TEST_F(SliceLineTest, TheDefaultLineRoundTripsAndTheEventExampleLoads) {
  const QvStrings def{QvString("<Slice>00:00-24:00=A:::0,5,5</Slice>")};
  std::vector<SchedSlice> s = LoadLines(def);
  ASSERT_EQ(1u, s.size());
  EXPECT_EQ(DaySchedule::sm_Min, s[0].timeBegin);
  EXPECT_EQ(DaySchedule::sm_Max, s[0].timeEnd);
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ONLY, s[0].operation);
  EXPECT_FALSE(s[0].dwAudio);
  EXPECT_EQ(5u, s[0].dwPreAlarmTime);
  EXPECT_EQ(5u, s[0].dwPostAlarmTime);
  DaySchedule d;
  ASSERT_TRUE(d.Load(def));
  QvStrings saved;
  ASSERT_TRUE(d.Save(saved));
  EXPECT_EQ(def, saved);

  // Motion of channels 0 and 2, input 1 of channel 0, input 3 of box 12,
  // with audio, 10 s before and 30 s after; text around the tags ignored.
  const std::string text = "08:00-18:30=E:C00M00,C02M00:C00I01,B00012I03:1,10,30";
  s = LoadLines({QvString(("  x" + Line(text) + "y").c_str())});
  ASSERT_EQ(1u, s.size());
  EXPECT_EQ("08:00", Hm(s[0].timeBegin));
  EXPECT_EQ("18:30", Hm(s[0].timeEnd));
  EXPECT_EQ(kSCHEDULE_OPERATION_RECORD_ON_EVENT, s[0].operation);
  EXPECT_TRUE(s[0].dwAudio);
  EXPECT_EQ(10u, s[0].dwPreAlarmTime);
  EXPECT_EQ(30u, s[0].dwPostAlarmTime);
  ASSERT_EQ(4u, s[0].vEventRecordItems.size());
  const EventRecordItem& m0 = s[0].vEventRecordItems[0];
  EXPECT_EQ(1, static_cast<int>(m0.category));
  EXPECT_EQ(EVENT_ONEDGE_MOTION, static_cast<int>(m0.type));
  EXPECT_EQ(3, static_cast<int>(s[0].vEventRecordItems[1].category));
  const EventRecordItem& box = s[0].vEventRecordItems[3];
  EXPECT_EQ(Category_Digital_Input, box.category);
  EXPECT_EQ(3, box.diPin);
  EXPECT_EQ(12, box.deviceID);
  EXPECT_EQ(0, box.deviceIndex);
  // Written back the same.
  DaySchedule e;
  ASSERT_TRUE(e.Load({QvString(Line(text).c_str())}));
  ASSERT_TRUE(e.Save(saved));
  EXPECT_EQ(QvStrings{QvString(Line(text).c_str())}, saved);
  EXPECT_STREQ("true,false,true,false,false,false,false,false,false", s[0].MotionArray());
  EXPECT_STREQ("[false,true],[],[],[],[],[],[],[],[], {12: [3]}", s[0].IOArray());
}

// Each bad line fails Load, keeping the slices before it as a valid day;
// items naming what cannot fire are dropped and the line still loads.
TEST_F(SliceLineTest, BadLinesFailAndBadItemsAreDropped) {
  const std::string first = Line("00:00-01:00=A:::0,5,5");
  struct Case {
    const char* name;
    std::string text;  // between the tags, or the whole line when it starts with '<' or is empty
    bool loads;
    int items;  // of the loaded line
  } cases[] = {
      {"letter N", "00:00-24:00=N:::0,5,5", false, 0},
      {"letter U", "00:00-24:00=U:::0,5,5", false, 0},
      {"no hyphen", "00:00+24:00=A:::0,5,5", false, 0},
      {"no equals sign", "00:00-24:00-A:::0,5,5", false, 0},
      {"two colons", "00:00-24:00=A::0,5,5", false, 0},
      {"two tail numbers", "00:00-24:00=A:::0,5", false, 0},
      {"empty tail", "00:00-24:00=A:::", false, 0},
      {"short", "00:00-24:00=A:", false, 0},
      {"no closing tag", "<Slice>01:00-24:00=A:::0,5,5", false, 0},
      {"empty line", "", false, 0},
      {"over-long", "01:00-24:00=E::" + std::string(1100, ',') + ":0,5,5", false, 0},
      {"input item X", "01:00-24:00=E::X00I01:0,5,5", false, 0},
      {"motion item without a number", "01:00-24:00=E:Cxx:C00I01:0,5,5", false, 0},
      {"box item without a pin", "01:00-24:00=E::B00012Ixx:0,5,5", false, 0},
      {"non-digit time", "0a:00-24:00=A:::0,5,5", false, 0},
      {"A ignores items", "01:00-24:00=A:C00M00:C00I00:0,5,5", true, 0},
      {"no motion detection", "01:00-24:00=E:C05M00::0,5,5", true, 0},
      {"camera out of range", "01:00-24:00=E:C09M00,C99M00:C12I00:0,5,5", true, 0},
      {"pin beyond 4 inputs", "01:00-24:00=E::C00I07:0,5,5", true, 0},
      {"pin at the count of 4 inputs", "01:00-24:00=E::C00I04:0,5,5", true, 0},
      {"pin within", "01:00-24:00=E::C00I03:0,5,5", true, 1},
      {"pin 0", "01:00-24:00=E::C00I00:0,5,5", true, 1},
      {"box with inputs", "01:00-24:00=E::B00012I03:0,5,5", true, 1},
      {"box without inputs", "01:00-24:00=E::B00007I00:0,5,5", true, 0},
      {"box not listed", "01:00-24:00=E::B00013I00:0,5,5", true, 0},
      {"box pin 16", "01:00-24:00=E::B00012I16:0,5,5", true, 0},
      {"box id 0", "01:00-24:00=E::B00000I01:0,5,5", true, 0},
      {"no tags", "01:00-24:00=E:::0,5,5", true, 0},
      {"tail with more", "01:00-24:00=E:::1,2,3,4 x", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = c.text.empty() || c.text[0] == '<' ? c.text : Line(c.text);
    BOOL ok = FALSE;
    std::vector<SchedSlice> s = LoadLines({QvString(first.c_str()), QvString(line.c_str())}, &ok);
    EXPECT_EQ(c.loads, ok == TRUE);
    ASSERT_EQ(c.loads ? 2u : 1u, s.size());
    EXPECT_EQ("01:00", Hm(s[0].timeEnd));
    if (c.loads) {
      EXPECT_EQ(static_cast<size_t>(c.items), s[1].vEventRecordItems.size());
    }
  }
  // An empty list is an empty day; one empty line fails.
  BOOL ok = FALSE;
  EXPECT_TRUE(LoadLines({}, &ok).empty());
  EXPECT_TRUE(ok);
  EXPECT_TRUE(LoadLines({QvString("")}, &ok).empty());
  EXPECT_FALSE(ok);
}

// Times carry ("12:75" is 13:15) and a time beyond the day, like lines out
// of order or overlapping, is dropped from the first bad slice on, also
// when a later line fails.
TEST_F(SliceLineTest, TimesCarryAndTheDayStaysValid) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool loads;
    std::vector<std::string> kept;  // begin-end of the slices kept
  } cases[] = {
      {"12:75", {"12:75-14:00=A:::0,5,5"}, true, {"13:15-14:00"}},
      {"25:00", {"00:00-01:00=A:::0,5,5", "23:00-25:00=A:::0,5,5"}, true, {"00:00-01:00"}},
      {"overlapping", {"08:00-12:00=A:::0,5,5", "10:00-14:00=A:::0,5,5"}, true, {"08:00-12:00"}},
      {"unordered", {"10:00-12:00=A:::0,5,5", "08:00-09:00=A:::0,5,5"}, true, {"10:00-12:00"}},
      {"ends before it begins", {"10:00-09:00=A:::0,5,5"}, true, {}},
      {"overlap, then a bad line",
       {"08:00-12:00=A:::0,5,5", "10:00-14:00=A:::0,5,5", "15:00-16:00=X:::0,5,5"},
       false,
       {"08:00-12:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvStrings lines;
    for (const std::string& l : c.lines) lines.push_back(QvString(Line(l).c_str()));
    BOOL ok = FALSE;
    std::vector<SchedSlice> s = LoadLines(lines, &ok);
    EXPECT_EQ(c.loads, ok == TRUE);
    std::vector<std::string> kept;
    for (const SchedSlice& x : s) kept.push_back(Hm(x.timeBegin) + "-" + Hm(x.timeEnd));
    EXPECT_EQ(c.kept, kept);
  }
}

// Input item checks follow the cameras and boxes of the moment.
TEST_F(SliceLineTest, DeviceChecksFollowTheSettingsFiles) {
  const QvStrings line{QvString(Line("01:00-24:00=E:C00M00:C00I07,B00012I03:0,5,5").c_str())};
  EXPECT_EQ(2u, LoadLines(line)[0].vEventRecordItems.size());  // C00I07 dropped: 4 inputs
  Cameras({"MD8"});
  EXPECT_EQ(3u, LoadLines(line)[0].vEventRecordItems.size());
  Boxes("[INFORMATION]\nIOBOXCount=1\n[IOBOX01]\nDeviceType=c28\nDeviceID=12\n");
  EXPECT_EQ(3u, LoadLines(line)[0].vEventRecordItems.size());
  Boxes("[INFORMATION]\nIOBOXCount=1\n[IOBOX01]\nDeviceType=c24\nDeviceID=12\n");
  EXPECT_EQ(2u, LoadLines(line)[0].vEventRecordItems.size());
  // Without the files every item is dropped, the slice stays.
  remove(m_root.Path("/etc/nvr/camera.ini").c_str());
  remove(m_root.Path("/etc/nvr/iobox.ini").c_str());
  std::vector<SchedSlice> s = LoadLines(line);
  ASSERT_EQ(1u, s.size());
  EXPECT_TRUE(s[0].vEventRecordItems.empty());

  // The lookups themselves.
  Cameras({"MD4", "PLAIN", "MD8"});
  BOOL md[MAX_NUM_OF_IPCAM] = {FALSE};
  ASSERT_TRUE(GetMDInfo(md));
  EXPECT_TRUE(md[0]);
  EXPECT_FALSE(md[1]);
  EXPECT_TRUE(CheckMD(2));
  EXPECT_FALSE(CheckMD(9));
  EXPECT_FALSE(CheckMD(-1));
  int di = 0, dout = 0;
  ASSERT_TRUE(CheckDI(2, di, dout));
  EXPECT_EQ(8, di);
  EXPECT_FALSE(CheckDI(9, di, dout));
  // Seventeen boxes listed: the table keeps sixteen.
  std::string ini = "[INFORMATION]\nIOBOXCount=17\n";
  for (int k = 1; k <= 17; ++k) {
    ini += "[IOBOX" + std::string(k < 10 ? "0" : "") + std::to_string(k) +
           "]\nDeviceType=c28\nDeviceID=" + std::to_string(100 + k) + "\n";
  }
  Boxes(ini);
  IOBoxInfo boxes[kMaxIOBoxes];
  int count = 0;
  ASSERT_TRUE(GetIOBoxDIONum(count, boxes));
  EXPECT_EQ(16, count);
  EXPECT_EQ(15, get_iobox_index(116, boxes, 17));
  EXPECT_EQ(-1, get_iobox_index(117, boxes, 17));
  EXPECT_EQ(-1, get_iobox_index(101, nullptr, 1));
  EXPECT_FALSE(GetIOBoxDIONum(count, nullptr));
}

TEST_F(SliceLineTest, TheSchedulePageTexts) {
  SchedSlice s;
  s.Reset();
  EXPECT_STREQ("false,false,false,false,false,false,false,false,false", s.MotionArray());
  EXPECT_STREQ("[],[],[],[],[],[],[],[],[], {}", s.IOArray());
  auto add = [&s](int category, int type, int pin, int device) {
    EventRecordItem e;
    e.category = static_cast<EVENT_CATEGORY>(category);
    e.type = static_cast<EVENT_TYPE>(type);
    e.diPin = pin;
    e.deviceID = device;
    s.vEventRecordItems.push_back(e);
  };
  add(2, EVENT_ONEDGE_MOTION, -1, 0);
  add(1, Digital_Input, 1, 0);
  add(Category_Digital_Input, Digital_Input, 0, 12);
  add(Category_Digital_Input, Digital_Input, 3, 12);
  EXPECT_STREQ("false,true,false,false,false,false,false,false,false", s.MotionArray());
  EXPECT_STREQ("[false,true],[],[],[],[],[],[],[],[], {12: [0, 3]}", s.IOArray());
  // Seventeen boxes (12 and sixteen more): the one named last does not fit the table.
  for (int k = 1; k <= 16; ++k) add(Category_Digital_Input, Digital_Input, 1, 1000 + k);
  const std::string text = s.IOArray();
  EXPECT_NE(std::string::npos, text.find("12: [0, 3], 1001: [1]"));
  EXPECT_NE(std::string::npos, text.find("1015: [1]}"));
  EXPECT_EQ(std::string::npos, text.find("1016"));
  // Pins 32 and above are never listed.
  SchedSlice high;
  high.Reset();
  high.vEventRecordItems.push_back(s.vEventRecordItems[1]);
  high.vEventRecordItems[0].diPin = 32;
  EXPECT_STREQ("[],[],[],[],[],[],[],[],[], {}", high.IOArray());
}

TEST(ScheduleTextTest, ExtractValueAndReadLine) {
  char v[8];
  EXPECT_TRUE(ExtractValue("a<x>1234</x>b", "<x>", "</x>", v, sizeof(v)));
  EXPECT_STREQ("1234", v);
  EXPECT_FALSE(ExtractValue("<x>12345678</x>", "<x>", "</x>", v, sizeof(v)));  // 8 characters do not fit 8
  EXPECT_FALSE(ExtractValue("<x>1", "<x>", "</x>", v, sizeof(v)));
  EXPECT_FALSE(ExtractValue("1</x>", "<x>", "</x>", v, sizeof(v)));
  vigiltest::CTestRoot root;
  const std::string path = root.Path("/tmp/lines");
  vigiltest::WriteFile(path, "one\r\ntwo\nthree\r\nfour");
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  char buf[16];
  ASSERT_TRUE(ReadLine(f, buf, sizeof(buf)));
  EXPECT_STREQ("one", buf);
  ASSERT_TRUE(ReadLine(f, buf, sizeof(buf)));
  EXPECT_STREQ("two\nthree", buf);              // only CR LF ends a line
  EXPECT_FALSE(ReadLine(f, buf, sizeof(buf)));  // the last line has no CR LF
  fclose(f);
  vigiltest::WriteFile(path, "0123456789\r\n");
  f = fopen(path.c_str(), "rb");
  EXPECT_FALSE(ReadLine(f, buf, 8));  // longer than the buffer
  fclose(f);
}

}  // namespace
