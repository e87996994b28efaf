// "PosSetup.xml": written and read back by both reader/writer pairs, files
// written by hand with the oddities the readers must take, and files that
// do not parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/PosSetting.h"
#include "POS/PosTestSupport.h"
#include "POS/VideoTaggerContainer.h"
#include "support/TestRoot.h"

namespace postest {
namespace {

using vigiltest::ReadFile;
using vigiltest::WriteFile;

// Sends POS settings through PosSetup.xml by two routes: the static functions of CQvPosSettingXML,
// which work on a plain list, and CVideoTaggerContainer, which turns records into devices and
// keeps deleted ones apart. Device and Camera make records, File and DeviceXml make XML by hand,
// and ExpectSame compares two records. The tests write a file, read it by one or both routes and
// look at the records, the next free id and the text written back. The last test does without the
// fixture and changes the working directory while it runs.
EPOS_Setting Device(DWORD id, const char* name, std::vector<ECamera_Association> cams = {}) {
  EPOS_Setting s;
  s.PosId = id;
  s.Name = name;
  s.IP = "127.8.9.10";
  s.Port = 4001;
  s.bActive = TRUE;
  s.bShowOSD = FALSE;
  s.bDisplayTimeout = TRUE;
  s.DisplayTimeout = 30;
  s.bRecord = FALSE;
  s.ScrollDelayTime = 4;
  // Holds characters that XML must escape, so the round trip also covers escaping.
  s.TagFilterName = "Till <1> & co";
  s.SerialBoxType = "KTX-R47_A";
  s.Baudrate = "115200";
  s.DataBits = "7";
  s.Parity = "Even";
  s.StopBits = "1.5";
  s.DataSourceType = "COM_Port";
  s.FlowControl = "XON/XOFF";
  s.FIFOStatus = "Disable";
  s.vAssociation = cams;
  return s;
}

ECamera_Association Camera(DWORD id, BOOL useDefault, DWORD l, DWORD t, DWORD r, DWORD b) {
  ECamera_Association a;
  a.CameraId = id;
  a.bUseDefault = useDefault;
  a.left = l;
  a.top = t;
  a.right = r;
  a.bottom = b;
  return a;
}

// The members are grouped by type because one list of member pointers can hold a single type. A
// field added to EPOS_Setting has to be added here by hand, or its loss would go unnoticed.
void ExpectSame(const EPOS_Setting& a, const EPOS_Setting& b) {
  EXPECT_EQ(a.PosId, b.PosId);
  for (auto field : {&EPOS_Setting::Status, &EPOS_Setting::Name, &EPOS_Setting::IP, &EPOS_Setting::TagFilterName,
                     &EPOS_Setting::SerialBoxType, &EPOS_Setting::Baudrate, &EPOS_Setting::DataBits,
                     &EPOS_Setting::Parity, &EPOS_Setting::StopBits, &EPOS_Setting::DataSourceType,
                     &EPOS_Setting::FlowControl, &EPOS_Setting::FIFOStatus}) {
    EXPECT_EQ(std::string(a.*field), std::string(b.*field)) << a.PosId;
  }
  for (auto field : {&EPOS_Setting::Port, &EPOS_Setting::DisplayTimeout, &EPOS_Setting::ScrollDelayTime}) {
    EXPECT_EQ(a.*field, b.*field) << a.PosId;
  }
  for (auto field :
       {&EPOS_Setting::bActive, &EPOS_Setting::bShowOSD, &EPOS_Setting::bDisplayTimeout, &EPOS_Setting::bRecord}) {
    EXPECT_EQ(a.*field, b.*field) << a.PosId;
  }
  // An ASSERT, so that the loop below does not index past the end of a shorter list.
  ASSERT_EQ(a.vAssociation.size(), b.vAssociation.size()) << a.PosId;
  for (size_t i = 0; i < a.vAssociation.size(); ++i) {
    const ECamera_Association &x = a.vAssociation[i], &y = b.vAssociation[i];
    EXPECT_TRUE(x.CameraId == y.CameraId && x.bUseDefault == y.bUseDefault && x.left == y.left && x.top == y.top &&
                x.right == y.right && x.bottom == y.bottom)
        << a.PosId << " camera " << i;
  }
}

// A file of one server element holding the given device elements.
std::string File(const std::string& devices, const std::string& server = "Server00000") {
  // The device text goes in unescaped, which lets a case place elements that a writer would not
  // produce.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PosSetup><" + server +
         "><ServerIP>10.0.0.1</ServerIP><ServerType>T</ServerType><ServerVersion>9</ServerVersion><PosInfo>" + devices +
         "</PosInfo></" + server + "></PosSetup>\n";
}

// The id is taken as text, so a case can pass one that is not a number; it also forms the name, as
// in "n70001".
std::string DeviceXml(const std::string& element, const std::string& id, const std::string& extra = "") {
  return "<" + element + "><PosId>" + id + "</PosId><Name>n" + id + "</Name>" + extra + "<Association/></" + element +
         ">";
}

class PosSetupTest : public PosFolderTest {};

TEST_F(PosSetupTest, WriteThenReadGivesEqualRecords) {
  std::vector<EPOS_Setting> list = {
      Device(70000, "Front till", {Camera(10003, FALSE, 1, 2, 3, 4), Camera(7, TRUE, 0, 0, 0, 0)}),
      Device(70001, "No cameras"),
  };
  // This status puts the record among the deleted devices of the container, while the plain list
  // keeps it at its place.
  list[1].Status = "Deleted";
  EPOS_Setting blank;  // empty texts read back as their reset values
  blank.PosId = 70002;
  blank.Status = "";
  blank.TagFilterName = "";
  list.push_back(blank);
  // A null path stands for the usual PosSetup.xml; a path that is given is written instead.
  CQvPosSettingXML::FlushPosSettingToXML(list, nullptr);
  const std::string path = Pos("PosSetup.xml");
  std::string lint;
  // An outside parser judges the file, so a mistake shared by the project's writer and reader
  // would still show. Its error output is caught for the failure message.
  EXPECT_EQ(0, vigiltest::RunCommand("xmllint --noout '" + path + "' 2>&1", &lint)) << lint;
  EXPECT_NE(std::string::npos, ReadFile(path).find("<TagFilterName>Till &lt;1&gt; &amp; co</TagFilterName>"));
  EXPECT_TRUE(vigiltest::FileExists(m_root.Path("/tmp/nvr_backup_conf")));

  // Starts with one record to show that reading replaces the list: appending would give 4 records
  // instead of 3.
  std::vector<EPOS_Setting> read(1);
  QvString ip, type, version;
  ASSERT_TRUE(CQvPosSettingXML::GetPosSettingFromXML(read, ip, type, version));
  EXPECT_EQ("127.0.0.1", std::string(ip));
  EXPECT_EQ("SenTrio", std::string(type));
  EXPECT_EQ("2.8.0", std::string(version));
  ASSERT_EQ(3u, read.size());
  ExpectSame(list[0], read[0]);
  ExpectSame(list[1], read[1]);
  EPOS_Setting reset;
  reset.PosId = 70002;
  // The third record was written with an empty status and filter name but is compared with a fresh
  // record, because empty texts come back as the defaults.
  ExpectSame(reset, read[2]);

  // The device list reads the same file into devices.
  CVideoTaggerContainer devices;
  ASSERT_TRUE(devices.GetPosSettingFromXML());
  ASSERT_EQ(2, devices.GetVideoTaggerCount());
  ASSERT_EQ(1, devices.GetDeletedVideoTaggerCount());
  ExpectSame(list[0], *devices.GetIVideoTagger(0)->GetSetting());
  ExpectSame(reset, *devices.GetIVideoTagger(1)->GetSetting());
  ExpectSame(list[1], *devices.GetIVideoTagger_Deleted(0)->GetSetting());
  // One above the highest id in the file, 70002.
  EXPECT_EQ(70003u, devices.GetNextPosID());
  // Its writer numbers the active devices first, the deleted ones after.
  devices.FlushPosSettingToXML();
  const std::string again = ReadFile(path);
  // "Front till" stays in Pos00000. The blank device moves up to Pos00001, and "No cameras",
  // second in the file before, now comes last as Pos00002.
  EXPECT_LT(again.find("<Name>Front till</Name>"), again.find("<Pos00001>"));
  EXPECT_GT(again.find("<Name>No cameras</Name>"), again.find("<Pos00002>"));
  EXPECT_EQ(0, vigiltest::RunCommand("xmllint --noout '" + path + "' 2>&1", &lint)) << lint;
}

TEST_F(PosSetupTest, HandWrittenFiles) {
  struct Case {
    const char* name;
    std::string file;
    size_t listed;  // by the plain reader
    int active;     // in the device list
    DWORD nextId;
    // Text that must appear once the records read from the file are written again; empty skips
    // that step.
    std::string check;
  } cases[] = {
      {"a flag of 2 survives", File(DeviceXml("Pos00000", "70001", "<bActive>2</bActive><bRecord>0</bRecord>")), 1, 1,
       70002, "<bActive>2</bActive>"},
      {"two server elements (each device list counts its identifiers afresh)",
       "<?xml version=\"1.0\"?><PosSetup><Server00000><ServerIP>a</ServerIP><PosInfo>" +
           DeviceXml("Pos00000", "70001") + "</PosInfo></Server00000><Server00001><ServerIP>b</ServerIP><PosInfo>" +
           DeviceXml("Pos00000", "70002") + "</PosInfo></Server00001></PosSetup>",
       2, 2, 70003, ""},
      {"positions 0 and 2 of two", File(DeviceXml("Pos00000", "70001") + DeviceXml("Pos00002", "70002")), 2, 1, 70002,
       ""},
      {"values that are not numbers", File(DeviceXml("Pos00000", "x1", "<Port>-5</Port><bShowOSD>yes</bShowOSD>")), 1,
       1, 70000, "<Port>4294967291</Port>"},
      {"an empty device list", File(""), 0, 0, 70000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFile(Pos("PosSetup.xml"), c.file));
    std::vector<EPOS_Setting> read;
    QvString ip, type, version;
    ASSERT_TRUE(CQvPosSettingXML::GetPosSettingFromXML(read, ip, type, version));
    ASSERT_EQ(c.listed, read.size());
    CVideoTaggerContainer devices;
    // A value far from the expected ones shows that reading sets the counter anew: the empty list
    // has to bring it back to 70000.
    devices.m_dwNextID = 80000;
    ASSERT_TRUE(devices.GetPosSettingFromXML());
    EXPECT_EQ(c.active, devices.GetVideoTaggerCount());
    // Picks out the case with a gap. Two elements are counted, but they are looked up as positions
    // 0 and 1, so the one numbered 2 is missed and its id does not raise the next one above 70002.
    if (c.listed == 2 && c.active == 1) {
      // The element of position 2 is never looked at; the plain list keeps a reset record there.
      EXPECT_EQ(0u, read[1].PosId);
      EXPECT_EQ("OK", std::string(read[1].Status));
    }
    if (c.listed == 2 && c.active == 2) {
      EXPECT_EQ("b", std::string(ip));  // the last server element's values
      EXPECT_EQ(70002u, read[1].PosId);
    }
    if (c.check == "<bActive>2</bActive>") {
      // The number survives as it is and is not turned into 1, so such a flag is true without
      // being equal to TRUE.
      EXPECT_EQ(2, read[0].bActive);
      EXPECT_EQ(0, read[0].bRecord);
    }
    if (c.check == "<Port>4294967291</Port>") {
      // "x1" reads as 0, and the next id stays at its starting value of 70000. The port -5 wraps
      // to 4294967296 - 5 = 4294967291 and is written back in that form.
      EXPECT_EQ(0u, read[0].PosId);
      EXPECT_EQ(0, read[0].bShowOSD);
    }
    EXPECT_EQ(c.nextId, devices.GetNextPosID());
    if (!c.check.empty()) {
      CQvPosSettingXML::FlushPosSettingToXML(read, nullptr);
      EXPECT_NE(std::string::npos, ReadFile(Pos("PosSetup.xml")).find(c.check)) << ReadFile(Pos("PosSetup.xml"));
    }
  }
}

TEST_F(PosSetupTest, FilesThatDoNotParseChangeNothing) {
  CQvPosSettingXML::FlushPosSettingToXML({Device(70005, "Kept")}, nullptr);
  CVideoTaggerContainer devices;
  // Loads a device from a good file first, so that a failed read would have something to lose.
  ASSERT_TRUE(devices.GetPosSettingFromXML());
  ASSERT_EQ(1, devices.GetVideoTaggerCount());
  for (const char* bad : {"", "<PosSetup><Server00000>", "not xml at all", "<?xml version=\"1.0\"?><a></b>"}) {
    ASSERT_TRUE(WriteFile(Pos("PosSetup.xml"), bad));
    // Two records and a marked ip make any change by the reader visible.
    std::vector<EPOS_Setting> read(2);
    QvString ip = "kept";
    QvString type, version;
    // TRUE covers a file that does not parse as well, so a caller cannot tell from it that the
    // list was filled.
    EXPECT_TRUE(CQvPosSettingXML::GetPosSettingFromXML(read, ip, type, version)) << bad;
    EXPECT_EQ(2u, read.size()) << bad;
    EXPECT_EQ("kept", std::string(ip)) << bad;
    EXPECT_TRUE(devices.GetPosSettingFromXML()) << bad;
    ASSERT_EQ(1, devices.GetVideoTaggerCount()) << bad;
    EXPECT_EQ("Kept", std::string(devices.GetIVideoTagger(0)->GetSetting()->Name)) << bad;
  }
  // A missing file: the device list reports it and keeps its devices; the
  // plain reader makes an empty file and keeps its list.
  ASSERT_EQ(0, remove(Pos("PosSetup.xml").c_str()));
  // The container has to be asked first, since the plain reader below creates the missing file.
  EXPECT_FALSE(devices.GetPosSettingFromXML());
  EXPECT_EQ(1, devices.GetVideoTaggerCount());
  std::vector<EPOS_Setting> read(1);
  QvString ip, type, version;
  EXPECT_TRUE(CQvPosSettingXML::GetPosSettingFromXML(read, ip, type, version));
  EXPECT_EQ(1u, read.size());
  EXPECT_TRUE(vigiltest::FileExists(Pos("PosSetup.xml")));
}

TEST(PosSetupWithoutDisk, NothingIsReadOrWritten) {
  vigiltest::CTestRoot root;
  char cwd[PATH_MAX];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
  // A path built without a disk could turn out relative. Working inside the empty root makes a
  // "pos" folder made that way show up where the test looks for it.
  ASSERT_EQ(0, chdir(root.Dir().c_str()));
  std::vector<EPOS_Setting> read;
  QvString ip, type, version;
  EXPECT_FALSE(CQvPosSettingXML::GetPosSettingFromXML(read, ip, type, version));
  CQvPosSettingXML::FlushPosSettingToXML({EPOS_Setting()}, nullptr);
  CVideoTaggerContainer devices;
  EXPECT_FALSE(devices.GetPosSettingFromXML());
  devices.FlushPosSettingToXML();
  EXPECT_FALSE(vigiltest::FileExists(root.Dir() + "/pos"));
  // An explicit path is written all the same.
  CQvPosSettingXML::FlushPosSettingToXML({EPOS_Setting()}, (root.Dir() + "/export.xml").c_str());
  EXPECT_NE(std::string::npos, ReadFile(root.Dir() + "/export.xml").find("<Pos00000>"));
  // The working directory belongs to the whole process, so it is put back for later tests and
  // before the root folder goes out of scope.
  ASSERT_EQ(0, chdir(cwd));
}

}  // namespace
}  // namespace postest
