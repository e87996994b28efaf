// "schedule" through lighttpd and curl: the script literal byte for byte
// against hand-checked goldens and as node evaluates it, the XML form as
// xmllint reads it, and names that must come back to the page unchanged.
#include <string>
#include <vector>

#include "cgi/CgiRecordingEnv.h"
#include "cgi/CgiScriptText.h"

using cgitest::NodeEval;
using vigiltest::HttpReply;
using vigiltest::WriteFile;

namespace {

// Channel 1: a model with motion detection and two inputs, the second
// disabled, its name 20 bytes of UTF-8; channel 2: four inputs, the third
// with enable -1.
const char* const kCameras =
    "[Camera01]\nCameraName=Hofkamera OstSüd 12\nModelName=TC-170\nManufacturer=15\n"
    "Input00Name=Hofkamera OstSüd 12\nInput01Enable=0\nInput01Name=Tor 2\n"
    "[Camera02]\nCameraName=Lager\nModelName=VS2401\nManufacturer=4\nInput02Enable=-1\nInput02Name=never shown\n";

// Channel 1: only Wednesday, a plain slice and an event slice with motion
// and input items (one of a box); channel 2: a day schedule; the rest empty.
const char* const kSchedules =
    "[Camera01]\r\n<DaySchedule>\r\n<Type>Wed</Type>\r\n<Slice>00:00-08:00=A:::0,5,5</Slice>\r\n"
    "<Slice>08:00-18:30=E:C00M00,C01M00:C00I00,C01I01,B51000I02:1,10,20</Slice>\r\n</DaySchedule>\r\n"
    "[Camera02]\r\n<DaySchedule>\r\n<Type>Day</Type>\r\n<Slice>06:15-24:00=A:::1,3,7</Slice>\r\n</DaySchedule>\r\n"
    "[Camera03]\r\n[Camera04]\r\n[Camera05]\r\n[Camera06]\r\n[Camera07]\r\n[Camera08]\r\n[Camera09]\r\n";

// A box of 16 inputs (the fourth disabled) and one of a type unknown.
const char* const kBoxes =
    "[INFORMATION]\nIOBOXCount=2\n"
    "[IOBOX01]\nDeviceID=51000\nDeviceName=Halle Nord Eingangstür\nDeviceType=c26\nInput03Enable=0\nInput00Name=Tür\n"
    "[IOBOX02]\nDeviceID=51001\nDeviceName=Alt\nDeviceType=x99\n";

class CgiScheduleTest : public cgitest::CgiTest {
 protected:
  void SetUp() override { StartServer(); }
  HttpReply Schedule(const std::string& extra = "") {
    HttpReply r = AsAdmin("cmd=schedule" + extra);
    EXPECT_EQ(200, r.status);
    return r;
  }
  void WriteSecondFixture() {
    WriteFile(root.Path("/etc/nvr/camera.ini"), kCameras);
    WriteFile(root.Path("/etc/nvr/schedule.ini"), kSchedules);
    WriteFile(root.Path("/etc/nvr/iobox.ini"), kBoxes);
    WriteFile(root.Path("/etc/nvr/recordingmode.ini"), "[RecordingMode]\nScheduleMode=week\n");
  }
};

std::string Repeat(const std::string& item, int n, const char* sep = ",") {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? sep : "") + item;
  return out;
}

std::string DefaultSliceJson(int week) {
  return "{\"week\":" + std::to_string(week) +
         ",\"startTime\":[0,0,0],\"endTime\":[23,59,0],\"recorderType\":0,\"motion\":[],\"io\":[],\"audio\":0,"
         "\"preSec\":5,\"postSec\":5}";
}

TEST_F(CgiScheduleTest, NoScheduleFileGivesEveryCameraTheDefaultSlices) {
  WriteFile(root.Path("/etc/nvr/camera.ini"), "[Camera01]\nCameraName=Tür 1\n");
  HttpReply r = Schedule();
  EXPECT_EQ("text/plain; charset=\"UTF-8\"", r.Header("Content-Type"));
  EXPECT_EQ(cgitest::DataFile("schedule_default.txt"), r.body);

  // What the page gets: [9, [A, B, C, D], cameras, kind, boxes].
  std::string week;
  for (int p = 0; p < 7; ++p) week += (p ? ",[" : "[") + DefaultSliceJson(p) + "]";
  std::string cameras;
  for (int j = 0; j < 9; ++j) {
    const std::string name = j == 0 ? "Tür 1" : "";
    cameras += (j ? ",{" : "{") + std::string("\"CameraFullName\":\"") + name + "\",\"CameraName\":\"" + name +
               "\",\"DaySchedule\":[" + DefaultSliceJson(-1) + "],\"WeekSchedule\":[" + week + "]}";
  }
  const std::string expected = "[9,[[" + Repeat("false", 9) + "],[" + Repeat("[]", 9) + "],[" + Repeat("[]", 9) +
                               "],[" + Repeat("{}", 9) + "]],[" + cameras + "],0,[]]";
  EXPECT_EQ(expected, NodeEval(root, r.body, "JSON.stringify(v)"));

  // Without "camera.ini" nothing but the error page.
  unlink(root.Path("/etc/nvr/camera.ini").c_str());
  EXPECT_EQ("<html><head><title>Error</title></head><body><H1>Can't open <em>camera.ini</em></H1></body></html>\n",
            Schedule().body);
}

TEST_F(CgiScheduleTest, ScriptFormOfSchedulesInputsAndBoxes) {
  WriteSecondFixture();
  HttpReply r = Schedule();
  EXPECT_EQ(cgitest::DataFile("schedule_fixture.txt"), r.body);
  // Read as the page reads it.
  struct Case {
    const char* expr;
    std::string value;
  } cases[] = {
      {"v.length", "5"},
      {"JSON.stringify(v[1][0])", "[true,true,false,false,false,false,false,false,false]"},
      {"JSON.stringify(v[1][1].slice(0, 3))", "[[true,true],[true,true,true,true],[]]"},
      {"JSON.stringify(v[1][2].slice(0, 3))", "[[true,false],[true,true,true,true],[]]"},
      {"JSON.stringify(Object.keys(v[1][3][0]))", "[\"0\",\"1\"]"},
      {"JSON.stringify(Object.keys(v[1][3][1]))", "[\"0\",\"1\",\"3\"]"},  // enable -1: no name
      {"v[1][3][0][0].name + '|' + v[1][3][0][0].namefull", "Hofkamera OstS|Hofkamera OstSüd 12"},
      {"v[2][0].CameraName + '|' + v[2][0].CameraFullName", "Hofkamera OstS|Hofkamera OstSüd 12"},
      // Only Wednesday, as week 3; the event slice carries motion, no inputs.
      {"v[2][0].DaySchedule === undefined && v[2][0].WeekSchedule.length", "1"},
      {"JSON.stringify(v[2][0].WeekSchedule[0].map(s => [s.week, s.startTime, s.endTime, s.recorderType]))",
       "[[3,[0,0,0],[8,0,0],0],[3,[8,0,0],[18,30,0],1]]"},
      {"JSON.stringify(v[2][0].WeekSchedule[0].map(s => [s.motion.length, s.io.length, s.audio, s.preSec, s.postSec]))",
       "[[0,0,0,5,5],[9,0,1,10,20]]"},
      {"JSON.stringify(v[2][1].DaySchedule.map(s => [s.week, s.startTime, s.endTime]))", "[[-1,[6,15,0],[23,59,0]]]"},
      {"v[2][1].WeekSchedule === undefined && v[2][2].DaySchedule === undefined", "true"},
      {"v[3]", "1"},
      {"v[4].length", "2"},
      {"[v[4][0].devno, v[4][0].devname, v[4][0].devnamefull, v[4][0].devinnum, v[4][0].devoutnum].join('|')",
       "51000|Halle Nord Eing|Halle Nord Eingangstür|16|0"},
      {"v[4][0].in_enabled.map(Number).join('')", "1110111111111111"},
      {"Object.keys(v[4][0].in_names).length + '|' + v[4][0].in_names[0].namefull + '|' + v[4][0].out_enabled.length",
       "16|Tür|0"},
      {"[v[4][1].devtype, v[4][1].devinnum, v[4][1].devoutnum, v[4][1].in_enabled.length].join('|')", "x99|0|0|0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, NodeEval(root, r.body, c.expr)) << c.expr;

  // No boxes: an empty list.
  unlink(root.Path("/etc/nvr/iobox.ini").c_str());
  EXPECT_EQ("0", NodeEval(root, Schedule().body, "v[4].length"));
}

TEST_F(CgiScheduleTest, XmlFormOfTheSameSchedules) {
  WriteSecondFixture();
  for (const char* xml : {"&xml=", "&xml=1"}) {
    HttpReply r = Schedule(xml);
    EXPECT_EQ("text/xml; charset=utf-8", r.Header("Content-Type"));
    EXPECT_EQ(cgitest::DataFile("schedule_fixture.xml"), r.body) << xml;
    const std::string file = root.Path("/schedule.xml");
    WriteFile(file, r.body);
    std::string ids;
    EXPECT_EQ(0, vigiltest::RunCommand("xmllint --xpath '//Camera/@id' '" + file + "' 2>&1", &ids)) << ids;
    EXPECT_EQ(" id=\"0\"\n id=\"1\"\n id=\"2\"\n id=\"3\"\n id=\"4\"\n id=\"5\"\n id=\"6\"\n id=\"7\"\n id=\"8\"\n",
              ids);
    // Input items travel in this form only.
    std::string io;
    vigiltest::RunCommand("xmllint --xpath 'string(//Wednesday/Slice[2]/IO)' '" + file + "'", &io);
    EXPECT_EQ("[true],[false,true],[],[],[],[],[],[],[], {51000: [2]}\n", io);
  }
  // Without a schedule file: defaults, still well formed.
  unlink(root.Path("/etc/nvr/schedule.ini").c_str());
  const std::string file = root.Path("/default.xml");
  HttpReply r = Schedule("&xml=");
  WriteFile(file, r.body);
  std::string count;
  vigiltest::RunCommand("xmllint --xpath 'count(//Camera/WeekSchedule/*/Slice[Week>=0])' '" + file + "'", &count);
  EXPECT_EQ("63\n", count);
  vigiltest::RunCommand("xmllint --xpath 'count(//Camera/DaySchedule/Slice[Week=-1])' '" + file + "'", &count);
  EXPECT_EQ("9\n", count);
}

// Names the page evaluates: each must come back as stored, byte for byte.
TEST_F(CgiScheduleTest, NamesComeBackUnchanged) {
  const std::vector<std::string> names = {"it's",
                                          "back\\slash\\",
                                          "cr\rhere",
                                          "line\xE2\x80\xA8sep",
                                          "para\xE2\x80\xA9sep",
                                          "</script><script>x=1",
                                          "\\'",
                                          "'; alert(1); '",
                                          "Süd'\\\xE2\x80\xA8"};
  for (const std::string& name : names) {
    WriteFile(root.Path("/etc/nvr/camera.ini"),
              "[Camera01]\nCameraName=" + name + "\nModelName=TC-170\nManufacturer=15\nInput01Name=" + name + "\n");
    WriteFile(root.Path("/etc/nvr/iobox.ini"),
              "[INFORMATION]\nIOBOXCount=1\n[IOBOX01]\nDeviceID=51000\nDeviceType=c28\nDeviceName=" + name +
                  "\nOutput02Name=" + name + "\n");
    const std::string body = Schedule().body;
    const std::string got =
        NodeEval(root, body,
                 "[v[2][0].CameraFullName, v[1][3][0][1].namefull, v[4][0].devnamefull, v[4][0].out_names[2].namefull]"
                 ".map(hex).join(' ')");
    const std::string hex = cgitest::Hex(name);
    EXPECT_EQ(hex + " " + hex + " " + hex + " " + hex, got) << cgitest::Hex(name) << "\n" << body;
  }
  // A line feed cannot be stored in a settings value; the quoting still
  // keeps it inside the string.
  for (const std::string& name : {std::string("a\nb"), std::string("\r\n'\\\n")}) {
    EXPECT_EQ(cgitest::Hex(name), NodeEval(root, "'" + CgiScriptQuoted(name) + "'", "hex(v)")) << cgitest::Hex(name);
  }
}

}  // namespace
