// "upnp_igd" against a home router made of two network namespaces that are
// linked only to each other: the gateway (lan0, and wan0 towards nothing)
// runs miniupnpd, or the fake gateway of tools/fake_igd.py for what
// miniupnpd will not do; the recorder ("eth0") runs lighttpd, the CGI and
// curl.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cgi/CgiIGDMgr.h"
#include "cgi/CgiTestEnv.h"
#include "support/NetNamespace.h"
#include "support/ScriptPeer.h"

using cgitest::HeaderLines;
using vigiltest::CNetnsScope;
using vigiltest::HttpReply;
using vigiltest::ReadFile;
using vigiltest::RunCommand;
using vigiltest::WriteFile;

namespace {

// A program started by the test, output to a log; SIGTERM when it goes.
class CChild {
 public:
  CChild(const std::vector<std::string>& args, const std::string& log) {
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (std::string& s : a) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  ~CChild() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  CChild(const CChild&) = delete;
  CChild& operator=(const CChild&) = delete;

 private:
  pid_t m_pid = -1;
};

constexpr const char* kGatewayLan = "10.77.0.1";
constexpr const char* kRecorder = "10.77.0.2";
// miniupnpd maps nothing for a gateway whose outside address is a private
// or reserved one; this one is on an interface whose other end is in the
// same namespace, so nothing ever reaches it.
constexpr const char* kGatewayWan = "11.22.33.44/24";

const std::string kXmlHead =
    HeaderLines("application/xml; charset=utf-8") + "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>\n";
std::string Code(int code) { return kXmlHead + "  <ErrorCode>" + std::to_string(code) + "</ErrorCode></Root>\n"; }

class CgiUPnPTest : public cgitest::CgiTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0 || !vigiltest::HaveTool("ip")) GTEST_SKIP() << "network namespaces need root and ip";
    const std::string id = std::to_string(getpid());
    gw = "vigil-gw" + id;
    rec = "vigil-rec" + id;
    ASSERT_EQ(0, Ip("netns add " + gw));
    madeGw = true;
    ASSERT_EQ(0, Ip("netns add " + rec));
    madeRec = true;
    ASSERT_EQ(0, Ip("link add lan0 netns " + gw + " type veth peer name eth0 netns " + rec));
    ASSERT_EQ(0, Ip("-n " + gw + " link set lo up"));
    ASSERT_EQ(0, Ip("-n " + rec + " link set lo up"));
    ASSERT_EQ(0, Ip("-n " + gw + " addr add " + kGatewayLan + "/24 dev lan0"));
    ASSERT_EQ(0, Ip("-n " + gw + " link set lan0 up"));
    ASSERT_EQ(0, Ip("-n " + rec + " addr add " + kRecorder + "/24 dev eth0"));
    ASSERT_EQ(0, Ip("-n " + rec + " link set eth0 up"));
    ASSERT_EQ(0, Ip("-n " + rec + " route add default via " + kGatewayLan));
    // A dummy outside interface where the kernel has the type, else a
    // pair whose both ends stay in the gateway.
    if (Ip("-n " + gw + " link add wan0 type dummy") != 0) {
      ASSERT_EQ(0, Ip("-n " + gw + " link add wan0 type veth peer name wan1"));
      ASSERT_EQ(0, Ip("-n " + gw + " link set wan1 up"));
    }
    ASSERT_EQ(0, Ip("-n " + gw + " addr add " + kGatewayWan + " dev wan0"));
    ASSERT_EQ(0, Ip("-n " + gw + " link set wan0 up"));

    inRecorder.reset(new CNetnsScope(rec));
    ASSERT_TRUE(inRecorder->Ok());
    // miniupnpc reads numbers out of its unterminated HTTP buffer with
    // strtol; the strict string check would stop the CGI inside the library.
    if (const char* asan = getenv("ASAN_OPTIONS"))
      setenv("ASAN_OPTIONS", (std::string(asan) + ":strict_string_checks=0").c_str(), 1);
    StartServer();
    // Live port 6000, no playback port, no "cmsserver.ini".
    WriteFile(root.Path("/etc/nvr/liveserver.ini"), "[LiveServer]\nPort=6000\n");
  }
  void TearDown() override {
    server.reset();
    fake.reset();
    miniupnpd.reset();
    inRecorder.reset();
    if (madeRec) Ip("netns del " + rec);
    if (madeGw) Ip("netns del " + gw);
  }
  static int Ip(const std::string& args) { return RunCommand("ip " + args + " 2>&1"); }

  // miniupnpd in the gateway, serving lan0 with wan0 as its outside.
  void StartMiniupnpd() {
    const std::string dir = root.Path("/gateway");
    vigiltest::MakeDirs(dir);
    WriteFile(dir + "/rules.nft",
              "table inet filter {\n"
              "  chain forward { type filter hook forward priority 0; policy drop;\n    jump miniupnpd\n  }\n"
              "  chain miniupnpd {\n  }\n"
              "  chain prerouting { type nat hook prerouting priority -100; policy accept;\n"
              "    jump prerouting_miniupnpd\n  }\n"
              "  chain postrouting { type nat hook postrouting priority 100; policy accept;\n"
              "    jump postrouting_miniupnpd\n  }\n"
              "  chain prerouting_miniupnpd {\n  }\n  chain postrouting_miniupnpd {\n  }\n}\n");
    ASSERT_EQ(0, RunCommand("ip netns exec " + gw + " nft -f '" + dir + "/rules.nft' 2>&1"));
    WriteFile(dir + "/miniupnpd.conf",
              "ext_ifname=wan0\nlistening_ip=lan0\nport=5000\nenable_natpmp=no\nenable_upnp=yes\n"
              "secure_mode=yes\nnotify_interval=600\nuuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b\n"
              "allow 1-65535 10.77.0.0/24 1-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n");
    gatewayLog = dir + "/miniupnpd.log";
    {
      CNetnsScope inGateway(gw);
      ASSERT_TRUE(inGateway.Ok());
      miniupnpd.reset(
          new CChild({"miniupnpd", "-d", "-f", dir + "/miniupnpd.conf", "-P", dir + "/miniupnpd.pid"}, gatewayLog));
    }
    for (int i = 0; i < 250 && ReadFile(gatewayLog).find("HTTP listening on port") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(std::string::npos, ReadFile(gatewayLog).find("HTTP listening on port")) << ReadFile(gatewayLog);
  }
  // The fake gateway in the gateway namespace.
  void StartFake(std::vector<std::string> args) {
    args.insert(args.begin(), {"--lan", kGatewayLan});
    CNetnsScope inGateway(gw);
    ASSERT_TRUE(inGateway.Ok());
    fake.reset(new vigiltest::ScriptPeer("fake_igd.py", args));
    ASSERT_TRUE(fake->WaitReady()) << fake->All();
  }
  // upnpc's list of the gateway's mappings, run in the recorder.
  std::string UpnpcList() {
    std::string out;
    RunCommand("timeout 20 upnpc -l 2>&1", &out);
    return out;
  }
  HttpReply Igd(const std::string& params) { return AsAdmin("cmd=upnp_igd&" + params); }
  // The CGI run directly for one request: its reply, and its peak resident
  // size in KiB as GNU time counts it.
  long PeakKiB(const std::string& query, std::string* reply) {
    const std::string file = root.Path("/peak.txt");
    unlink(file.c_str());
    vigiltest::WriteShadow(root, cgitest::ApplianceAccounts());
    *reply = vigiltest::RunCgi(
        VIGIL_BINARY, {"REQUEST_METHOD=GET", "GATEWAY_INTERFACE=CGI/1.1", "QUERY_STRING=" + query, "REMOTE_USER=admin"},
        "", {}, nullptr, {"time", "-o", file, "-f", "%M"});
    return atol(ReadFile(file).c_str());
  }
  static std::string Reply(const HttpReply& r) { return HeaderLines(r.Header("Content-Type")) + r.body; }

  std::string gw, rec, gatewayLog;
  bool madeGw = false, madeRec = false;
  std::unique_ptr<CNetnsScope> inRecorder;
  std::unique_ptr<CChild> miniupnpd;
  // The fake prints a request's line before it answers, and the line may
  // still be on its way to the test when the answer is in: a count of what
  // came waits for it a while.
  size_t Seen(const std::string& prefix, size_t n) {
    for (int waited = 0; fake->Count(prefix) < n && waited < 5000; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fake->Count(prefix);
  }

  std::unique_ptr<vigiltest::ScriptPeer> fake;
};

const std::string kCtrl = std::string("http://") + kGatewayLan + ":5000/ctl/IPConn";
const std::string kSrv = "urn:schemas-upnp-org:service:WANIPConnection:2";
const std::string kGateway = "ctrlurl=" + kCtrl + "&srvtype=" + kSrv;

TEST_F(CgiUPnPTest, AgainstMiniupnpd) {
  StartMiniupnpd();
  EXPECT_EQ(kXmlHead +
                "  <ErrorCode>0</ErrorCode>  <IgdListHeader>    <Number>1</Number>  </IgdListHeader>  <IGD>"
                "    <IpAddr>10.77.0.1</IpAddr>    <ModelDes>Debian router</ModelDes>    <CtrlUrl>" +
                kCtrl + "</CtrlUrl>    <SrvType>" + kSrv +
                "</SrvType>    <CtrlUrlCIF>http://10.77.0.1:5000/ctl/CmnIfCfg</CtrlUrlCIF>"
                "    <SrvTypeCIF>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</SrvTypeCIF>  </IGD>"
                "</Root>\n",
            Reply(Igd("upnpc_igd_act=discover")))
      << ReadFile(gatewayLog);

  EXPECT_EQ(kXmlHead +
                "  <ErrorCode>0</ErrorCode>  <PortMapListHeader>    <Number>0</Number>  </PortMapListHeader>"
                "</Root>\n",
            Reply(Igd("upnpc_igd_act=list_redirect&" + kGateway)));

  // A web port that is no number maps 80.
  EXPECT_EQ(Code(0), Reply(Igd("upnpc_igd_act=add_redirect&httpport=abc&" + kGateway)));
  const std::string listed = UpnpcList();
  for (const char* port : {"80", "6000", "5160", "5170"}) {
    EXPECT_NE(std::string::npos, listed.find(std::string("->10.77.0.2:") + port + " ")) << port << "\n" << listed;
  }
  size_t ours = 0;
  for (size_t at = 0; (at = listed.find("'ZYLO Inc'", at)) != std::string::npos; ++at) ++ours;
  EXPECT_EQ(4u, ours) << listed;
  // In the gateway's order: miniupnpd lists the newest first.
  std::string maps;
  for (const char* port : {"5170", "5160", "6000", "80"}) {
    maps += std::string("  <PortMap>    <Protocol>TCP</Protocol>    <OutboundPort>") + port +
            "</OutboundPort>    <InboundAddr>10.77.0.2</InboundAddr>    <InboundPort>" + port +
            "</InboundPort>    <Description>ZYLO Inc</Description>  </PortMap>";
  }
  EXPECT_EQ(kXmlHead + "  <ErrorCode>0</ErrorCode>  <PortMapListHeader>    <Number>4</Number>  </PortMapListHeader>" +
                maps + "</Root>\n",
            Reply(Igd("upnpc_igd_act=list_redirect&" + kGateway)));

  struct Case {
    const char* name;
    std::string params;
    std::string reply;
  } cases[] = {
      {"two deleted", "upnpc_igd_act=del_redirect&pmaps=TCP,80%20TCP,6000&" + kGateway, Code(0)},
      {"three fields", "upnpc_igd_act=del_redirect&pmaps=TCP,5160,1&" + kGateway, Code(-1)},
      {"an empty list", "upnpc_igd_act=del_redirect&pmaps=&" + kGateway, Code(-1)},
      {"lower-case protocol", "upnpc_igd_act=del_redirect&pmaps=tcp,5160&" + kGateway, Code(-2)},
      {"a control URL no discovery gave",
       "upnpc_igd_act=del_redirect&pmaps=TCP,5160&ctrlurl=http://10.77.0.1:5000/x"
       "&srvtype=" +
           kSrv,
       Code(-2)},
      {"another service type",
       "upnpc_igd_act=del_redirect&pmaps=TCP,5160&ctrlurl=" + kCtrl +
           "&srvtype=urn:schemas-upnp-org:service:WANIPConnection:1",
       Code(-2)},
      {"no pmaps", "upnpc_igd_act=del_redirect&" + kGateway, Code(0)},
      {"no port", "upnpc_igd_act=add_redirect&" + kGateway, Code(0)},
      {"no service type", "upnpc_igd_act=list_redirect&ctrlurl=" + kCtrl, Code(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReply r = Igd(c.params);
    EXPECT_EQ(200, r.status);
    EXPECT_EQ(c.reply, Reply(r));
  }
  // No action, or one in another case: no reply at all (which the web
  // server turns into its own error).
  EXPECT_EQ("", Direct("cmd=upnp_igd&upnpc_igd_act=Discover"));
  EXPECT_EQ("", Direct("cmd=upnp_igd"));
  const std::string left = UpnpcList();
  EXPECT_EQ(std::string::npos, left.find("->10.77.0.2:80 ")) << left;
  EXPECT_EQ(std::string::npos, left.find("->10.77.0.2:6000 ")) << left;
  EXPECT_NE(std::string::npos, left.find("->10.77.0.2:5160 ")) << left;
  EXPECT_NE(std::string::npos, left.find("->10.77.0.2:5170 ")) << left;

  // Port 0 maps 80 again; 8080 maps 8080.
  EXPECT_EQ(Code(0), Reply(Igd("upnpc_igd_act=add_redirect&httpport=0&" + kGateway)));
  EXPECT_EQ(Code(0), Reply(Igd("upnpc_igd_act=add_redirect&httpport=8080&" + kGateway)));
  const std::string again = UpnpcList();
  EXPECT_NE(std::string::npos, again.find("->10.77.0.2:80 ")) << again;
  EXPECT_NE(std::string::npos, again.find("->10.77.0.2:8080 ")) << again;
}

TEST_F(CgiUPnPTest, WhatMiniupnpdWillNotDo) {
  const std::string fakeCtrl = std::string("http://") + kGatewayLan + ":5000/ctl/IPConn";
  const std::string fakeGateway = "ctrlurl=" + fakeCtrl + "&srvtype=urn:schemas-upnp-org:service:WANIPConnection:1";
  {
    // A mapping the gateway reports for another client.
    StartFake({"--other-client", "10.77.0.9"});
    EXPECT_EQ(Code(-2), Reply(Igd("upnpc_igd_act=add_redirect&httpport=80&" + fakeGateway)));
    // The gateway's texts escaped once; the root's model description.
    EXPECT_EQ(kXmlHead +
                  "  <ErrorCode>0</ErrorCode>  <IgdListHeader>    <Number>1</Number>  </IgdListHeader>  <IGD>"
                  "    <IpAddr>10.77.0.1</IpAddr>    <ModelDes>Fake &amp; gateway &lt;1&gt;</ModelDes>    <CtrlUrl>" +
                  fakeCtrl +
                  "</CtrlUrl>    <SrvType>urn:schemas-upnp-org:service:WANIPConnection:1</SrvType>    <CtrlUrlCIF>"
                  "http://10.77.0.1:5000/ctl/CmnIfCfg</CtrlUrlCIF>    <SrvTypeCIF>"
                  "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</SrvTypeCIF>  </IGD></Root>\n",
              Reply(Igd("upnpc_igd_act=discover")));
    // A control URL the discovery did not give: nothing sent to it.
    EXPECT_EQ(Code(-2), Reply(Igd("upnpc_igd_act=del_redirect&pmaps=TCP,80&ctrlurl=http://10.77.0.1:5000/ctl/Other"
                                  "&srvtype=urn:schemas-upnp-org:service:WANIPConnection:1")));
    EXPECT_EQ(0u, fake->Count("SOAP /ctl/Other")) << fake->All();
    EXPECT_EQ(0u, fake->Count("SOAP /ctl/IPConn DeletePortMapping")) << fake->All();
  }
  {
    // The gateway refuses: its error code, and the first mapping stops the rest.
    fake.reset();
    StartFake({"--add-error", "718"});
    EXPECT_EQ(Code(718), Reply(Igd("upnpc_igd_act=add_redirect&httpport=80&" + fakeGateway)));
    EXPECT_EQ(1u, Seen("SOAP /ctl/IPConn AddPortMapping", 1));
  }
  {
    // Default ports where the settings name none, "cmsserver.ini" without
    // a port included.
    fake.reset();
    StartFake({});
    WriteFile(root.Path("/etc/nvr/liveserver.ini"), "[LiveServer]\nMaxConn=4\n");
    WriteFile(root.Path("/etc/nvr/cmsserver.ini"), "[CMSServer]\nEnable=1\n");
    EXPECT_EQ(Code(0), Reply(Igd("upnpc_igd_act=add_redirect&httpport=8080&" + fakeGateway)));
    EXPECT_EQ(
        (std::vector<std::string>{"SOAP /ctl/IPConn AddPortMapping 8080", "SOAP /ctl/IPConn AddPortMapping 5150",
                                  "SOAP /ctl/IPConn AddPortMapping 5160", "SOAP /ctl/IPConn AddPortMapping 5170"}),
        fake->Lines("SOAP /ctl/IPConn AddPortMapping"));
  }
  {
    // A base URL without a port: its address and path.
    fake.reset();
    StartFake({"--url-base", "http://10.77.0.1/base/"});
    const std::string r = Igd("upnpc_igd_act=discover").body;
    EXPECT_NE(std::string::npos, r.find("<IpAddr>10.77.0.1/base/</IpAddr>")) << r;
  }
  // No address on "eth0".
  ASSERT_EQ(0, Ip("-n " + rec + " addr flush dev eth0"));
  EXPECT_EQ(Code(500), Reply(Igd("upnpc_igd_act=add_redirect&httpport=80&" + fakeGateway)));
}

const std::string kFakeGateway = "ctrlurl=http://" + std::string(kGatewayLan) +
                                 ":5000/ctl/IPConn&srvtype=urn:schemas-upnp-org:service:WANIPConnection:1";

long MsSince(std::chrono::steady_clock::time_point t0) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
}

// A gateway that answers a byte a second, or whose mapping list never ends,
// holds no request past its deadline (6 s): the error -1, or the first 256
// mappings.
TEST_F(CgiUPnPTest, AGatewayHoldsNoRequestPastItsDeadline) {
  const struct {
    const char* name;
    std::vector<std::string> fake;
    std::string params;
    std::string replyStart;
  } cases[] = {
      {"discover, trickled", {"--trickle", "1"}, "upnpc_igd_act=discover", Code(-1)},
      {"list_redirect, trickled", {"--trickle", "1"}, "upnpc_igd_act=list_redirect&" + kFakeGateway, Code(-1)},
      {"list_redirect, endless",
       {"--endless-list"},
       "upnpc_igd_act=list_redirect&" + kFakeGateway,
       kXmlHead + "  <ErrorCode>0</ErrorCode>  <PortMapListHeader>    <Number>256</Number>  </PortMapListHeader>"
                  "  <PortMap>    <Protocol>TCP</Protocol>    <OutboundPort>1000</OutboundPort>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake.reset();
    StartFake(c.fake);
    const auto t0 = std::chrono::steady_clock::now();
    const std::string reply = Reply(Igd(c.params));
    EXPECT_LT(MsSince(t0), 9000);
    EXPECT_EQ(0u, reply.find(c.replyStart)) << reply.substr(0, 400);
  }
  EXPECT_EQ(256u, Seen("SOAP /ctl/IPConn GetGenericPortMappingEntry", 256));
}

// A 50 MB description is no gateway's: it is not read whole, and the
// discovery lists no gateway for it.
TEST_F(CgiUPnPTest, WhatIsReadFromAGatewayIsBounded) {
  StartFake({"--huge-description", "50"});
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(kXmlHead + "  <ErrorCode>0</ErrorCode>  <IgdListHeader>    <Number>0</Number>  </IgdListHeader></Root>\n",
            Reply(Igd("upnpc_igd_act=discover")));
  EXPECT_LT(MsSince(t0), 9000);
  for (int i = 0; i < 200 && fake->Count("DESC ") == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(0u, fake->Count("DESC SENT")) << fake->All();
}

// A gateway may end its answers by closing, or send them in chunks: read
// as one with a Content-Length is, their faults too.
TEST_F(CgiUPnPTest, AnswersEndedByCloseOrInChunksAreRead) {
  for (const char* framing : {"close", "chunked"}) {
    SCOPED_TRACE(framing);
    fake.reset();
    StartFake({"--soap-framing", framing});
    EXPECT_EQ(Code(0), Reply(Igd("upnpc_igd_act=add_redirect&httpport=80&" + kFakeGateway)));
    EXPECT_EQ(4u, Seen("SOAP /ctl/IPConn GetSpecificPortMappingEntry", 4)) << fake->All();
    EXPECT_EQ(kXmlHead +
                  "  <ErrorCode>0</ErrorCode>  <PortMapListHeader>    <Number>0</Number>  </PortMapListHeader>"
                  "</Root>\n",
              Reply(Igd("upnpc_igd_act=list_redirect&" + kFakeGateway)));
    EXPECT_EQ(Code(714), Reply(Igd("upnpc_igd_act=del_redirect&pmaps=TCP,9999&" + kFakeGateway)));
  }
}

// A gateway that refuses an action with a plain HTTP error, no UPnP fault
// in it, has not done it.
TEST_F(CgiUPnPTest, AnHttpErrorWithoutAFaultIsNoSuccess) {
  StartFake({"--plain-refusal", "DeletePortMapping"});
  EXPECT_EQ(Code(0), Reply(Igd("upnpc_igd_act=add_redirect&httpport=80&" + kFakeGateway)));
  EXPECT_EQ(Code(-1), Reply(Igd("upnpc_igd_act=del_redirect&pmaps=TCP,80&" + kFakeGateway)));
  EXPECT_EQ(1u, Seen("SOAP /ctl/IPConn DeletePortMapping 80", 1)) << fake->All();
}

// A 50 MB SOAP answer, however it is framed, is no gateway's: it is not
// read whole, the CGI stays near the size it has against a gateway that
// answers normally, and the request answers -1.
TEST_F(CgiUPnPTest, AHugeSoapAnswerIsNotReadWhole) {
  if (access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "needs GNU time";
  const std::string list = "cmd=upnp_igd&upnpc_igd_act=list_redirect&" + kFakeGateway;
  const std::string add = "cmd=upnp_igd&upnpc_igd_act=add_redirect&httpport=80&" + kFakeGateway;
  StartFake({});
  std::string reply;
  const long normal = PeakKiB(list, &reply);
  ASSERT_GT(normal, 0);
  ASSERT_NE(std::string::npos, reply.find("<ErrorCode>0</ErrorCode>")) << reply;
  const struct {
    const char* framing;
    std::string query;
    const char* action;
  } cases[] = {
      {"length", list, "GetExternalIPAddress"},
      {"close", list, "GetExternalIPAddress"},
      {"chunked", list, "GetExternalIPAddress"},
      {"close", add, "AddPortMapping"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.framing) + " " + c.action);
    fake.reset();
    StartFake({"--huge-soap", "50", "--soap-framing", c.framing});
    const auto t0 = std::chrono::steady_clock::now();
    const long peak = PeakKiB(c.query, &reply);
    EXPECT_LT(MsSince(t0), 9000);
    EXPECT_EQ(Code(-1), reply) << reply.substr(0, 400);
    printf("%s %s: peak %ld KiB, normal %ld KiB\n", c.framing, c.action, peak, normal);
    EXPECT_LT(peak, normal + 16 * 1024);
    EXPECT_EQ(1u, Seen(std::string("SOAP /ctl/IPConn ") + c.action, 1)) << fake->All();
    for (int i = 0; i < 200 && fake->Count("SOAP CUT") + fake->Count("SOAP SENT") == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(0u, fake->Count("SOAP SENT")) << fake->All();
  }
}

long HighWaterKiB() {
  const std::string status = ReadFile("/proc/self/status");
  const size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : atol(status.c_str() + at + 6);
}

// No web command asks a gateway's connection status; the manager reads it
// as it reads the rest, a 50 MB answer included (its fields then stay
// empty, and the process does not grow by it).
TEST_F(CgiUPnPTest, ConnectionStatus) {
  const std::string ctrl = std::string("http://") + kGatewayLan + ":5000/ctl/IPConn";
  const std::string cif = std::string("http://") + kGatewayLan + ":5000/ctl/CmnIfCfg";
  const std::string wanIp = "urn:schemas-upnp-org:service:WANIPConnection:1";
  const std::string cifType = "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1";
  StartFake({});
  {
    CMiniUPnPCMgr mgr;
    ConnInfo info;
    EXPECT_EQ(0, mgr.GetConnStatus(ctrl, wanIp, cif, cifType, info));
    EXPECT_EQ("IP_Routed", info.ConnType);
    EXPECT_EQ("Connected", info.Status);
    EXPECT_EQ("ERROR_NONE", info.LastConnError);
    EXPECT_EQ(10u, info.Uptime);
    EXPECT_EQ(1000u, info.Brdown);
    EXPECT_EQ(1000u, info.Brup);
    EXPECT_EQ("11.22.33.44", info.OutAddr);
  }
  fake.reset();
  StartFake({"--huge-soap", "50", "--soap-framing", "close"});
  // Writing 5 resets the process's high-water mark.
  WriteFile("/proc/self/clear_refs", "5");
  const long before = HighWaterKiB();
  CMiniUPnPCMgr mgr;
  ConnInfo info;
  EXPECT_EQ(0, mgr.GetConnStatus(ctrl, wanIp, cif, cifType, info));
  EXPECT_LT(HighWaterKiB(), before + 16 * 1024) << before;
  EXPECT_EQ("", info.ConnType + info.Status + info.LastConnError + info.OutAddr);
  EXPECT_EQ(0u, info.Uptime + info.Brdown + info.Brup);
  EXPECT_EQ(1u, Seen("SOAP /ctl/CmnIfCfg GetCommonLinkProperties", 1)) << fake->All();
}

// Soak, on request only (VIGIL_UPNP_SOAK_ROUNDS=n): discover and
// list_redirect against a gateway trickling its answers, n rounds; every
// reply within the deadline.
TEST_F(CgiUPnPTest, TrickleSoak) {
  const char* env = getenv("VIGIL_UPNP_SOAK_ROUNDS");
  if (env == nullptr || atoi(env) <= 0) GTEST_SKIP() << "set VIGIL_UPNP_SOAK_ROUNDS to run";
  StartFake({"--trickle", "1"});
  long longest = 0, shortest = 1L << 30;
  const auto start = std::chrono::steady_clock::now();
  int requests = 0;
  for (int round = 0; round < atoi(env); ++round) {
    for (const std::string& params :
         {std::string("upnpc_igd_act=discover"), "upnpc_igd_act=list_redirect&" + kFakeGateway}) {
      const auto t0 = std::chrono::steady_clock::now();
      EXPECT_EQ(Code(-1), Reply(Igd(params)));
      const long took = MsSince(t0);
      longest = std::max(longest, took);
      shortest = std::min(shortest, took);
      ++requests;
    }
  }
  printf("soak: %d requests in %ld ms, each %ld..%ld ms\n", requests, MsSince(start), shortest, longest);
  EXPECT_LT(longest, 9000);
}

TEST(CgiIGDMgrTest, GatewayAddressAndModel) {
  struct Case {
    const char* url;
    const char* addr;
  } cases[] = {
      {"http://10.0.0.1:5000/rootDesc.xml", "10.0.0.1"},
      {"http://10.0.0.1/rootDesc.xml", "10.0.0.1/rootDesc.xml"},
      {"http://10.0.0.1:80/", "10.0.0.1"},
      {"10.0.0.1:80", ""},
      {"http//x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.addr, GetIGDAddr(c.url)) << c.url;
  EXPECT_EQ("A & B", RootModelDescription("<root><device><modelDescription>A &amp; B</modelDescription>"
                                          "<deviceList><device><modelDescription>no</modelDescription>"));
  EXPECT_EQ("", RootModelDescription("<root><device><deviceList><device><modelDescription>no</modelDescription>"));
  EXPECT_EQ(std::string(127, 'x'),
            RootModelDescription("<device><modelDescription>" + std::string(200, 'x') + "</modelDescription>"));
}

}  // namespace
