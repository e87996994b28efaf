// The frame callback with hand-made frames: header layouts byte for byte,
// statistics on a moved clock, audio gathering, lock order and isolation of
// the channels.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "camera/support/CameraTestEnv.h"
#include "core/CoreTestUtil.h"
#include "formats/ZyloHeader.h"

namespace cameratest {
namespace {

Bytes JpegFrame(size_t size) {
  Bytes f(size, 0x5A);
  f[0] = 0xFF;
  f[1] = 0xD8;
  return f;
}

const Bytes kJpeg = JpegFrame(1000);

// A replay driver on channel ch that the test feeds frame by frame.
std::unique_ptr<CReplayIPCam> Manual(long ch, std::shared_ptr<ReplaySource> source) {
  source->startReceiver = false;
  const std::string host = "manual-" + std::to_string(ch);
  RegisterSource(host, source);
  std::unique_ptr<CReplayIPCam> cam(new CReplayIPCam);
  LITE_CONNECT_PARAM record = ReplayRecord(ch, host, kReplayFamily);
  EXPECT_TRUE(cam->OnConnectBase(&record));
  return cam;
}

std::shared_ptr<ReplaySource> Mjpeg() {
  auto s = std::make_shared<ReplaySource>();
  s->codec = COMPRESS_MJPEG;
  return s;
}

TEST_F(CameraTest, PacketAndStreamHeadersByteForByte) {
  g_CameraName.Set(0, "Front door");
  g_IMVCameraPosition.Set(0, "Ceiling");
  auto cam = Manual(0, Mjpeg());
  const Bytes frame = JpegFrame(1000);
  cam->Deliver(frame, false);
  m_clock.Advance(40);
  cam->Deliver(frame, false);

  const BYTE stream[16] = {'Q', 'V', 'M', 'J', 2, 0, 0x40, 0x01, 0xF0, 0x00, 30, 0, 0x00, 0x20, 0, 0};
  const Bytes live = MainPool()->GetHeader(0);
  ASSERT_EQ(64u, live.size());
  EXPECT_EQ(0, memcmp(stream, live.data(), 16));
  EXPECT_EQ(Bytes(48, 0), Bytes(live.begin() + 16, live.end()));  // sent with no name
  ZyloFileHeader shortHeader;
  memcpy(&shortHeader, live.data(), sizeof(shortHeader));
  EXPECT_EQ(320, shortHeader.width);
  EXPECT_EQ(240, shortHeader.height);

  const Bytes stored = g_pRecordFileManager->GetFileHeader(0);
  ASSERT_EQ(64u, stored.size());
  EXPECT_EQ(0, memcmp(stream, stored.data(), 16));
  EXPECT_EQ("Front door", std::string(reinterpret_cast<const char*>(&stored[16])));
  EXPECT_EQ(0, stored[62]);
  EXPECT_EQ('N', stored[63]);

  const std::vector<CRecordedPacket> packets = VideoPackets(0);
  ASSERT_EQ(2u, packets.size());
  const BYTE first[12] = {0xFF, 0x01, 0x01, 0x00, 0, 0, 0, 0, 0xE8, 0x03, 0, 0};
  const BYTE second[12] = {0xFF, 0x01, 0x01, 0x00, 40, 0, 0, 0, 0xE8, 0x03, 0, 0};
  EXPECT_EQ(0, memcmp(first, packets[0].bytes.data(), 12));
  EXPECT_EQ(0, memcmp(second, packets[1].bytes.data(), 12));
  EXPECT_EQ(12u + 1000u, packets[1].bytes.size());
  const std::vector<H264Packet> pool = MainPool()->GetPackets(0);
  ASSERT_EQ(2u, pool.size());
  EXPECT_EQ(40u, pool[1].dwTimestamp);
  EXPECT_TRUE(pool[1].bSyncPoint);
}

// A driver that reports its connection only after its first frames went
// through: the one stream header of the connection already has the lens bits.
TEST_F(CameraTest, LensBitsAreInTheFirstStreamHeaderOfAConnection) {
  g_IMVCameraPosition.Set(4, "Ceiling");
  auto source = Mjpeg();
  source->frames = {kJpeg, kJpeg};
  source->connectWaitsForFrames = true;
  auto cam = Play(4, source);
  const Bytes headers[] = {MainPool()->GetHeader(4), g_pRecordFileManager->GetFileHeader(4)};
  for (const Bytes& header : headers) {
    ASSERT_EQ(sizeof(ZyloFileHeaderExt), header.size());
    ZyloFileHeaderExt h;
    memcpy(&h, header.data(), sizeof(h));
    EXPECT_EQ(ZYLO_OSD_LENS_CEILING, h.osd_flag & ZYLO_OSD_LENS_MASK);
  }
  g_IMVCameraPosition.Set(4, "Disable");
}

// A receiver that knows each picture's own time (the RTSP source: the
// camera's RTP times on the tick count): the header times follow it, so a
// backlog read in one burst keeps its spacing; a time after arrival, one
// lagging past the bound or one going back counts by arrival.
TEST_F(CameraTest, HeaderTimesFollowThePicturesOwnTimesWithinTheBound) {
  struct Picture {
    DWORD advanceMs;  // of the clock, before the picture arrives
    int lagMs;        // its own time before its arrival (negative: after)
  };
  struct Case {
    const char* name;
    std::vector<Picture> pictures;
    std::vector<DWORD> expect;
  };
  const int bound = static_cast<int>(kMaxPictureLagMs);
  const Case cases[] = {
      {"a backlog read in one burst", {{0, 0}, {40, 0}, {1000, 960}, {0, 920}, {0, 880}}, {0, 40, 40, 40, 40}},
      {"a time after arrival", {{0, 0}, {40, 0}, {40, -5000}, {40, 0}}, {0, 40, 40, 40}},
      {"a lag past the bound", {{0, 0}, {40, 0}, {40, bound + 1}, {40, 0}}, {0, 40, 40, 40}},
      {"a time going back", {{0, 0}, {40, 0}, {40, 200}, {40, 0}}, {0, 40, 40, 40}},
      {"arrival times", {{0, 0}, {40, 0}, {25, 0}}, {0, 40, 25}},
  };
  long ch = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cam = Manual(ch, Mjpeg());
    for (const Picture& p : c.pictures) {
      m_clock.Advance(p.advanceMs);
      cam->Deliver(kJpeg, false, GetMsCount() - static_cast<DWORD>(p.lagMs));
    }
    std::vector<DWORD> got;
    for (const CRecordedPacket& packet : VideoPackets(ch)) got.push_back(HeaderTimeStamp(packet.bytes));
    EXPECT_EQ(got, c.expect);
    ++ch;
  }
}

TEST_F(CameraTest, PacketOffsetIsAddedToTheSizeField) {
  auto source = Mjpeg();
  source->packetOffset = -16;
  auto cam = Manual(0, source);
  cam->Deliver(JpegFrame(100), false);
  const std::vector<CRecordedPacket> packets = VideoPackets(0);
  ASSERT_EQ(1u, packets.size());
  EXPECT_EQ(84u, HeaderSize(packets[0].bytes));
}

// 40 frames of 1000 bytes in a window of 4000 ms: 10 frames/s, 80 kbit/s.
TEST_F(CameraTest, StatisticsOverTheWindow) {
  auto cam = Manual(5, Mjpeg());
  for (int i = 0; i < 39; ++i) {
    cam->Deliver(kJpeg, false);
    m_clock.Advance(i < 38 ? 75 : 4000 - 38 * 75);
  }
  EXPECT_EQ(0.0f, g_statInfo.g_fCallbackFramerate[5].load());
  EXPECT_EQ(39u, g_statInfo.g_dwCallbackRecvFrameCount[5].load());
  cam->Deliver(kJpeg, false);
  EXPECT_FLOAT_EQ(10.0f, g_statInfo.g_fCallbackFramerate[5].load());
  EXPECT_FLOAT_EQ(80.0f, g_statInfo.g_fCallbackBitrate[5].load());
  EXPECT_EQ(0u, g_statInfo.g_dwCallbackRecvFrameCount[5].load());
  EXPECT_EQ(0u, g_statInfo.g_dwCallbackRecvFrameSize[5].load());
}

// Counting every second frame is per camera: two such cameras interleaved
// each count half of their own frames.
TEST_F(CameraTest, EverySecondFrameCountIsPerCamera) {
  auto a = Mjpeg();
  a->fullD1OverCount = TRUE;
  auto b = Mjpeg();
  b->fullD1OverCount = TRUE;
  auto camA = Manual(0, a);
  auto camB = Manual(1, b);
  for (int i = 0; i < 40; ++i) {
    camA->Deliver(kJpeg, false);
    camB->Deliver(kJpeg, false);
  }
  EXPECT_EQ(20u, g_statInfo.g_dwCallbackRecvFrameCount[0].load());
  EXPECT_EQ(20u, g_statInfo.g_dwCallbackRecvFrameCount[1].load());
  EXPECT_EQ(40000u, g_statInfo.g_dwCallbackRecvFrameSize[0].load());
}

// One H.264 slice as a camera hands it over: start code, NAL header, then
// first_mb_in_slice and slice_type in Exp-Golomb code (I slices of an IDR
// picture, P slices otherwise), then filler.
Bytes H264Slice(bool key, bool firstOfPicture) {
  Bytes f = {0, 0, 0, 1, static_cast<BYTE>(key ? 0x65 : 0x41)};
  if (key) f.push_back(firstOfPicture ? 0x88 : 0x42);  // mb 0 or 1, type 7
  else f.push_back(firstOfPicture ? 0x98 : 0x46);      // mb 0 or 1, type 5
  f.resize(200, 0x5A);
  return f;
}

// The frame rate counts pictures, not frames handed over: a camera that
// codes each picture as three slices hands over three frames a picture, and
// only the first (first_mb_in_slice 0) starts one. The full-D1 rule still
// halves the count: those cameras send each field as a picture of its own.
TEST_F(CameraTest, FrameRateCountsPicturesNotSlices) {
  struct Case {
    const char* what;
    int slices;  // per picture
    BOOL fullD1;
    DWORD paceMs;  // between pictures
  } cases[] = {
      {"one slice a picture", 1, FALSE, 40},
      {"three slices a picture", 3, FALSE, 40},
      {"full D1: fields of one slice", 1, TRUE, 20},
      {"full D1: fields of three slices", 3, TRUE, 20},
  };
  long ch = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto source = std::make_shared<ReplaySource>();
    source->codec = COMPRESS_H264;
    source->fullD1OverCount = c.fullD1;
    auto cam = Manual(ch, source);
    int pictures = 0;
    for (; pictures < 400 && g_statInfo.g_fCallbackFramerate[ch].load() == 0.0f; ++pictures) {
      for (int s = 0; s < c.slices; ++s) cam->Deliver(H264Slice(pictures % 25 == 0, s == 0), false);
      m_clock.Advance(c.paceMs);
    }
    // 25 pictures a second whatever the slices; every byte still counts.
    EXPECT_NEAR(25.0, g_statInfo.g_fCallbackFramerate[ch].load(), 1.0);
    EXPECT_NEAR(c.slices * 200 * 8.0 / c.paceMs, g_statInfo.g_fCallbackBitrate[ch].load(), 5.0);
    ++ch;
  }
}

std::vector<CRecordedPacket> AudioPackets(long ch) {
  std::vector<CRecordedPacket> out;
  for (CRecordedPacket& p : RecordedPackets(ch)) {
    if (p.isAudio) out.push_back(p);
  }
  return out;
}

TEST_F(CameraTest, AudioIsGatheredFiveToAPacketAndSwapped) {
  auto source = Mjpeg();
  source->audioType = kPACKET_TYPE_A8KPCM_REV;
  source->audioPackageCount = 5;
  auto cam = Manual(6, source);
  const Bytes pcm = {0x01, 0x02, 0x03, 0x04};
  cam->Deliver(pcm, true);  // before the first I-frame: dropped
  cam->Deliver(JpegFrame(50), false);
  for (int i = 0; i < 4; ++i) cam->Deliver(pcm, true);
  EXPECT_TRUE(AudioPackets(6).empty());
  cam->Deliver(pcm, true);
  const std::vector<CRecordedPacket> audio = AudioPackets(6);
  ASSERT_EQ(1u, audio.size());
  const BYTE header[12] = {0xFF, 0x01, 0x01, 0x10, 0, 0, 0, 0, 20, 0, 0, 0};
  EXPECT_EQ(0, memcmp(header, audio[0].bytes.data(), 12));
  Bytes expected;
  for (int i = 0; i < 5; ++i) expected.insert(expected.end(), {0x02, 0x01, 0x04, 0x03});
  EXPECT_EQ(expected, Bytes(audio[0].bytes.begin() + 12, audio[0].bytes.end()));
  const std::vector<H264Packet> live = MainPool()->GetPackets(6);
  ASSERT_EQ(2u, live.size());
  EXPECT_EQ(HeaderType(audio[0].bytes), live[1].packetType);
  EXPECT_TRUE(live[1].bSyncPoint);
  EXPECT_EQ(kRECORDING_STATUS_NONE, live[1].eRecordingStatus);
}

// Frames gathered under a larger packet count stay in the buffer when the
// driver reconnects with a smaller one: the buffer grows for what is
// appended, not only for count x length.
TEST_F(CameraTest, AudioBufferAlwaysHasRoomForWhatIsAppended) {
  auto source = Mjpeg();
  source->audioType = kPACKET_TYPE_AG711_ALAW;
  source->audioPackageCount = 5;
  auto cam = Manual(7, source);
  cam->Deliver(JpegFrame(50), false);
  const Bytes big(400, 0x33);
  for (int i = 0; i < 4; ++i) cam->Deliver(big, true);
  source->audioPackageCount = 1;
  LITE_CONNECT_PARAM record = ReplayRecord(7, "manual-7", kReplayFamily);
  ASSERT_TRUE(cam->OnConnectBase(&record));
  cam->Deliver(JpegFrame(50), false);
  cam->Deliver(Bytes(100, 0x44), true);
  const std::vector<CRecordedPacket> audio = AudioPackets(7);
  ASSERT_EQ(1u, audio.size());
  EXPECT_EQ(1700u, HeaderSize(audio[0].bytes));
  EXPECT_EQ(0x44, audio[0].bytes.back());
}

// After DataCallbackClose a receiver that still runs cannot reach a released
// buffer: audio is dropped, video still flows.
TEST_F(CameraTest, CloseWhileReceiversRunDropsAudioSafely) {
  auto source = Mjpeg();
  source->audioType = kPACKET_TYPE_AG711_MULAW;
  source->audioPackageCount = 3;
  source->paceMs = 1;
  for (int i = 0; i < 400; ++i) {
    source->frames.push_back(i % 2 ? Bytes(160, 0x7F) : JpegFrame(300));
    source->isAudio.push_back(i % 2 == 1);
  }
  RegisterSource("closing", source);
  CReplayIPCam cam;
  LITE_CONNECT_PARAM record = ReplayRecord(0, "closing", kReplayFamily);
  ASSERT_TRUE(cam.OnConnectBase(&record));
  SleepMs(50);
  DataCallbackClose();
  const size_t audioAtClose = AudioPackets(0).size();
  ASSERT_TRUE(cam.WaitPlayed(20000));
  EXPECT_LE(AudioPackets(0).size(), audioAtClose + 1);  // one may have been in flight
  EXPECT_EQ(200u, VideoPackets(0).size());
  cam.OnDisconnectBase();
  DataCallbackInitial();
}

struct LockProbe {
  CReplayIPCam* cam = nullptr;
  std::atomic<int> poolCalls{0};
  std::atomic<int> recordCalls{0};
  std::atomic<int> violations{0};
};

// Lock order on the frame path: the camera's data lock is held while the
// pool's lock, then (after it was released) the record store's lock is taken.
TEST_F(CameraTest, FramePathTakesDataLockThenPoolThenRecordLock) {
  auto source = Mjpeg();
  source->audioType = kPACKET_TYPE_AG711_MULAW;
  for (int i = 0; i < 60; ++i) {
    source->frames.push_back(i % 3 == 2 ? Bytes(80, 1) : JpegFrame(200));
    source->isAudio.push_back(i % 3 == 2);
  }
  source->startReceiver = false;
  RegisterSource("locks", source);
  CReplayIPCam cam;
  static LockProbe probe;
  probe.cam = &cam;
  MainPool()->SetPutProbe(
      [](int ch, void* ctx) {
        LockProbe* p = static_cast<LockProbe*>(ctx);
        if (ch != 1) return;
        ++p->poolCalls;
        if (p->cam->GetCsData()->Lockable() || g_pRecordFileManager->IsChannelLocked(1)) ++p->violations;
      },
      &probe);
  g_pRecordFileManager->SetPacketProbe(
      [](long ch, void* ctx) {
        LockProbe* p = static_cast<LockProbe*>(ctx);
        if (ch != 1) return;
        ++p->recordCalls;
        if (p->cam->GetCsData()->Lockable() || g_pQvspServer->GetLiveSource(kLiveSourceOriginal)->IsLocked()) {
          ++p->violations;
        }
      },
      &probe);
  source->startReceiver = true;
  LITE_CONNECT_PARAM record = ReplayRecord(1, "locks", kReplayFamily);
  ASSERT_TRUE(cam.OnConnectBase(&record));
  ASSERT_TRUE(cam.WaitPlayed(20000));
  cam.OnDisconnectBase();
  MainPool()->SetPutProbe(nullptr, nullptr);
  g_pRecordFileManager->SetPacketProbe(nullptr, nullptr);
  EXPECT_EQ(61, probe.poolCalls.load());  // the stream header, 40 video, 20 audio
  EXPECT_EQ(61, probe.recordCalls.load());
  EXPECT_EQ(0, probe.violations.load());
}

struct StallProbe {
  CQvEvent release{TRUE};
  CQvEvent stalled{TRUE};
};

// A record sink that stalls on one channel holds up only that channel.
TEST_F(CameraTest, StalledRecordSinkDoesNotStallOtherChannels) {
  static StallProbe stall;
  g_pRecordFileManager->SetPacketProbe(
      [](long ch, void* ctx) {
        StallProbe* s = static_cast<StallProbe*>(ctx);
        if (ch != 0) return;
        s->stalled.Set();
        s->release.Wait(INFINITE);
      },
      &stall);
  auto slow = Mjpeg();
  auto fast = Mjpeg();
  for (int i = 0; i < 50; ++i) {
    slow->frames.push_back(JpegFrame(500));
    fast->frames.push_back(JpegFrame(500));
  }
  RegisterSource("slow", slow);
  RegisterSource("fast", fast);
  CReplayIPCam camSlow;
  CReplayIPCam camFast;
  LITE_CONNECT_PARAM recSlow = ReplayRecord(0, "slow", kReplayFamily);
  LITE_CONNECT_PARAM recFast = ReplayRecord(1, "fast", kReplayFamily);
  ASSERT_TRUE(camSlow.OnConnectBase(&recSlow));
  ASSERT_TRUE(stall.stalled.Wait(10000));
  ASSERT_TRUE(camFast.OnConnectBase(&recFast));
  EXPECT_TRUE(camFast.WaitPlayed(10000));
  EXPECT_EQ(50u, VideoPackets(1).size());
  EXPECT_EQ(50u, MainPool()->PutCount(1));
  EXPECT_FALSE(camSlow.WaitPlayed(0));
  stall.release.Set();
  EXPECT_TRUE(camSlow.WaitPlayed(10000));
  g_pRecordFileManager->SetPacketProbe(nullptr, nullptr);
  EXPECT_EQ(50u, VideoPackets(0).size());
}

// MPEG-4 cameras whose I-frames lack their configuration in one way or
// another: the configuration frame fills the cache, the quirk's I-frames get
// it in front, other frames go out unchanged.
struct Mpeg4Quirk {
  const char* name;
  void (*set)(ReplaySource&);
  std::vector<Bytes> frames;
  Bytes cache;
  std::vector<int> headerLengths;
};

TEST_F(CameraTest, Mpeg4QuirksPutTheCachedConfigurationInFront) {
  const Bytes vos = {0, 0, 1, 0xB0, 0x01, 0, 0, 1, 0xB5, 0x09};
  const Bytes vol = {0, 0, 1, 0x20, 0xAA, 0xBB, 0xCC};
  const Bytes gov = {0, 0, 1, 0xB3, 0x10, 0x20};
  const Bytes iPlane = {0, 0, 1, 0xB6, 0x10, 0x77, 0x77};
  const Bytes pPlane = {0, 0, 1, 0xB6, 0x50, 0x66};
  const Bytes user = {0, 0, 1, 0xB2, 'h', 'i'};
  const Bytes object = {0, 0, 1, 0x00};
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const Mpeg4Quirk cases[] = {
      {"plane without header",
       [](ReplaySource& s) { s.iFrameNoHeaderB6 = TRUE; },
       {cat({vos, iPlane}), iPlane, pPlane},
       vos,
       {12, 12 + 10, 12}},
      {"user data first",
       [](ReplaySource& s) { s.iFrameNoHeaderB2 = TRUE; },
       {cat({vos, gov, iPlane}), cat({user, iPlane}), pPlane},
       vos,
       {12, 12 + 10, 12}},
      {"object start code",
       [](ReplaySource& s) { s.iFrameNoHeaderB0 = TRUE; },
       {cat({object, vol, gov, iPlane}), cat({gov, iPlane}), pPlane},
       cat({object, vol}),
       {12, 12 + 11, 12}},
      {"layer header in first frame",
       [](ReplaySource& s) { s.iFrameHeaderInFirstFrame = TRUE; },
       {cat({vos, vol, gov, iPlane}), cat({gov, iPlane}), pPlane},
       cat({vol, gov, iPlane}),
       {12, 12 + 20, 12}},
      {"no quirk", [](ReplaySource&) {}, {cat({vos, gov, iPlane}), cat({user, iPlane}), pPlane}, vos, {12, 12, 12}},
  };
  long ch = 0;
  for (const Mpeg4Quirk& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = std::make_shared<ReplaySource>();
    source->codec = COMPRESS_MPEG4;
    c.set(*source);
    auto cam = Manual(ch, source);
    for (const Bytes& f : c.frames) cam->Deliver(f, false);
    const std::vector<CRecordedPacket> packets = VideoPackets(ch);
    ASSERT_EQ(c.frames.size(), packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
      EXPECT_EQ(c.headerLengths[i], packets[i].headerLength) << i;
      const size_t added = packets[i].headerLength - 12;
      EXPECT_EQ(added + c.frames[i].size(), HeaderSize(packets[i].bytes));
      if (added) {
        EXPECT_EQ(c.cache, Bytes(packets[i].bytes.begin() + 12, packets[i].bytes.begin() + 12 + added));
      }
    }
    ++ch;
  }
}

TEST_F(CameraTest, SantecParameterSetsAreFoundFromTheShift) {
  Bytes frame(600, 0x55);
  const BYTE sps[] = {0, 0, 0, 1, 0x67};
  memcpy(&frame[20], sps, 5);
  memcpy(&frame[20 + 14], sps, 4);
  frame[20 + 18] = 0x68;
  EXPECT_EQ(34, SantecH264HeaderShift(frame.data()));
  memset(&frame[34], 0x55, 5);
  memcpy(&frame[100], sps, 5);
  EXPECT_EQ(100, SantecH264HeaderShift(frame.data()));
  memset(&frame[20], 0x55, 5);  // only one SPS left
  EXPECT_EQ(0, SantecH264HeaderShift(frame.data()));
  Bytes none(600, 0x55);
  EXPECT_EQ(0, SantecH264HeaderShift(none.data()));
}

TEST_F(CameraTest, NullCameraAndChannelOutOfRangeAreDropped) {
  const int before = coretest::AssertLines();
  Bytes frame = JpegFrame(10);
  DataCallback(frame.data(), frame.size(), FALSE, 0, nullptr);
  EXPECT_EQ(before + 1, coretest::AssertLines());
  auto cam = Manual(MAX_NUM_OF_IPCAM, Mjpeg());
  cam->Deliver(frame, false);
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) EXPECT_EQ(0u, MainPool()->PutCount(ch));
  EXPECT_EQ(0u, g_statInfo.g_dwCallbackRecvFrameSize[0].load());
}

}  // namespace
}  // namespace cameratest
