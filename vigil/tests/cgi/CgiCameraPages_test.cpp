// The camera pages' listings and settings through lighttpd: "rec_setting",
// "motion_restriction", "wizard_1", the lens and sub-stream commands and
// "ptzsetting", byte for byte over fixture files, with the daemon's side of
// the queue and the kit's fake cameras (Vivotek, and an ACTi device's
// restart page).
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "IPCamNAS/Vivotek/VivoFakeCamera.h"
#include "base/IniFile.h"
#include "cgi/CgiTestEnv.h"
#include "support/FakeDaemon.h"

using cgitest::HeaderLines;
using vigiltest::CFakeDaemon;
using vigiltest::FileExists;
using vigiltest::HttpReply;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

namespace {

// Drives the camera pages through lighttpd and compares mostly complete bodies with text assembled
// from tables of expected values. Cameras supplies the camera.ini that several tests share, and
// Body checks status and content type before it hands over the body, so StartServer has to run
// first. Lens and sub-stream updates are followed from the reply to the stored file and on to the
// commands that CFakeDaemon receives. Direct serves the cases where the header lines matter or
// where the server itself would refuse the query, and its result includes those header lines.
typedef std::vector<CFakeDaemon::Command> Commands;

const char* const kXml = "application/xml; charset=utf-8";

// Channel 2 a fake Vivotek camera (a brand this build does not offer), 3 and
// 4 a model no family knows at ports 8080 and 80, 5 an Orvel camera, 6 a
// name the XML must escape; 1, 7, 8 and 9 without a section.
std::string Cameras(int vivoPort) {
  // Some keys are left out or odd, and the listings depend on it. Camera04 has no Port, is taken
  // to be at 80 and gets an address without a port. Brand=42 of Camera06 matches no brand, so its
  // vendor reads None in one listing and empty in another.
  return "[Camera02]\nCameraName=Gate\nHostIP=127.0.0.1\nPort=" + std::to_string(vivoPort) +
         "\nUserName=root\nPassword=pa ss\nChannel=1\nBrand=4\nManufacturer=4\nModelName=IP8161\nProtocol=1\n"
         "[Camera03]\nCameraName=Hall\nHostIP=127.0.0.9\nPort=8080\nBrand=5\nManufacturer=4\nModelName=XX-1\n"
         "[Camera04]\nCameraName=Yard\nHostIP=127.0.0.9\nBrand=0\nManufacturer=0\nModelName=\n"
         "[Camera05]\nCameraName=Dock\nHostIP=127.0.0.5\nPort=80\nBrand=5\nManufacturer=6\nModelName=TC-155\n"
         "[Camera06]\nCameraName=A & <B>\nBrand=42\n";
}

class CgiCameraPagesTest : public cgitest::CgiTest {
 protected:
  std::string Etc(const std::string& name) const { return root.Path("/etc/nvr/" + name); }
  // The body, after checking the reply's content type.
  std::string Body(const std::string& query, const std::string& type) {
    // These checks do not end the test: the body is returned even after a wrong status, so the
    // caller's comparison shows what was sent instead.
    HttpReply r = AsAdmin(query);
    EXPECT_EQ(200, r.status) << query;
    EXPECT_EQ(type, r.Header("Content-Type")) << query;
    return r.body;
  }
  static std::string SubStreamError(const std::string& message) {
    return "There are some error when proocessing sub-streaming settings.\n" + message + "\n";
  }
};

TEST_F(CgiCameraPagesTest, CameraListAndMotionRestriction) {
  // Gives the listing a real port to build an address from, and its log can show whether the page
  // contacted a camera.
  vivotest::CVivoFakeCamera vivo;
  WriteFile(Etc("camera.ini"), Cameras(vivo.Port()));
  StartServer();
  const std::string vivoUrl = "http://127.0.0.1:" + std::to_string(vivo.Port()) + "/";
  std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ROOT>\n";
  // A row's position is its channel. The url is a std::string because the Vivotek row is built at
  // run time from the fake camera's port; a port of 80 is left out of an address.
  struct Line {
    const char* name;
    const char* addr;
    const char* vendor;
    const char* model;
    std::string url;
  } const lines[] = {
      {"", "", "None", "", ""},
      {"Gate", "127.0.0.1", "None", "IP8161", vivoUrl},  // the family's address
      {"Hall", "127.0.0.9", "Tolmo", "XX-1", "http://127.0.0.9:8080"},
      {"Yard", "127.0.0.9", "None", "", "http://127.0.0.9"},
      {"Dock", "127.0.0.5", "Tolmo", "TC-155", "http://127.0.0.5"},
      {"A &amp; &lt;B&gt;", "", "None", "", ""},
      {"", "", "None", "", ""},
      {"", "", "None", "", ""},
      {"", "", "None", "", ""},
  };
  for (int i = 0; i < 9; ++i) {
    const Line& l = lines[i];
    // This page counts channels from 1; the motion, lens and sub-stream listings below count from
    // 0.
    list += "<IPCamera><ChannelIndex>" + std::to_string(i + 1) + "</ChannelIndex><CameraName>" + l.name +
            "</CameraName><CameraAddr>" + l.addr + "</CameraAddr><CameraVendor>" + l.vendor +
            "</CameraVendor><CameraModel>" + l.model + "</CameraModel><CameraOriUrl>" + l.url +
            "</CameraOriUrl></IPCamera>\n";
  }
  list += "</ROOT>\n";
  EXPECT_EQ(list, Body("cmd=rec_setting", kXml));
  EXPECT_TRUE(vivo.Log().empty());  // nothing asks the cameras

  std::string motion = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n";
  for (int i = 0; i < 9; ++i) {
    // No line feed follows an element, so all nine stand on one line, which the closing Root tag
    // ends.
    motion += "    <IPCamera>        <ChannelIndex>" + std::to_string(i) +
              "</ChannelIndex>        <RestrictionNumber>0</RestrictionNumber>    </IPCamera>";
  }
  motion += "</Root>\n";
  EXPECT_EQ(motion, Body("cmd=motion_restriction", kXml));

  // Both as XML through xmllint.
  WriteFile(root.Path("/tmp/list.xml"), list);
  WriteFile(root.Path("/tmp/motion.xml"), motion);
  // The files hold the expected texts, so this speaks for the replies as far as the two
  // comparisons above passed.
  EXPECT_EQ(0, system(("xmllint --noout " + root.Path("/tmp/list.xml") + " " + root.Path("/tmp/motion.xml")).c_str()));

  unlink(Etc("camera.ini").c_str());
  // Run directly, which brings the header lines of the error page into the comparison.
  EXPECT_EQ(cgitest::ErrorPage("Can't open <em>camera.ini</em>"), Direct("cmd=rec_setting"));
  EXPECT_EQ(cgitest::ErrorPage("Can't open <em>camera.ini</em>"), Direct("cmd=motion_restriction"));
}

TEST_F(CgiCameraPagesTest, WizardWhenNoCameraIsConfigured) {
  StartServer();
  // One channel in use among the nine is enough to skip the wizard. A text counts from two
  // characters on, so HostIP=1 still needs the wizard and HostIP=12 does not. A port counts when
  // it differs from 80, and a brand or a family counts by itself.
  struct Case {
    const char* name;
    const char* file;  // null: no camera.ini
    bool needed;
  } const cases[] = {
      {"no file", nullptr, true},
      {"nine empty sections",
       "[Camera01]\n[Camera02]\n[Camera03]\n[Camera04]\n[Camera05]\n[Camera06]\n[Camera07]\n[Camera08]\n[Camera09]\n",
       true},
      {"port 8080 on Camera09", "[Camera09]\nPort=8080\n", false},
      {"port 80 stated", "[Camera01]\nPort=80\n", true},
      {"one-character host", "[Camera03]\nHostIP=1\n", true},
      {"two-character host", "[Camera03]\nHostIP=12\n", false},
      {"brand alone", "[Camera05]\nBrand=5\n", false},
      {"family alone", "[Camera02]\nManufacturer=4\n", false},
      {"model", "[Camera01]\nModelName=ab\n", false},
      {"name", "[Camera01]\nCameraName=ab\n", false},
      {"user", "[Camera01]\nUserName=ab\n", false},
      {"password", "[Camera01]\nPassword=ab\n", false},
      {"one-character texts", "[Camera01]\nModelName=a\nCameraName=b\nUserName=c\nPassword=d\n", true},
      {"only a tenth section", "[Camera10]\nHostIP=127.0.0.1\n", true},
  };
  for (const Case& c : cases) {
    // The server keeps running while the file changes under it, so each request has to read the
    // file afresh.
    if (c.file) {
      WriteFile(Etc("camera.ini"), c.file);
    } else {
      unlink(Etc("camera.ini").c_str());
    }
    const std::string page = c.needed ? "/web/nvr/camera_wizard.asp" : "/web/nvr/liveview_1.asp";
    const std::string text =
        std::string("result: ") + (c.needed ? "need wizard" : "liveview") + "\nlocation: " + page + "\n";
    // The page does nothing but send the browser on after 0 seconds; the address is the same one
    // that the text form names.
    const std::string html =
        "<html>\n<head>\n    <meta http-equiv=Content-Type content=\"text/html; charset=UTF-8\">\n"
        "    <meta HTTP-EQUIV=\"REFRESH\" content=\"0; url=" +
        page + "\">\n</head>\n<body>\n</body>\n</html>\n";
    // Both forms are asked for each case, because they must come to the same decision.
    EXPECT_EQ(text, Body("cmd=wizard_1&onlyresult=1", "text/plain")) << c.name;
    EXPECT_EQ(html, Body("cmd=wizard_1", "text/html")) << c.name;
  }
  // The text form only for a number above 0 (the last case: wizard needed).
  EXPECT_NE(std::string::npos, Body("cmd=wizard_1&onlyresult=7", "text/plain").find("result: need wizard\n"));
  // A zero, a negative number and a word that is no number all fall back to the HTML form.
  for (const char* q : {"cmd=wizard_1&onlyresult=0", "cmd=wizard_1&onlyresult=-1", "cmd=wizard_1&onlyresult=yes"}) {
    EXPECT_NE(std::string::npos, Body(q, "text/html").find("url=/web/nvr/camera_wizard.asp")) << q;
  }
}

TEST_F(CgiCameraPagesTest, LensListingAndUpdate) {
  CFakeDaemon daemon;
  // Ends the test at once if the fake daemon could not be set up, since the command counts below
  // would mean nothing.
  ASSERT_TRUE(daemon.Ok());
  StartServer();
  const std::string failed1 =
      "<html><head><title>Error</title></head><body><h1>Get IPCam Lens Settings failed(1)</h1></body></html>\n";
  // The message is the same whether both files are missing or just lenssetting.ini, hence one
  // request before and one after camera.ini is written.
  EXPECT_EQ(failed1, Body("cmd=lens_setting", "text/html"));  // neither file
  WriteFile(Etc("camera.ini"), Cameras(1));
  EXPECT_EQ(failed1, Body("cmd=lens_setting", "text/html"));  // no lenssetting.ini

  // Camera01 has lens settings but no section in camera.ini, and is still listed, with an empty
  // name. The values of Camera06 check that Enable is escaped and that an unknown position falls
  // back to Wall.
  WriteFile(Etc("lenssetting.ini"),
            "[Camera01]\nEnable=1\nCameraPosition=Ceiling\n[Camera02]\nEnable=0\nCameraPosition=ceiling\n"
            "[Camera03]\nEnable=1\nCameraPosition=Ground\n[Camera06]\nEnable=<1>\nCameraPosition=Odd\n");
  // Enable is shown as stored and is empty when nothing is stored. A position that is missing,
  // unknown or in the wrong case shows as Wall.
  struct Row {
    const char* name;
    const char* enable;
    const char* position;
  } const rows[] = {
      {"", "1", "Ceiling"},    {"Gate", "0", "Wall"},  // lower case shows as Wall
      {"Hall", "1", "Ground"}, {"Yard", "", "Wall"},  {"Dock", "", "Wall"}, {"A &amp; &lt;B&gt;", "&lt;1&gt;", "Wall"},
      {"", "", "Wall"},        {"", "", "Wall"},      {"", "", "Wall"}};
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n";
  for (int i = 0; i < 9; ++i) {
    xml += "    <IPCamera>        <ChannelIndex>" + std::to_string(i) + "</ChannelIndex>        <CameraName>" +
           rows[i].name + "</CameraName>        <Enable>" + rows[i].enable + "</Enable>        <CameraPosition>" +
           rows[i].position + "</CameraPosition>    </IPCamera>";
  }
  xml += "</Root>\n";
  EXPECT_EQ(xml, Body("cmd=lens_setting", kXml));
  WriteFile(root.Path("/tmp/lens.xml"), xml);
  EXPECT_EQ(0, system(("xmllint --noout " + root.Path("/tmp/lens.xml")).c_str()));

  // Positions as stored: the text when it names the ceiling or the ground and
  // fits the daemon's 15 bytes, the named word when longer, else Wall.
  struct Case {
    const char* position;  // form-encoded
    const char* stored;
  } const cases[] = {
      {"Wall", "Wall"},
      {"xCeilingx", "xCeilingx"},
      {"", "Wall"},
      {"ceiling", "Wall"},
      {"Ground", "Ground"},
      {"Window", "Wall"},
      {"Ground+level+12", "Ground level 12"},  // 15 bytes
      {"Ground+level+123", "Ground"},
      {"aaaaaaaaaaaaaaaaCeilingaaaaaaaaaaaaaaaaa", "Ceiling"},  // 40 bytes
      {"CeilingGround+and+more+words", "Ceiling"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        "Lens Update OK\n",
        Body(std::string("cmd=lens_setting_update&ChannelIndex=2&Enable=1&CameraPosition=") + c.position, "text/plain"))
        << c.position;
    // Opened anew in each round, so the value comes from the file the request has just written.
    // ChannelIndex=2 is section Camera03.
    CIniFile ini(Etc("lenssetting.ini").c_str(), INI_MODE_RO);
    EXPECT_EQ(c.stored, ini.GetValue("CameraPosition", "Camera03")) << c.position;
    EXPECT_EQ("1", ini.GetValue("Enable", "Camera03"));
  }
  // Ten cases give ten commands: an update is announced even when the stored word stays the same,
  // as with the empty position followed by ceiling, both stored as Wall.
  ASSERT_TRUE(daemon.WaitCommands(10, 5000));
  for (const CFakeDaemon::Command& c : daemon.Commands()) EXPECT_EQ((CFakeDaemon::Command{3, "LENSUPDATED"}), c);
  EXPECT_TRUE(FileExists(root.Path("/tmp/nvr_backup_conf")));

  // Refusals: nothing written, nothing sent.
  const std::string before = ReadFile(Etc("lenssetting.ini"));
  // The refusals are HTML pages sent under the content type text/plain, which the header
  // comparison below holds them to.
  auto plain = [](const std::string& m) {
    return "<html><head><title>Error</title></head><body><H1> " + m + "</H1></body></html>\n";
  };
  // The index message covers a channel outside 0 to 8, a missing one and a number too large for an
  // int. The other message covers a missing value and one with CR, LF or NUL in it: taken as it
  // is, Ceiling%0aEnable=0 would put a second Enable line into the ini file.
  struct Bad {
    const char* query;
    std::string reply;
  } const bad[] = {
      {"ChannelIndex=9&Enable=1&CameraPosition=Wall", plain("Channel Index is not Valid!!")},
      {"ChannelIndex=-1&Enable=1&CameraPosition=Wall", plain("Channel Index is not Valid!!")},
      {"Enable=1&CameraPosition=Wall", plain("Channel Index is not Valid!!")},
      {"ChannelIndex=99999999999&Enable=1&CameraPosition=Wall", plain("Channel Index is not Valid!!")},
      {"ChannelIndex=2&CameraPosition=Wall", plain("getval Fail!!")},
      {"ChannelIndex=2&Enable=1", plain("getval Fail!!")},
      {"ChannelIndex=2&Enable=1%0d%0a[x]&CameraPosition=Wall", plain("getval Fail!!")},
      {"ChannelIndex=2&Enable=1&CameraPosition=Ceiling%0aEnable=0", plain("getval Fail!!")},
      {"ChannelIndex=2&Enable=1%00&CameraPosition=Wall", plain("getval Fail!!")},
  };
  for (const Bad& b : bad) {
    // Run directly: lighttpd itself refuses CR, LF and NUL in a query.
    EXPECT_EQ(HeaderLines("text/plain") + b.reply, Direct(std::string("cmd=lens_setting_update&") + b.query))
        << b.query;
  }
  EXPECT_EQ(before, ReadFile(Etc("lenssetting.ini")));
  EXPECT_EQ(10u, daemon.Commands().size());

  // "abc" reads as channel 0.
  Body("cmd=lens_setting_update&ChannelIndex=abc&Enable=0&CameraPosition=Ground", "text/plain");
  // The refusals left the count at ten, so this accepted update is the eleventh command.
  ASSERT_TRUE(daemon.WaitCommands(11, 5000));
  EXPECT_EQ((CFakeDaemon::Command{1, "LENSUPDATED"}), daemon.Commands().back());
  CIniFile ini(Etc("lenssetting.ini").c_str(), INI_MODE_RO);
  EXPECT_EQ("Ground", ini.GetValue("CameraPosition", "Camera01"));
  EXPECT_EQ("0", ini.GetValue("Enable", "Camera01"));
}

TEST_F(CgiCameraPagesTest, SubStreamListingAndUpdate) {
  CFakeDaemon daemon;
  ASSERT_TRUE(daemon.Ok());
  StartServer();
  // Checks body, type and length of a refusal together. All sub-stream errors share the first line
  // of SubStreamError and differ in the second.
  auto error = [this](const std::string& query, const std::string& message) {
    HttpReply r = AsAdmin(query);
    EXPECT_EQ(SubStreamError(message), r.body) << query;
    EXPECT_EQ("text/plain", r.Header("Content-type"));
    // The first line is 62 bytes long with its line feed, and the last 1 is the line feed after
    // the message. For "no camera.ini", 13 bytes, that makes 76.
    EXPECT_EQ(std::to_string(62 + message.size() + 1), r.Header("Content-Length")) << query;
  };
  // With both files missing the message names camera.ini, so that one is looked for first.
  error("cmd=substreaming_setting", "no camera.ini");
  WriteFile(Etc("camera.ini"), Cameras(1));
  error("cmd=substreaming_setting", "no dualstreaming.ini");

  // Camera02 is on and Camera05 is off; the channels without a section count as off.
  WriteFile(Etc("dualstreaming.ini"), "[Camera02]\nEnable=1\n[Camera05]\nEnable=0\n");
  // A channel's six sub-stream texts are packed into sub, parted by bars and in the order of tags;
  // null stands for six empty ones. The vendor of an unknown brand is empty here, where the camera
  // list says None.
  struct Row {
    const char* name;
    const char* vendor;
    const char* model;
    int on;
    int kind;
    const char* sub;  // the six sub-stream elements
  } const rows[] = {
      {"", "", "", 0, 0, nullptr},
      {"Gate", "", "IP8161", 1, 1, "MJPEG|3|CIF|MJPEG|3|QCIF"},
      {"Hall", "Tolmo", "XX-1", 0, 0, nullptr},
      {"Yard", "", "", 0, 0, nullptr},
      {"Dock", "Tolmo", "TC-155", 0, 1, "MJPEG|0.1~10|QVGA~VGA|MJPEG|0.1~10|QVGA~VGA"},
      {"A &amp; &lt;B&gt;", "", "", 0, 0, nullptr},
      {"", "", "", 0, 0, nullptr},
      {"", "", "", 0, 0, nullptr},
      {"", "", "", 0, 0, nullptr},
  };
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n";
  const char* const tags[] = {"LowFormat",     "LowFramerate",     "LowResolution",
                              "MinimumFormat", "MinimumFramerate", "MinimumResolution"};
  for (int i = 0; i < 9; ++i) {
    const Row& r = rows[i];
    xml += "<IPCamera><ChannelIndex>" + std::to_string(i) + "</ChannelIndex><CameraName>" + r.name +
           "</CameraName><CameraVendor>" + r.vendor + "</CameraVendor><CameraModel>" + r.model +
           "</CameraModel><SubStreaming>" + std::to_string(r.on) + "</SubStreaming><SubStreamingType>" +
           std::to_string(r.kind) + "</SubStreamingType>";
    // Five bars part six empty texts, so the loop below treats a channel without sub-streams like
    // the others.
    std::string sub = r.sub ? r.sub : "|||||";
    for (const char* tag : tags) {
      // Takes one text per tag off the front: "MJPEG|3|CIF|..." gives MJPEG to LowFormat and
      // leaves "3|CIF|..." for LowFramerate. The last text has no bar after it, and substr with
      // npos then takes all that is left.
      const size_t bar = sub.find('|');
      xml += std::string("<") + tag + ">" + sub.substr(0, bar) + "</" + tag + ">";
      // The test for npos is needed because npos + 1 wraps to 0, and substr(0) would hand out the
      // same text again.
      sub = bar == std::string::npos ? "" : sub.substr(bar + 1);
    }
    xml += "</IPCamera>\n";
  }
  xml += "</Root>\n";
  EXPECT_EQ(xml, Body("cmd=substreaming_setting", kXml));
  WriteFile(root.Path("/tmp/sub.xml"), xml);
  EXPECT_EQ(0, system(("xmllint --noout " + root.Path("/tmp/sub.xml")).c_str()));

  // Neither parameter has a default, so either one alone is refused.
  error("cmd=substreaming_update&channel=1", "parameter is not enough.");
  error("cmd=substreaming_update&enable=1", "parameter is not enough.");
  error("cmd=substreaming_update&channel=9&enable=1", "channel is not correct.");
  error("cmd=substreaming_update&channel=-1&enable=1", "channel is not correct.");
  // Too large for an int; it has to be refused and not wrapped into a valid channel.
  error("cmd=substreaming_update&channel=99999999999&enable=1", "channel is not correct.");
  EXPECT_TRUE(daemon.Commands().empty());

  // The update has to manage without the file, although the listing above refuses to.
  unlink(Etc("dualstreaming.ini").c_str());
  // The text abc reads as channel 0, which is Camera01, and enable=2 is stored as given, not
  // turned into 1.
  EXPECT_EQ("Sub-streaming settings update ok.\r\n",
            Body("cmd=substreaming_update&channel=abc&enable=2", "text/plain"));
  EXPECT_EQ(" [Camera01]\n Enable=2\n", ReadFile(Etc("dualstreaming.ini")));  // made afresh
  EXPECT_EQ("Sub-streaming settings update ok.\r\n", Body("cmd=substreaming_update&channel=4&enable=0", "text/plain"));
  ASSERT_TRUE(daemon.WaitCommands(2, 5000));
  // Indexes 0 and 4 reach the daemon as channels 1 and 5, in the order of the requests.
  EXPECT_EQ((Commands{{1, "SSUPDATED"}, {5, "SSUPDATED"}}), daemon.Commands());
  CIniFile ini(Etc("dualstreaming.ini").c_str(), INI_MODE_RO);
  // The fallback of -1 tells a missing key from a stored 0.
  EXPECT_EQ(0, ini.GetIntValue("Enable", "Camera05", -1));
  EXPECT_TRUE(FileExists(root.Path("/tmp/nvr_backup_conf")));
}

TEST_F(CgiCameraPagesTest, PtzSettingStoresTheLineAndRestartsTheDevice) {
  camkittest::CFakeCamera acti;
  // The device first answers with an error, which brings out the repeated attempts counted below.
  acti.Answer("/cgi-bin/system", camkittest::HttpAnswer(404, "Not Found", ""));
  vivotest::CVivoFakeCamera vivo;
  CFakeDaemon daemon(CFakeDaemon::kInSendingOrder);
  ASSERT_TRUE(daemon.Ok());
  StartServer();
  const std::string ptzFile = Etc("actiptzaparam.ini");
  struct Case {
    const char* query;
    const char* reply;
  } const refused[] = {
      {"ChannelIndex=1", "404 Not Found\n"},  // no camera.ini yet
  };
  // Asked before camera.ini exists, which gives 404; the refusals after it is written give 400.
  for (const Case& c : refused) EXPECT_EQ(c.reply, Body(std::string("cmd=ptzsetting&") + c.query, "text/plain"));

  // The shared list has no Camera07, so the ACTi device is added under that name. The ampersand in
  // its password has to be encoded in the request to the device.
  WriteFile(Etc("camera.ini"),
            Cameras(vivo.Port()) + "[Camera07]\nHostIP=127.0.0.1\nPort=" + std::to_string(acti.Port()) +
                "\nUserName=Admin\nPassword=12&34\nChannel=2\nBrand=11\nManufacturer=11\nModelName=ACD2200\n");
  // Three cases fail on the channel number itself. The other three name a valid channel whose
  // camera is not of the ACTi family, among them 7 and 0, which have no section.
  const Case cases[] = {
      {"ChannelIndex=9", "400 Bad Request\n"},
      {"x=1", "400 Bad Request\n"},
      {"ChannelIndex=-1", "400 Bad Request\n"},
      {"ChannelIndex=1&PTZTYPE=2", "400 Bad Request\n"},  // a Vivotek camera
      {"ChannelIndex=7&PTZTYPE=2", "400 Bad Request\n"},  // no section: the default family
      {"ChannelIndex=0", "400 Bad Request\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.reply, Body(std::string("cmd=ptzsetting&") + c.query, "text/plain"));
  // A refusal comes before anything is stored or sent: there is no settings file, and neither fake
  // camera has seen a request.
  EXPECT_FALSE(FileExists(ptzFile));
  EXPECT_TRUE(vivo.Log().empty());
  EXPECT_TRUE(acti.Log().empty());

  // Only the channel: three zeros; a device answering 404 is asked three times.
  EXPECT_EQ("200 OK\n", Body("cmd=ptzsetting&ChannelIndex=6", "text/plain"));
  // The values are stored and the reply is 200 OK even though the device answers each restart
  // request with 404.
  EXPECT_EQ(" [Camera07]\n PTZType=0\n BaudRateEnum=0\n Address=0\n", ReadFile(ptzFile));
  EXPECT_EQ(3u, acti.CountOf("/cgi-bin/system"));
  for (const camkittest::FakeRequest& r : acti.Log()) {
    // The ampersand travels as %26, since a bare one would end the PWD value at 12. CHANNEL comes
    // from Channel=2 in camera.ini, not from the index 6.
    EXPECT_EQ("/cgi-bin/system?USER=Admin&PWD=12%2634&CHANNEL=2&SAVE_REBOOT", r.target);
  }

  // Empties the log, so that the count further down covers the next request alone.
  acti.ClearLog();
  acti.Answer("/cgi-bin/system", camkittest::HttpAnswer(200, "OK", ""));
  // Puts a key into the section that the page does not set itself; it has to survive the update.
  WriteFile(ptzFile, "[Camera07]\nPresetNum1=Door\n");
  EXPECT_EQ("200 OK\n", Body("cmd=ptzsetting&ChannelIndex=6&PTZTYPE=13&PTZBAUDRATE=4&PTZADDRESS=257", "text/plain"));
  // The address 257 is 256 + 1, and its low eight bits leave 1. Type and baud rate are stored as
  // given, behind the key that was there before.
  EXPECT_EQ(" [Camera07]\n PresetNum1=Door\n PTZType=13\n BaudRateEnum=4\n Address=1\n", ReadFile(ptzFile));
  EXPECT_EQ(1u, acti.CountOf("/cgi-bin/system"));

  // The restart brings the new connection: no command reaches the daemon,
  // refused or stored. A lens update last shows the queue was in reach and
  // nothing came before it.
  Body("cmd=lens_setting_update&ChannelIndex=2&Enable=1&CameraPosition=Wall", "text/plain");
  EXPECT_EQ((Commands{{3, "LENSUPDATED"}}), daemon.Commands());
}

TEST_F(CgiCameraPagesTest, PtzSettingKeepsTheHeadAddressToItsLowEightBits) {
  camkittest::CFakeCamera acti;
  // A device that answers 200 is asked once, which keeps the six cases below free of repeated
  // attempts.
  acti.Answer("/cgi-bin/system", camkittest::HttpAnswer(200, "OK", ""));
  WriteFile(Etc("camera.ini"), "[Camera01]\nHostIP=127.0.0.1\nPort=" + std::to_string(acti.Port()) +
                                   "\nChannel=1\nBrand=11\nManufacturer=11\nModelName=ACD2200\n");
  StartServer();
  // Values up to 255 pass unchanged, 128 included, so the top bit is not read as a sign. 256 has
  // its low eight bits clear and gives 0; -1 has them all set and gives 255.
  struct Case {
    const char* given;
    const char* stored;
  } const cases[] = {{"127", "127"}, {"128", "128"}, {"255", "255"}, {"256", "0"}, {"257", "1"}, {"-1", "255"}};
  // The file is not removed between cases. As it is compared whole, each request has to replace
  // the stored values and must not add a second section or line.
  for (const Case& c : cases) {
    EXPECT_EQ("200 OK\n", Body(std::string("cmd=ptzsetting&ChannelIndex=0&PTZADDRESS=") + c.given, "text/plain"));
    EXPECT_EQ(std::string(" [Camera01]\n PTZType=0\n BaudRateEnum=0\n Address=") + c.stored + "\n",
              ReadFile(Etc("actiptzaparam.ini")))
        << c.given;
  }
}

}  // namespace
