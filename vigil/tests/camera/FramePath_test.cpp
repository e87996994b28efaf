// The frame path with real encoded streams: frames made by ffmpeg, replayed
// by the replay camera's receiver thread into DataCallback, checked against
// ffprobe and against what reached the live pool and the record store.
#include <gtest/gtest.h>

#include <algorithm>

#include "camera/support/CameraTestEnv.h"
#include "formats/ZyloHeader.h"
#include "formats/RecordFileReader.h"
#include "record/RecordStoreCheck.h"
#include "record/RecordingHelper.h"
#include "support/TestRoot.h"

namespace cameratest {
namespace {

#define REQUIRE_FFMPEG() \
  if (!vigiltest::HaveTool("ffmpeg") || !vigiltest::HaveTool("ffprobe")) { \
    GTEST_SKIP() << "ffmpeg/ffprobe missing (scripts/deps/test-monitor.txt)"; \
  }

PacketType TypeOf(char pictType) { return pictType == 'I' ? kPACKET_TYPE_I : kPACKET_TYPE_P; }

struct VideoClip {
  std::string types;  // ffprobe's picture types
  std::vector<Bytes> frames;
};

VideoClip MakeClip(const std::string& dir, Media kind, bool separateParameterSets = false) {
  VideoClip clip;
  const std::string path = MakeMedia(dir, kind);
  EXPECT_FALSE(path.empty());
  clip.types = ProbeFrameTypes(path);
  const Bytes stream = ReadBytes(path);
  switch (kind) {
    case Media::kH264:
    case Media::kH264FourSlices: clip.frames = SplitH264(stream, separateParameterSets); break;
    case Media::kMpeg4: clip.frames = SplitMpeg4(stream); break;
    default: clip.frames = SplitMjpeg(stream); break;
  }
  return clip;
}

std::shared_ptr<ReplaySource> SourceOf(eCompressType codec, const std::vector<Bytes>& frames) {
  auto source = std::make_shared<ReplaySource>();
  source->codec = codec;
  source->frames = frames;
  return source;
}

struct CodecCase {
  const char* name;
  Media media;
  eCompressType codec;
  const char* tag;
};

void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class FrameTypingTest : public CameraTest, public ::testing::WithParamInterface<CodecCase> {};

// Every frame is typed as ffprobe types it, reaches the pool and the record
// store once, in order, after one stream header, and lands in the record
// file as handed over.
TEST_P(FrameTypingTest, TypesMatchFfprobeAndEveryFrameArrivesOnce) {
  REQUIRE_FFMPEG();
  const CodecCase& c = GetParam();
  const VideoClip clip = MakeClip(m_root.Dir(), c.media);
  ASSERT_GE(clip.types.size(), 20u);
  ASSERT_EQ(clip.frames.size(), clip.types.size());
  if (c.media == Media::kMjpeg) {
    EXPECT_EQ(std::string(clip.types.size(), 'I'), clip.types);
  } else {
    EXPECT_NE(std::string::npos, clip.types.find('P'));
  }

  auto cam = Play(0, SourceOf(c.codec, clip.frames));

  const std::vector<CRecordedPacket> recorded = VideoPackets(0);
  ASSERT_EQ(clip.types.size(), recorded.size());
  EXPECT_EQ(clip.types.size(), MainPool()->PutCount(0));
  for (size_t i = 0; i < recorded.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TypeOf(clip.types[i]), recorded[i].type);
    EXPECT_EQ(TypeOf(clip.types[i]), HeaderType(recorded[i].bytes));
    EXPECT_EQ(clip.frames[i].size(), HeaderSize(recorded[i].bytes));
    EXPECT_TRUE(
        std::equal(clip.frames[i].begin(), clip.frames[i].end(), recorded[i].bytes.begin() + recorded[i].headerLength));
  }
  EXPECT_EQ(1, g_pRecordFileManager->GetHeaderCount(0));
  const Bytes header = MainPool()->GetHeader(0);
  ASSERT_EQ(64u, header.size());
  EXPECT_EQ(std::string(c.tag), std::string(header.begin(), header.begin() + 4));
  EXPECT_EQ(qvCamConnected, g_systemInfo->GetConnectionStatus(0));

  // The record file holds the stream header and every packet byte for byte.
  g_pRecordFileManager->Stop(0);
  const std::string store = m_root.Path("/mnt/HD/HD_a2/VIDEODATA");
  const std::vector<std::string> files = ListChannelRecordFiles(store.c_str(), 0, true);
  ASSERT_EQ(1u, files.size());
  const std::string path = store + "/" + files[0];
  RecordFileScan scan;
  ASSERT_TRUE(ScanRecordFile(path.c_str(), scan));
  EXPECT_EQ(0, memcmp(scan.header, c.tag, 4));
  ASSERT_EQ(recorded.size(), scan.packets.size());
  FILE* file = fopen(path.c_str(), "rb");
  for (size_t i = 0; i < recorded.size(); ++i) {
    Bytes bytes;
    ASSERT_TRUE(ReadRecordPacket(file, scan.packets[i], bytes));
    EXPECT_TRUE(bytes == recorded[i].bytes) << "packet " << i;
  }
  fclose(file);
  std::vector<std::string> findings;
  EXPECT_TRUE(CheckRecordStore(store.c_str(), RecordCheckOptions(), findings)) << findings[0];
  // Each type function agrees with ffprobe on its own, too.
  for (size_t i = 0; i < clip.frames.size() && c.media != Media::kMjpeg; ++i) {
    const Bytes& f = clip.frames[i];
    const DWORD t = c.media == Media::kH264 ? CIPCamBaseLite::H264FrameType(f.data(), f.size())
                                            : CIPCamBaseLite::GetMpeg4FrameType(f.data(), f.size());
    EXPECT_EQ(TypeOf(clip.types[i]), t) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, FrameTypingTest,
                         ::testing::Values(CodecCase{"H264", Media::kH264, COMPRESS_H264, "H264"},
                                           CodecCase{"MPEG4", Media::kMpeg4, COMPRESS_MPEG4, "QVM4"},
                                           CodecCase{"MJPEG", Media::kMjpeg, COMPRESS_MJPEG, "QVMJ"}),
                         [](const ::testing::TestParamInfo<CodecCase>& info) { return info.param.name; });

// A stream joined in the middle of a group: nothing reaches either sink
// before the first I-frame; one stream header follows every connect.
TEST_F(CameraTest, NothingBeforeTheFirstIFrameAndOneHeaderPerConnect) {
  REQUIRE_FFMPEG();
  const VideoClip clip = MakeClip(m_root.Dir(), Media::kH264);
  const size_t firstI = clip.types.find('I', 3);
  ASSERT_NE(std::string::npos, firstI);
  std::vector<Bytes> late(clip.frames.begin() + 3, clip.frames.end());
  auto source = SourceOf(COMPRESS_H264, late);
  RegisterSource("late", source);
  CReplayIPCam cam;
  LITE_CONNECT_PARAM record = ReplayRecord(2, "late", kReplayFamily);

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(cam.OnConnectBase(&record));
    ASSERT_TRUE(cam.WaitPlayed(20000));
    ASSERT_TRUE(cam.OnDisconnectBase());
    const size_t expected = round * (clip.frames.size() - firstI);
    const std::vector<CRecordedPacket> recorded = VideoPackets(2);
    ASSERT_EQ(expected, recorded.size());
    EXPECT_EQ(kPACKET_TYPE_I, recorded[expected - (clip.frames.size() - firstI)].type);
    EXPECT_EQ(expected, MainPool()->PutCount(2));
    EXPECT_EQ(round, g_pRecordFileManager->GetHeaderCount(2));
  }
}

// With parameter sets in frames of their own, every I-frame goes out with
// the cached SPS and PPS in front and a size that counts them.
TEST_F(CameraTest, H264IFramesCarryTheCachedParameterSets) {
  REQUIRE_FFMPEG();
  const VideoClip clip = MakeClip(m_root.Dir(), Media::kH264, true);
  ASSERT_EQ(0x67, clip.frames[0][4]);  // SPS then PPS, alone
  const Bytes& ps = clip.frames[0];
  size_t ppsAt = 4;
  while (!(ps[ppsAt] == 0 && ps[ppsAt + 1] == 0 && ps[ppsAt + 2] == 0 && ps[ppsAt + 3] == 1)) ++ppsAt;
  auto source = SourceOf(COMPRESS_H264, clip.frames);
  source->h264IFrameNoHeader = TRUE;
  auto cam = Play(1, source);

  const std::vector<CRecordedPacket> recorded = VideoPackets(1);
  ASSERT_EQ(clip.types.size(), recorded.size());  // the parameter-set frame is not sent
  int iFrames = 0;
  size_t frame = 1;
  for (const CRecordedPacket& p : recorded) {
    while (clip.frames[frame][4] == 0x67) ++frame;
    const Bytes& payload = clip.frames[frame++];
    if (p.type == kPACKET_TYPE_I) {
      ++iFrames;
      ASSERT_EQ(12 + ps.size(), static_cast<size_t>(p.headerLength));
      EXPECT_TRUE(std::equal(ps.begin(), ps.begin() + ppsAt, p.bytes.begin() + 12));        // SPS
      EXPECT_TRUE(std::equal(ps.begin() + ppsAt, ps.end(), p.bytes.begin() + 12 + ppsAt));  // PPS
      EXPECT_EQ(ps.size() + payload.size(), HeaderSize(p.bytes));
    } else {
      EXPECT_EQ(12, p.headerLength);
      EXPECT_EQ(payload.size(), HeaderSize(p.bytes));
    }
  }
  EXPECT_GE(iFrames, 2);
}

// A camera that sends each slice of a picture as a frame of its own: the
// cached SPS and PPS go in front of the first slice of a key picture only,
// so the stored stream holds no parameter set between two slices of one
// picture (ffmpeg would end the picture there).
TEST_F(CameraTest, H264ParameterSetsGoBeforeAKeyPicturesFirstSliceOnly) {
  REQUIRE_FFMPEG();
  const VideoClip clip = MakeClip(m_root.Dir(), Media::kH264FourSlices, true);
  ASSERT_EQ(0x67, clip.frames[0][4]);
  std::vector<Bytes> slices;
  for (const Bytes& frame : clip.frames) {
    // One frame per NAL unit, each with its start code.
    size_t at = 0;
    while (at < frame.size()) {
      size_t next = at + 4;
      while (next + 4 <= frame.size() &&
             !(frame[next] == 0 && frame[next + 1] == 0 && frame[next + 2] == 0 && frame[next + 3] == 1))
        ++next;
      if (next + 4 > frame.size()) next = frame.size();
      const int type = frame[at + 4] & 0x1F;
      if (type != 7 && type != 8) slices.emplace_back(frame.begin() + at, frame.begin() + next);
      at = next;
    }
    if ((frame[4] & 0x1F) == 7) slices.push_back(frame);  // the parameter sets stay one frame
  }
  auto source = SourceOf(COMPRESS_H264, slices);
  source->h264IFrameNoHeader = TRUE;
  auto cam = Play(3, source);

  const std::vector<CRecordedPacket> recorded = VideoPackets(3);
  int firstSlices = 0, laterSlices = 0;
  for (const CRecordedPacket& p : recorded) {
    if (p.type != kPACKET_TYPE_I) continue;
    // The slice after the header and whatever was put in front of it.
    const BYTE* slice = p.bytes.data() + p.headerLength;
    const bool first = (slice[5] & 0x80) != 0;  // first_mb_in_slice is 0
    if (first) {
      ++firstSlices;
      EXPECT_GT(p.headerLength, 12) << "parameter sets in front";
      EXPECT_EQ(7, p.bytes[12 + 4] & 0x1F) << "the SPS first";
    } else {
      ++laterSlices;
      EXPECT_EQ(12, p.headerLength) << "a later slice of the same picture";
    }
  }
  EXPECT_GE(firstSlices, 2);
  EXPECT_GE(laterSlices, 3 * firstSlices);
}

// A camera that sends the MPEG-4 configuration only in its first frame:
// later I-frames begin with the group header (ffmpeg's repeated headers are
// cut off) and go out with the cached configuration in front, which rebuilds
// ffmpeg's own frame byte for byte.
TEST_F(CameraTest, Mpeg4GroupIFramesCarryTheCachedConfiguration) {
  REQUIRE_FFMPEG();
  const VideoClip clip = MakeClip(m_root.Dir(), Media::kMpeg4);
  auto groupAt = [](const Bytes& f) {
    for (size_t i = 0; i + 4 <= f.size(); ++i) {
      if (f[i] == 0 && f[i + 1] == 0 && f[i + 2] == 1 && f[i + 3] == 0xB3) return i;
    }
    return f.size();
  };
  ASSERT_EQ(0xB0, clip.frames[0][3]);
  const size_t config = groupAt(clip.frames[0]);
  std::vector<Bytes> sent = clip.frames;
  int cut = 0;
  for (size_t i = 1; i < sent.size(); ++i) {
    if (sent[i][3] != 0xB0) continue;
    sent[i].erase(sent[i].begin(), sent[i].begin() + groupAt(sent[i]));
    ASSERT_EQ(0xB3, sent[i][3]);
    ++cut;
  }
  ASSERT_GE(cut, 1);
  auto cam = Play(3, SourceOf(COMPRESS_MPEG4, sent));
  const std::vector<CRecordedPacket> recorded = VideoPackets(3);
  ASSERT_EQ(sent.size(), recorded.size());
  EXPECT_EQ(12, recorded[0].headerLength);  // sent unchanged
  for (size_t i = 1; i < recorded.size(); ++i) {
    SCOPED_TRACE(i);
    const CRecordedPacket& p = recorded[i];
    EXPECT_EQ(TypeOf(clip.types[i]), p.type);
    if (sent[i][3] != 0xB3) {
      EXPECT_EQ(12, p.headerLength);
      continue;
    }
    EXPECT_EQ(12 + config, static_cast<size_t>(p.headerLength));
    EXPECT_EQ(config + sent[i].size(), HeaderSize(p.bytes));
    EXPECT_EQ(clip.frames[i], Bytes(p.bytes.begin() + 12, p.bytes.end()));
  }
}

// Reversed 8-kHz PCM from ffmpeg, gathered five frames to a packet and byte
// swapped, is ffmpeg's little-endian PCM.
TEST_F(CameraTest, ReversedPcmIsGatheredAndSwappedIntoLittleEndian) {
  REQUIRE_FFMPEG();
  const Bytes be = ReadBytes(MakeMedia(m_root.Dir(), Media::kPcmS16BE));
  const Bytes le = ReadBytes(MakeMedia(m_root.Dir(), Media::kPcmS16LE));
  ASSERT_EQ(16000u, be.size());
  auto source = std::make_shared<ReplaySource>();
  source->codec = COMPRESS_MJPEG;
  source->audioType = kPACKET_TYPE_A8KPCM_REV;
  source->audioPackageCount = 5;
  source->frames.push_back({0xFF, 0xD8, 0xFF, 0xE0, 0x00});
  source->isAudio.push_back(false);
  for (size_t at = 0; at < be.size(); at += 320) {
    source->frames.emplace_back(be.begin() + at, be.begin() + at + 320);
    source->isAudio.push_back(true);
  }
  auto cam = Play(4, source);
  Bytes gathered;
  int packets = 0;
  for (const CRecordedPacket& p : RecordedPackets(4)) {
    if (!p.isAudio) continue;
    ++packets;
    EXPECT_EQ(kPACKET_TYPE_A8KPCM, p.type);
    EXPECT_EQ(1600u, HeaderSize(p.bytes));
    EXPECT_EQ(0u, HeaderTimeStamp(p.bytes));
    gathered.insert(gathered.end(), p.bytes.begin() + 12, p.bytes.end());
  }
  EXPECT_EQ(10, packets);
  EXPECT_TRUE(gathered == le);
}

}  // namespace
}  // namespace cameratest
