// The 6000-series client against a fake camera: the tunnelled dialogue byte
// for byte, the codec choice, set-up failures, frame assembly with its
// input, output and motion reports, the stream faults that stall it, the
// keep-alive on a moved clock, and the tear-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IPCamNAS/Vivotek/Vivo6000Client.h"
#include "IPCamNAS/Vivotek/Vivo6000Fake.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "support/TestRoot.h"
#include "support/camkit/FakeCamera.h"
#include "support/camkit/FakeNet.h"
#include "support/camkit/ShortTimings.h"

using namespace camkittest;
using namespace vivotest;

namespace {

// Handed to the client ready made, beside the user name and password; the dialogue test expects it
// unchanged after "Authorization: Basic" in all three heads.
const char kAuth[] = "cm9vdDpwdw==";

// Gathers what the client reports through its three callbacks. These arrive while the test thread
// is polling, so the vectors are guarded by the mutex.
struct Received {
  std::mutex mutex;
  std::vector<std::string> video, audio;
  std::vector<std::pair<DWORD, DWORD>> io;
  std::vector<BOOL> motion;

  static void Data(BYTE* data, int length, BOOL isAudio, LPVOID ctx) {
    Received* r = static_cast<Received*>(ctx);
    std::lock_guard<std::mutex> lock(r->mutex);
    (isAudio ? r->audio : r->video).emplace_back(reinterpret_cast<char*>(data), static_cast<size_t>(length));
  }
  // Keeps each report as an (inputs, outputs) pair in order of arrival, so a test can compare the
  // whole sequence.
  static void IO(DWORD inputs, DWORD outputs, LPVOID ctx, UPDATE_IO_STATUS what) {
    Received* r = static_cast<Received*>(ctx);
    EXPECT_EQ(what, UPDATE_DI_DO);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->io.emplace_back(inputs, outputs);
  }
  // The motion callback gets a number and no context pointer, so its target has to be reachable
  // through a static. The fixture sets it before a test body runs and clears it afterwards.
  static Received* s_motionTarget;
  static void Motion(long param, BOOL motion) {
    // 5 is the number that the fixture's Connect registers.
    EXPECT_EQ(param, 5);
    std::lock_guard<std::mutex> lock(s_motionTarget->mutex);
    s_motionTarget->motion.push_back(motion);
  }
  size_t Videos() {
    std::lock_guard<std::mutex> lock(mutex);
    return video.size();
  }
  size_t Audios() {
    std::lock_guard<std::mutex> lock(mutex);
    return audio.size();
  }
};
Received* Received::s_motionTarget = nullptr;

// User data of n words with motion in the first window.
std::string UserData(int words, bool motion) {
  // Four zero bytes a word. With no words the string is empty, and the guard below keeps the first
  // byte from being written.
  std::string u(static_cast<size_t>(4 * words), '\0');
  if (words > 0) u[0] = motion ? '\xC0' : '\x80';  // first window present, moving or not
  return u;
}

class Vivo6000ClientTest : public ::testing::Test {
 protected:
  Vivo6000ClientTest() { Received::s_motionTarget = &m_got; }
  ~Vivo6000ClientTest() override { Received::s_motionTarget = nullptr; }

  // Registers the callbacks before connecting, so that no early frame or report is missed. The
  // codec is passed by reference: it goes in as the wish and comes back as the choice.
  BOOL Connect(CVivo6000Client& client, CVivo6000Fake& fake, IPCamAudioCodec& codec,
               eCompressType type = COMPRESS_MPEG4) {
    client.RegisterDataCallBack(Received::Data, &m_got);
    client.RegisterIOCallBack(Received::IO, &m_got);
    client.RegisterMotionCallBack(Received::Motion, 5);
    return client.Connect(type, codec, "127.0.0.1", static_cast<DWORD>(fake.Port()), "root", "pw", kAuth);
  }
  // Counts the lines of the assert log. Callers compare the count before and after a step, so
  // earlier lines do not matter.
  size_t AssertLines() {
    const std::string log = vigiltest::ReadFile(QvAssertLogPath());
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  }

  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  Received m_got;
};

TEST_F(Vivo6000ClientTest, DialogueOnTheWire) {
  CVivo6000Fake fake;
  CVivo6000Client client;
  IPCamAudioCodec codec = qvACodecAAC;
  ASSERT_TRUE(Connect(client, fake, codec));
  EXPECT_EQ(codec, qvACodecG7221);  // g7221 is looked for before aac
  EXPECT_EQ(client.GetSID(), 17);
  EXPECT_EQ(client.GetSession(), 4321);
  // The cookie's value is not fixed, so the test checks its length and alphabet and then builds
  // the expected heads from it.
  const std::string cookie = client.GetCookie();
  ASSERT_EQ(cookie.size(), 22u);
  EXPECT_EQ(cookie.find_first_not_of("ABCDEFGHIJKLMNOP"), std::string::npos);
  EXPECT_EQ(fake.Head("down"),
            "GET /cgi-bin/control.cgi HTTP/1.1\r\nx-sessioncookie: " + cookie +
                "\r\nAccept: application/x-vvtk-tunnelled\r\nUser-Agent: asynchttp\r\nHost: 127.0.0.1\r\n"
                "Cache-Control: no-cache\r\nAuthorization: Basic cm9vdDpwdw==\r\n\r\n");
  EXPECT_EQ(fake.Head("up"),
            "POST /cgi-bin/control.cgi HTTP/1.1\r\nx-sessioncookie: " + cookie +
                "\r\nContent-Type: application/x-vvtk-tunnelled\r\nUser-Agent: asynchttp\r\nHost: 127.0.0.1\r\n"
                "Content-Length: 32767\r\nCache-Control: no-cache\r\nAuthorization: Basic cm9vdDpwdw==\r\n\r\n");
  EXPECT_EQ(fake.Head("media"),
            "GET /cgi-bin/downstream.cgi?SID=17 HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1\r\nUser-Agent: "
            "asynchttp\r\nCache-Control: no-cache\r\nAuthorization: Basic cm9vdDpwdw==\r\n\r\n");
  // FORCE_INTRA is the last request of the set-up. Disconnecting earlier could put STOP_STREAM
  // ahead of it and change the order compared below.
  ASSERT_TRUE(fake.WaitCount("FORCE_INTRA", 1));
  EXPECT_TRUE(client.Disconnect());
  // The sequence numbers go 1, 3, 4 because the camera uses 2 for its acknowledgement of the media
  // channel.
  const std::vector<std::string> expected = {
      "SETUP VCM/1.0 \r\nCSeq: 1\r\nChDir: downstream\r\nChNo: avboth\r\nAccept: "
      "audio/g7221,audio/g729,audio/aac,audio/gamr,video/jpeg,video/mp4v,\r\nTransport: HTTP\r\n\r\n",
      "START_STREAM VCM/1.0 \r\nSession: 4321\r\nCSeq: 3\r\nChDir: downstream\r\n\r\n",
      "GET_LOCATION VCM/1.0 \r\n\r\n",
      "KEEP_ALIVE VCM/1.0 \r\n\r\n",
      "FORCE_INTRA VCM/1.0 \r\n\r\n",
      "STOP_STREAM VCM/1.0 \r\nSession: 4321\r\nCSeq: 4\r\nChDir: downstream\r\n\r\n",
      "CLOSE VCM/1.0 \r\n\r\n",
  };
  // The fake records requests on its own thread, so the list is complete once CLOSE has been seen
  // there.
  ASSERT_TRUE(fake.WaitCount("CLOSE", 1));
  EXPECT_EQ(fake.Requests(), expected);
  // Upward texts are Base64 with no line breaks.
  EXPECT_EQ(fake.RawRequests()[0], Base64(expected[0]));
  EXPECT_FALSE(client.ThreadExists());
}

TEST_F(Vivo6000ClientTest, AudioCodecFromTheSetupReply) {
  // The field accept is the camera's list in the SETUP reply, channelLines what the client's SETUP
  // must contain. The order of the camera's list does not decide: "audio/gamr,audio/g729," yields
  // G.729, although GAMR was asked for and stands first. A list with no audio type yields none.
  struct Case {
    IPCamAudioCodec asked;
    std::string accept;
    IPCamAudioCodec got;
    const char* channelLines;
  } cases[] = {
      {qvACodecAAC, "audio/aac,video/mp4v,", qvACodecAAC, "ChNo: avboth"},
      {qvACodecGAMR, "audio/gamr,audio/g729,", qvACodecG729A, "ChNo: avboth"},
      {qvACodecGAMR, "audio/gamr,", qvACodecGAMR, "ChNo: avboth"},
      {qvACodecAAC, "video/mp4v,", qvACodecNone, "ChNo: avboth"},
      // Video only still takes the camera's codec.
      {qvACodecNone, "audio/aac,", qvACodecAAC, "ChNo: vonly\r\nAccept: video/jpeg,video/mp4v,\r\n"},
  };
  for (const Case& c : cases) {
    Vivo6000Script script;
    script.accept = c.accept;
    CVivo6000Fake fake(script);
    CVivo6000Client client;
    IPCamAudioCodec codec = c.asked;
    ASSERT_TRUE(Connect(client, fake, codec)) << c.accept;
    EXPECT_EQ(codec, c.got) << c.accept;
    EXPECT_TRUE(client.Disconnect());
    // SETUP is the first request on the upward channel, so it is at index 0.
    EXPECT_NE(fake.Requests()[0].find(c.channelLines), std::string::npos) << c.accept;
  }
}

TEST_F(Vivo6000ClientTest, SetupFailuresLeaveNothing) {
  // The first four scripts make Connect fail; the last two must connect.
  struct Case {
    const char* name;
    Vivo6000Script script;
    BOOL ok;
  } cases[6];
  cases[0].name = "SETUP quotes another CSeq";
  // The reply to CSeq 1 then quotes 2.
  cases[0].script.setupCSeqDelta = 1;
  cases[1].name = "SETUP refused";
  cases[1].script.setupStatus = 404;
  cases[2].name = "ChDir upstream";
  // The fake puts this direction into both the media and the START_STREAM acknowledgements.
  cases[2].script.chDir = "upstream";
  cases[3].name = "no SID on the control answer";
  cases[3].script.controlSid = false;
  cases[4].name = "media number 98 only complains";
  // This number goes into the answer on the media channel, while the control answer keeps the
  // script's sid. The client connects all the same and adds one line to the assert log.
  cases[4].script.mediaSid = 98;
  cases[4].ok = TRUE;
  cases[5].name = "media number 99";
  cases[5].ok = TRUE;
  // A plain local array leaves ok without a value, so all six have to be set before the loop reads
  // them.
  for (int i = 0; i < 4; ++i) cases[i].ok = FALSE;
  for (const Case& c : cases) {
    CVivo6000Fake fake(c.script);
    CVivo6000Client client;
    IPCamAudioCodec codec = qvACodecNone;
    const size_t before = AssertLines();
    EXPECT_EQ(Connect(client, fake, codec), c.ok) << c.name;
    // The thread may exist just when Connect succeeded; a failed set-up must not leave one behind.
    EXPECT_EQ(client.ThreadExists(), c.ok) << c.name;
    if (c.script.mediaSid != 99) {
      EXPECT_EQ(AssertLines(), before + 1) << c.name;
    }
    // Disconnect has to return TRUE after a failed set-up as well.
    EXPECT_TRUE(client.Disconnect());
    // A failed set-up never tells the camera.
    if (!c.ok) {
      EXPECT_EQ(fake.Count("STOP_STREAM"), 0u) << c.name;
      EXPECT_EQ(fake.Count("CLOSE"), 0u) << c.name;
    }
  }
  // A camera that is not there.
  CVivo6000Client client;
  IPCamAudioCodec codec = qvACodecNone;
  // Started just to obtain a port and then stopped, so that the connect finds no listener there.
  CVivo6000Fake gone;
  const DWORD port = static_cast<DWORD>(gone.Port());
  gone.Stop();
  EXPECT_FALSE(client.Connect(COMPRESS_MPEG4, codec, "127.0.0.1", port, "", "", ""));
  EXPECT_FALSE(client.ThreadExists());
}

// Control replies trickled a byte at a time, each inside the receive wait:
// the set-up fails as against a silent camera, within twice the wait.
TEST_F(Vivo6000ClientTest, TrickledControlReplyFailsTheSetUp) {
  Vivo6000Script script;
  // Three tenths of the receive wait between bytes: no single gap reaches the time-out. The
  // greeting alone is 2 + 18 bytes, which takes about six waits, so a client that restarted its
  // wait on each byte would go on receiving.
  script.replyGapMs = static_cast<int>(CamTiming().recvMs * 3 / 10);
  CVivo6000Fake fake(script);
  CVivo6000Client client;
  IPCamAudioCodec codec = qvACodecNone;
  const uint64_t start = NowMs();
  EXPECT_FALSE(Connect(client, fake, codec));
  // The 700 ms are slack for a slow machine on top of the two waits.
  EXPECT_LT(NowMs() - start, 2 * CamTiming().recvMs + 700);
  EXPECT_FALSE(client.ThreadExists());
}

TEST_F(Vivo6000ClientTest, BadArgumentsAndIdleDisconnect) {
  CVivo6000Fake fake;
  CVivo6000Client client;
  IPCamAudioCodec codec = qvACodecNone;
  std::string host(128, 'h');
  EXPECT_FALSE(client.Connect(COMPRESS_MPEG4, codec, host.c_str(), static_cast<DWORD>(fake.Port()), "", "", ""));
  // A line break in the host would add a line of its own to the request heads, so the address has
  // to be refused.
  EXPECT_FALSE(client.Connect(COMPRESS_MPEG4, codec, "127.0.0.1\r\nX: y", static_cast<DWORD>(fake.Port()), "", "", ""));
  EXPECT_FALSE(client.Connect(COMPRESS_MPEG4, codec, "127.0.0.1", static_cast<DWORD>(fake.Port()),
                              std::string(64, 'u').c_str(), "", ""));
  EXPECT_TRUE(client.Disconnect());  // never connected: nothing sent
  EXPECT_EQ(fake.Requests().size(), 0u);
  // A second Connect without Disconnect is refused.
  ASSERT_TRUE(Connect(client, fake, codec));
  // The refusal must leave the running session intact: the uploads below still go through it.
  EXPECT_FALSE(Connect(client, fake, codec));
  // A request whose Base64 text would pass 65534 bytes is not sent.
  ASSERT_TRUE(fake.WaitCount("FORCE_INTRA", 1));
  // Taken after the last request of the set-up, so that exactly one more is expected below.
  const size_t sent = fake.Requests().size();
  // Base64 turns 3 bytes into 4 characters: 49152 bytes give 65536, over the limit, and 49149 give
  // 65532, just under it.
  EXPECT_FALSE(client.UploadCtrl(QvString(std::string(49152, 'x').c_str())));
  EXPECT_TRUE(client.UploadCtrl(QvString(std::string(49149, 'x').c_str())));  // 65532 characters
  ASSERT_TRUE(fake.WaitCount("xxx", 1));
  EXPECT_EQ(fake.Requests().size(), sent + 1);
  // Taking the refusal out of the fake also keeps its destructor from failing the test over it.
  EXPECT_EQ(fake.TakeUnexpected().size(), 1u);  // no request the camera knows
  EXPECT_TRUE(client.Disconnect());
}

// The fake camera answers only the recorder's requests, so a driver that
// words one otherwise fails its test: the camera closes the upward channel
// and reports the text.
TEST_F(Vivo6000ClientTest, FakeCameraRefusesRequestsItDoesNotKnow) {
  // Each unknown text differs from a valid one in a single respect. The START_STREAM, for
  // instance, has the right CSeq 3 and the wrong session, so the session alone must cause the
  // refusal.
  const struct Case {
    const char* name;
    const char* text;
    bool known;
  } cases[] = {
      {"keep-alive", "KEEP_ALIVE VCM/1.0 \r\n\r\n", true},
      {"keep-alive without the trailing blank", "KEEP_ALIVE VCM/1.0\r\n\r\n", false},
      {"another protocol", "FORCE_INTRA VCM/1.1 \r\n\r\n", false},
      {"a request of no name", "PAUSE VCM/1.0 \r\n\r\n", false},
      {"a start of another session", "START_STREAM VCM/1.0 \r\nSession: 4322\r\nCSeq: 3\r\nChDir: downstream\r\n\r\n",
       false},
      {"a stop of the wrong sequence number",
       "STOP_STREAM VCM/1.0 \r\nSession: 4321\r\nCSeq: 9\r\nChDir: downstream\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    CVivo6000Fake fake;
    CVivo6000Client client;
    IPCamAudioCodec codec = qvACodecNone;
    ASSERT_TRUE(Connect(client, fake, codec)) << c.name;
    ASSERT_TRUE(fake.WaitCount("FORCE_INTRA", 1)) << c.name;
    EXPECT_TRUE(client.UploadCtrl(QvString(c.text))) << c.name;
    ASSERT_TRUE(fake.WaitCount(c.text, 1)) << c.name;
    // The fake stores a request and its refusal under one lock, so a refused text that has been
    // counted is already in this list.
    const std::vector<std::string> refused = fake.TakeUnexpected();
    ASSERT_EQ(refused.size(), c.known ? 0u : 1u) << c.name;
    if (!c.known) {
      // The word "request" tells a refused upward text from a refused channel head, which is
      // reported as "head" after the channel's name.
      EXPECT_EQ(refused[0].compare(0, 8, "request "), 0) << c.name << ": " << refused[0];
    }
    EXPECT_TRUE(client.Disconnect());
  }
}

TEST_F(Vivo6000ClientTest, FramesInputsAndMotion) {
  const std::string big(3000, 'B');
  Vivo6000Script script;
  // The split frame announces 16 + 8 + 3000 = 3024 bytes: the header after the size field, two
  // words of user data, and the picture. Its pieces carry flags 1, 3 and 2, in that order, and
  // just the first has a frame header. Its 999 milliseconds are the highest valid value.
  script.media =
      // A whole frame: inputs 0x5, outputs 2, no user data.
      Packet6000(2, 0, Frame6000("MP4V", "whole", "", 0x5, 2)) +
      // First, middle, last: one block of the announced size.
      Packet6000(2, 1,
                 FrameHeader6000(16 + 8 + big.size(), "mp4v", 1, 0x1, 0x30, 1, 999, 2) + UserData(2, true) +
                     big.substr(0, 1000)) +
      Packet6000(2, 3, big.substr(1000, 1000)) + Packet6000(2, 2, big.substr(2000)) +
      // Audio of a constant size, each packet a frame.
      Packet6000(1, 0, Frame6000("AAC ", std::string(40, 'a'))) +
      Packet6000(1, 0, Frame6000("AAC ", std::string(40, 'b'))) +
      // User data of 20 bytes report motion; 24 bytes and none do not.
      Packet6000(2, 0, Frame6000("MP4V", "u20", UserData(5, false))) +
      Packet6000(2, 0, Frame6000("MP4V", "u24", UserData(6, true)));
  CVivo6000Fake fake(script);
  CVivo6000Client client;
  IPCamAudioCodec codec = qvACodecAAC;
  ASSERT_TRUE(Connect(client, fake, codec));
  // Four video and two audio frames are all the script holds, so the reports are complete when
  // both counts are reached.
  ASSERT_TRUE(WaitUntil([&] { return m_got.Videos() == 4 && m_got.Audios() == 2; }));
  EXPECT_TRUE(client.Disconnect());
  std::lock_guard<std::mutex> lock(m_got.mutex);
  EXPECT_EQ(m_got.video, (std::vector<std::string>{"whole", big, "u20", "u24"}));
  EXPECT_EQ(m_got.audio, (std::vector<std::string>{std::string(40, 'a'), std::string(40, 'b')}));
  // One report per video packet; middle and last carry their first's bits.
  const std::vector<std::pair<DWORD, DWORD>> io = {{5, 2}, {1, 0}, {1, 0}, {1, 0}, {0, 0}, {0, 0}};
  // Six video packets make six reports, though they form four frames: the split one counts three
  // times. The audio packets add none.
  EXPECT_EQ(m_got.io, io);
  // TRUE comes from the 8 bytes of user data in the split frame and FALSE from the 20 bytes of
  // u20. The motion bit of u24 must not show up.
  EXPECT_EQ(m_got.motion, (std::vector<BOOL>{TRUE, FALSE}));
}

// Each fault stalls the stream: the good frame after it never arrives.
TEST_F(Vivo6000ClientTest, StreamFaultsStall) {
  const std::string good = Packet6000(2, 0, Frame6000("MP4V", "good"));
  // Announces 10 picture bytes and brings 5, so a last packet with exactly 5 more would complete
  // it. The cases below send 4, then 6, and then the right 5 under the flag of a middle packet.
  const std::string first = Packet6000(2, 1, FrameHeader6000(16 + 10, "MP4V", 0, 0, 0x30, 1, 0, 0) + "12345");
  // Packet lengths count the 5 bytes in front of the payload: 19 zero bytes make a packet of 24,
  // one below the minimum, and an empty middle packet has length 5. Where a case delivers one
  // frame first, that frame is valid and the fault lies in the packet after it.
  struct Case {
    const char* name;
    std::string media;
    size_t before;  // frames delivered before the fault
  } cases[] = {
      {"last one byte short", first + Packet6000(2, 2, "6789"), 0},
      {"last one byte long", first + Packet6000(2, 2, "6789AB"), 0},
      {"middle completing the frame", first + Packet6000(2, 3, "6789A"), 0},
      {"middle after a completed frame", good + Packet6000(2, 3, "x"), 1},
      {"last with no frame under way", Packet6000(2, 2, "x"), 0},
      {"whole below 25 bytes", Packet6000(2, 0, std::string(19, '\0')), 0},
      {"middle of length 5", first + Packet6000(2, 3, ""), 0},
      {"JPEG under MPEG-4", Packet6000(2, 0, Frame6000("JPEG", "j")), 0},
      {"milliseconds 1000", Packet6000(2, 0, Frame6000("MP4V", "m", "", 0, 0, 1000)), 0},
      {"picture type 3", Packet6000(2, 0, FrameHeader6000(17, "MP4V", 3, 0, 0x30, 1, 0, 0) + "p"), 0},
      {"unknown stream type", Packet6000(2, 0, Frame6000("H263", "h")), 0},
      {"audio size change",
       Packet6000(1, 0, Frame6000("729A", std::string(10, 'a'))) +
           Packet6000(1, 0, Frame6000("729A", std::string(12, 'a'))),
       1},
      {"audio as first packet", Packet6000(1, 1, Frame6000("729A", "a")), 0},
      {"audio of video type", Packet6000(1, 0, Frame6000("MP4V", "a")), 0},
      {"unknown media kind", Packet6000(3, 0, Frame6000("MP4V", "k")), 0},
      {"flag 4", Packet6000(2, 4, Frame6000("MP4V", "f")), 0},
      {"frame above 8 MiB", Packet6000(2, 1, FrameHeader6000(16 + 9 * 1024 * 1024, "MP4V", 0, 0, 0x30, 1, 0, 0) + "z"),
       0},
  };
  for (const Case& c : cases) {
    Vivo6000Script script;
    // The good frame follows in the same chunk, so a client that skipped the fault would deliver
    // it at once.
    script.media = c.media + good;
    CVivo6000Fake fake(script);
    CVivo6000Client client;
    // The sink is shared by all cases. The previous client is gone by now, so nothing else touches
    // the vectors.
    m_got.video.clear();
    m_got.audio.clear();
    IPCamAudioCodec codec = qvACodecNone;
    ASSERT_TRUE(Connect(client, fake, codec)) << c.name;
    ASSERT_TRUE(fake.WaitCount("FORCE_INTRA", 1)) << c.name;
    ASSERT_TRUE(WaitUntil([&] { return m_got.Videos() + m_got.Audios() >= c.before; })) << c.name;
    // With before at 0 the wait above ends immediately; this pause gives a wrongly accepted frame
    // time to arrive.
    CamSleepMs(150);
    EXPECT_EQ(m_got.Videos() + m_got.Audios(), c.before) << c.name;
    EXPECT_TRUE(client.Disconnect()) << c.name;
    ASSERT_TRUE(fake.WaitCount("CLOSE", 1)) << c.name;
    // A stalled stream still has to be closed in the regular way, with one STOP_STREAM.
    EXPECT_EQ(fake.Count("STOP_STREAM"), 1u) << c.name;
  }
}

// A silent camera stalls the client after the receive time-out; Disconnect
// still ends the session.
TEST_F(Vivo6000ClientTest, SilentCameraThenDisconnect) {
  CVivo6000Fake fake;
  CVivo6000Client client;
  IPCamAudioCodec codec = qvACodecNone;
  ASSERT_TRUE(Connect(client, fake, codec));
  // Sleeps past the receive wait, with 300 ms to spare, so that the frame pushed next comes after
  // the stall.
  CamSleepMs(CamTiming().recvMs + 300);
  fake.Push(Packet6000(2, 0, Frame6000("MP4V", "late")));
  CamSleepMs(100);
  EXPECT_EQ(m_got.Videos(), 0u);
  EXPECT_TRUE(client.Disconnect());
  ASSERT_TRUE(fake.WaitCount("CLOSE", 1));
  // The prefix runs through the CSeq line, so this also checks that the stall used up no sequence
  // number.
  EXPECT_EQ(fake.Count("STOP_STREAM VCM/1.0 \r\nSession: 4321\r\nCSeq: 4\r\n"), 1u);
}

TEST_F(Vivo6000ClientTest, KeepAliveAfterEightySecondsOfFrames) {
  // Declared before the client, so the clock and its override are still there when the client is
  // destroyed.
  CQvManualClock clock;
  CQvClockOverride over(&clock);
  CVivo6000Fake fake;
  CVivo6000Client client;
  IPCamAudioCodec codec = qvACodecNone;
  ASSERT_TRUE(Connect(client, fake, codec));
  ASSERT_TRUE(fake.WaitCount("FORCE_INTRA", 1));
  // This one belongs to the set-up and is the base for the count below.
  EXPECT_EQ(fake.Count("KEEP_ALIVE"), 1u);
  // One millisecond short of 80 seconds: frame "a" must arrive without a keep-alive.
  clock.Advance(79999);
  fake.Push(Packet6000(2, 0, Frame6000("MP4V", "a")));
  ASSERT_TRUE(WaitUntil([&] { return m_got.Videos() == 1; }));
  // Now exactly 80000 ms have passed. Frame "b" gives the client the occasion to send the second
  // keep-alive.
  clock.Advance(1);
  fake.Push(Packet6000(2, 0, Frame6000("MP4V", "b")));
  ASSERT_TRUE(fake.WaitCount("KEEP_ALIVE", 2));
  // Frame "c" comes with the clock unmoved, so a client that did not restart its interval would
  // send a third.
  fake.Push(Packet6000(2, 0, Frame6000("MP4V", "c")));
  ASSERT_TRUE(WaitUntil([&] { return m_got.Videos() == 3; }));
  EXPECT_TRUE(client.Disconnect());
  EXPECT_EQ(fake.Count("KEEP_ALIVE"), 2u);
}

}  // namespace
