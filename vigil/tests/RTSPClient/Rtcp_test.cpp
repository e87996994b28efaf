/*
 * Exercises the RTCP side of a media subsession over real loopback sockets, with a UDP peer
 * playing the camera and a hand-driven clock deciding when reports fall due. The fixture opens a
 * session aimed at that peer. Tests then either step the clock and take apart the compound packets
 * that come out, or send hand-built sender reports and BYEs in and wait on the RTCP instance's
 * counters. Those counters must be reached before results are checked, since packets are handled
 * while the loop runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RTSPClient/liveMedia/RTCP.h"
#include "RTSPClient/liveMedia/RTPSource.h"
#include "RtspTestUtil.h"
#include "base/QvClock.h"
#include "base/UdpSocket_linux.h"

using rtsptest::BuildRtp;
using rtsptest::Bytes;
using rtsptest::Receiver;
using rtsptest::RtpSpec;
using rtsptest::TestLoop;
using rtsptest::UdpPeer;

namespace {

struct Part {
  unsigned char pt;
  unsigned count;
  Bytes bytes;
};

// Walks the compound by each part's length field, which counts 32-bit words less one: a field of 6
// gives 4 * (1 + 6) = 28 bytes. A part running past the end stops the walk and is left out, so
// callers check the number of parts.
std::vector<Part> SplitCompound(const Bytes& p) {
  std::vector<Part> parts;
  size_t pos = 0;
  while (pos + 4 <= p.size()) {
    size_t len = 4 * (1 + ((p[pos + 2] << 8) | p[pos + 3]));
    if (pos + len > p.size()) break;
    parts.push_back(
        Part{p[pos + 1], static_cast<unsigned>(p[pos] & 0x1F), Bytes(p.begin() + pos, p.begin() + pos + len)});
    pos += len;
  }
  return parts;
}

// Big-endian read without a bounds check; at + 4 must not exceed the size.
uint32_t Get32(const Bytes& b, size_t at) {
  return (static_cast<uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

void Put32(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Builds 28 bytes, version 2 with no report blocks. The two fixed words at the end are the
// sender's packet and byte counts.
Bytes SenderReport(uint32_t ssrc, uint32_t ntpMsw, uint32_t ntpLsw, uint32_t rtpTs) {
  Bytes b = {0x80, 200, 0, 6};
  Put32(b, ssrc);
  Put32(b, ntpMsw);
  Put32(b, ntpLsw);
  Put32(b, rtpTs);
  Put32(b, 10);
  Put32(b, 1000);
  return b;
}

Bytes Bye(uint32_t ssrc) {
  Bytes b = {0x80, 201, 0, 1};  // an empty receiver report leads the compound packet
  Put32(b, 0x99999999);
  Bytes bye = {0x81, 203, 0, 1};
  Put32(bye, ssrc);
  b.insert(b.end(), bye.begin(), bye.end());
  return b;
}

// A subsession receiving from a camera whose RTCP port is cameraRtcp.
class RtcpFixture : public ::testing::Test {
 protected:
  // The tunnel flag is set before initiate(), and createdMs is taken just before it so that report
  // times count from the creation of the RTCP instance.
  void Open(bool tunnelled) {
    std::string sdp = rtsptest::VideoSdp("GT.METADATA/90000", 0);
    session = MediaSession::createNew(loop.env(), sdp.c_str());
    ASSERT_NE(session, nullptr);
    MediaSubsessionIterator it(*session);
    sub = it.next();
    sub->setRTSPOverHTTPWorkAround(tunnelled ? True : False);
    createdMs = clock.MonotonicMs();
    ASSERT_TRUE(sub->initiate());
    // RTCP goes to the port above the RTP one, so the server port is set one below the peer's,
    // before setDestinations() uses it.
    sub->serverPortNum = static_cast<unsigned short>(cameraRtcp.Port() - 1);
    sub->setDestinations(rtsptest::Loopback(), false);
  }
  void TearDown() override { Medium::close(session); }
  // Moves the clock in 10 ms steps; returns the RTCP packets and when they came.
  std::vector<std::pair<uint64_t, Bytes>> Advance(uint64_t ms) {
    std::vector<std::pair<uint64_t, Bytes>> got;
    for (uint64_t t = 0; t < ms; t += 10) {
      clock.Advance(10);
      loop.sched().SingleStep(0);
      // Takes at most one packet a step; a second one would wait in the socket and be stamped 10
      // ms later.
      Bytes p = cameraRtcp.Receive(0);
      if (!p.empty()) got.emplace_back(clock.MonotonicMs() - createdMs, p);
    }
    return got;
  }

  CQvManualClock clock;
  // Holds the address of clock, so it must be declared after it and is destroyed before it.
  CQvClockOverride over{&clock};
  TestLoop loop;
  UdpPeer cameraRtcp;
  MediaSession* session = nullptr;
  MediaSubsession* sub = nullptr;
  uint64_t createdMs = 0;
};

TEST_F(RtcpFixture, ReportsFollowTheRandomisedSchedule) {
  Open(false);
  auto got = Advance(20000);
  // Even the slowest schedule fits three reports: 3078 + 2 * 6156 = 15390 ms.
  ASSERT_GE(got.size(), 3u);
  // The 5 s minimum interval, halved for the first report, is scaled by 0.5 to 1.5 and divided by
  // e - 1.5: 1026 to 3078 ms at first, 2052 to 6156 ms later. The limits add room for the 10 ms
  // steps.
  EXPECT_GE(got[0].first, 1020u);
  EXPECT_LE(got[0].first, 3090u);
  for (size_t i = 1; i < got.size(); ++i) {
    uint64_t gap = got[i].first - got[i - 1].first;
    EXPECT_GE(gap, 2040u) << i;
    EXPECT_LE(gap, 6170u) << i;
  }
  std::vector<Part> parts = SplitCompound(got[0].second);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].pt, 201);  // receiver report, no block before any RTP packet
  EXPECT_EQ(parts[0].count, 0u);
  EXPECT_EQ(parts[1].pt, 202);
  // After the 4-byte header and the SSRC come the item type at 8, its length at 9 and the text
  // from 10.
  std::string cname(reinterpret_cast<const char*>(&parts[1].bytes[10]), parts[1].bytes[9]);
  EXPECT_EQ(cname, session->CNAME());
  EXPECT_EQ(Get32(parts[0].bytes, 4), sub->rtpSource()->SSRC());
}

TEST_F(RtcpFixture, TunnelledSessionSendsNothingUntilItsGoodbye) {
  Open(true);
  EXPECT_TRUE(Advance(20000).empty());
  Medium::close(session);
  // Keeps TearDown from closing the same session twice.
  session = nullptr;
  Bytes last = cameraRtcp.Receive(1000);
  std::vector<Part> parts = SplitCompound(last);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].pt, 201);
  EXPECT_EQ(parts[1].pt, 203);
  EXPECT_TRUE(cameraRtcp.Receive(100).empty());
}

TEST_F(RtcpFixture, SenderReportsAreRecordedEvenWhenTunnelled) {
  Open(true);
  uint16_t rtcpPort = sub->rtcpSocket()->port().num();
  // No RTP has come from 0xCAFE, so the sender report alone must create its statistics entry.
  ASSERT_TRUE(cameraRtcp.Send(rtcpPort, SenderReport(0xCAFE, 3900000000u, 0x80000000u, 1234)));
  ASSERT_TRUE(loop.RunUntil([&] { return sub->rtcpInstance()->packetsReceived() == 1; }));
  RTPReceptionStats* stats = sub->rtpSource()->receptionStatsDB().lookup(0xCAFE);
  ASSERT_NE(stats, nullptr);
  EXPECT_TRUE(stats->hasReceivedSR());
  EXPECT_EQ(stats->lastReceivedSR_NTPmsw(), 3900000000u);
  EXPECT_EQ(stats->lastReceivedSR_NTPlsw(), 0x80000000u);
}

int g_byes = 0;
void OnBye(void*) { ++g_byes; }

TEST_F(RtcpFixture, ByeFromAKnownSenderCallsTheHandlerOnce) {
  Open(false);
  g_byes = 0;
  sub->rtcpInstance()->setByeHandler(OnBye, nullptr);
  rtsptest::CollectSink* sink = rtsptest::CollectSink::createNew(loop.env(), 1000);
  sink->startPlaying(*sub->readSource(), nullptr, nullptr);
  UdpPeer cameraRtp;
  RtpSpec s;
  s.ssrc = 0x5151;
  // An RTP packet makes 0x5151 a known sender, which the BYE check depends on.
  ASSERT_TRUE(cameraRtp.Send(sub->clientPortNum(), BuildRtp(s, {1})));
  ASSERT_TRUE(loop.RunUntil([&] { return sink->frames.size() == 1; }));
  uint16_t rtcpPort = sub->rtcpSocket()->port().num();
  ASSERT_TRUE(cameraRtcp.Send(rtcpPort, Bye(0x7777)));  // a stranger's BYE
  ASSERT_TRUE(cameraRtcp.Send(rtcpPort, Bye(0x5151)));
  ASSERT_TRUE(cameraRtcp.Send(rtcpPort, Bye(0x5151)));
  // Waiting for all three packets ensures that the repeated BYE has been handled before the calls
  // are counted.
  ASSERT_TRUE(loop.RunUntil([&] { return sub->rtcpInstance()->packetsReceived() == 3; }));
  EXPECT_EQ(g_byes, 1);
  s.seq = 1;
  ASSERT_TRUE(cameraRtp.Send(sub->clientPortNum(), BuildRtp(s, {2})));
  EXPECT_TRUE(loop.RunUntil([&] { return sink->frames.size() == 2; }));  // reception goes on
  // The sink reads from the session's source, so it goes before TearDown closes the session.
  Medium::close(sink);
}

TEST_F(RtcpFixture, MalformedReportsAreDropped) {
  Open(false);
  Bytes sr = SenderReport(0xAB, 1, 2, 3);
  std::vector<Bytes> bad;
  bad.push_back({0x80, 200});
  Bytes v1 = sr;
  v1[0] = 0x40;
  bad.push_back(v1);
  Bytes longer = sr;
  // 4 * (1 + 40) = 164 bytes claimed, 28 present.
  longer[3] = 40;  // claims more words than there are
  bad.push_back(longer);
  Bytes sdesFirst = sr;
  sdesFirst[1] = 202;  // must start with a report
  bad.push_back(sdesFirst);
  Bytes trailing = sr;
  trailing.push_back(0x80);  // bytes left over
  bad.push_back(trailing);
  uint16_t rtcpPort = sub->rtcpSocket()->port().num();
  for (const Bytes& b : bad) ASSERT_TRUE(cameraRtcp.Send(rtcpPort, b));
  ASSERT_TRUE(loop.RunUntil([&] { return sub->rtcpInstance()->malformedDropped() == bad.size(); }));
  EXPECT_EQ(sub->rtcpInstance()->packetsReceived(), 0u);
  // The report ahead of the trailing byte is intact, yet the whole packet must leave no trace in
  // the statistics.
  EXPECT_EQ(sub->rtpSource()->receptionStatsDB().lookup(0xAB), nullptr);
}

TEST_F(RtcpFixture, ReceiverReportCountsLossAndSenderReportTiming) {
  Open(false);
  rtsptest::CollectSink* sink = rtsptest::CollectSink::createNew(loop.env(), 1000);
  sink->startPlaying(*sub->readSource(), nullptr, nullptr);
  UdpPeer cameraRtp;
  for (uint16_t seq : {1, 2, 4}) {
    RtpSpec s;
    s.ssrc = 0x4242;
    s.seq = seq;
    ASSERT_TRUE(cameraRtp.Send(sub->clientPortNum(), BuildRtp(s, {1})));
  }
  ASSERT_TRUE(loop.RunUntil([&] { return sub->rtpSource()->receptionStatsDB().totNumPacketsReceived() == 3; }));
  uint16_t rtcpPort = sub->rtcpSocket()->port().num();
  ASSERT_TRUE(cameraRtcp.Send(rtcpPort, SenderReport(0x4242, 0x11112222, 0x33334444, 0)));
  ASSERT_TRUE(loop.RunUntil([&] { return sub->rtcpInstance()->packetsReceived() == 1; }));
  // Long enough for the latest first report, at about 3078 ms.
  auto got = Advance(3100);
  ASSERT_GE(got.size(), 1u);
  std::vector<Part> parts = SplitCompound(got[0].second);
  ASSERT_EQ(parts[0].count, 1u);
  const Bytes& rr = parts[0].bytes;
  EXPECT_EQ(Get32(rr, 8), 0x4242u);
  // Sequence numbers 1 to 4 make four expected and three received: 1 * 256 / 4 = 64.
  EXPECT_EQ(rr[12], 64);                    // a quarter lost
  EXPECT_EQ(Get32(rr, 12) & 0xFFFFFF, 1u);  // one packet in all
  // The upper half is 1 although nothing wrapped, so the extended count starts at 0x10000.
  EXPECT_EQ(Get32(rr, 16), 0x10004u);       // highest sequence, extended
  EXPECT_EQ(Get32(rr, 24), 0x22223333u);    // middle of the report's NTP time
  uint32_t dlsr = Get32(rr, 28);            // 1/65536 s since that report
  // The sender report came before Advance() moved the clock, so the delay matches the time since
  // creation; 2 s would read 131072.
  EXPECT_NEAR(dlsr / 65536.0, got[0].first / 1000.0, 0.05);
  Medium::close(sink);
}

}  // namespace
