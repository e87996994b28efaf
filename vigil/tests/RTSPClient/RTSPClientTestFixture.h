// The fixture of the RTSP client tests that talk to the scripted server: a
// sandbox root (for the assertion log), an event loop with its environment,
// one client with short waits, and the media session of its SDP.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RTSPClient/UsageEnvironment/BasicUsageEnvironment.h"
#include "RTSPClient/liveMedia/MediaSession.h"
#include "RTSPClient/liveMedia/RTSPClient.h"
#include "RTSPClientFakeServer.h"
#include "support/TestRoot.h"

namespace rtspfake {

// An SDP with one subsession per entry of media ("video", "audio"), tracks
// named track1, track2, ... at connection address c.
inline std::string Sdp(const std::vector<std::string>& media = {"video"}, const std::string& c = "0.0.0.0") {
  std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=Test\r\nc=IN IP4 " + c + "\r\nt=0 0\r\n";
  int track = 1;
  for (const std::string& m : media) {
    if (m == "audio") {
      sdp += "m=audio 0 RTP/AVP 0\r\na=control:track" + std::to_string(track++) + "\r\n";
    } else {
      sdp += "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:track" + std::to_string(track++) + "\r\n";
    }
  }
  return sdp;
}

// The CSeq of a request as a number (0 when absent).
inline unsigned CSeqOf(const std::string& request) {
  return static_cast<unsigned>(strtoul(Header(request, "CSeq").c_str(), nullptr, 10));
}

class ClientTest : public ::testing::Test {
 protected:
  static constexpr unsigned kWaitMs = 300;

  void SetUp() override {
    m_root = std::make_unique<vigiltest::CTestRoot>();
    m_sched = BasicTaskScheduler::createNew();
    m_env = BasicUsageEnvironment::createNew(*m_sched);
  }
  void TearDown() override {
    m_server.Join();
    Medium::close(m_session);
    Medium::close(m_client);
    m_env->reclaim();
    delete m_sched;
  }

  RTSPClient& Client(char const* app = "TestApp", portNumBits tunnelPort = 0) {
    if (m_client == nullptr) {
      m_client = RTSPClient::createNew(*m_env, 0, app, tunnelPort);
      m_client->setWaitMs(kWaitMs);
    }
    return *m_client;
  }
  // The session of sdp; its subsessions get client ports from port up (no
  // sockets: the SETUP texts need only the numbers).
  MediaSession& Session(const std::string& sdp, unsigned short port = 6970) {
    m_session = MediaSession::createNew(*m_env, sdp.c_str());
    EXPECT_NE(m_session, nullptr) << m_env->getResultMsg();
    MediaSubsessionIterator iter(*m_session);
    while (MediaSubsession* sub = iter.next()) {
      sub->setClientPortNum(port);
      port = static_cast<unsigned short>(port + 2);
    }
    return *m_session;
  }
  MediaSubsession& Sub(int index) {
    MediaSubsessionIterator iter(*m_session);
    MediaSubsession* sub = iter.next();
    while (index-- > 0) sub = iter.next();
    return *sub;
  }
  std::string Msg() const { return m_env->getResultMsg(); }
  std::string Prefix(int path = 0) const { return m_server.Url(path == 0 ? "/stream" : "/other"); }

  std::unique_ptr<vigiltest::CTestRoot> m_root;
  BasicTaskScheduler* m_sched = nullptr;
  UsageEnvironment* m_env = nullptr;
  RTSPClient* m_client = nullptr;
  MediaSession* m_session = nullptr;
  Server m_server;
};

}  // namespace rtspfake
