// "update_new" and the older update: a channel's camera stored, changed and
// removed through the vigil binary as a CGI, with the daemon's queue logged
// by the daemon helper and the e-map folder on a second file system.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "IPCamNAS/Vivotek/VivoFakeCamera.h"
#include "base/IniFile.h"
#include "cgi/CgiTestEnv.h"
#include "support/FakeDaemon.h"
#include "support/WorkFolder.h"

using cgitest::ErrorPage;
using cgitest::HeaderLines;
using vigiltest::CFakeDaemon;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

typedef std::vector<CFakeDaemon::Command> Log;

// The daemon takes the lowest message type first, so commands of different
// types sent close together arrive grouped by type; within a type the order
// is the sending order.
Log ByType(Log log) {
  std::stable_sort(log.begin(), log.end(),
                   [](const CFakeDaemon::Command& a, const CFakeDaemon::Command& b) { return a.type < b.type; });
  return log;
}

class CgiCameraUpdateTest : public cgitest::CgiTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_work.Ok());
    std::filesystem::create_directory(m_work.Dir() + "/EMap");
    WriteFile(m_work.Dir() + "/EMap/EMap.ini", kEMap);
  }
  std::string Etc(const std::string& name) { return ReadFile(root.Path("/etc/nvr/" + name)); }
  bool XmlClean(const std::string& reply) {
    const size_t body = reply.find("\r\n\r\n");
    const std::string file = root.Path("/tmp/reply.xml");
    WriteFile(file, reply.substr(body + 4));
    return vigiltest::RunCommand("xmllint --noout '" + file + "' 2>&1") == 0;
  }
  std::string EMap() { return ReadFile(m_work.Dir() + "/EMap/EMap.ini"); }

  static constexpr const char* kEMap =
      "[EMap]\nIndicatorCount=1\nEMapVersion="
      "5\n[Indicator0000]\nDeviceID=10001\n";
  vigiltest::CWorkFolder m_work{root};
};

// Every key of a section of a settings file, in file order, as key=value.
std::vector<std::string> Keys(const std::string& path, const std::string& section) {
  CIniFile ini(path.c_str(), INI_MODE_RO);
  std::vector<std::string> out;
  for (const CIniFile::Record& r : ini.GetSection(section)) {
    if (!r.Key.empty()) out.push_back(r.Key + "=" + r.Value);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string Reply(int ch, const std::string& name, const std::string& host, int port, const std::string& brand,
                  int brandId, const std::string& model, const std::string& protocol, const std::string& user,
                  int family, int supported, int alert) {
  return HeaderLines("application/xml; charset=utf-8") +
         "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ZYLO>\n    "
         "<IPCameraUpdate>\n"
         "        <ChannelIndex>" +
         std::to_string(ch) +
         "</ChannelIndex>\n"
         "        <CameraName>" +
         name +
         "</CameraName>\n"
         "        <HostIP>" +
         host +
         "</HostIP>\n"
         "        <Port>" +
         std::to_string(port) +
         "</Port>\n"
         "        <Brand>" +
         brand +
         "</Brand>\n"
         "        <BrandID>" +
         std::to_string(brandId) +
         "</BrandID>\n"
         "        <ModelName>" +
         model +
         "</ModelName>\n"
         "        <CameraChannel>1</CameraChannel>\n"
         "        <Protocol>" +
         protocol +
         "</Protocol>\n"
         "        <UserName>" +
         user +
         "</UserName>\n"
         "        <Password></Password>\n"
         "        <Manufacturer>" +
         std::to_string(family) +
         "</Manufacturer>\n"
         "        <SupportedProtocols>" +
         std::to_string(supported) +
         "</SupportedProtocols>\n"
         "        <Protocol>" +
         protocol +
         "</Protocol>\n"
         "        <AlertUserEventAndSchedule>" +
         std::to_string(alert) +
         "</AlertUserEventAndSchedule>\n"
         "    </IPCameraUpdate>\n</ZYLO>\n";
}

const char* const kRedirect =
    "<html>\n<head>\n\t<meta http-equiv=Content-Type content=\"text/html; "
    "charset=ISO-8859-1\">\n</head>\n"
    "<body "
    "onLoad=\"javescript:document.location.href='/cgi-bin/ipcam_modify'\"></"
    "body>\n</html>\n";

// A new camera on an empty channel: every pin of the model enabled and
// unnamed, the channel's e-map indicator gone, sub-stream on, lens reset.
TEST_F(CgiCameraUpdateTest, NewCameraOnAnEmptyChannel) {
  const struct {
    const char* brandModel;
    std::vector<std::string> pinKeys;
    std::string reply;
  } cases[] = {
      {"Brand=5&ModelName=TC-131",  // motion detection, one input and one output
       {"InputPinCount=1", "OutputPinCount=1", "Input00Enable=1", "Output00Enable=1", "Input00Name=", "Output00Name="},
       Reply(1, "Gate &amp; Door", "127.0.0.1", 8080, "Tolmo", 5, "TC-131", "TCP", "root", 4, 7, 0)},
      {"Brand=5&ModelName=TC-154",  // no motion detection, no pins; HTTP only
       {"InputPinCount=0", "OutputPinCount=0"},
       Reply(1, "Gate &amp; Door", "127.0.0.1", 8080, "Tolmo", 5, "TC-154", "HTTP", "root", 6, 4, 0)},
      {"Brand=4&ModelName=VS2403",  // a dormant brand: stored, not named
       {"InputPinCount=4", "OutputPinCount=4", "Input00Enable=1", "Input01Enable=1", "Input02Enable=1",
        "Input03Enable=1", "Output00Enable=1", "Output01Enable=1", "Output02Enable=1", "Output03Enable=1",
        "Input00Name=", "Input01Name=", "Input02Name=", "Input03Name=", "Output00Name=", "Output01Name=",
        "Output02Name=", "Output03Name="},
       Reply(1, "Gate &amp; Door", "127.0.0.1", 8080, "", 4, "VS2403", "HTTP", "root", 4, 4, 0)},
  };
  for (const auto& c : cases) {
    unlink(root.Path("/etc/nvr/camera.ini").c_str());
    WriteFile(m_work.Dir() + "/EMap/EMap.ini", kEMap);
    WriteFile(root.Path("/etc/nvr/lenssetting.ini"), "[Camera02]\nEnable=1\nCameraPosition=Ceiling\n");
    CFakeDaemon daemon;
    ASSERT_TRUE(daemon.Ok());
    const std::string query = std::string("cmd=update_new&ChannelIndex=1&") + c.brandModel +
                              "&CameraName=Gate+%26+Door&HostIP=127.0.0.1&Port="
                              "8080&UserName=root&Password=secret"
                              "&Protocol=1&xml=1";
    const std::string reply = Direct(query);
    EXPECT_EQ(c.reply, reply) << c.brandModel;
    EXPECT_TRUE(XmlClean(reply));
    std::string brand = c.brandModel;
    const std::string model = brand.substr(brand.find("ModelName=") + 10);
    const bool tolmo = brand[6] == '5';
    // The whole file, the section's keys in the order the handler writes them.
    std::vector<std::string> keys = {"CameraName=Gate & Door",
                                     "HostIP=127.0.0.1",
                                     "Port=8080",
                                     "UserName=root",
                                     "Password=secret",
                                     std::string("Brand=") + brand[6],
                                     std::string("Manufacturer=") + (model == "TC-154" ? "6" : "4"),
                                     "ModelName=" + model,
                                     "Channel=1"};
    keys.insert(keys.end(), c.pinKeys.begin(), c.pinKeys.end());
    keys.push_back(std::string("Protocol=") + (tolmo && model == "TC-131" ? "1" : "3"));
    std::string section = " [Camera02]\n";
    for (const std::string& k : keys) section += " " + k + "\n";
    EXPECT_EQ(section, Etc("camera.ini")) << c.brandModel;
    ASSERT_TRUE(daemon.WaitCommands(3, 5000));
    EXPECT_EQ((Log{{2, "DISCONN"}, {2, "CAMMOD"}, {2, "SSUPDATED"}}), daemon.Commands()) << c.brandModel;
    EXPECT_EQ((std::vector<std::string>{"Enable=1"}), Keys(root.Path("/etc/nvr/dualstreaming.ini"), "Camera02"));
    EXPECT_EQ((std::vector<std::string>{"CameraPosition=Wall", "Enable=0"}),
              Keys(root.Path("/etc/nvr/lenssetting.ini"), "Camera02"));
    CIniFile emap((m_work.Dir() + "/EMap/EMap.ini").c_str(), INI_MODE_RO);
    EXPECT_EQ(0, emap.GetIntValue("IndicatorCount", "EMap", -1)) << c.brandModel;
    EXPECT_EQ(6, emap.GetIntValue("EMapVersion", "EMap", -1)) << c.brandModel;
  }
  EXPECT_TRUE(vigiltest::FileExists(root.Path("/tmp/nvr_backup_conf")));
}

// A count no viewer writes costs no more than the sections the file holds.
TEST_F(CgiCameraUpdateTest, AHugeIndicatorCountWalksTheSectionsPresent) {
  WriteFile(m_work.Dir() + "/EMap/EMap.ini",
            "[EMap]\nIndicatorCount=10000000\nEMapVersion=5\n[Indicator0000]\nDeviceID=10001\n"
            "[Indicator0001]\nDeviceID=10003\n");
  CFakeDaemon daemon;
  ASSERT_TRUE(daemon.Ok());
  const auto start = std::chrono::steady_clock::now();
  const std::string reply = Direct(
      "cmd=update_new&ChannelIndex=1&Brand=5&ModelName=TC-131&HostIP=127.0.0.1&"
      "Port=8080&Protocol=1&xml=1");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(std::string::npos, reply.find("<AlertUserEventAndSchedule>")) << reply;
  CIniFile emap((m_work.Dir() + "/EMap/EMap.ini").c_str(), INI_MODE_RO);
  EXPECT_EQ(1, emap.GetIntValue("IndicatorCount", "EMap", -1));
  EXPECT_EQ(6, emap.GetIntValue("EMapVersion", "EMap", -1));
  EXPECT_EQ(10003, emap.GetIntValue("DeviceID", "Indicator0000", -1));
  EXPECT_FALSE(emap.SectionExists("Indicator0001"));
}

// A model change with rules on the old camera tells the page and the daemon;
// the same model saved again keeps pins, indicators, lens and rules.
TEST_F(CgiCameraUpdateTest, ChangeCleansUpAndSameModelKeeps) {
  const std::string oldRules = "[Camera02]\nEventCount=1\n[Camera02Event00]\nType=400\n";
  const std::string oldSlices = "<Slice>00:00-24:00:A:C01M00:C01I00:0,5,5</Slice>\r\n";
  WriteFile(root.Path("/etc/nvr/eventaction.ini"), oldRules);
  WriteFile(root.Path("/etc/nvr/schedule.ini"), oldSlices);
  const std::string query =
      "cmd=update_new&ChannelIndex=1&Brand=5&ModelName=TC-131&HostIP=127.0.0.1&"
      "Port=8080&Protocol=1&xml=1";
  const Log sent = {{2, "DISCONN"}, {256, "EVTACT"}, {256, "RECSCHE"}, {2, "CAMMOD"}, {2, "SSUPDATED"}};
  {
    CFakeDaemon daemon;
    ASSERT_TRUE(daemon.Ok());
    EXPECT_NE(std::string::npos, Direct(query).find("<AlertUserEventAndSchedule>1<"));
    ASSERT_TRUE(daemon.WaitCommands(5, 5000));
    EXPECT_EQ(ByType(sent), ByType(daemon.Commands()));
  }
  EXPECT_EQ("0",
            CIniFile(root.Path("/etc/nvr/eventaction.ini").c_str(), INI_MODE_RO).GetValue("EventCount", "Camera02"));
  EXPECT_EQ("<Slice>00:00-24:00:A:::0,5,5</Slice>\r\n", Etc("schedule.ini"));
  // The order across types, as sent: the channel let go before the rules and
  // the schedule are reloaded, then rebuilt and its sub-stream switched on.
  {
    WriteFile(root.Path("/etc/nvr/camera.ini"), "");
    WriteFile(root.Path("/etc/nvr/eventaction.ini"), oldRules);
    WriteFile(root.Path("/etc/nvr/schedule.ini"), oldSlices);
    CFakeDaemon daemon(CFakeDaemon::kInSendingOrder);
    ASSERT_TRUE(daemon.Ok());
    EXPECT_NE(std::string::npos, Direct(query).find("<AlertUserEventAndSchedule>1<"));
    EXPECT_EQ(sent, daemon.Commands());
  }

  // The page names the pins; the maps gain the camera again; rules and lens
  // set.
  {
    CIniFile cams(root.Path("/etc/nvr/camera.ini").c_str(), INI_MODE_RW);
    cams.SetValue("Input00Name", "Door", "Camera02");
    cams.SetValue("Output00Enable", "0", "Camera02");
    cams.FlushToFile();
  }
  WriteFile(m_work.Dir() + "/EMap/EMap.ini", kEMap);
  WriteFile(root.Path("/etc/nvr/lenssetting.ini"), "[Camera02]\nEnable=1\nCameraPosition=Ceiling\n");
  WriteFile(root.Path("/etc/nvr/dualstreaming.ini"), "[Camera02]\nEnable=0\n");
  const std::string rules = "[Camera02]\nEventCount=1\n[Camera02Event00]\nType=400\n";
  WriteFile(root.Path("/etc/nvr/eventaction.ini"), rules);
  CFakeDaemon daemon;
  ASSERT_TRUE(daemon.Ok());
  EXPECT_NE(std::string::npos, Direct(query).find("<AlertUserEventAndSchedule>0<"));
  ASSERT_TRUE(daemon.WaitCommands(3, 5000));
  EXPECT_EQ((Log{{2, "DISCONN"}, {2, "CAMMOD"}, {2, "SSUPDATED"}}), daemon.Commands());
  CIniFile cams(root.Path("/etc/nvr/camera.ini").c_str(), INI_MODE_RO);
  EXPECT_EQ("Door", cams.GetValue("Input00Name", "Camera02"));
  EXPECT_EQ("0", cams.GetValue("Output00Enable", "Camera02"));
  EXPECT_EQ(kEMap, EMap());
  EXPECT_EQ(rules, Etc("eventaction.ini"));
  EXPECT_EQ("[Camera02]\nEnable=1\nCameraPosition=Ceiling\n", Etc("lenssetting.ini"));
  EXPECT_EQ((std::vector<std::string>{"Enable=1"}), Keys(root.Path("/etc/nvr/dualstreaming.ini"), "Camera02"));
}

// Emptying a channel is a model change too; brand, model and transport fall
// back as the registry says.
TEST_F(CgiCameraUpdateTest, BrandModelAndTransportChecks) {
  const struct {
    const char* params;
    const char* stored;  // Brand/Manufacturer/ModelName/Protocol
  } cases[] = {
      {"Brand=42&ModelName=TC-131&Protocol=1", "0/0/TC-131/0"},
      {"Brand=-1&ModelName=TC-131&Protocol=1", "0/0/TC-131/0"},
      {"Brand=5&ModelName=TC-131&Protocol=5", "5/4/TC-131/1"},
      {"Brand=5&ModelName=TC-154&Protocol=1", "5/6/TC-154/3"},  // TCP not offered: the default
      {"Brand=5&ModelName=TC-131&Protocol=3&upnp=1", "5/4/TC-131/1"},
      {"Brand=0&ModelName=--+NONE+--", "0/0//0"},
      {"Brand=6&ModelName=WCS-2010&HostIP=127.0.0.1&Port=1", "0/0//0"},  // nothing answers the probe
  };
  for (const auto& c : cases) {
    Direct(std::string("cmd=update_new&ChannelIndex=4&xml=1&") + c.params);
    CIniFile cams(root.Path("/etc/nvr/camera.ini").c_str(), INI_MODE_RO);
    EXPECT_EQ(c.stored, cams.GetValue("Brand", "Camera05") + "/" + cams.GetValue("Manufacturer", "Camera05") + "/" +
                            cams.GetValue("ModelName", "Camera05") + "/" + cams.GetValue("Protocol", "Camera05"))
        << c.params;
  }
  // No queue: the files change, the reply is the same; without "xml" the
  // page goes back to the camera list.
  EXPECT_EQ(HeaderLines("text/html") + kRedirect, Direct("cmd=update_new&ChannelIndex=2&Brand=5&ModelName=TC-131"));
  EXPECT_EQ("TC-131",
            CIniFile(root.Path("/etc/nvr/camera.ini").c_str(), INI_MODE_RO).GetValue("ModelName", "Camera03"));
}

// A LevelOne model of the probed kind takes brand, model and transport from
// the camera that answers; a camera reporting no model of the table is no
// camera at all.
TEST_F(CgiCameraUpdateTest, LevelOneProbeTakesTheAnsweringModel) {
  const struct {
    const char* reported;  // the camera's "Model"
    const char* params;
    const char* stored;  // Brand/Manufacturer/ModelName/Protocol
    const char* pins;    // InputPinCount/OutputPinCount
  } cases[] = {
      {"PT31x7-LVLO-0100", "ModelName=WCS-2010&Protocol=3", "6/4/WCS-2010 V2.0/1", "1/1"},  // the probe's TCP
      {"IP3137-LVLO", "ModelName=WCS-2030&Protocol=2", "6/4/WCS-2030 V2.0/1", "0/0"},
      {"PZ61x4-LVLO", "ModelName=FCS-1030&Protocol=1", "6/4/WCS-2040/3", "1/1"},  // HTTP only
      {"IP9999-XXXX", "ModelName=WCS-2010&Protocol=1", "0/0//0", "0/0"},
  };
  for (const auto& c : cases) {
    vivotest::CVivoFakeCamera camera(c.reported);
    unlink(root.Path("/etc/nvr/camera.ini").c_str());
    const std::string reply =
        Direct(std::string("cmd=update_new&ChannelIndex=3&Brand=6&HostIP=127.0.0.1&Port=") +
               std::to_string(camera.Port()) + "&UserName=" + vivotest::kUser + "&Password=pa+ss&xml=1&" + c.params);
    CIniFile cams(root.Path("/etc/nvr/camera.ini").c_str(), INI_MODE_RO);
    const std::string model = cams.GetValue("ModelName", "Camera04");
    EXPECT_EQ(c.stored, cams.GetValue("Brand", "Camera04") + "/" + cams.GetValue("Manufacturer", "Camera04") + "/" +
                            model + "/" + cams.GetValue("Protocol", "Camera04"))
        << c.reported;
    EXPECT_EQ(c.pins, cams.GetValue("InputPinCount", "Camera04") + "/" + cams.GetValue("OutputPinCount", "Camera04"))
        << c.reported;
    EXPECT_NE(std::string::npos, reply.find("<ModelName>" + model + "</ModelName>")) << reply;
    // Asked once, with the request's account.
    const auto asked = camera.LogOf("/cgi-bin/sysinfo.cgi");
    ASSERT_EQ(1u, asked.size()) << c.reported;
    EXPECT_EQ("Basic cm9vdDpwYSBzcw==", asked[0].Header("Authorization")) << c.reported;
  }
}

TEST_F(CgiCameraUpdateTest, BadRequestsChangeNothing) {
  const std::string cameras = "[Camera01]\nModelName=TC-131\n";
  const struct {
    const char* query;
    const char* message;
  } cases[] = {
      {"cmd=update_new&Brand=5", "Invalid ChannelIndex"},
      {"cmd=update_new&ChannelIndex=-1", "Invalid ChannelIndex"},
      {"cmd=update_new&ChannelIndex=9", "Invalid ChannelIndex"},
      {"cmd=update_new&ChannelIndex=abc", "Invalid ChannelIndex"},
      {"cmd=update_new&ChannelIndex=0&CameraName=a%0D%0A%5BCamera02%5D", "Invalid CameraName"},
      {"cmd=update_new&ChannelIndex=0&HostIP=h%0A", "Invalid HostIP"},
      {"cmd=update_new&ChannelIndex=0&UserName=%0Du", "Invalid UserName"},
      {"cmd=update_new&ChannelIndex=0&Password=p%0A", "Invalid Password"},
  };
  for (const auto& c : cases) {
    WriteFile(root.Path("/etc/nvr/camera.ini"), cameras);
    CFakeDaemon daemon;
    ASSERT_TRUE(daemon.Ok());
    EXPECT_EQ(ErrorPage(c.message), Direct(c.query)) << c.query;
    EXPECT_EQ(cameras, Etc("camera.ini")) << c.query;
    EXPECT_FALSE(vigiltest::FileExists(root.Path("/etc/nvr/dualstreaming.ini"))) << c.query;
    usleep(100 * 1000);
    EXPECT_TRUE(daemon.Commands().empty()) << c.query;
  }
}

// Two requests for different channels at once, repeated: both sections whole.
// The file's lock is waited for only briefly; a request that could not
// have it in time says so ("busy") and changed nothing, and is sent again.
// Any other answer is the done page, and what it did is on disk.
TEST_F(CgiCameraUpdateTest, ConcurrentUpdatesKeepBothSections) {
  const std::string busy = ErrorPage("<em>camera.ini</em> busy");
  const std::string done = HeaderLines("text/html") + kRedirect;
  for (int round = 0; round < 5; ++round) {
    const std::string queryA =
        "cmd=update_new&ChannelIndex=0&Brand=5&ModelName=TC-131&CameraName=A" + std::to_string(round);
    const std::string queryB =
        "cmd=update_new&ChannelIndex=7&Brand=5&ModelName=TC-154&CameraName=B" + std::to_string(round);
    std::string replyA, replyB;
    std::thread a([&] { replyA = Direct(queryA); });
    std::thread b([&] { replyB = Direct(queryB); });
    a.join();
    b.join();
    {
      CIniFile cams(root.Path("/etc/nvr/camera.ini").c_str(), INI_MODE_RO);
      if (replyA == busy) {
        EXPECT_NE("A" + std::to_string(round), cams.GetValue("CameraName", "Camera01"));
      } else {
        EXPECT_EQ(done, replyA);
        EXPECT_EQ("A" + std::to_string(round), cams.GetValue("CameraName", "Camera01"));
      }
      if (replyB == busy) {
        EXPECT_NE("B" + std::to_string(round), cams.GetValue("CameraName", "Camera08"));
      } else {
        EXPECT_EQ(done, replyB);
        EXPECT_EQ("B" + std::to_string(round), cams.GetValue("CameraName", "Camera08"));
      }
    }
    if (replyA == busy) replyA = Direct(queryA);
    if (replyB == busy) replyB = Direct(queryB);
    EXPECT_EQ(done, replyA);
    EXPECT_EQ(done, replyB);
    CIniFile cams(root.Path("/etc/nvr/camera.ini").c_str(), INI_MODE_RO);
    EXPECT_EQ("A" + std::to_string(round), cams.GetValue("CameraName", "Camera01"));
    EXPECT_EQ("B" + std::to_string(round), cams.GetValue("CameraName", "Camera08"));
    EXPECT_EQ("TC-131", cams.GetValue("ModelName", "Camera01"));
    EXPECT_EQ("3", cams.GetValue("Protocol", "Camera08"));
  }
}

}  // namespace
