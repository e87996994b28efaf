/*
 * Exercises the path from an SDP text to open RTP and RTCP sockets. MediaSession::createNew parses
 * the text or returns null with a message in the environment; an iterator then hands out the
 * subsessions, initiate makes their sockets, source and RTCP instance, and setDestinations points
 * the sockets at the camera or group. The order matters: some settings take effect only before
 * initiate, and the session is closed while its event loop still exists.
 */
#include <gtest/gtest.h>

#include <string>

#include "RTSPClient/liveMedia/MediaSession.h"
#include "RTSPClient/liveMedia/RTCP.h"
#include "RTSPClient/liveMedia/RTPSource.h"
#include "RtspTestUtil.h"
#include "base/UdpSocket_linux.h"

using rtsptest::TestLoop;
using rtsptest::UdpPeer;

namespace {

// Has no connection line and ends with a line break, so each test can append its own session lines
// or media sections directly.
const char kHead[] = "v=0\r\no=- 1 1 IN IP4 10.0.0.1\r\ns=Cam\r\nt=0 0\r\n";

// One section without a codec name refuses the whole session, even behind a good one, as the last
// case shows. An rtpmap counts only for the payload type it names: one for 97 leaves 96 unknown.
TEST(MediaSession, RefusedSdpTexts) {
  struct Case {
    std::string body;
    std::string message;
  } cases[] = {
      {"X=bad\r\n", "Invalid SDP line: X=bad"},
      {"a\r\n", "Invalid SDP line: a"},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96\r\n", "Unknown codec name for RTP payload type 96"},
      {"m=audio 0 RTP/AVP 13\r\n", "Unknown codec name for RTP payload type 13"},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:97 H264/90000\r\n", "Unknown codec name for RTP payload type 96"},
      {"m=audio 0 RTP/AVP 0\r\nm=video 0 RTP/AVP 20\r\n", "Unknown codec name for RTP payload type 20"},
  };
  for (const Case& c : cases) {
    TestLoop loop;
    std::string sdp = std::string(kHead) + c.body;
    EXPECT_EQ(MediaSession::createNew(loop.env(), sdp.c_str()), nullptr) << c.body;
    EXPECT_EQ(std::string(loop.env().getResultMsg()), c.message) << c.body;
  }
}

// Unlike a missing codec name, a payload type above 127 or a transport other than RTP costs only
// the section itself. The attributes below such a line must go with it: neither its control path
// "bad" nor its codec may turn up in the audio section that follows.
TEST(MediaSession, BadMediaLineDropsOnlyItsSection) {
  TestLoop loop;
  std::string sdp = std::string(kHead) +
                    "m=video 0 RTP/AVP 200\r\na=rtpmap:200 H264/90000\r\na=control:bad\r\n"
                    "m=application 0 TCP/BFCP *\r\n"
                    "m=audio 0 RTP/AVP 8\r\na=control:track2\r\n";
  MediaSession* s = MediaSession::createNew(loop.env(), sdp.c_str());
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->numSubsessions(), 1u);
  MediaSubsessionIterator it(*s);
  MediaSubsession* sub = it.next();
  EXPECT_STREQ(sub->codecName(), "PCMA");
  EXPECT_STREQ(sub->controlPath(), "track2");
  EXPECT_EQ(sub->rtpTimestampFrequency(), 8000u);
  Medium::close(s);
}

// Media sections beyond the bound are not read, not even checked.
TEST(MediaSession, ReadsABoundedNumberOfMedia) {
  TestLoop loop;
  std::string sdp = kHead;
  // The count has to reach kMaxSubsessions, otherwise the broken section added after the loop
  // would be read and createNew would return null.
  for (int i = 0; i < 520; ++i) sdp += "m=video 0 RTP/AVP 26\r\na=control:t" + std::to_string(i) + "\r\n";
  sdp += "m=video 0 RTP/AVP 96\r\n";  // no rtpmap: would refuse the session if read
  MediaSession* s = MediaSession::createNew(loop.env(), sdp.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->numSubsessions(), MediaSession::kMaxSubsessions);
  Medium::close(s);
}

TEST(MediaSession, ValuesOfSessionAndSubsessions) {
  TestLoop loop;
  std::string sdp =
      std::string(kHead) +
      "c=IN IP4 192.168.1.20/127\r\na=range:npt=0-12.5\r\na=type:broadcast\r\n"
      "m=video 5000 RTP/AVP 96\r\na=rtpmap:96 h264/90000\r\n"
      "a=fmtp:96 packetization-mode=1;Profile-Level-Id=42E01F; sprop-parameter-sets=Z0LgH9oFB+Q=,aM4xsg==\r\n"
      "a=control:rtsp://10.0.0.1/track1\r\na=x-dimensions:1920,1080\r\na=framerate:25\r\n"
      "m=audio 0 RTP/AVP 97\r\nc=IN IP4 10.9.9.9\r\na=rtpmap:97 MPEG4-GENERIC/16000/2\r\n"
      "a=fmtp:97 streamtype=5; mode=AAC-hbr; config=1410; SizeLength=13; indexlength=3\r\n"
      "m=video 0 RTP/AVP 26\r\n"
      "m=video 0 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\na=fmtp:97 sprop-parameter-sets=\r\n";
  MediaSession* s = MediaSession::createNew(loop.env(), sdp.c_str());
  ASSERT_NE(s, nullptr) << loop.env().getResultMsg();
  EXPECT_STREQ(s->sessionName(), "Cam");
  // The "/127" behind the address is the multicast TTL and is not part of the name.
  EXPECT_STREQ(s->connectionEndpointName(), "192.168.1.20");
  EXPECT_DOUBLE_EQ(s->playEndTime(), 12.5);
  EXPECT_STREQ(s->mediaSessionType(), "broadcast");
  MediaSubsessionIterator it(*s);
  // Subsessions come out in the order of their m= lines: video, audio, JPEG, and an H264 section
  // with an empty parameter set.
  MediaSubsession* v = it.next();
  MediaSubsession* a = it.next();
  MediaSubsession* j = it.next();
  MediaSubsession* e = it.next();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(it.next(), nullptr);

  EXPECT_STREQ(v->mediumName(), "video");
  EXPECT_STREQ(v->codecName(), "H264");
  EXPECT_STREQ(v->protocolName(), "RTP");
  EXPECT_EQ(v->clientPortNum(), 5000);
  // The port of the m= line sets both the client's and the server's port.
  EXPECT_EQ(v->serverPortNum, 5000);
  EXPECT_STREQ(v->fmtp_spropparametersets(), "Z0LgH9oFB+Q=,aM4xsg==");  // letter case kept
  EXPECT_STREQ(v->fmtp_profilelevelid(), "42e01f");                     // others in lower case
  EXPECT_STREQ(v->controlPath(), "rtsp://10.0.0.1/track1");
  EXPECT_EQ(v->videoWidth(), 1920);
  EXPECT_EQ(v->videoHeight(), 1080);
  EXPECT_EQ(v->videoFPS(), 25u);
  // This section has no c= line of its own and takes the session's address; the audio section's
  // own line wins over it.
  EXPECT_STREQ(v->connectionEndpointName(), "192.168.1.20");

  EXPECT_STREQ(a->codecName(), "MPEG4-GENERIC");
  EXPECT_EQ(a->rtpTimestampFrequency(), 16000u);
  EXPECT_EQ(a->numChannels(), 2u);
  EXPECT_STREQ(a->fmtp_mode(), "aac-hbr");
  EXPECT_STREQ(a->fmtp_config(), "1410");
  EXPECT_EQ(a->fmtp_sizelength(), 13u);
  EXPECT_EQ(a->fmtp_indexlength(), 3u);
  // Null means the parameter was absent from the fmtp line, which callers can tell apart from the
  // empty string checked for the last section.
  EXPECT_EQ(a->fmtp_spropparametersets(), nullptr);
  EXPECT_STREQ(a->connectionEndpointName(), "10.9.9.9");

  EXPECT_STREQ(j->codecName(), "JPEG");  // from the static table
  EXPECT_EQ(j->rtpTimestampFrequency(), 90000u);
  ASSERT_NE(e->fmtp_spropparametersets(), nullptr);  // present, though empty
  EXPECT_STREQ(e->fmtp_spropparametersets(), "");
  Medium::close(s);
}

// The value is hexadecimal, so lowering its letters leaves the bytes it stands for unchanged.
TEST(MediaSession, ConfigInCapitalsComesBackInLowerCase) {
  TestLoop loop;
  std::string sdp = std::string(kHead) +
                    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\n"
                    "a=fmtp:96 profile-level-id=1;config=000001B001000001B58913\r\n";
  MediaSession* s = MediaSession::createNew(loop.env(), sdp.c_str());
  ASSERT_NE(s, nullptr);
  MediaSubsessionIterator it(*s);
  EXPECT_STREQ(it.next()->fmtp_config(), "000001b001000001b58913");
  Medium::close(s);
}

// Gives the first subsession, or null if there is none. The pointer stays usable after the
// iterator is gone, until the session is closed.
MediaSubsession* OnlySub(MediaSession* s) {
  MediaSubsessionIterator it(*s);
  return it.next();
}

// Codec support is decided in initiate, not while parsing: FOO and payload type 18 both have a
// name, so createNew accepts them and initiate refuses them. The MIME type is that of the source
// finally handed out, which can differ from the SDP name, as MPA-ROBUST gives audio/MPEG.
TEST(MediaSession, InitiateByCodec) {
  struct Case {
    std::string media;
    bool ok;
    std::string mime;
    std::string message;
  } cases[] = {
      {"m=application 0 RTP/AVP 107\r\na=rtpmap:107 GT.METADATA/90000\r\n", true, "application/GT.METADATA", ""},
      {"m=audio 0 RTP/AVP 0\r\n", true, "audio/PCMU", ""},
      {"m=audio 0 RTP/AVP 97\r\na=rtpmap:97 G726-32/8000\r\n", true, "audio/G726-32", ""},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n", true, "video/H264", ""},
      {"m=video 0 RTP/AVP 26\r\n", true, "video/JPEG", ""},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\n", true, "video/MP4V-ES", ""},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 AMR/8000\r\na=fmtp:96 octet-align=1\r\n", true, "audio/AMR", ""},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 FOO/8000\r\n", false, "", "RTP payload format unknown or not supported"},
      {"m=audio 0 RTP/AVP 18\r\n", false, "", "RTP payload format unknown or not supported"},
      // Formats read through a filter above their RTP source.
      {"m=audio 0 RTP/AVP 12\r\n", true, "audio/QCELP", ""},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 AMR/8000\r\na=fmtp:96 octet-align=1;interleaving=4\r\n", true, "audio/AMR",
       ""},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 AMR-WB/16000\r\na=fmtp:96 robust-sorting=1\r\n", true, "audio/AMR-WB", ""},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 MPA-ROBUST/90000\r\n", true, "audio/MPEG", ""},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 X-MP3-DRAFT-00/90000\r\n", true, "audio/MPEG", ""},
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 X-QT/90000\r\n", true, "video/X-QT", ""},
      {"m=audio 0 RTP/AVP 96\r\na=rtpmap:96 X-QUICKTIME/600\r\n", true, "audio/X-QUICKTIME", ""},
  };
  for (const Case& c : cases) {
    TestLoop loop;
    std::string sdp = std::string(kHead) + c.media;
    MediaSession* s = MediaSession::createNew(loop.env(), sdp.c_str());
    ASSERT_NE(s, nullptr) << c.media;
    MediaSubsession* sub = OnlySub(s);
    EXPECT_EQ(sub->initiate(-1), c.ok ? True : False) << c.media;
    if (c.ok) {
      ASSERT_NE(sub->readSource(), nullptr);
      EXPECT_STREQ(sub->readSource()->MIMEtype(), c.mime.c_str());
      ASSERT_NE(sub->rtcpInstance(), nullptr);
      EXPECT_EQ(sub->initiate(-1), True);  // a second call changes nothing
    } else {
      // A refused codec must leave nothing half made behind: no source, no socket, and a client
      // port of 0.
      EXPECT_EQ(std::string(loop.env().getResultMsg()), c.message) << c.media;
      EXPECT_EQ(sub->readSource(), nullptr);
      EXPECT_EQ(sub->rtpSocket(), nullptr);
      EXPECT_EQ(sub->clientPortNum(), 0);
    }
    Medium::close(s);
  }
}

// RTP takes an even port and RTCP the next odd one, the usual RTP convention. With port 0 in the
// SDP the pair is chosen by initiate.
TEST(MediaSession, PortPairIsEvenAndAdjacent) {
  TestLoop loop;
  std::string sdp = std::string(kHead) + "m=video 0 RTP/AVP 26\r\n";
  MediaSession* s = MediaSession::createNew(loop.env(), sdp.c_str());
  MediaSubsession* sub = OnlySub(s);
  ASSERT_TRUE(sub->initiate());
  uint16_t p = sub->clientPortNum();
  EXPECT_EQ(p % 2, 0);
  EXPECT_NE(p, 0);
  EXPECT_EQ(sub->rtpSocket()->port().num(), p);
  EXPECT_EQ(sub->rtcpSocket()->port().num(), p + 1);
  // The sockets are already bound to the pair, so a new client port is refused and the old one
  // stays in force.
  EXPECT_FALSE(sub->setClientPortNum(7000));
  EXPECT_STREQ(loop.env().getResultMsg(), "A read source has already been created");
  Medium::close(s);
}

TEST(MediaSession, TakenRtcpPortMakesANewPair) {
  TestLoop loop;
  // Find an even port whose neighbour we can hold.
  uint16_t even = 0;
  UdpPeer* holder = nullptr;
  // Clearing the lowest bit gives the even port of a pair: a probe on 40000 makes the holder try
  // 40001. The probe is released at the end of each turn, so the even port becomes free while the
  // holder keeps its neighbour. Other processes may own a port, hence the repeated tries.
  for (int tries = 0; tries < 50 && holder == nullptr; ++tries) {
    UdpPeer probe;
    uint16_t p = probe.Port() & ~1u;
    UdpPeer* h = new UdpPeer(static_cast<uint16_t>(p + 1));
    if (h->Port() == p + 1) {
      even = p;
      holder = h;
    } else {
      delete h;
    }
  }
  ASSERT_NE(holder, nullptr);
  // Asks for the even port by name. RTP alone could have it, but RTCP cannot get the held
  // neighbour, so initiate has to give up both and find another pair.
  std::string sdp = std::string(kHead) + "m=video " + std::to_string(even) + " RTP/AVP 26\r\n";
  MediaSession* s = MediaSession::createNew(loop.env(), sdp.c_str());
  MediaSubsession* sub = OnlySub(s);
  ASSERT_TRUE(sub->initiate());
  uint16_t p = sub->clientPortNum();
  EXPECT_NE(p, even);
  EXPECT_EQ(p % 2, 0);
  EXPECT_EQ(sub->rtcpSocket()->port().num(), p + 1);
  Medium::close(s);
  // Released only here, because the odd port has to stay taken throughout initiate.
  delete holder;
}

TEST(MediaSession, RtcpFlagReachesTheInstanceOnlyWhenSetBeforeInitiate) {
  TestLoop loop;
  std::string sdp = std::string(kHead) + "m=video 0 RTP/AVP 26\r\nm=video 0 RTP/AVP 26\r\n";
  MediaSession* s = MediaSession::createNew(loop.env(), sdp.c_str());
  MediaSubsessionIterator it(*s);
  MediaSubsession* marked = it.next();
  MediaSubsession* plain = it.next();
  // Set on one of two subsessions of the same session, which also shows that the flag belongs to
  // the subsession and does not spread to its sibling.
  marked->setRTSPOverHTTPWorkAround(True);
  ASSERT_TRUE(marked->initiate());
  ASSERT_TRUE(plain->initiate());
  plain->setRTSPOverHTTPWorkAround(True);  // too late for its instance
  EXPECT_TRUE(marked->rtcpInstance()->rtspOverHTTPWorkAround());
  EXPECT_FALSE(plain->rtcpInstance()->rtspOverHTTPWorkAround());
  Medium::close(s);
}

TEST(MediaSession, DestinationsFollowTheCameraUnlessMulticast) {
  // This global is shared by all tests in the process, so the old value is put back at the end.
  netAddressBits savedIf = ReceivingInterfaceAddr;
  ReceivingInterfaceAddr = rtsptest::Loopback();  // group membership on loopback only
  uint32_t camera = 0, group = 0;
  NetParseIPv4("127.0.0.7", &camera);
  NetParseIPv4("239.255.42.44", &group);
  struct Case {
    std::string c;
    uint32_t expectDest;
    bool flag;
  } cases[] = {
      {"c=IN IP4 10.1.2.3\r\n", camera, false},  // a unicast address in the SDP is not used
      {"c=IN IP4 0.0.0.0\r\n", camera, false},         {"", camera, false},
      {"c=IN IP4 239.255.42.44/16\r\n", group, false}, {"c=IN IP4 239.255.42.44/16\r\n", group, true},
  };
  for (const Case& c : cases) {
    TestLoop loop;
    // The c= line comes after the m= line and so belongs to the media section, not to the session.
    std::string sdp = std::string(kHead) + "m=video 0 RTP/AVP 26\r\n" + c.c;
    MediaSession* s = MediaSession::createNew(loop.env(), sdp.c_str());
    MediaSubsession* sub = OnlySub(s);
    ASSERT_TRUE(sub->initiate()) << loop.env().getResultMsg();
    uint16_t ownPort = sub->rtpSocket()->port().num();
    uint16_t serverPort = 0;
    {
      // Finds a port number that is likely free and rounds it down to even, 40001 to 40000. The
      // probe has to be closed before setDestinations, since a multicast socket will bind to that
      // port itself.
      UdpPeer probe;
      serverPort = probe.Port() & ~1u;
    }
    // Has to be set before setDestinations, which takes the RTP destination port from it and uses
    // the next one for RTCP.
    sub->serverPortNum = serverPort;
    sub->setDestinations(camera, c.flag);
    EXPECT_EQ(sub->rtpSocket()->groupAddress(), c.expectDest) << c.c;
    EXPECT_EQ(sub->rtpSocket()->destPort().num(), serverPort);
    EXPECT_EQ(sub->rtcpSocket()->groupAddress(), c.expectDest);
    EXPECT_EQ(sub->rtcpSocket()->destPort().num(), serverPort + 1);
    // Packets are accepted from the camera's address even when the destination is a group, where
    // other senders could be heard as well.
    EXPECT_EQ(sub->rtpSocket()->acceptedSource(), camera);
    EXPECT_EQ(sub->rtcpSocket()->acceptedSource(), camera);
    if (c.expectDest == group) {
      // A multicast socket moves to the named port unless the flag keeps it;
      // the RTCP socket always moves.
      EXPECT_EQ(sub->rtpSocket()->port().num(), c.flag ? ownPort : serverPort) << c.flag;
      EXPECT_EQ(sub->rtcpSocket()->port().num(), serverPort + 1);
    } else {
      // A unicast socket keeps the port it got in initiate; only its destination changes.
      EXPECT_EQ(sub->rtpSocket()->port().num(), ownPort);
    }
    Medium::close(s);
  }
  ReceivingInterfaceAddr = savedIf;
}

}  // namespace
