// The I/O box and I/O pin commands and the identifier allocator: the
// allocator's edge cases, the box update over fixture files (identifiers,
// names and flags that stay), both queries byte for byte, the pin update,
// and the error replies with their lengths.
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "cgi/CgiRecordingEnv.h"
#include "cgi/SerialGenerator.h"
#include "support/FakeDaemon.h"
#include "support/FarCount.h"

using cgitest::FormEncode;
using vigiltest::CFakeDaemon;
using vigiltest::HttpReply;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

// Checks the identifier allocator directly and the box and pin commands through the CGI, by
// writing ini fixtures, running one request and reading the files back. Keys flattens a file into
// "Section.Key=Value" strings and Key looks one up, so the tables can state their expectations as
// plain text. A CFakeDaemon stands in for the recorder's daemon and collects the commands an
// update sends, which shows that accepted updates notify it and refused ones don't. The tables
// write their fixtures anew for each case, except the far-numbered box test, whose requests share
// one file and end with the update.
typedef std::vector<CFakeDaemon::Command> Commands;

// "Section.Key=Value" of every live key, in file order.
std::vector<std::string> Keys(const std::string& path) {
  std::vector<std::string> out;
  // A missing file gives an empty list, so looking up a key in it gives "-" and no error.
  if (!vigiltest::FileExists(path)) return out;
  CIniFile ini(path.c_str(), INI_MODE_RO);
  for (const std::string& s : ini.GetSectionNames())
    for (const CIniFile::Record& r : ini.GetSection(s))
      if (r.Commented == ' ' && !r.Key.empty()) out.push_back(s + "." + r.Key + "=" + r.Value);
  return out;
}

// The value of Section.Key, "-" when absent.
std::string Key(const std::vector<std::string>& keys, const std::string& name) {
  // The "=" is part of the comparison, so a name can't match a longer key that starts with it. A
  // key stored empty gives "" and an absent one "-", which is how the tables tell "Port=" from
  // "Input04Enable=-".
  for (const std::string& k : keys)
    if (k.compare(0, name.size() + 1, name + "=") == 0) return k.substr(name.size() + 1);
  return "-";
}

std::string ErrorReply(const std::string& message) {
  // 54 is the length of the fixed first line with its newline, and the 1 is the newline after the
  // message: "no iobox.ini" has 12 characters, so its length is 67. The spelling of that line is
  // part of the reply and of the 54.
  return "Content-type: text/plain\r\nExpires: Thu, 19 Nov 1981 08:52:00 GMT\r\n"
         "Cache-Control: no-store, no-cache, must-revalidate, post-check=0, pre-check=0\r\n"
         "Pragma: no-cache\r\nContent-Length: " +
         std::to_string(54 + message.size() + 1) + "\r\n\r\nThere are some error when proocessing iobox settings.\n" +
         message + "\n";
}

// ---- the allocator ----------------------------------------------------------

std::string Boxes(const std::vector<int>& ids, const std::string& info = "") {
  // The extra text follows the count and comes before the first box, so counters passed in it land
  // in [INFORMATION].
  std::string s = "[INFORMATION]\nIOBOXCount=" + std::to_string(ids.size()) + "\n" + info;
  char section[32];
  for (size_t i = 0; i < ids.size(); ++i) {
    // Sections count from 1 with at least two digits. The longest list here has 8999 boxes and so
    // ends at [IOBOX8999].
    snprintf(section, sizeof(section), "[IOBOX%02zu]\n", i + 1);
    s += section + std::string("DeviceID=") + std::to_string(ids[i]) + "\n";
  }
  return s;
}

TEST(SerialGenerator, HandsOutFreeIdentifiersFromTheCounter) {
  vigiltest::CTestRoot root;
  // Fills the whole range of 9000 box identifiers but one. With the counter at 59999, which is
  // taken, the search has to wrap to 51000 and pass three used numbers to reach 51003. The next
  // request finds nothing free, and the counter stays at 51004.
  std::vector<int> allBut51003;
  for (int id = 51000; id <= 59999; ++id)
    if (id != 51003) allBut51003.push_back(id);
  // One file, the identifiers asked of a single generator in turn, and the counter left behind,
  // which is one past the last number given. Used numbers are skipped: with 52000 and 52001 taken,
  // a counter of 52000 gives 52002, then 52003, and ends at 52004. A pin counts as used only if
  // the box type has it: c28 has four outputs, so Output03ID blocks 61026 while Output04ID leaves
  // 61027 free.
  struct Case {
    const char* what;
    std::string file;
    SerialGeneratorType type;
    std::vector<long> serials;  // -1: none given
    std::string counter;        // afterwards
  } cases[] = {
      {"no counter", "[INFORMATION]\n", kSerialGeneratorIOBox, {51000}, "51001"},
      {"no counter, 51000 in use", Boxes({51000}), kSerialGeneratorIOBox, {51001}, "51002"},
      {"pins without boxes", "", kSerialGeneratorIOPin, {61025, 61026, 61027}, "61028"},
      {"counter and the next in use",
       Boxes({52000, 52001}, "NextDeviceID=52000\n"),
       kSerialGeneratorIOBox,
       {52002, 52003},
       "52004"},
      {"only 51003 free", Boxes(allBut51003, "NextDeviceID=59999\n"), kSerialGeneratorIOBox, {51003, -1}, "51004"},
      {"identifiers of 0 or less are not in use",
       Boxes({0, -3}, "NextDeviceID=51000\n"),
       kSerialGeneratorIOBox,
       {51000},
       "51001"},
      {"past the top wraps", Boxes({51000}, "NextDeviceID=60000\n"), kSerialGeneratorIOBox, {51001}, "51002"},
      {"pin counter past the top", "[INFORMATION]\nNextPinID=70000\n", kSerialGeneratorIOPin, {61025}, "61026"},
      {"pins of the type only",
       "[INFORMATION]\nIOBOXCount=1\nNextPinID=61025\n[IOBOX01]\nDeviceType=c28\nInput00ID=61025\n"
       "Output03ID=61026\nOutput04ID=61027\n",
       kSerialGeneratorIOPin,
       {61027},
       "61028"},
      // A count of two thousand million costs the boxes the file holds.
      {"a box numbered far beyond the count's others",
       "[INFORMATION]\nIOBOXCount=2000000000\nNextDeviceID=51000\n[IOBOX99999999]\nDeviceID=51000\n",
       kSerialGeneratorIOBox,
       {51001},
       "51002"},
      {"its pins",
       "[INFORMATION]\nIOBOXCount=2000000000\nNextPinID=61025\n[IOBOX99999999]\nDeviceType=c28\nInput00ID=61025\n",
       kSerialGeneratorIOPin,
       {61026},
       "61027"},
  };
  const std::string path = root.Path("/etc/nvr/iobox.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(path, c.file);
    CIniFile ini(path.c_str(), INI_MODE_RW);
    // The generator works on the ini object passed in, so that object has to outlive it; here it
    // is released before the object goes out of scope.
    SerialGeneratorBase* g = SerialGeneratorBase::CreateSerialGeneratorBase(c.type, &ini);
    ASSERT_NE(g, nullptr);
    for (long expected : c.serials) {
      long serial = -1;
      // The return value alone tells whether a number was given, so the number is compared only
      // after a success.
      EXPECT_EQ(g->GetNextSerial(serial), expected >= 0);
      if (expected >= 0) {
        EXPECT_EQ(serial, expected);
      }
    }
    SerialGeneratorBase::ReleaseSerialGeneratorBase(g);
    // Read from the same object and not from the disk. Boxes and pins keep separate counters under
    // separate keys.
    EXPECT_EQ(ini.GetValue(c.type == kSerialGeneratorIOBox ? "NextDeviceID" : "NextPinID", "INFORMATION"), c.counter);
  }
  EXPECT_EQ(SerialGeneratorBase::CreateSerialGeneratorBase(kSerialGeneratorNone), nullptr);
  // Over a file of its own, the release writes the counter.
  WriteFile(path, "[INFORMATION]\nNextDeviceID=51010\n");
  // Without an ini object the generator opens the file itself, so the result is checked by reading
  // the file again after the release: 51010 is given out and 51011 stored.
  SerialGeneratorBase* own = SerialGeneratorBase::CreateSerialGeneratorBase(kSerialGeneratorIOBox);
  ASSERT_NE(own, nullptr);
  long serial = 0;
  EXPECT_TRUE(own->GetNextSerial(serial));
  SerialGeneratorBase::ReleaseSerialGeneratorBase(own);
  EXPECT_EQ(Key(Keys(path), "INFORMATION.NextDeviceID"), "51011");
}

// ---- the box update ---------------------------------------------------------

const std::string kTwoBoxes =
    "[INFORMATION]\nIOBOXCount=2\nNextDeviceID=51002\nNextPinID=61100\n"
    "[IOBOX01]\nDeviceID=51000\nDeviceName=Gate\nDeviceType=c28\nIPAddress=127.0.0.1\nPort=4001\nAddressID=1\n"
    "Input00Enable=0\nInput00Name=Bell\nInput00ID=61025\nInput01Enable=1\nInput01ID=61026\n"
    "Input02ID=61027\nInput03ID=61028\n"
    "Output00Enable=1\nOutput00Name=Lock\nOutput00ID=61029\nOutput01ID=61030\nOutput02ID=61031\nOutput03ID=61032\n"
    "[IOBOX02]\nDeviceID=51001\nDeviceName=Door\nDeviceType=c24\nIPAddress=127.0.0.2\nPort=4002\nAddressID=2\n"
    "Output00ID=61040\nOutput05Name=Siren\nOutput05Enable=0\nOutput05ID=61045\n";

// The form of box j.
std::string Box(int j, const std::string& no, const std::string& name, const std::string& type,
                const std::string& extra = "") {
  // Form fields count boxes from 0 while the file's sections count from 1, so the fields of IOBOX0
  // end up in [IOBOX01].
  const std::string p = "&IOBOX" + std::to_string(j);
  // An empty number leaves DevNO out altogether, which asks for a new box. Only the name is
  // encoded; the type, the number and the extra text go in as they are. The result starts with "&"
  // and so has to follow another parameter.
  return (no.empty() ? "" : p + "DevNO=" + no) + p + "DevName=" + FormEncode(name) + p + "DevType=" + type + p +
         "DevIP=127.0.0.1" + p + "DevPort=4001" + p + "DevID=" + std::to_string(j + 1) + extra;
}

// Fixture for the box and pin commands; Ini() is the box file that the requests read and write.
class CgiIOBoxTest : public cgitest::CgiTest {
 protected:
  std::string Ini() { return root.Path("/etc/nvr/iobox.ini"); }
};

// A posted box is matched to a stored one by DevNO and not by its place, so its pins move with it.
// The type decides which pins exist: c28 has four inputs and four outputs, c24 sixteen outputs,
// c26 sixteen inputs, and c99 none.
TEST_F(CgiIOBoxTest, UpdateKeepsWhatStaysAndNumbersWhatIsNew) {
  // In the first case Door brings Output00ID and Output05ID along; its other fourteen outputs take
  // 61100 to 61113, so Output15ID is 61113 and the counter ends at 61114. The cases that don't
  // post Door also start new pins at 61114, which fits its missing pins being numbered first. The
  // six keys counted for IOBOX01 are DeviceID, DeviceName, DeviceType, IPAddress, Port and
  // AddressID: no pin keys are left.
  struct Case {
    const char* what;
    std::string before;
    std::string query;
    std::vector<std::string> expect;  // "Section.Key=Value", "-" for absent
    size_t keysOf01 = 0;              // when set: the number of keys of IOBOX01
  } cases[] = {
      {"reordered boxes keep their identifiers, pin names and flags",
       kTwoBoxes,
       "IOBoxCount=2" + Box(0, "51001", "Door", "c24") + Box(1, "51000", "Gate 2", "c28"),
       {"INFORMATION.IOBOXCount=2", "IOBOX01.DeviceID=51001", "IOBOX01.Output05Name=Siren", "IOBOX01.Output05Enable=0",
        "IOBOX01.Output05ID=61045", "IOBOX01.Output00ID=61040", "IOBOX01.Output00Enable=1", "IOBOX01.Output01ID=61100",
        "IOBOX01.Output15ID=61113", "IOBOX02.DeviceID=51000", "IOBOX02.DeviceName=Gate 2", "IOBOX02.Input00Enable=0",
        "IOBOX02.Input00Name=Bell", "IOBOX02.Input00ID=61025", "IOBOX02.Output00Name=Lock", "IOBOX02.Output03ID=61032",
        "IOBOX02.AddressID=2", "INFORMATION.NextDeviceID=51002", "INFORMATION.NextPinID=61114"}},
      {"c28 to c26: four inputs stay, twelve are new, the outputs go",
       kTwoBoxes,
       "IOBoxCount=1" + Box(0, "51000", "Gate", "c26"),
       {"IOBOX01.Input00Name=Bell", "IOBOX01.Input00Enable=0", "IOBOX01.Input03ID=61028", "IOBOX01.Input04ID=61114",
        "IOBOX01.Input04Enable=-", "IOBOX01.Input15ID=61125", "IOBOX01.Output00ID=-", "IOBOX01.Output00Name=-",
        "IOBOX02.DeviceID=-", "INFORMATION.IOBOXCount=1"}},
      {"DevNO 50999 and create are new boxes",
       kTwoBoxes,
       "IOBoxCount=2" + Box(0, "50999", "New", "c28") + Box(1, "51000", "Gate", "c28", "&IOBOX1DevAction=create"),
       {"IOBOX01.DeviceID=51002", "IOBOX01.Input00Enable=1", "IOBOX01.Input00ID=61114", "IOBOX01.Input00Name=-",
        "IOBOX01.Output03ID=61121", "IOBOX02.DeviceID=51003", "IOBOX02.Input00Name=-", "IOBOX02.Input00ID=61122"}},
      {"an unknown DevNO keeps only its identifier and the posted keys",
       kTwoBoxes,
       "IOBoxCount=1" + Box(0, "52222", "Odd", "c28"),
       {"IOBOX01.DeviceID=52222", "IOBOX01.DeviceName=Odd", "IOBOX01.Input00ID=-"},
       6},
      {"without counters no new identifier repeats one that stays",
       "[INFORMATION]\nIOBOXCount=1\n[IOBOX01]\nDeviceID=51000\nDeviceType=c28\nInput00ID=61025\n"
       "Input01ID=61026\nInput02ID=61027\nInput03ID=61028\nOutput00ID=61029\nOutput01ID=61030\n"
       "Output02ID=61031\nOutput03ID=61032\n",
       "IOBoxCount=2" + Box(0, "", "New", "c28") + Box(1, "51000", "Gate", "c28"),
       {"IOBOX01.DeviceID=51001", "IOBOX01.Input00ID=61033", "IOBOX01.Output03ID=61040", "IOBOX02.DeviceID=51000",
        "IOBOX02.Input00ID=61025", "INFORMATION.NextDeviceID=51002", "INFORMATION.NextPinID=61041"}},
      {"an old box without identifier leaves nothing; a type outside the table gets no pins",
       "[INFORMATION]\nIOBOXCount=1\n[IOBOX01]\nDeviceType=c28\nInput00Name=Old\n",
       "IOBoxCount=1" + Box(0, "", "X", "c99"),
       {"IOBOX01.DeviceID=51000", "IOBOX01.Input00Name=-", "IOBOX01.DeviceType=c99"},
       6},
      {"no port stores an empty one",
       "",
       "IOBoxCount=1&IOBOX0DevName=A&IOBOX0DevType=c24",
       {"IOBOX01.Port=", "IOBOX01.IPAddress=", "IOBOX01.Output15Enable=1", "IOBOX01.Output15ID=61040"}},
      {"clearalliobox removes every box and keeps the counters; a section past the count stays",
       "[INFORMATION]\nIOBOXCount=1\nNextDeviceID=51002\nNextPinID=61100\n[IOBOX01]\nDeviceID=51000\nDeviceType=c28\n"
       "Input00ID=61025\nInput01ID=61026\nInput02ID=61027\nInput03ID=61028\nOutput00ID=61029\nOutput01ID=61030\n"
       "Output02ID=61031\nOutput03ID=61032\n[IOBOX02]\nDeviceName=Door\n",
       "clearalliobox=1",
       {"INFORMATION.IOBOXCount=0", "IOBOX01.DeviceID=-", "INFORMATION.NextDeviceID=51002",
        "INFORMATION.NextPinID=61100", "IOBOX02.DeviceName=Door"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Ini(), c.before);
    // Removed before each case, so that finding it afterwards proves this very update made it.
    unlink(root.Path("/tmp/nvr_backup_conf").c_str());
    // A new daemon for each case, up before the request, so that its list holds the commands of
    // this case alone.
    CFakeDaemon daemon;
    ASSERT_TRUE(daemon.Ok());
    const std::string out = Direct("cmd=iobox_setting_update&" + c.query);
    EXPECT_EQ(cgitest::HeaderLines("text/plain") + "IOBox Update OK\n", out);
    const std::vector<std::string> keys = Keys(Ini());
    for (const std::string& e : c.expect) {
      // Splits at the first "=", so "IOBOX01.Port=" expects a key that is there with an empty
      // value, while "=-" expects no key at all.
      const size_t eq = e.find('=');
      EXPECT_EQ(e.substr(eq + 1), Key(keys, e.substr(0, eq))) << e.substr(0, eq);
    }
    if (c.keysOf01 != 0) {
      size_t n = 0;
      // Counts the keys that start with the eight characters "IOBOX01.", which catches leftovers
      // of the old box that the listed expectations don't name.
      for (const std::string& k : keys) n += k.compare(0, 8, "IOBOX01.") == 0;
      EXPECT_EQ(c.keysOf01, n);
    }
    // Waits up to three seconds for the command to arrive. The comparison after it is exact, so a
    // second command in the list would fail the case too.
    EXPECT_TRUE(daemon.WaitCommands(1, 3000));
    EXPECT_EQ(Commands({{256, "IOBOXMOD"}}), daemon.Commands());
    EXPECT_TRUE(vigiltest::FileExists(root.Path("/tmp/nvr_backup_conf")));
  }
}

TEST_F(CgiIOBoxTest, RefusedUpdatesLeaveTheFile) {
  // The count has to be a number from 1 to 16, and a bad one is refused even next to
  // clearalliobox. Values with a carriage return, a newline or a zero byte are refused, since a
  // line break would start a new line in the ini file. The message names the first bad field by
  // its form name, and a fault in the second box refuses the first one as well.
  struct Case {
    std::string query;
    std::string message;
  } cases[] = {
      {"", "parameter is not enough."},
      {"IOBoxCount=0", "parameter `IOBoxCount' is not correct."},
      {"IOBoxCount=abc", "parameter `IOBoxCount' is not correct."},
      {"IOBoxCount=-1&clearalliobox=1", "parameter `IOBoxCount' is not correct."},
      {"IOBoxCount=17", "parameter `IOBoxCount' is not correct."},
      {"IOBoxCount=10000", "parameter `IOBoxCount' is not correct."},
      {"IOBoxCount=1" + Box(0, "51000", "Ga\rte", "c28"), "parameter `IOBOX0DevName' is not correct."},
      {"IOBoxCount=2" + Box(0, "51000", "Gate", "c28") + Box(1, "", "Door\n", "c28"),
       "parameter `IOBOX1DevName' is not correct."},
      {"IOBoxCount=1&IOBOX0DevIP=127.0.0.1%00x", "parameter `IOBOX0DevIP' is not correct."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    WriteFile(Ini(), kTwoBoxes);
    CFakeDaemon daemon;
    // For the empty query the "&" is left out too, so the request is the bare command.
    EXPECT_EQ(ErrorReply(c.message), Direct("cmd=iobox_setting_update" + (c.query.empty() ? "" : "&" + c.query)));
    EXPECT_EQ(kTwoBoxes, ReadFile(Ini()));
    // A command would arrive on its own time, so the test gives it 20 ms before it checks that
    // none came.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(daemon.Commands().empty());
  }
  // Sixteen boxes fit the daemon's slots.
  std::string sixteen = "IOBoxCount=16";
  for (int j = 0; j < 16; ++j) sixteen += Box(j, "", "B" + std::to_string(j), "c28");
  EXPECT_EQ(cgitest::HeaderLines("text/plain") + "IOBox Update OK\n", Direct("cmd=iobox_setting_update&" + sixteen));
  // The file still has the counter 51002 from the last refused case. Sixteen boxes without DevNO
  // take 51002 to 51017, so the last one has 51017.
  EXPECT_EQ("51017", Key(Keys(Ini()), "IOBOX16.DeviceID"));
}

TEST_F(CgiIOBoxTest, QueryListsTheBoxesAsXml) {
  WriteFile(Ini(), kTwoBoxes);
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n"
      "<IOBox><DevNO>51000</DevNO><DevName>Gate</DevName><DevType>c28</DevType><IPAddr>127.0.0.1</IPAddr>"
      "<Port>4001</Port><ID>1</ID></IOBox>\n"
      "<IOBox><DevNO>51001</DevNO><DevName>Door</DevName><DevType>c24</DevType><IPAddr>127.0.0.2</IPAddr>"
      "<Port>4002</Port><ID>2</ID></IOBox>\n"
      "</Root>\n";
  // Goes through the web server, so that the status and the headers are those a browser gets. The
  // later requests use Direct, whose output still has the CGI's own header lines in front.
  StartServer();
  HttpReply r = AsAdmin("cmd=iobox_setting");
  EXPECT_EQ(200, r.status);
  EXPECT_EQ("application/xml; charset=utf-8", r.Header("Content-Type"));
  EXPECT_EQ(expected, r.body);
  // The error reply's length is its body's.
  unlink(Ini().c_str());
  r = AsAdmin("cmd=iobox_setting");
  EXPECT_EQ("There are some error when proocessing iobox settings.\nno iobox.ini\n", r.body);
  EXPECT_EQ(std::to_string(r.body.size()), r.Header("Content-Length"));
  // A third box with markup in its name, and an empty port shown as 4001.
  WriteFile(Ini(), "[INFORMATION]\nIOBOXCount=1\n[IOBOX01]\nDeviceName=<b>&\"x'\nPort=\n");
  const std::string out = Direct("cmd=iobox_setting");
  // The body starts after the blank line that ends the headers; 4 is the length of that separator.
  const std::string body = out.substr(out.find("\r\n\r\n") + 4);
  // Missing keys don't drop the box: the identifier and the address number show as 0, the type and
  // the IP address as empty elements. All five XML special characters in the name come out as
  // entities.
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n<IOBox><DevNO>0</DevNO>"
      "<DevName>&lt;b&gt;&amp;&quot;x&apos;</DevName><DevType></DevType><IPAddr></IPAddr><Port>4001</Port>"
      "<ID>0</ID></IOBox>\n</Root>\n",
      body);
  WriteFile(root.Path("/reply.xml"), body);
  // xmllint has to be installed on the test machine: its exit code of 0 is what shows the reply is
  // well formed.
  EXPECT_EQ(0, vigiltest::RunCommand("xmllint --noout '" + root.Path("/reply.xml") + "' 2>&1"));
  // No boxes is a valid state and gives an empty list; only a missing file is an error.
  WriteFile(Ini(), "[INFORMATION]\nIOBOXCount=0\n");
  EXPECT_EQ(cgitest::HeaderLines("application/xml; charset=utf-8") +
                "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n</Root>\n",
            Direct("cmd=iobox_setting"));
}

// ---- the pins ---------------------------------------------------------------

// Camera 1 unconfigured, camera 2 with counts from the model registry,
// camera 3 with its own counts.
const std::string kCameras =
    "[Camera01]\nCameraName=Off\nInputPinCount=2\nOutputPinCount=2\n"
    "[Camera02]\nCameraName=Hall & stairs\nManufacturer=4\nModelName=IP7130\nInputPinCount=3\n"
    "Input00Enable=0\nInput00Name=PIR\n"
    "[Camera03]\nCameraName=Yard\nManufacturer=4\nModelName=IP7130-VVTK\nInputPinCount=0\nOutputPinCount=1\n"
    "Output00Duration=1500ms\n";

// The first box takes its pins from its type. The other two have a type outside the table: the
// second has no counts and so no pins, and the third is given one input by its own counts.
const std::string kPinBoxes =
    "[INFORMATION]\nIOBOXCount=3\n"
    "[IOBOX01]\nDeviceID=51000\nDeviceName=Gate\nDeviceType=c24\nOutput01Name=<Lock>\nOutput01Enable=0\n"
    "[IOBOX02]\nDeviceID=51001\nDeviceName=Odd\nDeviceType=c99\n"
    "[IOBOX03]\nDeviceID=51002\nDeviceName=Door\nDeviceType=c99\nInputPinCount=1\nOutputPinCount=0\n";

// A null duration leaves the element out, as the expected inputs need; outputs pass one, if only
// "0". The name goes in as it is, so callers write it already escaped.
std::string Pin(const char* kind, int n, int enable, const std::string& name, const char* duration = nullptr) {
  std::string s = std::string("        <") + kind + ">\n            <Index>" + std::to_string(n) +
                  "</Index>\n            <Enable>" + std::to_string(enable) + "</Enable>\n            <Pin>" + kind +
                  " #" + std::to_string(n) + "</Pin>\n            <Name>" + name + "</Name>\n";
  if (duration) s += std::string("            <Duration>") + duration + "</Duration>\n";
  return s + "        </" + kind + ">\n";
}

// The name and the pins are inserted unchanged. The index is the name of the device's section,
// which the update command takes back as DeviceType.
std::string Device(const std::string& index, const std::string& name, const std::string& pins) {
  return "    <Device>\n        <DeviceIndex>" + index + "</DeviceIndex>\n        <DeviceName>" + name +
         "</DeviceName>\n" + pins + "    </Device>\n";
}

// One box numbered far beyond the others under a count of two thousand
// million: each page lists the boxes the file holds, at once, and a save
// drops the far one with the others it replaces.
TEST_F(CgiIOBoxTest, AFarNumberedBoxCostsWhatTheFileHolds) {
  // The pin page refuses to answer without a camera.ini, so one with an unconfigured camera is
  // enough here.
  WriteFile(root.Path("/etc/nvr/camera.ini"), "[Camera01]\n");
  WriteFile(Ini(),
            "[INFORMATION]\nIOBOXCount=2000000000\nNextDeviceID=51001\nNextPinID=61100\n"
            "[IOBOX99999999]\nDeviceID=51000\nDeviceName=Far\nDeviceType=c24\nInput00ID=61025\n");
  CFakeDaemon daemon;
  ASSERT_TRUE(daemon.Ok());
  // The order matters: both queries need the far box, and the update that comes last removes it.
  struct Case {
    std::string command;
    const char* shows;
  } cases[] = {
      {"cmd=iobox_setting", "<DevNO>51000</DevNO><DevName>Far</DevName>"},
      {"cmd=iopin_setting", "I/O BOX 51000(Far)"},
      {"cmd=iobox_setting_update&IOBoxCount=1" + Box(0, "", "Near", "c24"), "IOBox Update OK\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const auto start = std::chrono::steady_clock::now();
    const std::string out = Direct(c.command);
    // A loop up to the stored count would make two thousand million lookups and overrun the bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, vigiltest::kFarCountBound);
    EXPECT_NE(std::string::npos, out.find(c.shows)) << out;
  }
  const std::vector<std::string> keys = Keys(Ini());
  EXPECT_EQ(Key(keys, "INFORMATION.IOBOXCount"), "1");
  EXPECT_EQ(Key(keys, "IOBOX01.DeviceName"), "Near");
  // The new box gets the number in the stored counter. The far section goes because 99999999 is
  // still within the stored count; a section past the count would stay.
  EXPECT_EQ(Key(keys, "IOBOX01.DeviceID"), "51001");
  EXPECT_EQ(Key(keys, "IOBOX99999999.DeviceName"), "-");
}

TEST_F(CgiIOBoxTest, PinQueryListsCamerasThenBoxes) {
  WriteFile(root.Path("/etc/nvr/camera.ini"), kCameras);
  WriteFile(Ini(), kPinBoxes);
  std::string boxOutputs;
  // Output 1 is the one with keys in the fixture. The other fifteen show the defaults for missing
  // keys: enabled, no name, duration 0.
  for (int n = 0; n < 16; ++n) boxOutputs += Pin("Output", n, n == 1 ? 0 : 1, n == 1 ? "&lt;Lock&gt;" : "", "0");
  // Camera01 is left out as unconfigured and IOBOX02 as a box without pins. Camera02 shows one
  // input although its section says three, since the model registry's counts win. Camera03 goes by
  // its own counts, and its "1500ms" is shown as plain 1500.
  const std::string expected =
      cgitest::HeaderLines("application/xml; charset=utf-8") + "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n" +
      Device("Camera02", "Hall &amp; stairs", Pin("Input", 0, 0, "PIR") + Pin("Output", 0, 1, "", "0")) +
      Device("Camera03", "Yard", Pin("Output", 0, 1, "", "1500")) +
      Device("IOBOX01", "I/O BOX 51000(Gate)", boxOutputs) +
      Device("IOBOX03", "I/O BOX 51002(Door)", Pin("Input", 0, 1, "")) + "</Root>\n";
  const std::string out = Direct("cmd=iopin_setting");
  EXPECT_EQ(expected, out);
  WriteFile(root.Path("/reply.xml"), out.substr(out.find("\r\n\r\n") + 4));
  EXPECT_EQ(0, vigiltest::RunCommand("xmllint --noout '" + root.Path("/reply.xml") + "' 2>&1"));
  unlink(Ini().c_str());
  EXPECT_EQ(ErrorReply("no iobox.ini"), Direct("cmd=iopin_setting"));
  unlink(root.Path("/etc/nvr/camera.ini").c_str());
  // Both files are gone by now, and the reply names camera.ini, so that is the one reported first.
  EXPECT_EQ(ErrorReply("no camera.ini"), Direct("cmd=iopin_setting"));
}

TEST_F(CgiIOBoxTest, PinUpdateWritesThePostedPinsOnly) {
  // Only the exact word "true" enables a pin: "1" and "TRUE" both store 0. Pins outside the posted
  // counts are left alone, so Output02 gets no keys. A negative device or pin count is accepted
  // and does nothing, while 33 pins, 100 devices or a pin without its name refuse the request.
  struct Case {
    const char* what;
    std::string query;
    std::string reply;                // "" : the OK reply
    std::vector<std::string> expect;  // "file:Section.Key=Value"
  } cases[] = {
      {"a camera and a box",
       "DeviceCount=2&DeviceType00=Camera02&Camera02_InputCount=1&Camera02_Input00Enable=true"
       "&Camera02_Input00Name=Motion&Camera02_OutputCount=0"
       "&DeviceType01=IOBOX01&IOBOX01_InputCount=0&IOBOX01_OutputCount=2&IOBOX01_Output00Enable=1"
       "&IOBOX01_Output00Name=Horn&IOBOX01_Output00Duration=2000&IOBOX01_Output01Enable=TRUE"
       "&IOBOX01_Output01Name=&IOBOX01_Output01Duration=",
       "",
       {"camera:Camera02.Input00Enable=1", "camera:Camera02.Input00Name=Motion",
        "camera:Camera03.Output00Duration=1500ms", "iobox:IOBOX01.Output00Enable=0", "iobox:IOBOX01.Output00Name=Horn",
        "iobox:IOBOX01.Output00Duration=2000", "iobox:IOBOX01.Output01Enable=0",
        "iobox:IOBOX01.Output01Name=", "iobox:IOBOX01.Output01Duration=", "iobox:IOBOX01.Output02Enable=-"}},
      {"Camera12 gets a section of its own",
       "DeviceCount=1&DeviceType00=Camera12&Camera12_InputCount=1&Camera12_Input00Enable=true"
       "&Camera12_Input00Name=X&Camera12_OutputCount=0",
       "",
       {"camera:Camera12.Input00Enable=1"}},
      {"a negative count changes nothing", "DeviceCount=-5", "", {"camera:Camera02.Input00Name=PIR"}},
      {"a pin count of -1 writes no pins",
       "DeviceCount=1&DeviceType00=IOBOX01&IOBOX01_InputCount=-1&IOBOX01_OutputCount=0",
       "",
       {"iobox:IOBOX01.Input00Enable=-"}},
      {"no DeviceCount", "DeviceType00=Camera02", "parameter DeviceCount not found.", {}},
      {"100 devices", "DeviceCount=100", "parse data error", {}},
      {"a missing name",
       "DeviceCount=1&DeviceType00=Camera02&Camera02_InputCount=1&Camera02_Input00Enable=true&Camera02_OutputCount=0",
       "parse data error",
       {}},
      {"33 pins",
       "DeviceCount=1&DeviceType00=IOBOX01&IOBOX01_InputCount=33&IOBOX01_OutputCount=0",
       "parse data error",
       {}},
  };
  // The index becomes a section name, so nothing but "Camera" or "IOBOX" with two digits is
  // accepted. "Camera1" has a digit too few and "IOBOX001" one too many, and a "]" would end the
  // section header early.
  std::vector<std::string> badIndexes = {"xIOBOXy", "Camera1]", "Camera1", "IOBOX001", std::string(40, 'C'), "Tv01"};
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const std::string& index : badIndexes)
    all.push_back({"bad index",
                   "DeviceCount=1&DeviceType00=" + FormEncode(index) + "&" + FormEncode(index) + "_InputCount=0&" +
                       FormEncode(index) + "_OutputCount=0",
                   "parse data error",
                   {}});
  // A duration the daemon would read as another number (or as none).
  for (const char* duration : {"abc", "1500ms", "-1", "+5", "2147483648", "99999999999", "%205"})
    all.push_back({"bad duration",
                   std::string("DeviceCount=1&DeviceType00=IOBOX01&IOBOX01_InputCount=0&IOBOX01_OutputCount=1"
                               "&IOBOX01_Output00Enable=true&IOBOX01_Output00Name=Horn&IOBOX01_Output00Duration=") +
                       duration,
                   "parse data error",
                   {}});
  // The names are already percent-encoded and are pasted in as they are; they decode to a carriage
  // return, a newline and a zero byte inside the name.
  for (const char* name : {"a%0Db", "a%0Ab", "a%00b"})
    all.push_back({"bad name",
                   std::string("DeviceCount=1&DeviceType00=IOBOX01&IOBOX01_InputCount=1&IOBOX01_Input00Enable=true"
                               "&IOBOX01_Input00Name=") +
                       name + "&IOBOX01_OutputCount=0",
                   "parse data error",
                   {}});
  const std::string cameraIni = root.Path("/etc/nvr/camera.ini");
  for (const Case& c : all) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.query);
    WriteFile(cameraIni, kCameras);
    WriteFile(Ini(), kPinBoxes);
    // Removed first, so that its absence at the end of the case shows the pin update did not
    // create it.
    unlink(root.Path("/tmp/nvr_backup_conf").c_str());
    CFakeDaemon daemon;
    const std::string out = Direct("cmd=iopin_setting_update&" + c.query);
    if (!c.reply.empty()) {
      EXPECT_EQ(ErrorReply(c.reply), out);
      // A refusal has to leave both files byte for byte as they were, even when the request names
      // only a device of one of them.
      EXPECT_EQ(kCameras, ReadFile(cameraIni));
      EXPECT_EQ(kPinBoxes, ReadFile(Ini()));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_TRUE(daemon.Commands().empty());
      continue;
    }
    EXPECT_EQ(cgitest::HeaderLines("text/plain") + "IOPin Update OK\n", out);
    const std::vector<std::string> camera = Keys(cameraIni), box = Keys(Ini());
    for (const std::string& e : c.expect) {
      // "iobox:IOBOX01.Output00Name=Horn" splits into the file, the key and the value. The part
      // before the colon chooses which of the two key lists is searched.
      const size_t colon = e.find(':'), eq = e.find('=');
      EXPECT_EQ(e.substr(eq + 1),
                Key(e.compare(0, colon, "camera") == 0 ? camera : box, e.substr(colon + 1, eq - colon - 1)))
          << e;
    }
    EXPECT_TRUE(daemon.WaitCommands(1, 3000));
    // Sent for each accepted request, even for the negative count that changes no pin.
    EXPECT_EQ(Commands({{256, "IOPINMOD"}}), daemon.Commands());
    // Here the pin update differs from the box update, which does leave this file behind.
    EXPECT_FALSE(vigiltest::FileExists(root.Path("/tmp/nvr_backup_conf")));
  }
}

}  // namespace
