// The RTSP client against the GStreamer RTSP server: DESCRIBE, SETUP, PLAY
// and TEARDOWN over UDP, interleaved TCP and the HTTP tunnel, without
// credentials, with Basic and with Digest, for H.264, MPEG-4, JPEG and
// audio streams, with frames arriving; and a session kept alive past
// several of the server's time-outs by keep-alives from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "RTSPClient/liveMedia/RTSPClient.h"
#include "RTSPClientGstServer.h"
#include "RtspTestUtil.h"

namespace rtspgst {
namespace {

enum Transport { kUdp, kTcp, kTunnel };
const char* Name(Transport t) { return t == kUdp ? "udp" : t == kTcp ? "tcp" : "tunnel"; }

// One played session, set up on the calling thread.
class Player {
 public:
  Player(rtsptest::TestLoop& loop, GstServer& gst, Transport t) : m_loop(loop), m_transport(t) {
    m_client =
        RTSPClient::createNew(loop.env(), 0, "VigilTest", t == kTunnel ? static_cast<portNumBits>(gst.Port()) : 0);
    m_client->setWaitMs(3000);
  }
  ~Player() {
    for (rtsptest::CollectSink* s : m_sinks) Medium::close(s);
    Medium::close(m_session);
    Medium::close(m_client);
  }

  // "" when the session plays, else why not.
  // noReports: the subsessions send no RTCP reports (as behind the HTTP
  // tunnel workaround), so only requests keep the session alive.
  std::string Start(const std::string& url, const char* user, const char* password, bool noReports = false) {
    char* sdp = user ? m_client->describeWithPassword(url.c_str(), user, password) : m_client->describeURL(url.c_str());
    if (sdp == nullptr) return Why("DESCRIBE");
    m_session = MediaSession::createNew(m_loop.env(), sdp);
    delete[] sdp;
    if (m_session == nullptr) return Why("SDP");
    MediaSubsessionIterator iter(*m_session);
    while (MediaSubsession* sub = iter.next()) {
      if (noReports) sub->setRTSPOverHTTPWorkAround(True);
      if (!sub->initiate()) return Why(std::string("initiate ") + sub->codecName());
      if (!m_client->setupMediaSubsession(*sub, False, m_transport != kUdp)) return Why("SETUP");
      rtsptest::CollectSink* sink = rtsptest::CollectSink::createNew(m_loop.env(), 500000);
      sink->startPlaying(*sub->readSource(), nullptr, nullptr);
      m_sinks.push_back(sink);
      m_codecs.push_back(sub->codecName());
    }
    if (!m_client->playMediaSession(*m_session)) return Why("PLAY");
    return std::string();
  }
  // Runs the loop until every sink has n frames (or timeoutMs passed).
  bool RunUntilFrames(size_t n, int timeoutMs) {
    return m_loop.RunUntil(
        [&] {
          for (rtsptest::CollectSink* s : m_sinks) {
            if (s->frames.size() < n) return false;
          }
          return true;
        },
        timeoutMs);
  }
  std::string Counts() const {
    std::string text;
    for (size_t i = 0; i < m_sinks.size(); ++i)
      text += m_codecs[i] + ":" + std::to_string(m_sinks[i]->frames.size()) + " ";
    return text;
  }
  size_t TotalFrames() const {
    size_t n = 0;
    for (rtsptest::CollectSink* s : m_sinks) n += s->frames.size();
    return n;
  }
  bool Teardown() { return m_client->teardownMediaSession(*m_session) != 0; }
  RTSPClient& client() { return *m_client; }
  MediaSession& session() { return *m_session; }

 private:
  std::string Why(const std::string& step) { return step + ": " + m_loop.env().getResultMsg(); }

  rtsptest::TestLoop& m_loop;
  Transport m_transport;
  RTSPClient* m_client = nullptr;
  MediaSession* m_session = nullptr;
  std::vector<rtsptest::CollectSink*> m_sinks;
  std::vector<std::string> m_codecs;
};

class GstTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Available()) GTEST_SKIP() << "python3 with the GStreamer RTSP server bindings is missing (see scripts/deps)";
  }
  vigiltest::CTestRoot m_root;
};

struct PlayCase {
  const char* mount;
  Transport transport;
  const char* codecs;  // what the sinks report, in SDP order
};

void PlayAll(GstServer& gst, const std::vector<PlayCase>& cases, const char* user, const char* password) {
  for (const PlayCase& c : cases) {
    SCOPED_TRACE(std::string(c.mount) + " over " + Name(c.transport));
    rtsptest::TestLoop loop;
    Player player(loop, gst, c.transport);
    ASSERT_EQ(player.Start(gst.Url(c.mount), user, password), "");
    EXPECT_TRUE(player.RunUntilFrames(5, 8000)) << player.Counts();
    std::string codecs = player.Counts();
    EXPECT_EQ(codecs.substr(0, strlen(c.codecs)), c.codecs) << codecs;
    EXPECT_TRUE(player.Teardown()) << loop.env().getResultMsg();
  }
}

TEST_F(GstTest, EachTransportAndCodecWithoutCredentials) {
  GstServer gst("none", 60);
  ASSERT_TRUE(gst.WaitReady()) << gst.Lines();
  PlayAll(gst,
          {{"/h264", kUdp, "H264:"},
           {"/mpeg4", kTcp, "MP4V-ES:"},
           {"/jpeg", kTunnel, "JPEG:"},
           {"/audio", kUdp, "PCMU:"},
           {"/aac", kTcp, "MPEG4-GENERIC:"},
           {"/av", kTunnel, "H264:"}},
          nullptr, nullptr);
}

TEST_F(GstTest, EachTransportWithBasicCredentials) {
  GstServer gst("basic", 60, "/h264,/av,/jpeg");
  ASSERT_TRUE(gst.WaitReady()) << gst.Lines();
  PlayAll(gst, {{"/h264", kUdp, "H264:"}, {"/av", kTcp, "H264:"}, {"/jpeg", kTunnel, "JPEG:"}}, "user", "secret");
  // Wrong credentials: refused after the one retry.
  rtsptest::TestLoop loop;
  Player player(loop, gst, kTcp);
  EXPECT_NE(player.Start(gst.Url("/h264"), "user", "wrong"), "");
  EXPECT_EQ(player.client().describeStatus(), 2);
}

TEST_F(GstTest, EachTransportWithDigestCredentials) {
  GstServer gst("digest", 60, "/mpeg4,/h264,/av,/audio");
  ASSERT_TRUE(gst.WaitReady()) << gst.Lines();
  PlayAll(gst, {{"/mpeg4", kUdp, "MP4V-ES:"}, {"/h264", kTcp, "H264:"}, {"/av", kTunnel, "H264:"}}, "user", "secret");
  // Credentials written into the URL serve as well.
  rtsptest::TestLoop loop;
  Player player(loop, gst, kUdp);
  ASSERT_EQ(player.Start(urlWithCredentials(gst.Url("/audio").c_str(), "user", "secret"), nullptr, nullptr), "");
  EXPECT_TRUE(player.RunUntilFrames(5, 8000)) << player.Counts();
  EXPECT_TRUE(player.Teardown());
}

// The server's session time-out is one second, and it drops a UDP session
// about five seconds after that without a request or an RTCP report (an
// interleaved session lives as long as its connection). With reports off, a
// driver's thread sends GET_PARAMETER and OPTIONS through the client while
// the stream thread plays; without them the server drops a UDP session.
struct KeepAliveCase {
  Transport transport;
  bool keepAlives;
  int periods;  // of 400 ms
};

void PrintTo(const KeepAliveCase& c, std::ostream* os) {
  *os << Name(c.transport) << (c.keepAlives ? " with keep-alives" : " without") << " for " << c.periods << " periods";
}

class GstKeepAliveTest : public GstTest, public ::testing::WithParamInterface<KeepAliveCase> {};

TEST_P(GstKeepAliveTest, HoldTheSessionFromADriverThread) {
  const KeepAliveCase c = GetParam();
  GstServer gst("digest", 1, "/h264");
  ASSERT_TRUE(gst.WaitReady()) << gst.Lines();
  std::atomic<bool> ready{false}, stop{false};
  std::atomic<RTSPClient*> client{nullptr};
  std::atomic<MediaSession*> session{nullptr};
  std::string failure;
  size_t lateFrames = 0;
  std::thread stream([&] {
    rtsptest::TestLoop loop;
    Player player(loop, gst, c.transport);
    failure = player.Start(gst.Url("/h264"), "user", "secret", true);
    if (failure.empty()) {
      client = &player.client();
      session = &player.session();
    }
    ready = true;
    if (!failure.empty()) return;
    while (!stop) loop.sched().SingleStep(100000);
    size_t before = player.TotalFrames();
    loop.RunFor(300);  // still streaming at the end?
    lateFrames = player.TotalFrames() - before;
    client = nullptr;
    player.Teardown();
  });
  while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  int ok = 0, sent = 0;
  for (int i = 0; client != nullptr && i < c.periods; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    if (!c.keepAlives) continue;
    ++sent;
    if (i % 3 == 2) {
      char* result = client.load()->sendOptionsCmd(gst.Url("/h264").c_str(), "user", "secret");
      ok += result != nullptr;
      delete[] result;
    } else {
      char* value = nullptr;
      ok += client.load()->getMediaSessionParameter(*session.load(), "", value);
    }
  }
  size_t removedWhilePlaying = gst.Count("SESSION-REMOVED");
  stop = true;
  stream.join();
  ASSERT_EQ(failure, "");
  EXPECT_EQ(ok, sent);
  if (c.keepAlives) {
    EXPECT_EQ(removedWhilePlaying, 0u) << gst.Lines();
    EXPECT_GT(lateFrames, 0u);
  } else {
    EXPECT_EQ(removedWhilePlaying, 1u) << gst.Lines();
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, GstKeepAliveTest,
                         ::testing::Values(KeepAliveCase{kUdp, true, 18}, KeepAliveCase{kUdp, false, 18},
                                           KeepAliveCase{kTcp, true, 8}),
                         [](const ::testing::TestParamInfo<KeepAliveCase>& info) {
                           return std::string(Name(info.param.transport)) +
                                  (info.param.keepAlives ? "WithKeepAlives" : "Without");
                         });

}  // namespace
}  // namespace rtspgst
