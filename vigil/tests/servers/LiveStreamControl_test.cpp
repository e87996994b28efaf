// Stream control over QVSP: DESCRIBE forms, SETUP's checks and limits,
// TEARDOWN, the sub-streams a profile asks for, and the end of streams by
// reaping and by silence of the camera.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "daemon/IPCamMonitor.h"
#include "core/IPCamStatus.h"
#include "servers/LiveServerFixture.h"

namespace livetest {
namespace {

class LiveStreamControlTest : public LiveServerTest {};

std::string BaseError(const char* version, int cseq) {
  return std::string(version) + " 500 Internal Server Error\r\nCSeq: " + std::to_string(cseq) + "\r\n\r\n";
}

TEST_F(LiveStreamControlTest, DescribeForms) {
  Bytes header(64, 0);
  memcpy(header.data(), "H264", 4);
  header[6] = 0x80;
  BYTE fixed[64];
  MakeSubStreamHeader(fixed);
  const Bytes subHeader(fixed, fixed + 64);
  EXPECT_EQ(0, memcmp(fixed, "QVMJ\x02\x00\x40\x01\xF0\x00\x1E\x00\x00\x00\x00\x00", 16));
  EXPECT_EQ(Bytes(48, 0), Bytes(fixed + 16, fixed + 64));

  auto describe = [&](const std::string& version, const std::string& uri) {
    return Request(QvspRequestText("DESCRIBE", uri, version, 2));
  };
  // Camera index 2 has no header yet: the base error; then exactly its header.
  EXPECT_EQ(BaseError("QVSP/1.0", 2), describe("QVSP/1.0", "qvsp://h/live#2").raw);
  Pool()->PutHeader(2, header.data(), 64);
  QvspReply r = describe("QVSP/1.0", "qvsp://h/live#2");
  EXPECT_EQ(200, r.code);
  EXPECT_EQ("application/h264", r.Header("Content-Type"));
  EXPECT_EQ(std::string(header.begin(), header.end()), r.body);

  struct Case {
    const char* name;
    const char* version;
    const char* uri;
    std::string body;  // "-" for the base error
  };
  const std::string h(header.begin(), header.end()), sub(subHeader.begin(), subHeader.end());
  const std::vector<Case> cases = {
      {"2.0 id 10002 is camera 2", "QVSP/2.0", "qvsp://h/live#10002_Original", h},
      {"2.0 id 20002 names the same camera", "QVSP/2.0", "qvsp://h/live#20002", h},
      {"2.0 unknown profile reads the main pool", "QVSP/2.0", "qvsp://h/live#2_Other", h},
      {"Low gives the fixed header", "QVSP/2.0", "qvsp://h/live#10003_Low", sub},
      {"Minimum gives the fixed header", "QVSP/2.0", "qvsp://h/live#10005_Minimum", sub},
      {"no live# part: empty body", "QVSP/1.0", "qvsp://h/record#2", ""},
      {"camera -1", "QVSP/1.0", "qvsp://h/live#-1", "-"},
      {"camera 9", "QVSP/1.0", "qvsp://h/live#9", "-"},
      {"camera that does not parse", "QVSP/1.0", "qvsp://h/live#abc", "-"},
      {"2.0 id that does not parse", "QVSP/2.0", "qvsp://h/live#_Original", "-"},
      {"no slash in the URI", "QVSP/2.0", "live#2", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QvspReply got = describe(c.version, c.uri);
    if (c.body == "-") {
      EXPECT_EQ(BaseError(c.version, 2), got.raw);
    } else {
      EXPECT_EQ(200, got.code);
      EXPECT_EQ(c.version, got.version);
      EXPECT_EQ(std::to_string(c.body.size()), got.Header("Content-Length"));
      EXPECT_EQ(c.body, got.body);
    }
  }
  // The sub-stream header was stored for the camera in that kind's pool.
  BYTE stored[CLivePacketPool::kHeaderSlot];
  int length = 0;
  ASSERT_TRUE(Pool(kLiveSourceCIF)->GetHeader(3, stored, length));
  EXPECT_EQ(subHeader, Bytes(stored, stored + length));
  ASSERT_TRUE(Pool(kLiveSourceQCIF)->GetHeader(5, stored, length));
  EXPECT_FALSE(Pool(kLiveSourceCIF)->GetHeader(5, stored, length));
}

TEST_F(LiveStreamControlTest, SetupChecksTransportLoginAndCamera) {
  const DWORD viewer = Login("viewer");
  const DWORD cam3 = Login("cam3");
  const DWORD stranger = m_server->CreateUserSession("nobody");  // no account
  struct Case {
    const char* name;
    const char* version;
    std::string stream;
    DWORD user;
    std::string headers;  // replaces the default transport line when set
    int code;
  };
  const std::string tcp = "Transport: TCP\r\n";
  const std::vector<Case> cases = {
      {"1.0 live stream", "QVSP/1.0", "0", viewer, tcp, 200},
      {"2.0 live stream", "QVSP/2.0", "10004_Original", viewer, tcp, 200},
      {"transport value ends at ';'", "QVSP/1.0", "1", viewer, "Transport: TCP;interleaved\r\n", 200},
      {"UDP", "QVSP/1.0", "1", viewer, "Transport: UDP\r\n", 500},
      {"no transport", "QVSP/1.0", "1", viewer, "X: 1\r\n", 500},
      {"no login", "QVSP/1.0", "1", 0, tcp, 500},
      {"unknown login", "QVSP/1.0", "1", viewer ^ 0x5A5A5A5A, tcp, 500},
      {"login without an account", "QVSP/1.0", "1", stranger, tcp, 500},
      {"account without the camera", "QVSP/2.0", "10000_Original", cam3, tcp, 500},
      {"account with the camera", "QVSP/2.0", "10003_Original", cam3, tcp, 200},
      {"camera -1", "QVSP/1.0", "-1", viewer, tcp, 500},
      {"camera 9", "QVSP/1.0", "9", viewer, tcp, 500},
      {"camera that does not parse", "QVSP/1.0", "x", viewer, tcp, 500},
  };
  std::set<std::string> sessions;
  std::vector<std::unique_ptr<CQvspClient>> keep;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CQvspClient> media(new CQvspClient(m_port));
    media->Send(QvspRequestText("SETUP", "qvsp://h/live#" + c.stream, c.version, 4,
                                c.headers + "User-Session-No: " + std::to_string(c.user) + "\r\n"));
    QvspReply r = media->ReadReply(5000);
    EXPECT_EQ(c.code, r.code);
    if (c.code == 200) {
      EXPECT_EQ(std::string(c.version) + " 200 OK\r\nCSeq: 4\r\nSession: " + r.Header("Session") +
                    "\r\nTotal-Time: 2147483647\r\nTransport: TCP\r\n\r\n",
                r.raw);
      EXPECT_NE("0", r.Header("Session"));
      sessions.insert(r.Header("Session"));
      keep.push_back(std::move(media));
    } else {
      EXPECT_EQ(std::string(c.version) + " 500\r\nCSeq: 4\r\n\r\n", r.raw);
    }
  }
  EXPECT_EQ(4u, sessions.size());  // distinct numbers
  EXPECT_EQ(4, m_server->GetClientCount());
  RtpReport report;
  ASSERT_TRUE(m_server->GetSessionReport(std::stoul(*sessions.begin()), &report));
  EXPECT_EQ("TCP", report.protocol);
  EXPECT_EQ("127.0.0.1", report.clientIP);
}

TEST_F(LiveStreamControlTest, SenderLimitAndTeardown) {
  m_server->SetMaxConn(2);
  const DWORD viewer = Login();
  QvspStream a = Open("QVSP/1.0", "0", viewer, "", false);
  QvspStream b = Open("QVSP/2.0", "10001_Original", viewer, "", false);
  ASSERT_EQ(200, a.setup.code);
  ASSERT_EQ(200, b.setup.code);
  // At the limit: "QVSP/1.0" whatever the version.
  QvspStream c = Open("QVSP/2.0", "10002_Original", viewer, "", false);
  EXPECT_EQ("QVSP/1.0 604\r\nCSeq: 2\r\n\r\n", c.setup.raw);

  const std::string teardown =
      QvspRequestText("TEARDOWN", "qvsp://h/live#0", "QVSP/1.0", 9, "Session: " + std::to_string(a.session) + "\r\n");
  EXPECT_EQ("QVSP/1.0 200 OK\r\nCSeq: 9\r\n\r\n", Request(teardown).raw);
  EXPECT_TRUE(a.media->WaitClosed(5000));  // the media connection ends
  EXPECT_EQ("QVSP/1.0 404\r\nCSeq: 9\r\n\r\n", Request(teardown).raw);
  EXPECT_EQ(1, m_server->GetClientCount());
  QvspStream d = Open("QVSP/2.0", "10002_Original", viewer, "", false);
  EXPECT_EQ(200, d.setup.code);

  m_server->SetMaxConn(0);  // a limit of 0 refuses every stream
  EXPECT_EQ(604, Open("QVSP/1.0", "3", viewer, "", false).setup.code);
}

TEST_F(LiveStreamControlTest, SubStreamsFollowTheProfile) {
  DaemonScope daemon(m_server);
  CIPCamMonitor* monitor = daemon.monitor;
  m_server->SetReapAgeMs(600000);  // the clock jumps a minute per case
  const DWORD viewer = Login();
  auto watched = [&](DUAL_STREAM_TYPE kind) {
    // A fresh read of the kind's pool, as a viewer of it makes: the kind
    // counts as watched exactly while it is started.
    H264Packet none;
    Pool(kind == kDUAL_STREAM_QCIF ? kLiveSourceQCIF : kLiveSourceCIF)->GetPacket(0, 0, 0, &none, nullptr);
    monitor->CheckDualStreamingIPCam(kind);
    return monitor->CheckDualStreamingStatus(kind) != FALSE;
  };
  struct Case {
    const char* profile;
    bool qcif, cif;
  };
  for (const Case& c : std::vector<Case>{
           {"Minimum", true, false}, {"Low", false, true}, {"Other", false, false}, {"Original", false, false}}) {
    SCOPED_TRACE(c.profile);
    QvspStream s = Open("QVSP/2.0", std::string("10001_") + c.profile, viewer, "", false);
    ASSERT_EQ(200, s.setup.code);
    EXPECT_EQ(c.qcif, watched(kDUAL_STREAM_QCIF));
    EXPECT_EQ(c.cif, watched(kDUAL_STREAM_CIF));
    m_clock.Advance(61000);  // nobody read the kind for a minute: TEARDOWN may stop it
    EXPECT_EQ(200, Request(QvspRequestText("TEARDOWN", "/live#x", "QVSP/2.0", 1,
                                           "Session: " + std::to_string(s.session) + "\r\n"))
                       .code);
    EXPECT_FALSE(watched(kDUAL_STREAM_QCIF));
    EXPECT_FALSE(watched(kDUAL_STREAM_CIF));
  }
  // A 1.0 stream never asks for one.
  QvspStream old = Open("QVSP/1.0", "1", viewer, "", false);
  EXPECT_FALSE(watched(kDUAL_STREAM_QCIF));

  m_server->KillAll();
}

TEST_F(LiveStreamControlTest, ReapingAndSilentCameras) {
  const DWORD viewer = Login();
  // Never played: reaped once older than 10,000 ms, not at 10,000.
  QvspStream idle = Open("QVSP/1.0", "4", viewer, "", false);
  ASSERT_EQ(200, idle.setup.code);
  m_clock.Advance(10000);
  SleepMs(1200);  // more than two housekeeping turns
  EXPECT_EQ(1, m_server->GetClientCount());
  m_clock.Advance(2);
  EXPECT_TRUE(WaitFor([&] { return m_server->GetClientCount() == 0; }));
  EXPECT_TRUE(idle.media->WaitClosed(5000));

  // Played on a camera that sends nothing: ends after more than 45,000 ms.
  QvspStream quiet = Open("QVSP/1.0", "7", viewer);
  ASSERT_EQ(200, quiet.play.code);
  m_clock.Advance(45000);
  SleepMs(1200);
  EXPECT_EQ(1, m_server->GetClientCount());
  m_clock.Advance(2);
  EXPECT_TRUE(WaitFor([&] { return m_server->GetClientCount() == 0; }));
  EXPECT_TRUE(quiet.media->WaitClosed(5000));
}

// The 45,000 ms wait for a camera's packets counts the recorder's run: a
// stream played before a 65 s stall of the recorder itself goes on after
// it, and a stream silent for 45 s of run before it is ended.
TEST_F(LiveStreamControlTest, SilentCameraWaitCountsTheRecordersRun) {
  auto run = [this](DWORD ms) {
    for (DWORD ran = 0; ran < ms; ran += 500) {
      m_clock.Advance(std::min<DWORD>(500, ms - ran));
      QvRunClock().Beat(GetMsCount());
    }
  };
  QvRunClock().Beat(GetMsCount());
  const DWORD viewer = Login();
  QvspStream early = Open("QVSP/1.0", "7", viewer);
  ASSERT_EQ(200, early.play.code);
  run(40000);
  QvspStream stalled = Open("QVSP/1.0", "7", viewer);
  ASSERT_EQ(200, stalled.play.code);
  m_clock.Advance(65000);
  QvRunClock().Beat(GetMsCount());
  run(5002);
  // The early stream's end is a turn of their loop after the stall, which
  // checked the other stream too.
  EXPECT_TRUE(early.media->WaitClosed(5000));
  Put(Pool(), 7, I, 40, Payload(1));
  QvspMediaPacket packet;
  EXPECT_TRUE(stalled.media->ReadMedia(false, packet, 5000));
  EXPECT_EQ(1, m_server->GetClientCount());
  m_server->KillAll();
}

}  // namespace
}  // namespace livetest
