// "modify" and "autodetect": the stored cameras as XML, and which model
// answers at an address (the Vivotek fake camera on loopback).
#include <unistd.h>

#include <string>
#include <vector>

#include "IPCamNAS/Vivotek/VivoFakeCamera.h"
#include "cgi/CgiTestEnv.h"

using cgitest::ErrorPage;
using cgitest::HeaderLines;
using vigiltest::HttpReply;
using vigiltest::WriteFile;

namespace {

// Compares whole replies of the camera listing and the camera probe with strings built by hand, so
// even a changed blank or line break fails a test. The fixture writes camera.ini under the test's
// root, while Element and Document assemble the XML expected for it. Direct returns a reply
// together with its header lines and needs no server; AsAdmin goes through the server, so
// StartServer has to come first, and gives status and body apart. The probe tests use the same
// fixture, one against a fake camera on loopback, the other inside a network namespace.
class CgiCameraCommandsTest : public cgitest::CgiTest {
 protected:
  void Cameras(const std::string& ini) { WriteFile(root.Path("/etc/nvr/camera.ini"), ini); }
  // xmllint reads a file, so the text goes to disk first. With --noout the exit status is the
  // answer, and 0 means well-formed.
  bool XmlClean(const std::string& xml) {
    const std::string file = root.Path("/tmp/reply.xml");
    WriteFile(file, xml);
    return vigiltest::RunCommand("xmllint --noout '" + file + "' 2>&1") == 0;
  }
};

// Line breaks are part of the expectation: CameraName and HostIP continue the line of
// ChannelIndex, the later elements start their own. Password is empty whatever is stored. Texts
// must be passed already escaped, since nothing is escaped here.
std::string Element(int ch, const std::string& name, const std::string& host, int port, const std::string& brand,
                    int brandId, const std::string& model, int channel, const std::string& protocol,
                    const std::string& user, int supported) {
  return "    <IPCamera>\n        <ChannelIndex>" + std::to_string(ch) + "</ChannelIndex>        <CameraName>" + name +
         "</CameraName>        <HostIP>" + host + "</HostIP>\n        <Port>" + std::to_string(port) +
         "</Port>\n        <Brand>" + brand + "</Brand>\n        <BrandID>" + std::to_string(brandId) +
         "</BrandID>\n        <ModelName>" + model + "</ModelName>\n        <CameraChannel>" + std::to_string(channel) +
         "</CameraChannel>\n        <Protocol>" + protocol + "</Protocol>\n        <UserName>" + user +
         "</UserName>\n        <Password></Password>\n        <SupportedProtocols>" + std::to_string(supported) +
         "</SupportedProtocols>\n    </IPCamera>\n";
}

std::string EmptyElement(int ch) { return Element(ch, "", "", 80, "", 0, "", 1, "None", "", -1); }

// The header lines are included, so the result matches what Direct returns and not the body of an
// HttpReply.
std::string Document(const std::vector<std::string>& elements) {
  std::string doc =
      HeaderLines("application/xml; charset=utf-8") + "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n";
  for (const std::string& e : elements) doc += e;
  return doc + "</Root>\n";
}

TEST_F(CgiCameraCommandsTest, ModifyListsEveryChannel) {
  std::vector<std::string> empty;
  for (int ch = 0; ch < 9; ++ch) empty.push_back(EmptyElement(ch));
  // Starting from the defaults leaves channels 4 to 8, which have no section in the file, as they
  // should be listed.
  std::vector<std::string> stored = empty;
  // Sections count from 1 and ChannelIndex from 0, so this is Camera01. Its Protocol=2 is listed
  // as UDP and its Brand=5 as Tolmo.
  stored[0] = Element(0, "Gate &amp; &lt;door&gt;", "10.0.0.1", 8080, "Tolmo", 5, "TC-126 Bx", 2, "UDP", "root", 7);
  stored[1] = Element(1, "", "", 80, "Tolmo", 5, "TC-126", 1, "TCP", "", 3);  // HTTP not supported: the default
  stored[2] = Element(2, "", "", 80, "", 0, "IP7137", 1, "TCP", "", 7);       // brand not enabled; protocol 9
  stored[3] = Element(3, "", "", 80, "", 0, "", 1, "None", "", -1);           // "-- NONE --"
  const std::string camerasIni =
      "[Camera01]\nCameraName=Gate & <door>\nHostIP=10.0.0.1\nPort=8080\nUserName=root\nPassword=secret\n"
      "Channel=2\nBrand=5\nManufacturer=4\nModelName=TC-126 Bx\nProtocol=2\n"
      "[Camera02]\nBrand=5\nManufacturer=4\nModelName=TC-126\nProtocol=3\n"
      "[Camera03]\nBrand=4\nManufacturer=4\nModelName=IP7137\nProtocol=9\n"
      "[Camera04]\nModelName=-- NONE --\nProtocol=1\n";
  // The parameter xml has to read as a number other than 0: 1 and 2 give the list, while 0, x and
  // a missing one give the error page.
  struct Case {
    std::string ini;  // "-": no file
    std::string query;
    std::string reply;
  } cases[] = {
      {"", "cmd=modify&xml=1", Document(empty)},  // an empty file: every channel with its defaults
      {camerasIni, "cmd=modify&xml=1", Document(stored)},
      {camerasIni, "cmd=modify&xml=2", Document(stored)},
      {camerasIni, "cmd=modify", ErrorPage("Invalid Parameter. Should be xml=1")},
      {camerasIni, "cmd=modify&xml=0", ErrorPage("Invalid Parameter. Should be xml=1")},
      {camerasIni, "cmd=modify&xml=x", ErrorPage("Invalid Parameter. Should be xml=1")},
      {"-", "cmd=modify&xml=1", ErrorPage("Can't open <em>camera.ini</em>")},
  };
  for (const Case& c : cases) {
    // Removing the file is a case of its own, since an empty one still lists nine default
    // channels.
    if (c.ini == "-") unlink(root.Path("/etc/nvr/camera.ini").c_str());
    else Cameras(c.ini);
    // Asked as the viewer: the listing is not kept for the administrator.
    EXPECT_EQ(c.reply, Direct(c.query, "viewer")) << c.query << "\n" << c.ini;
  }

  // The last case of the table removed the file, so it has to be written again for the server's
  // turn.
  Cameras(camerasIni);
  StartServer();
  HttpReply r = AsAdmin("cmd=modify&xml=1");
  EXPECT_EQ(200, r.status);
  EXPECT_TRUE(XmlClean(r.body)) << r.body;
  // Moving pos one past each hit keeps find from returning the same element again. Nine are
  // expected although the file has four sections.
  EXPECT_EQ(9u, [&] {
    size_t n = 0;
    for (size_t pos = 0; (pos = r.body.find("<IPCamera>", pos)) != std::string::npos; ++pos) ++n;
    return n;
  }());
  EXPECT_EQ(std::string::npos, r.body.find("secret"));
}

class CgiAutodetectTest : public CgiCameraCommandsTest {};

TEST_F(CgiAutodetectTest, BrandAndModelOfTheCameraThere) {
  // The model name given to the fake camera is not the one reported: the reply is expected to say
  // brand 5 and TC-126 Bx.
  vivotest::CVivoFakeCamera cam("PT7137-TLMO-0300");
  StartServer();
  const std::string port = std::to_string(cam.Port());
  const std::string ask =
      "cmd=autodetect&ChannelIndex=2&HostIP=127.0.0.1&Port=" + port + "&UserName=root&Password=pa%20ss";
  const std::string xmlHead = HeaderLines("text/xml; charset=utf-8") + "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
  const std::string found =
      xmlHead +
      "<AutoDetectResult><DetectResult>1</DetectResult><ChannelIndex>2</ChannelIndex><HostIP>127.0.0.1</HostIP>"
      "<UserName>root</UserName><Password></Password><Brand>5</Brand><ModelName>TC-126 Bx</ModelName>"
      "<DefaultProtocol>1</DefaultProtocol><SupportedProtocols>7</SupportedProtocols></AutoDetectResult>\n";
  // A failed probe still sends a complete document that repeats the channel, host and user asked
  // for; the failure shows in DetectResult 0, Brand 0, the empty model and -1.
  const std::string notFound =
      xmlHead +
      "<AutoDetectResult><DetectResult>0</DetectResult><ChannelIndex>2</ChannelIndex><HostIP>127.0.0.1</HostIP>"
      "<UserName>root</UserName><Password></Password><Brand>0</Brand><ModelName></ModelName>"
      "<DefaultProtocol>0</DefaultProtocol><SupportedProtocols>-1</SupportedProtocols></AutoDetectResult>\n";
  // The bodies carry no header lines, because HttpReply keeps those apart; hence the substr that
  // cuts them off found and notFound.
  struct Case {
    std::string query;
    std::string body;
  } cases[] = {
      {ask + "&xml=1", found.substr(HeaderLines("text/xml; charset=utf-8").size())},
      {ask + "&xml=0", found.substr(HeaderLines("text/xml; charset=utf-8").size())},  // any "xml" asks for XML
      {ask + "&xml=", found.substr(HeaderLines("text/xml; charset=utf-8").size())},
      {ask, "ChannelIndex=2\r\nHostIP=127.0.0.1\r\nPort=" + port +
                "\r\nUserName=root\r\nPassword=\r\nBrand=5\r\nModelName=TC-126 Bx\r\nDefaultProtocol=1\r\n"
                "SupportedProtocols=7\r\n"},
      {"cmd=autodetect&ChannelIndex=2&HostIP=127.0.0.1&Port=" + port + "&UserName=root&Password=wrong&xml=1",
       notFound.substr(HeaderLines("text/xml; charset=utf-8").size())},
      {"cmd=autodetect&ChannelIndex=2&HostIP=127.0.0.1&Port=" + port + "&UserName=root&Password=wrong",
       "ChannelIndex=2\r\nHostIP=127.0.0.1\r\nPort=" + port +
           "\r\nUserName=root\r\nPassword=\r\nBrand=0\r\nModelName=\r\nDefaultProtocol=0\r\nSupportedProtocols=-1\r\n"},
  };
  for (const Case& c : cases) {
    HttpReply r = AsAdmin(c.query);
    EXPECT_EQ(200, r.status) << c.query;
    EXPECT_EQ(c.body, r.body) << c.query;
    // Searched in its decoded form, as the program sees it after pa%20ss has been read.
    EXPECT_EQ(std::string::npos, r.body.find("pa ss"));
  }
  // The table compared bodies alone; this run checks the header lines too.
  EXPECT_EQ(found, Direct(ask + "&xml=1"));
  // Probing a camera is the administrator's.
  EXPECT_EQ(401, server->Get(ask, "viewer", cgitest::kViewerPassword).status);
}

TEST_F(CgiAutodetectTest, LongHostCutAndEscaped) {
  // No network but its own: the cut name is never looked up outside.
  if (vigiltest::RunCommand("unshare -n true 2>/dev/null") != 0) GTEST_SKIP() << "no network namespaces";
  // No server is started in this test, so the accounts have to be put in place by hand before the
  // program runs.
  vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
  const std::string host(200, 'h');
  std::string out = vigiltest::RunCgi(VIGIL_BINARY,
                                      {"REQUEST_METHOD=GET", "REMOTE_USER=admin",
                                       "QUERY_STRING=cmd=autodetect&xml=1&Port=80&UserName=a%26b%3C&HostIP=" + host},
                                      "", {}, nullptr, {"unshare", "-n"});
  // Of the 200 letters 127 remain, and the closing tag right behind them shows that not one more
  // was kept.
  EXPECT_NE(std::string::npos, out.find("<HostIP>" + host.substr(0, 127) + "</HostIP>")) << out;
  EXPECT_NE(std::string::npos, out.find("<UserName>a&amp;b&lt;</UserName>")) << out;
  EXPECT_NE(std::string::npos, out.find("<DetectResult>0</DetectResult>")) << out;
}

}  // namespace
