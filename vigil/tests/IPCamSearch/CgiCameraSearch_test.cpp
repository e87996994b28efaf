// "search_camera" and "wizard_2" behind lighttpd on the recorder's side of
// the namespace pair: the first answer, the background search and the polls.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "LanPeer.h"
#include "base/XmlTree.h"
#include "base/utils_text.h"
#include "support/CgiServer.h"

namespace {

using searchtest::Description;
using searchtest::Js;
using searchtest::SsdpAnswer;
using vigiltest::HttpReply;

// Runs the recorder's program behind a real web server in one network namespace, while a scripted
// peer in the other plays the cameras. The first request answers with a session number and leaves
// a search running behind it; the search writes records to a file named after the session, and
// polls with that number return its whole lines. Environment variables shorten the search and are
// set before the server starts. The tests cover results, polling, cleaning up old files, and
// folders or links that were put there beforehand.
constexpr const char* kAdminPassword = "pw";

// The record of the camera found by SSDP. Its peer describes a TC-127, which the model rules turn
// into "TC-126 Bx"; the MAC comes from the end of the UDN.
const std::string kTolmoSsdpLine =
    "<IPCamera><ipaddr>10.77.0.2</ipaddr><port>80</port><vendor>Tolmo</vendor><vendorID>5</vendorID>"
    "<model>TC-126 Bx</model><mac>00-11-22-aa-bb-cc</mac><defaultProtocol>TCP</defaultProtocol>"
    "<videochannel>1</videochannel><defaultUsername>admin</defaultUsername><defaultPassword></defaultPassword>"
    "</IPCamera>";
// The record of the camera found by the vendor probe. Address and MAC differ from the SSDP
// camera's, so a mix-up of the two sources would show.
const std::string kTolmoVendorLine =
    "<IPCamera><ipaddr>10.77.0.3</ipaddr><port>80</port><vendor>Tolmo</vendor><vendorID>5</vendorID>"
    "<model>TC-126</model><mac>00-0D-0A-1B-2C-FF</mac><defaultProtocol>TCP</defaultProtocol>"
    "<videochannel>1</videochannel><defaultUsername>admin</defaultUsername><defaultPassword></defaultPassword>"
    "</IPCamera>";

// Includes the opening ROOT tag, so an answer without records is this text followed directly by
// "</ROOT>".
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ROOT>\n";

// The lines between "<ROOT>" and "</ROOT>" of a poll's answer.
std::vector<std::string> Records(const std::string& body) {
  std::vector<std::string> lines;
  size_t at = body.find("<ROOT>\n");
  if (at == std::string::npos) return lines;
  // Seven is the length of "<ROOT>" with its line break. The answer "Error" has no such tag and
  // gives an empty list.
  at += 7;
  size_t end;
  while ((end = body.find('\n', at)) != std::string::npos) {
    std::string line = body.substr(at, end - at);
    if (line == "</ROOT>") break;
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

class CgiSearchTest : public searchtest::LanTest {
 protected:
  // The values are defaults for the tests: 8 rounds of 500 ms make a search of about four seconds.
  // A test that needs another length sets it again before it calls StartServer.
  void SetUp() override {
    LanTest::SetUp();
    // The base class may skip the test, and then nothing below should be set up.
    if (IsSkipped()) return;
    setenv("VIGIL_TEST_SEARCH_ROUNDS", "8", 1);
    setenv("VIGIL_TEST_SEARCH_SLEEP_MS", "500", 1);
    setenv("VIGIL_TEST_FINDER_WAIT_MS", "300", 1);
    setenv("VIGIL_TEST_FINDER_REPEAT_MS", "1000", 1);
  }
  void TearDown() override {
    // The server goes first, while the namespace scope it was started in still exists.
    server.reset();
    for (const char* n : {"VIGIL_TEST_SEARCH_ROUNDS", "VIGIL_TEST_SEARCH_SLEEP_MS", "VIGIL_TEST_FINDER_WAIT_MS",
                          "VIGIL_TEST_FINDER_REPEAT_MS"})
      unsetenv(n);
  }
  // lighttpd on the recorder's side; the calling thread stays there (curl runs from it).
  void StartServer() {
    // The scope has to be entered before the server is created, so that the server and its CGI
    // processes start on the recorder's side.
    in.reset(new vigiltest::CNetnsScope(pair.Recorder()));
    ASSERT_TRUE(in->Ok());
    server.reset(new vigiltest::CCgiServer(root, VIGIL_BINARY, {{"admin", kAdminPassword}}));
    ASSERT_TRUE(server->Ok()) << server->Log();
  }
  HttpReply Get(const std::string& query) { return server->Get(query, "admin", kAdminPassword); }
  // The body of a poll; its content type goes to *type when given.
  std::string Poll(const std::string& session, std::string* type = nullptr) {
    // The session goes into the query unchanged, so a caller must percent-encode special
    // characters itself. The header check applies to error answers too: a cached poll would hide
    // new records.
    HttpReply r = Get("cmd=search_camera&upnp_session=" + session);
    EXPECT_EQ("no-cache", r.Header("Pragma"));
    if (type) *type = r.Header("Content-Type");
    return r.body;
  }
  std::string Folder() { return root.Path("/var/run/upnp"); }

  // Declared before the server, so that without an explicit reset the server is still destroyed
  // first.
  std::unique_ptr<vigiltest::CNetnsScope> in;
  std::unique_ptr<vigiltest::CCgiServer> server;
};

// A peer with one Tolmo camera that answers SSDP and no vendor probe.
std::string OneSsdpCamera(const std::string& model, const std::string& presentation) {
  // The peer listens on UDP port 62976 with an empty list of replies. A probe therefore gets no
  // answer but still shows up in the peer's log, where the test of the older handler looks for it.
  // The address and port of the record come from the presentation argument, not from the URL of
  // the description.
  return "{\"ssdp\": [{\"from\": \"10.77.0.2\", \"reply\": " + Js(SsdpAnswer("http://10.77.0.2:8080/tolmo.xml")) +
         "}], \"http\": {\"/tolmo.xml\": " +
         Js(Description("Tolmo", model, "Cam", presentation, "<UDN>uuid:Upnp-IPCamera-1_0-001122aabbcc</UDN>")) +
         "}, \"udp\": [{\"port\": 62976, \"replies\": []}]}";
}

TEST_F(CgiSearchTest, FindsTheCamerasBothWays) {
  // The length 6 is given because the first byte is zero; without it the string would end there
  // and be empty.
  const std::string reply3 = searchtest::TolmoReply(std::string("\x00\x0D\x0A\x1B\x2C\xFF", 6), "TC-126", 80);
  const std::string reply2 = searchtest::TolmoReply(std::string("\x01\x02\x03\x04\x05\x06", 6), "TC-126", 80);
  // The vendor replies are held back for 3.5 seconds. That gap lets a poll see the SSDP camera
  // alone, which the test requires.
  ASSERT_TRUE(StartPeer(
      "{\"ssdp\": [{\"from\": \"10.77.0.2\", \"reply\": " + Js(SsdpAnswer("http://10.77.0.2:8080/tolmo.xml")) +
      "}], \"http\": {\"/tolmo.xml\": " +
      Js(Description("Tolmo", "TC-127", "Cam", "http://10.77.0.2/", "<UDN>uuid:Upnp-IPCamera-1_0-001122aabbcc</UDN>")) +
      "}, \"udp\": [{\"port\": 62976, \"prefix\": \"fdfd\", \"replies\": ["
      "{\"from\": \"10.77.0.3\", \"to\": \"255.255.255.255\", \"port\": 62976, \"delay_ms\": 3500, \"hex\": \"" +
      searchtest::Hex(reply3) +
      "\"}, {\"from\": \"10.77.0.2\", \"to\": \"255.255.255.255\", \"port\": 62976, \"delay_ms\": 3500, \"hex\": \"" +
      searchtest::Hex(reply2) + "\"}]}]}"));
  // Section numbers start at 1 and the channel indexes in the answer at 0. Camera02 and Camera03
  // have no HostIP, and their brand must come out empty although the file gives one. The "<door>"
  // in the first name checks the escaping.
  vigiltest::WriteFile(root.Path("/etc/nvr/camera.ini"),
                       "[Camera01]\nCameraName=Front <door>\nHostIP=10.77.0.9\nBrand=5\nModelName=TC-126\n"
                       "[Camera02]\nCameraName=Back\nBrand=4\nModelName=IP8161\n[Camera03]\nBrand=45\n");
  // Six seconds of search, so that a loaded machine's slow CGI starts still
  // leave a poll between the two finds and an answer before the search ends.
  setenv("VIGIL_TEST_SEARCH_ROUNDS", "12", 1);
  StartServer();

  const auto start = std::chrono::steady_clock::now();
  HttpReply first = Get("cmd=search_camera");
  // The answer does not wait for the search behind it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
  ASSERT_EQ(200, first.status) << first.headers << first.body;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(first.body, m, std::regex("<UPNPSESSION>([0-9]+)</UPNPSESSION>"))) << first.body;
  // Copied out, because a match result just points into first.body.
  const std::string session = m[1];
  // Content-Length must count exactly up to the end of "</ROOT>", which is seven characters long.
  const std::string doc = first.body.substr(0, first.body.find("</ROOT>") + 7);
  EXPECT_EQ(std::to_string(doc.size()), first.Header("Content-Length"));
  EXPECT_EQ("application/xml; charset=utf-8", first.Header("Content-Type"));
  EXPECT_EQ(0u, doc.find("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<ROOT>\n    <UPNPSESSION>" + session +
                         "</UPNPSESSION>\n    <LITE>\n        <MAX_IPCAM>"));
  EXPECT_NE(std::string::npos,
            doc.find("        <IPCameraSetting>\n            <ChannelIndex>0</ChannelIndex>\n            <CameraName>"
                     "Front &lt;door&gt;</CameraName>\n            <HostIP>10.77.0.9</HostIP>\n            <Brand>Tolmo"
                     "</Brand>\n            <ModelName>TC-126</ModelName>\n        </IPCameraSetting>\n"))
      << doc;
  EXPECT_NE(std::string::npos, doc.find("<ChannelIndex>1</ChannelIndex>\n            <CameraName>Back</CameraName>\n"
                                        "            <HostIP></HostIP>\n            <Brand></Brand>"));
  EXPECT_NE(std::string::npos, doc.find("<ChannelIndex>2</ChannelIndex>\n            <CameraName></CameraName>\n"
                                        "            <HostIP></HostIP>\n            <Brand></Brand>"));

  // Polls during the search: whole records, in the order found; the SSDP
  // camera comes first, the vendor replies 3.5 seconds later.
  std::vector<std::string> seen;
  bool sawPartial = false;
  // Sixty pauses of 100 ms, plus the time of the requests, bound the wait. "Error" is passed over;
  // any other answer has to be well-formed at once, since a reader may come while the search is
  // writing.
  for (int i = 0; i < 60; ++i) {
    std::string body = Poll(session);
    if (body.find("Error") == std::string::npos) {
      EXPECT_EQ(0u, body.find(kDeclaration)) << body;
      seen = Records(body);
      for (const std::string& r : seen) EXPECT_EQ(0u, r.find("<IPCamera>")) << r;
      // Set by a poll that returns exactly one record, which proves that results appear while the
      // search still runs.
      if (seen.size() == 1) sawPartial = true;
      if (seen.size() == 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(sawPartial);
  EXPECT_EQ((std::vector<std::string>{kTolmoSsdpLine, kTolmoVendorLine}), seen);

  // The search ends within its rounds; the vendor probes stop with it.
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));
  const size_t probes = peer->Count("RECV 62976 22 10.77.0.1");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(probes, peer->Count("RECV 62976 22 10.77.0.1"));
  // The results remain readable after the search has ended.
  EXPECT_EQ((std::vector<std::string>{kTolmoSsdpLine, kTolmoVendorLine}), Records(Poll(session)));

  struct stat st;
  ASSERT_EQ(0, stat(Folder().c_str(), &st));
  // Folder and file are open to their owner alone, whatever umask the server passes on.
  EXPECT_EQ(0700u, st.st_mode & 0777);
  ASSERT_EQ(0, stat((Folder() + "/upnp." + session).c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

// A device whose description carries control bytes, invalid UTF-8 or line
// ends: its record is whole and well-formed without them, and the honest
// camera beside it is listed.
TEST_F(CgiSearchTest, AHostileDescriptionSpoilsNoRecord) {
  const struct {
    const char* name;
    std::string presentation;
  } cases[] = {
      {"control bytes and invalid UTF-8", "http://10.77.0.3\x01\x1b\x07\xff\xfe\x7f/"},
      {"line ends", "http://10.77.0.3\r\n\n/"},
  };
  std::string honest = kTolmoSsdpLine;
  std::string hostile = honest;
  hostile.replace(hostile.find("10.77.0.2"), 9, "10.77.0.3");
  const std::string udn = "<UDN>uuid:Upnp-IPCamera-1_0-001122aabbcc</UDN>";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad description travels as hex because JSON text cannot carry invalid UTF-8.
    ASSERT_TRUE(StartPeer(
        "{\"ssdp\": [{\"from\": \"10.77.0.3\", \"reply\": " + Js(SsdpAnswer("http://10.77.0.3:8080/bad.xml")) +
        "}, {\"from\": \"10.77.0.2\", \"reply\": " + Js(SsdpAnswer("http://10.77.0.2:8080/tolmo.xml")) +
        "}], \"http\": {\"/tolmo.xml\": " + Js(Description("Tolmo", "TC-127", "Cam", "http://10.77.0.2/", udn)) +
        "}, \"http_hex\": {\"/bad.xml\": \"" +
        searchtest::Hex(Description("Tolmo", "TC-127", "Cam", c.presentation, udn)) + "\"}}"));
    StartServer();
    HttpReply first = Get("cmd=search_camera");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(first.body, m, std::regex("<UPNPSESSION>([0-9]+)</UPNPSESSION>"))) << first.body;
    std::string body;
    std::vector<std::string> records;
    for (int i = 0; i < 80 && records.size() < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      body = Poll(m[1]);
      records = Records(body);
    }
    std::sort(records.begin(), records.end());
    EXPECT_EQ((std::vector<std::string>{honest, hostile}), records) << body;
    CXmlTree tree;
    // Matching lines are not enough: the answer as a whole has to load as XML.
    EXPECT_EQ(CXmlTree::XML_LOAD_OK, tree.LoadString(body)) << body;
    // Taken down in the reverse of the order they were started in, because the next case starts a
    // peer and a server of its own.
    server.reset();
    in.reset();
    peer.reset();
  }
}

// First polls result files that the test writes itself, then checks which files a new search
// deletes. No camera has to be found, so the peer is empty and the search lasts one round of 100
// ms.
TEST_F(CgiSearchTest, PollsAndStaleFiles) {
  setenv("VIGIL_TEST_SEARCH_ROUNDS", "1", 1);
  setenv("VIGIL_TEST_SEARCH_SLEEP_MS", "100", 1);
  ASSERT_TRUE(StartPeer("{}"));
  StartServer();
  vigiltest::MakeDirs(Folder());
  const std::string line = "<IPCamera><ipaddr>10.0.0.1</ipaddr></IPCamera>";
  // The last record breaks off without a line end, as a poll may find it during a write. The
  // answer must hold the two whole lines and drop the rest.
  vigiltest::WriteFile(Folder() + "/upnp.77", line + "\n" + line + "\n<IPCamera><ipaddr>10.0");
  vigiltest::WriteFile(Folder() + "/upnp.78", "");
  // Reading stops at the first line that is not a record: the good line behind "junk" is not
  // returned, and the answer is an empty list instead of "Error".
  vigiltest::WriteFile(Folder() + "/upnp.79", "junk\n" + line + "\n");
  vigiltest::WriteFile(Folder() + "/upnp.12a", line + "\n");
  const std::string empty = kDeclaration + std::string("</ROOT>\n");
  std::string type;
  EXPECT_EQ(kDeclaration + line + "\n" + line + "\n</ROOT>\n", Poll("77", &type));
  EXPECT_EQ("application/xml; charset=utf-8", type);
  EXPECT_EQ(empty, Poll("78"));
  EXPECT_EQ(empty, Poll("79"));
  // A session must be a number of limited length with a file behind it. The first entry decodes to
  // a path that leads to the existing upnp.77, and upnp.12a exists as well, yet both are refused.
  // The fourth has forty digits, and 76 is well-formed but has no file.
  for (const char* bad : {"..%2Fupnp%2Fupnp.77", "12a", "", "1234567890123456789012345678901234567890", "76"}) {
    EXPECT_EQ("Error", Poll(bad, &type)) << bad;
    EXPECT_EQ("text/plain; charset=utf-8", type);
  }

  // "wizard_2" starts a search as well; it deletes the files older than 40 s.
  const std::string stale = std::to_string(GetAbsMSCount() - 41000);
  const std::string fresh = std::to_string(GetAbsMSCount() - 30000);
  vigiltest::WriteFile(Folder() + "/upnp." + stale, "");
  vigiltest::WriteFile(Folder() + "/upnp." + fresh, "");
  std::remove(root.Path("/etc/nvr/camera.ini").c_str());
  HttpReply first = Get("cmd=wizard_2");
  std::smatch m;
  // Here the session is the last element before "</ROOT>", whereas the answer to search_camera
  // begins with it.
  ASSERT_TRUE(std::regex_search(first.body, m, std::regex("<UPNPSESSION>([0-9]+)</UPNPSESSION>\n</ROOT>")))
      << first.body;
  // The page may poll at once: the session is there before it is answered.
  EXPECT_EQ(empty, Poll(m[1]));
  // The deletion happens in the search behind the answer, so the test waits for it, up to 100
  // times 50 ms.
  for (int i = 0; i < 100 && vigiltest::FileExists(Folder() + "/upnp." + stale); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(vigiltest::FileExists(Folder() + "/upnp." + stale));
  // Checked once the stale file is gone, so the clean-up has really run and spared this file and
  // the session's own.
  EXPECT_TRUE(vigiltest::FileExists(Folder() + "/upnp." + fresh));
  EXPECT_TRUE(vigiltest::FileExists(Folder() + "/upnp." + std::string(m[1])));
}

// "/tmp" is everyone's: a result folder another account made beforehand,
// a folder or a result file planted as a link, is never read and no search
// writes there; the page shows no camera of theirs.
TEST_F(CgiSearchTest, APlantedResultFolderOrFileIsNeverUsed) {
  setenv("VIGIL_TEST_SEARCH_ROUNDS", "1", 1);
  setenv("VIGIL_TEST_SEARCH_SLEEP_MS", "100", 1);
  ASSERT_TRUE(StartPeer("{}"));
  StartServer();
  const std::string invented = "<IPCamera><ipaddr>10.66.6.6</ipaddr></IPCamera>\n";
  const std::string theirs = root.Path("/theirs");
  // A row plants something at the result folder and says what the following search may do. With
  // folderOurs the search runs and writes a file of its own; otherwise it must refuse the folder.
  const struct {
    const char* name;
    bool foreignOwner;  // needs root to hand the folder to another account
    bool folderOurs;    // then the next search runs in it
    void (*plant)(const std::string& folder, const std::string& theirs, const std::string& line);
  } cases[] = {
      {"a folder of another account", true, false,
       [](const std::string& folder, const std::string&, const std::string& line) {
         vigiltest::MakeDirs(folder);
         vigiltest::WriteFile(folder + "/upnp.77", line);
         // The mode is the one that the search gives its own folder, so the owner is what tells
         // the two apart.
         chmod(folder.c_str(), 0700);
         chown((folder + "/upnp.77").c_str(), 65534, 65534);
         chown(folder.c_str(), 65534, 65534);
       }},
      {"the folder", false, false,
       [](const std::string& folder, const std::string& theirs, const std::string& line) {
         vigiltest::MakeDirs(theirs);
         vigiltest::WriteFile(theirs + "/upnp.77", line);
         // The whole result folder is a link. A search that followed it would leave its file in
         // the target, which is checked at the end of the case.
         symlink(theirs.c_str(), folder.c_str());
       }},
      {"the result file", false, true,
       [](const std::string& folder, const std::string& theirs, const std::string& line) {
         vigiltest::MakeDirs(theirs);
         vigiltest::WriteFile(theirs + "/camera", line);
         vigiltest::MakeDirs(folder);
         // The folder itself is in order here; what is wrong is the single entry for session 77.
         chmod(folder.c_str(), 0700);
         symlink((theirs + "/camera").c_str(), (folder + "/upnp.77").c_str());
       }},
  };
  for (const auto& c : cases) {
    // Giving files to another account needs root, so this row is left out for other users.
    if (c.foreignOwner && geteuid() != 0) continue;
    SCOPED_TRACE(c.name);
    c.plant(Folder(), theirs, invented);
    // The planted record is complete and would be listed if the file were read, so "Error" shows
    // that it was not.
    EXPECT_EQ("Error", Poll("77"));
    HttpReply first = Get("cmd=search_camera");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(first.body, m, std::regex("<UPNPSESSION>([0-9]+)</UPNPSESSION>"))) << first.body;
    const std::string session = m[1];
    if (c.folderOurs) {
      // The file is made by the background search, so it may appear a little after the answer. It
      // is then empty, since the peer has no cameras.
      for (int i = 0; i < 100 && !vigiltest::FileExists(Folder() + "/upnp." + session); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(kDeclaration + std::string("</ROOT>\n"), Poll(session));
    } else {
      // The search refuses the folder at once and ends; its poll finds nothing.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ("Error", Poll(session));
      EXPECT_FALSE(vigiltest::FileExists(Folder() + "/upnp." + session));
    }
    EXPECT_FALSE(vigiltest::FileExists(theirs + "/upnp." + session));
    // Both places are cleared, so that the next row can create its own folder or link under the
    // same names.
    vigiltest::RunCommand("rm -rf '" + Folder() + "' '" + theirs + "'");
  }
}

// Another account's "/tmp/upnp", open to all and made before the first
// search, changes nothing: the search answers, the folder is never read.
TEST_F(CgiSearchTest, AFolderPlantedInTmpChangesNothing) {
  setenv("VIGIL_TEST_SEARCH_ROUNDS", "12", 1);
  ASSERT_TRUE(StartPeer(OneSsdpCamera("TC-127", "http://10.77.0.2/")));
  StartServer();
  const std::string planted = root.Path("/tmp/upnp");
  const std::string invented = "<IPCamera><ipaddr>10.66.6.6</ipaddr></IPCamera>\n";
  vigiltest::MakeDirs(planted);
  // Two files for two checks: 77 is polled before and after the search, and the content of upnp.1
  // is compared at the end.
  for (const char* name : {"upnp.77", "upnp.1"}) vigiltest::WriteFile(planted + "/" + name, invented);
  // Open to everyone, so a search that chose this folder would have no trouble writing there. Its
  // missing session file is therefore proof that it went elsewhere.
  chmod(planted.c_str(), 0777);
  if (geteuid() == 0) chown(planted.c_str(), 65534, 65534);
  EXPECT_EQ("Error", Poll("77"));
  HttpReply first = Get("cmd=search_camera");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(first.body, m, std::regex("<UPNPSESSION>([0-9]+)</UPNPSESSION>"))) << first.body;
  const std::string session = m[1];
  std::vector<std::string> seen;
  for (int i = 0; i < 60 && seen.empty(); ++i) {
    const std::string body = Poll(session);
    // Tested on each poll, not just the last, because an invented record must not appear even for
    // a moment.
    EXPECT_EQ(std::string::npos, body.find("10.66.6.6")) << body;
    if (body.find("Error") == std::string::npos) seen = Records(body);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(std::vector<std::string>{kTolmoSsdpLine}, seen);
  EXPECT_EQ("Error", Poll("77"));
  EXPECT_EQ(invented, vigiltest::ReadFile(planted + "/upnp.1"));
  EXPECT_FALSE(vigiltest::FileExists(planted + "/upnp." + session));
}

// Its session is polled with the same command, but the record has no default user name or
// password. Port 8081 comes from the presentation URL, although the description itself is served
// on 8080.
TEST_F(CgiSearchTest, OlderHandlerRunsNoBrandSearcher) {
  setenv("VIGIL_TEST_SEARCH_ROUNDS", "4", 1);
  ASSERT_TRUE(StartPeer(OneSsdpCamera("TC-126", "http://10.77.0.2:8081/")));
  StartServer();
  HttpReply first = Get("cmd=upnp_xml");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(first.body, m, std::regex("<UPNPSESSION>([0-9]+)</UPNPSESSION>"))) << first.body;
  std::vector<std::string> records;
  for (int i = 0; i < 50 && records.empty(); ++i) {
    records = Records(Poll(m[1]));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(std::vector<std::string>{"<IPCamera><ipaddr>10.77.0.2</ipaddr><port>8081</port><vendor>Tolmo</vendor>"
                                     "<vendorID>5</vendorID><model>TC-126</model><mac>00-11-22-aa-bb-cc</mac>"
                                     "<defaultProtocol>TCP</defaultProtocol><videochannel>1</videochannel>"
                                     "</IPCamera>"},
            records);
  // Gives a brand searcher time to send something. The peer listens on that port and logs what
  // arrives, so a count of zero means that no probe reached it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(0u, peer->Count("RECV 62976 ")) << peer->All();
}

}  // namespace
