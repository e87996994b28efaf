// Live sessions against a scripted live peer, with a recording decoder in
// place of the codec layer's.
#include "clientkit/net/QVSPLiveClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <atomic>
#include <mutex>
#include <thread>

#include "base/QvClock.h"
#include "clientkit/platform/Clock.h"
#include "support/ScriptedLivePeer.h"

using namespace clientkit;
using clienttest::CScriptedLivePeer;
using clienttest::LiveCamera;

namespace {

// What the session did to its decoders.
struct DecoderLog {
  // Held around most log access in the decoder, because frames can arrive from a peer connection
  // while the test thread reads the log.
  std::mutex mu;
  std::vector<StreamDecoderKind> made;
  std::vector<std::string> openedWith;
  std::vector<std::pair<std::string, int>> options;
  int started = 0;
  int stopped = 0;
  std::vector<std::string> frames;
  std::vector<std::vector<DWORD>> times;
  int queuedVideo = 0;       // what GetQueueCount reports
  // With -1 the queue never drains. With 2, reads one and two report queuedVideo and the third
  // sets it to 0. It then stays 0 until a test assigns it again.
  int drainAfterCalls = -1;  // queue empties after this many reads
  int queueReads = 0;
  std::vector<uint64_t> readAt;     // the clock seam at each queue read
  DWORD interval = 0, packets = 1;  // ParseFrameHeader's answer
  bool failOpen = false;
};
// The factory is a plain function taking only a kind and an owner, so the decoders find the
// current test's log through this global.
DecoderLog* g_log = nullptr;

// Stands in for a real decoder: it decodes nothing, writes down what the session asks of it and
// answers from the values a test put in the log.
class FakeDecoder : public IStreamDecoder {
 public:
  explicit FakeDecoder(void* owner) : m_owner(owner) {}
  BOOL Open(const BYTE* header, int len) override {
    std::lock_guard<std::mutex> g(g_log->mu);
    // The explicit length keeps the zero bytes inside a header, which a plain C string would cut
    // at the first one.
    g_log->openedWith.emplace_back(reinterpret_cast<const char*>(header), static_cast<size_t>(len));
    return !g_log->failOpen;
  }
  BOOL Start() override {
    std::lock_guard<std::mutex> g(g_log->mu);
    ++g_log->started;
    return TRUE;
  }
  BOOL Stop() override {
    std::lock_guard<std::mutex> g(g_log->mu);
    ++g_log->stopped;
    return TRUE;
  }
  BOOL Close() override { return TRUE; }
  BOOL SetOption(const char* name, int value) override {
    std::lock_guard<std::mutex> g(g_log->mu);
    g_log->options.emplace_back(name, value);
    return TRUE;
  }
  BOOL SetCallBack(StreamDecodeCallBack cb, void* ctx) override {
    m_cb = cb;
    m_ctx = ctx;
    return TRUE;
  }
  BOOL GetVideoSize(int* w, int* h) override {
    *w = 640;
    *h = 480;
    return TRUE;
  }
  // Only slots 0 and 2 vary: the interval in milliseconds and the number of packets it is divided
  // over.
  void ParseFrameHeader(const BYTE*, DWORD result[3]) override {
    result[0] = g_log->interval;
    result[1] = 1;
    result[2] = g_log->packets;
  }
  void GetQueueCount(int* audio, int* video) override {
    std::lock_guard<std::mutex> g(g_log->mu);
    *audio = 0;
    ++g_log->queueReads;
    g_log->readAt.push_back(QvClock().MonotonicMs());
    // The read is counted before this comparison, so the read numbered drainAfterCalls + 1 is the
    // first to see an empty queue.
    if (g_log->drainAfterCalls >= 0 && g_log->queueReads > g_log->drainAfterCalls) g_log->queuedVideo = 0;
    *video = g_log->queuedVideo;
  }
  BOOL InputData(const BYTE* data, int length, int, const std::vector<DWORD>& times) override {
    std::lock_guard<std::mutex> g(g_log->mu);
    g_log->frames.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    g_log->times.push_back(times);
    return TRUE;
  }
  // Delivers as the decoder's thread would.
  void Deliver(BYTE* data, int size, const DWORD* info, int channels, int rate) {
    // Runs on the caller's thread and needs m_cb, so a test may call it only after the session has
    // registered its callback.
    m_cb(m_owner, data, size, info, channels, rate, m_ctx);
  }

  void* m_owner;
  StreamDecodeCallBack m_cb = nullptr;
  void* m_ctx = nullptr;
};

// The newest decoder made. It is not owned here, so use it only while the client still holds that
// decoder.
FakeDecoder* g_last = nullptr;

IStreamDecoder* MakeFake(StreamDecoderKind kind, void* owner) {
  {
    std::lock_guard<std::mutex> g(g_log->mu);
    g_log->made.push_back(kind);
  }
  g_last = new FakeDecoder(owner);
  return g_last;
}

// A stream header: tag, then zeros, with the flag word at offset 12.
std::string Header(const char* tag, uint32_t flags = 0, size_t size = 64) {
  // Sizes below four copy only part of the tag, and size 0 copies nothing, which lets the length
  // cases ask for headers too short to name a codec.
  std::string h(size, '\0');
  std::memcpy(&h[0], tag, std::min<size_t>(4, size));
  // Shorter headers have no room for the whole flag word, so the flags are left out there instead
  // of being written past the end.
  if (size >= 16) std::memcpy(&h[12], &flags, 4);
  return h;
}

class QvspLive : public testing::Test {
 protected:
  void SetUp() override {
    g_log = &log;
    g_last = nullptr;
  }
  // Clients local to a test body are destroyed before this runs, so decoder calls made during
  // their destruction still find the log.
  void TearDown() override { g_log = nullptr; }
  // Must run before Connect or Describe. Tests look for these numbers again: 77 appears as
  // User-Session-No in SETUP, and 3 is the channel given to the picture and sound callbacks.
  template <typename C>
  void Configure(C& c) {
    c.m_nPort = peer.Port();
    c.m_dwUserSession = 77;
    c.m_nChannel = 3;
    c.SetDecoderFactory(MakeFake);
    SQvspLiveSettings s;
    s.replyWaitMs = 1000;
    c.SetSettings(s);
  }
  DecoderLog log;
  CScriptedLivePeer peer;
};

}  // namespace

TEST_F(QvspLive, DescribeLengthsInBothForms) {
  struct Case {
    bool v2;
    int length;
    bool ok;
  } cases[] = {{false, 0, false}, {false, 1, true},  {false, 100, true}, {false, 101, false},
               {true, 0, true},   {true, 100, true}, {true, 101, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.v2 ? "2.0 " : "1.0 ") + std::to_string(c.length));
    LiveCamera cam;
    cam.header = Header("H264", 0, static_cast<size_t>(c.length));
    peer.SetCamera("d", cam);
    std::unique_ptr<CQVSPLiveClient> client(c.v2 ? new CQVSPLiveClient2 : new CQVSPLiveClient);
    Configure(*client);
    EXPECT_EQ(client->Describe(CScriptedLivePeer::Url("d").c_str()), c.ok);
    if (c.ok) {
      EXPECT_EQ(client->HeaderLength(), c.length);
      // An empty header has no tag: no decoder.
      EXPECT_EQ(client->CreateDecoder(), c.length >= 4);
    }
  }
  const auto requests = peer.Requests();
  // One request for each of the seven cases, so a refused header is not asked for again. Index 4
  // is the first 2.0 case.
  ASSERT_EQ(requests.size(), 7u);
  EXPECT_EQ(requests[0], "DESCRIBE qvsp://127.0.0.1/live#d QVSP/1.0\r\nCSeq: 0\r\nAccept: application/h264\r\n\r\n");
  EXPECT_EQ(requests[4], "DESCRIBE qvsp://127.0.0.1/live#d QVSP/2.0\r\nCSeq: 0\r\nAccept: application/h264\r\n\r\n");
  // Connect reports a failed DESCRIBE as 606 and sends no SETUP.
  CQVSPLiveClient client;
  // Camera "d" still has the 101-byte header from the last case, which is what makes this Connect
  // fail.
  Configure(client);
  EXPECT_EQ(client.Connect(CScriptedLivePeer::Url("d").c_str()), 606);
  EXPECT_EQ(peer.Count("SETUP"), 0u);
}

TEST_F(QvspLive, SetupRefusedAndConnectionFailures) {
  LiveCamera cam;
  cam.header = Header("H264");
  cam.setupStatus = 404;
  peer.SetCamera("s", cam);
  CQVSPLiveClient one;
  Configure(one);
  EXPECT_EQ(one.Connect(CScriptedLivePeer::Url("s").c_str()), 404);
  EXPECT_FALSE(one.IsConnectionLost());
  CQVSPLiveClient2 two;
  Configure(two);
  EXPECT_EQ(two.Connect(CScriptedLivePeer::Url("s").c_str()), 404);
  EXPECT_TRUE(two.IsConnectionLost()) << "the 2.0 form marks the stream lost";
  // Reading the lost state clears it, so a caller gets the news a single time.
  EXPECT_FALSE(two.IsConnectionLost()) << "once";
  const auto requests = peer.Requests();
  // Each client sends DESCRIBE and then SETUP, which puts the two SETUP requests at indexes 1 and
  // 3. CSeq starts at 0 again for each client.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1],
            "SETUP qvsp://127.0.0.1/live#s QVSP/1.0\r\nCSeq: 1\r\nUser-Session-No: 77\r\nTransport: TCP\r\n\r\n");
  // The 2.0 form adds the two stream switches. Nothing was set on this client, so audio off and
  // video on are the defaults.
  EXPECT_EQ(requests[3],
            "SETUP qvsp://127.0.0.1/live#s QVSP/2.0\r\nCSeq: 1\r\nUser-Session-No: 77\r\nTransport: TCP\r\n"
            "EnableAudio: 0\r\nEnableVideo: 1\r\n\r\n");
  // A peer that closes during SETUP: 600.
  cam.setupStatus = 200;
  // The status is back at 200, so the 600 below can come only from the closed connection and not
  // from a refusal.
  cam.closeDuringSetup = true;
  peer.SetCamera("c", cam);
  CQVSPLiveClient closing;
  Configure(closing);
  EXPECT_EQ(closing.Connect(CScriptedLivePeer::Url("c").c_str()), 600);
  EXPECT_EQ(closing.Receiver(), nullptr);
  // Nobody listening: DESCRIBE fails, 606.
  CQVSPLiveClient nobody;
  Configure(nobody);
  // Has to follow Configure, which would otherwise put the scripted peer's port back.
  nobody.m_nPort = 1;
  EXPECT_EQ(nobody.Connect(CScriptedLivePeer::Url("s").c_str()), 606);
}

TEST_F(QvspLive, CodecTagsChooseTheDecoder) {
  // Bit 0x800 of the flag word alone decides interlace: 0xFFFFF7FF has every other bit set and
  // still gives 0. Tags are matched with case, so "h264" is unknown.
  struct Case {
    std::string header;
    bool ok;
    StreamDecoderKind kind;
    int interlace;
  } cases[] = {
      {Header("H264"), true, StreamDecoderKind::kQv, 0},
      {Header("QVM4"), true, StreamDecoderKind::kQv, 0},
      {Header("MXPG"), true, StreamDecoderKind::kQv, 0},
      {Header("ZYLO"), true, StreamDecoderKind::kQv, 0},
      {Header("M4NP"), true, StreamDecoderKind::kQv, 0},
      {Header("QVMJ"), true, StreamDecoderKind::kMJPG, 0},
      {Header("VIVO"), true, StreamDecoderKind::kVivo, 0},
      {Header("H264", 0x800), true, StreamDecoderKind::kQv, 1},
      {Header("QVMJ", 0xFFFFF7FF), true, StreamDecoderKind::kMJPG, 0},
      {Header("XXXX"), false, StreamDecoderKind::kQv, 0},
      {Header("h264"), false, StreamDecoderKind::kQv, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.substr(0, 4));
    // The log is shared by all the cases, so these lists are emptied to make the counts below per
    // case. openedWith keeps growing, hence back() further down.
    log.made.clear();
    log.options.clear();
    LiveCamera cam;
    cam.header = c.header;
    peer.SetCamera("t", cam);
    CQVSPLiveClient client;
    Configure(client);
    ASSERT_TRUE(client.Describe(CScriptedLivePeer::Url("t").c_str()));
    EXPECT_EQ(client.CreateDecoder(), c.ok);
    EXPECT_EQ(client.HasDecoder(), c.ok);
    // An unknown tag is turned down before the factory is called, so there is no entry to look at
    // below.
    if (!c.ok) {
      EXPECT_TRUE(log.made.empty());
      continue;
    }
    ASSERT_EQ(log.made.size(), 1u);
    EXPECT_EQ(log.made[0], c.kind);
    ASSERT_EQ(log.options.size(), 1u);
    // The option is set even when the value is 0, not just for interlaced streams.
    EXPECT_EQ(log.options[0], std::make_pair(std::string("Interlace"), c.interlace));
    EXPECT_EQ(log.openedWith.back(), c.header);
  }
}

TEST_F(QvspLive, SessionPlaysFramesAndSwitchesAudioOnlyWithASession) {
  LiveCamera cam;
  cam.header = Header("H264");
  cam.session = 4242;
  peer.SetCamera("p", cam);
  CQVSPLiveClient2 client;
  Configure(client);
  // No session yet: the flags are stored, nothing is sent.
  client.SetEnableAudioVideo(true, true);
  EXPECT_FALSE(client.EnableAudioVideo());
  ASSERT_EQ(client.Connect(CScriptedLivePeer::Url("p").c_str()), 0);
  ASSERT_TRUE(client.CreateDecoder());
  ASSERT_TRUE(client.Start());
  EXPECT_EQ(peer.Count("ENABLEAUDIOVIDEO"), 0u);
  EXPECT_EQ(log.started, 1);
  // Packets can be sent only once the peer has the stream connection open.
  ASSERT_TRUE(peer.WaitStreams(1));
  EXPECT_FALSE(client.CheckDataArrived());
  // The stream's own header, repeated: nothing changes; then two frames.
  ASSERT_TRUE(peer.SendPacket(0, 128, cam.header));
  ASSERT_TRUE(peer.SendPacket(0, 1, "frame-one"));
  ASSERT_TRUE(peer.SendPacket(0, 1, "frame-two"));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Frames arrive over a real connection, so the test polls for up to five seconds. The two
  // nine-byte payloads make 18.
  while (client.ReceivedBytes() < 18 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  {
    std::lock_guard<std::mutex> g(log.mu);
    ASSERT_EQ(log.frames.size(), 2u);
    EXPECT_EQ(log.frames[0], "frame-one");
    EXPECT_EQ(log.made.size(), 1u);
  }
  EXPECT_TRUE(client.CheckDataArrived());
  EXPECT_TRUE(client.IsDataArrived());
  // With a session in place the change is sent at once. Video keeps the value stored before
  // Connect, so the request carries audio 0 and video 1.
  client.SetEnableAudio(false);
  ASSERT_TRUE(peer.WaitFor("ENABLEAUDIOVIDEO", 1));
  // The numbering runs on through the session: DESCRIBE 0, SETUP 1, PLAY 2, ENABLEAUDIOVIDEO 3.
  // Both later requests carry the session number 4242 handed out by the camera.
  const auto requests = peer.Requests();
  EXPECT_NE(std::find(requests.begin(), requests.end(),
                      "PLAY qvsp://127.0.0.1/live#p QVSP/2.0\r\nCSeq: 2\r\nSession: 4242\r\n\r\n"),
            requests.end());
  EXPECT_NE(std::find(requests.begin(), requests.end(),
                      "ENABLEAUDIOVIDEO qvsp://127.0.0.1/live#p QVSP/2.0\r\nCSeq: 3\r\nSession: 4242\r\n"
                      "EnableAudio: 0\r\nEnableVideo: 1\r\n\r\n"),
            requests.end());
  EXPECT_TRUE(client.Teardown());
  // The peer goes away: lost, reported once.
  peer.CloseStreams();
  const auto lostBy = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool lost = false;
  // The loop ends on the first true answer, because asking again would return false and hide the
  // loss.
  while (!lost && std::chrono::steady_clock::now() < lostBy) {
    lost = client.IsConnectionLost();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(lost);
  EXPECT_FALSE(client.IsConnectionLost());
  client.Close();
  EXPECT_FALSE(client.HasDecoder());
  EXPECT_EQ(log.stopped, 1);
}

TEST_F(QvspLive, StreamHeaderPacketsReplaceTheDecoderOnlyWhenChanged) {
  CQVSPLiveClient2 client;
  Configure(client);
  LiveCamera cam;
  cam.header = Header("H264");
  peer.SetCamera("h", cam);
  ASSERT_TRUE(client.Describe(CScriptedLivePeer::Url("h").c_str()));
  ASSERT_TRUE(client.CreateDecoder());
  // Hands a packet straight to the receiver callback on this thread, so results can be checked
  // without waiting. Length -1 goes with a packet record, while other tests pass raw bytes with
  // their count. The record only borrows the payload, which must outlive the call.
  auto packet = [&](uint16_t type, const std::string& payload) {
    SQvspPacketRecord rec{};
    rec.pData = reinterpret_cast<const uint8_t*>(payload.data());
    rec.nLength = static_cast<uint32_t>(payload.size());
    rec.type = type;
    CQVSPLiveClient::ReceiverCallBackProc(&rec, -1, &client);
  };
  packet(128, cam.header);
  packet(128, cam.header.substr(0, 20));  // a shorter equal prefix
  EXPECT_EQ(log.made.size(), 1u);
  // A new codec: the decoder is replaced and started.
  packet(128, Header("QVMJ"));
  ASSERT_EQ(log.made.size(), 2u);
  EXPECT_EQ(log.made[1], StreamDecoderKind::kMJPG);
  // The test never called Start, so the one start belongs to the replacement, and the one stop to
  // the decoder it replaced.
  EXPECT_EQ(log.stopped, 1);
  EXPECT_EQ(log.started, 1);
  // A header longer than the 100 bytes kept: compared and kept up to 100.
  std::string longer = Header("QVMJ", 0x800, 128);
  // Offset 110 lies past the kept 100 bytes. It is the 0x800 flag at offset 12 that makes this
  // header differ from the 64-byte one in use.
  longer[110] = 'x';
  packet(128, longer);
  ASSERT_EQ(log.made.size(), 3u);
  EXPECT_EQ(client.HeaderLength(), 100);
  EXPECT_EQ(log.openedWith.back(), longer.substr(0, 100));
  std::string sameFirst100 = longer;
  // Only byte 120 changes, outside the compared range, so the header counts as the same and the
  // decoder stays.
  sameFirst100[120] = 'y';
  packet(128, sameFirst100);
  EXPECT_EQ(log.made.size(), 3u);
  // An unknown tag: no decoder, frames are not fed until a good header.
  packet(128, Header("NONE"));
  EXPECT_FALSE(client.HasDecoder());
  packet(1, "lost frame");
  EXPECT_TRUE(log.frames.empty());
  packet(128, Header("H264"));
  packet(1, "fed");
  // Exactly one frame: the one that came while there was no decoder was discarded, not held back
  // for the next decoder.
  ASSERT_EQ(log.frames.size(), 1u);
  EXPECT_EQ(log.frames[0], "fed");
}

// Times start at the clock's current value and step by interval / packets: 90 / 3 = 30 gives 1000,
// 1030 and 1060. One packet gets just the start time.
TEST_F(QvspLive, PresentationTimesSpreadOverThePackets) {
  CQvManualClock clock(1000);
  // Declared after the clock so that it is destroyed first and never outlives the clock it points
  // to.
  CQvClockOverride over(&clock);
  LiveCamera cam;
  cam.header = Header("H264");
  peer.SetCamera("t", cam);
  CQVSPLiveClient client;
  Configure(client);
  ASSERT_TRUE(client.Describe(CScriptedLivePeer::Url("t").c_str()));
  ASSERT_TRUE(client.CreateDecoder());
  const std::string frame = "0123456789abcdef";
  CQVSPLiveClient::ReceiverCallBackProc(frame.data(), static_cast<int>(frame.size()), &client);
  log.interval = 90;
  log.packets = 3;
  CQVSPLiveClient::ReceiverCallBackProc(frame.data(), static_cast<int>(frame.size()), &client);
  log.packets = 0;
  CQVSPLiveClient::ReceiverCallBackProc(frame.data(), static_cast<int>(frame.size()), &client);
  ASSERT_EQ(log.times.size(), 3u);
  EXPECT_EQ(log.times[0], std::vector<DWORD>({1000}));
  EXPECT_EQ(log.times[1], std::vector<DWORD>({1000, 1030, 1060}));
  // Zero packets yield no times and no division, yet the frame is still fed and its 16 bytes count
  // towards the 48.
  EXPECT_TRUE(log.times[2].empty());
  EXPECT_EQ(client.ReceivedBytes(), 48u);
}

namespace {
// The sleep hook has no context argument, so the recorder reaches the running test's vector
// through this pointer. It must be set before the client can sleep.
std::vector<DWORD>* g_sleeps = nullptr;
// Returns at once, so more than a minute of waiting is checked without spending it.
void RecordSleep(DWORD ms) { g_sleeps->push_back(ms); }
}  // namespace

TEST_F(QvspLive, WaitDecoderIdleGrowsItsSleepsThenDrops) {
  std::vector<DWORD> sleeps;
  g_sleeps = &sleeps;
  LiveCamera cam;
  cam.header = Header("H264");
  peer.SetCamera("w", cam);
  CQVSPLiveClient client;
  Configure(client);
  client.SetSleepForTest(RecordSleep);
  ASSERT_TRUE(client.Describe(CScriptedLivePeer::Url("w").c_str()));
  ASSERT_TRUE(client.CreateDecoder());
  // One above the limit of ten queued pictures, the smallest count that makes the session wait.
  log.queuedVideo = 11;
  const std::string frame = "frame";
  CQVSPLiveClient::ReceiverCallBackProc(frame.data(), 5, &client);
  EXPECT_TRUE(log.frames.empty()) << "dropped";
  std::vector<DWORD> want;
  // Sleeps grow by 100 ms from 300 to 2900, which is 27 values adding up to 43200. Eleven more of
  // 3000 add 33000, for 76200 ms in all before the frame is dropped.
  for (DWORD ms = 300; ms < 3000; ms += 100) want.push_back(ms);
  ASSERT_EQ(want.size(), 27u);
  want.insert(want.end(), 11, 3000);
  EXPECT_EQ(sleeps, want);
  DWORD total = 0;
  for (DWORD s : sleeps) total += s;
  EXPECT_EQ(total, 76200u);
  // A queue that drains after three reads: fed after two sleeps.
  sleeps.clear();
  // The first frame already used up many reads. Without this reset the queue would empty on the
  // very next one and no sleep would be seen.
  log.queueReads = 0;
  log.drainAfterCalls = 2;
  CQVSPLiveClient::ReceiverCallBackProc(frame.data(), 5, &client);
  // The second frame starts at 300 again, so the growth does not carry over from one frame to the
  // next.
  EXPECT_EQ(sleeps, std::vector<DWORD>({300, 400}));
  EXPECT_EQ(log.frames.size(), 1u);
  // Ten queued pictures are within the limit.
  sleeps.clear();
  log.drainAfterCalls = -1;
  // The drain above overwrote the count with 0, so it has to be set again here.
  log.queuedVideo = 10;
  EXPECT_TRUE(client.WaitDecoderIdle());
  EXPECT_TRUE(sleeps.empty());
  g_sleeps = nullptr;
}

// Runs the same schedule as the previous test but without the sleep hook, so the session's own
// waiting is measured on the overridden clock.
TEST_F(QvspLive, WaitDecoderIdleSleepsOnTheClockSeam) {
  CQvManualClock clock(100000);
  CQvClockOverride over(&clock);
  LiveCamera cam;
  cam.header = Header("H264");
  peer.SetCamera("m", cam);
  CQVSPLiveClient client;
  Configure(client);
  ASSERT_TRUE(client.Describe(CScriptedLivePeer::Url("m").c_str()));
  ASSERT_TRUE(client.CreateDecoder());
  log.queuedVideo = 11;
  // Time runs 25 ms of the seam per real millisecond.
  std::atomic<bool> stop{false};
  // The callback below blocks this thread, so another one must move the clock or the waits would
  // not end. At 25 ms a tick, 76200 ms takes at least 3048 ticks, roughly three seconds or more of
  // real time.
  std::thread ticker([&] {
    while (!stop) {
      clock.Advance(25);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const std::string frame = "frame";
  CQVSPLiveClient::ReceiverCallBackProc(frame.data(), 5, &client);
  stop = true;
  // Joined before leaving the scope: the thread uses the local clock and flag, and destroying a
  // joinable std::thread ends the program.
  ticker.join();
  EXPECT_TRUE(log.frames.empty());
  // 1 read before the first sleep, 1 after each of the 38 sleeps.
  ASSERT_EQ(log.readAt.size(), 39u);
  for (size_t i = 1; i < log.readAt.size(); ++i) {
    // Sleep 1 wants 300 and sleep 27 wants 300 + 100 * 26 = 2900. Sleeps 28 to 38 want 3000 each.
    const uint64_t want = i <= 27 ? 300 + 100 * (i - 1) : 3000;
    const uint64_t slept = log.readAt[i] - log.readAt[i - 1];
    // Real waits run in slices, so a sleep may end a slice late: at least.
    EXPECT_GE(slept, want) << "sleep " << i;
  }
  EXPECT_GE(log.readAt.back() - log.readAt.front(), 76200u);
}

namespace {
// Collects what the client hands its owner. The callbacks are static to fit plain function
// pointers and get the object back through the user pointer.
struct Delivered {
  std::vector<std::vector<int>> video;  // channel, width, height
  std::vector<std::vector<int>> audio;  // channel, bytes, channels, bits, rate
  static void Video(int ch, BYTE*, int w, int h, void* u) { static_cast<Delivered*>(u)->video.push_back({ch, w, h}); }
  static void Audio(int ch, BYTE*, int n, int c, int b, int r, void* u) {
    static_cast<Delivered*>(u)->audio.push_back({ch, n, c, b, r});
  }
};
}  // namespace

TEST_F(QvspLive, DecodedPicturesAndSoundReachTheOwner) {
  LiveCamera cam;
  cam.header = Header("H264");
  peer.SetCamera("c", cam);
  CQVSPLiveClient client;
  Configure(client);
  ASSERT_TRUE(client.Describe(CScriptedLivePeer::Url("c").c_str()));
  ASSERT_TRUE(client.CreateDecoder());
  BYTE pcm[32] = {};
  // Slot 0 tells the kind, 1 for a picture and 0 for sound. A picture has its width and height in
  // slots 2 and 3, and these are what the owner receives, not the 640 by 480 of GetVideoSize.
  DWORD video[16] = {1, 0, 352, 288};
  DWORD audio[16] = {};
  // No video callback: nothing at all.
  g_last->Deliver(pcm, 32, video, 0, 0);
  Delivered d;
  client.SetCallBack(Delivered::Video, nullptr, &d);
  g_last->Deliver(pcm, 32, audio, 0, 0);  // no audio callback
  video[6] = timeGetTime() - 5000;        // long past: at once
  g_last->Deliver(pcm, 32, video, 0, 0);
  client.SetCallBack(Delivered::Video, Delivered::Audio, &d);
  // Bits, channels and rate are all zero here, and the owner gets the defaults instead: 16 bits,
  // one channel, 16000.
  g_last->Deliver(pcm, 32, audio, 0, 0);
  // Slot 3 holds the bits per sample for sound. Nonzero values pass through unchanged, as the
  // 8-bit, two-channel, 8000 delivery shows.
  audio[3] = 8;
  g_last->Deliver(pcm, 20, audio, 2, 8000);
  // Kind 7 is neither picture nor sound, so it reaches no callback.
  DWORD other[16] = {7};
  g_last->Deliver(pcm, 20, other, 2, 8000);
  // One picture and two sounds: what was delivered before its callback was set is dropped and does
  // not turn up later.
  ASSERT_EQ(d.video.size(), 1u);
  EXPECT_EQ(d.video[0], std::vector<int>({3, 352, 288}));
  ASSERT_EQ(d.audio.size(), 2u);
  EXPECT_EQ(d.audio[0], std::vector<int>({3, 32, 1, 16, 16000}));
  EXPECT_EQ(d.audio[1], std::vector<int>({3, 20, 2, 8, 8000}));
}
