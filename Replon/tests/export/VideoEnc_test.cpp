// The clip export's encoders against ffprobe and libavformat.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "ExportMedia.h"
#include "Replon/export/ASFVideoEnc.h"
#include "Replon/export/AVIVideoEnc.h"
#include "Replon/export/AviWriter.h"
#include "support/TempFolder.h"
#include "camera/support/CameraTestMedia.h"

namespace replon {
namespace {

using exporttest::Bytes;

constexpr int kEncW = 320, kEncH = 240;

WaveFormat Pcm(int rate, int channels) {
  WaveFormat f;
  SetWaveFormat(f, channels, 16, rate);
  return f;
}

bool EncFileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Writes n decoded pictures 33 ms apart (and audio beside them when asked).
// Picture(.., 0) decoded: upright (its first row in memory, green 0, is the
// bottom) and the bar where it was.
void ExpectFirstPicture(const std::string& path) {
  const Bytes pic = exporttest::FirstPicture(path);
  ASSERT_EQ(pic.size(), static_cast<size_t>(kEncW) * kEncH * 3);
  auto at = [&](int x, int y, int c) { return static_cast<int>(pic[(static_cast<size_t>(y) * kEncW + x) * 3 + c]); };
  EXPECT_LT(at(kEncW / 2, kEncH - 4, 1), 40);
  EXPECT_GT(at(kEncW / 2, 4, 1), 200);
  EXPECT_GT(at(5, kEncH / 2, 0), 200);  // the bar: blue 250, red 20
  EXPECT_LT(at(5, kEncH / 2, 2), 60);
  EXPECT_GT(at(kEncW / 2, kEncH / 2, 2), 100);
}

void WritePictures(IVideoEnc& enc, int n, bool audio, int rate = 8000) {
  for (int i = 0; i < n; ++i) {
    const Bytes pic = exporttest::Picture(kEncW, kEncH, i);
    int32_t written = 0;
    ASSERT_TRUE(enc.AddVideoFrame(pic.data(), kEncW, kEncH, static_cast<uint32_t>(i * 33), written, 0)) << i;
    if (audio) {
      const Bytes pcm = exporttest::Tone(rate, 1, 33);
      ASSERT_TRUE(
          enc.AddAudioFrame(pcm.data(), static_cast<int>(pcm.size()), static_cast<uint32_t>(i * 33), written, FALSE));
    }
  }
}

TEST(AviVideoEncTest, MsVideo1FileOpensWithEveryFrameKeyAndAudio) {
  clienttest::CTempFolder dir("avienc");
  const std::string path = dir.Path() + "/c.avi";
  CAVIVideoEnc enc;
  enc.SetOption(2);
  ASSERT_TRUE(enc.Open(0, path, kEncW, kEncH, 30.0f, "", TRUE, TRUE, Pcm(8000, 1), 0));
  WritePictures(enc, 45, true);
  enc.Close();

  auto v = exporttest::ProbeStream(path, "v:0");
  EXPECT_EQ(v["codec_name"], "msvideo1");
  EXPECT_EQ(v["width"], "320");
  EXPECT_EQ(v["height"], "240");
  EXPECT_EQ(v["nb_read_packets"], "45");
  EXPECT_EQ(exporttest::DecodedFrames(path), 45);
  ExpectFirstPicture(path);
  const std::vector<std::string> flags = exporttest::PacketFlags(path);
  ASSERT_EQ(flags.size(), 45u);
  for (const std::string& f : flags) EXPECT_EQ(f[0], 'K');
  for (uint32_t f : exporttest::VideoIndexFlags(path)) EXPECT_EQ(f & 0x10, 0x10u);
  auto a = exporttest::ProbeStream(path, "a:0");
  EXPECT_EQ(a["codec_name"], "pcm_s16le");
  EXPECT_EQ(a["sample_rate"], "8000");
  EXPECT_EQ(a["channels"], "1");
  // The stamp's room: a JUNK chunk whose data takes 92 bytes below 4096.
  const Bytes file = exporttest::ReadFile(path);
  const std::string head(file.begin(), file.begin() + 4096);
  const size_t junk = head.rfind("JUNK");
  ASSERT_NE(junk, std::string::npos);
  EXPECT_LE(junk + 8 + 92, 4096u);
  EXPECT_GE(exporttest::Le32(file, junk + 4), 92u);
}

TEST(AviVideoEncTest, FrameRatePatch) {
  struct Case {
    uint32_t frames, lastMs, stored;
  } cases[] = {
      {300, 10500, 2848},  // 299 intervals of 35.1 ms
      {150, 5960, 2500},   // 25 a second, not 150 over 5 whole seconds
      {10, 900, 1000},     // under a second
      {0, 5000, 1},        // no frames
      {1, 0, 1},           // one frame: no interval
      {25, 1000, 2400},   {7, 2999, 200},
  };
  clienttest::CTempFolder dir("avirate");
  for (const Case& c : cases) {
    const std::string path = dir.Path() + "/r.avi";
    CAviWriter w;
    AviVideoFormat v;
    v.width = 16;
    v.height = 16;
    ASSERT_TRUE(w.Open(path, v, nullptr));
    ASSERT_TRUE(w.Close());
    PatchAviFrameRate(path, c.frames, c.lastMs);
    EXPECT_EQ(exporttest::Le32(exporttest::ReadFile(path), 132), c.stored) << c.frames << " frames to " << c.lastMs;
  }
  // Through the quick encoder: 300 frames, the last at 10500 ms.
  const std::string path = dir.Path() + "/q.avi";
  CQuickAVIVideoEnc enc;
  ASSERT_TRUE(enc.Open(0, path, 16, 16, 30.0f, "", TRUE, FALSE, WaveFormat(), FourCC("H264")));
  const uint8_t frame[5] = {0, 0, 0, 1, 0x65};
  int32_t written = 0;
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(enc.AddVideoFrame(frame, 16, 16, static_cast<uint32_t>(i * 10500 / 299), written, 5));
  }
  enc.Close();
  EXPECT_EQ(exporttest::Le32(exporttest::ReadFile(path), 132), 2848u);
}

TEST(AviVideoEncTest, QuickTagMap) {
  const struct {
    const char *in, *out;
  } cases[] = {{"M4NP", "MP4S"}, {"QVM4", "MP4S"}, {"ZYLO", "MP4S"},
               {"QVMJ", "MJPG"}, {"H264", "H264"}, {"MJPG", "MJPG"}};
  for (const auto& c : cases) EXPECT_EQ(MapQuickAviTag(FourCC(c.in)), FourCC(c.out)) << c.in;
}

// The recorded frames go in unchanged, under the stored tag, every one key.
TEST(AviVideoEncTest, QuickAviKeepsRecordedFrames) {
  clienttest::CTempFolder dir("quickavi");
  const struct {
    cameratest::Media media;
    const char *tag, *stored, *codec;
  } cases[] = {{cameratest::Media::kMpeg4, "M4NP", "MP4S", "mpeg4"},
               {cameratest::Media::kMjpeg, "QVMJ", "MJPG", "mjpeg"},
               {cameratest::Media::kH264, "H264", "H264", "h264"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string media = cameratest::MakeMedia(dir.Path(), c.media);
    ASSERT_FALSE(media.empty());
    const Bytes stream = cameratest::ReadBytes(media);
    std::vector<Bytes> frames = c.media == cameratest::Media::kMpeg4   ? cameratest::SplitMpeg4(stream)
                                : c.media == cameratest::Media::kMjpeg ? cameratest::SplitMjpeg(stream)
                                                                       : cameratest::SplitH264(stream, false);
    ASSERT_GT(frames.size(), 10u);
    const std::string path = dir.Path() + "/" + c.tag + ".avi";
    CQuickAVIVideoEnc enc;
    ASSERT_TRUE(enc.Open(0, path, kEncW, kEncH, 30.0f, "", TRUE, FALSE, WaveFormat(), FourCC(c.tag)));
    for (size_t i = 0; i < frames.size(); ++i) {
      int32_t written = 0;
      ASSERT_TRUE(enc.AddVideoFrame(frames[i].data(), kEncW, kEncH, static_cast<uint32_t>(i * 100), written,
                                    static_cast<int>(frames[i].size())));
      EXPECT_EQ(written, static_cast<int32_t>(frames[i].size()));
    }
    enc.Close();
    auto v = exporttest::ProbeStream(path, "v:0");
    EXPECT_EQ(v["codec_tag_string"], c.stored);
    EXPECT_EQ(v["codec_name"], c.codec);
    EXPECT_EQ(v["width"], "320");
    EXPECT_EQ(v["height"], "240");
    // ffprobe's own parser judges H.264 frames itself: the index is read.
    const std::vector<uint32_t> flags = exporttest::VideoIndexFlags(path);
    ASSERT_EQ(flags.size(), frames.size());
    for (uint32_t f : flags) EXPECT_EQ(f & 0x10, 0x10u);
    const std::vector<Bytes> packets = exporttest::VideoPackets(path);
    ASSERT_EQ(packets.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_TRUE(packets[i] == frames[i]) << "frame " << i;
    EXPECT_EQ(exporttest::DecodedFrames(path), static_cast<int>(frames.size()));
  }
}

// Recorded pictures stamped as they came make a mean rate off ffmpeg's grid
// of rates, onto which it rounds an AVI file's H.264: such a file reads to
// its end without a word, a picture a chunk.
TEST(AviVideoEncTest, QuickAviAtAnUnevenRateReadsWithoutAWord) {
  clienttest::CTempFolder dir("quickrate");
  const std::string media = cameratest::MakeMedia(dir.Path(), cameratest::Media::kH264);
  ASSERT_FALSE(media.empty());
  const std::vector<Bytes> clip = cameratest::SplitH264(cameratest::ReadBytes(media), false);
  // Repeated from its start, a key picture: whole intervals of 10.
  ASSERT_EQ(clip.size() % 10, 0u);
  const struct {
    size_t frames;
    uint32_t lastMs, stored;
  } cases[] = {
      {41, 3948, 1013},  // 10 a second for 4 s, the first picture a little late
      {41, 4000, 1000}, {20, 1848, 1028}, {61, 2400, 2500}, {61, 2430, 2469},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.frames) + " pictures to " + std::to_string(c.lastMs) + " ms");
    const std::string path = dir.Path() + "/u.avi";
    CQuickAVIVideoEnc enc;
    ASSERT_TRUE(enc.Open(0, path, kEncW, kEncH, 30.0f, "", TRUE, FALSE, WaveFormat(), FourCC("H264")));
    for (size_t i = 0; i < c.frames; ++i) {
      const Bytes& f = clip[i % clip.size()];
      int32_t written = 0;
      ASSERT_TRUE(enc.AddVideoFrame(f.data(), kEncW, kEncH, static_cast<uint32_t>(i * c.lastMs / (c.frames - 1)),
                                    written, static_cast<int>(f.size())));
    }
    enc.Close();
    EXPECT_EQ(exporttest::Le32(exporttest::ReadFile(path), 132), c.stored);
    int status = -1;
    EXPECT_EQ(exporttest::FfmpegSays(path, &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(exporttest::DecodedFrames(path), static_cast<int>(c.frames));
  }
}

// The audio format set while exporting lands at 252, 256, 276 and 296.
TEST(AviVideoEncTest, QuickAviAudioHeaderPatch) {
  clienttest::CTempFolder dir("quickaud");
  const std::string media = cameratest::MakeMedia(dir.Path(), cameratest::Media::kMjpeg);
  ASSERT_FALSE(media.empty());
  const std::vector<Bytes> frames = cameratest::SplitMjpeg(cameratest::ReadBytes(media));
  const std::string path = dir.Path() + "/a.avi";
  CQuickAVIVideoEnc enc;
  ASSERT_TRUE(enc.Open(0, path, kEncW, kEncH, 30.0f, "", TRUE, TRUE, Pcm(8000, 1), FourCC("QVMJ")));
  enc.SetAudioFormat(2, 16, 16000);
  for (size_t i = 0; i < frames.size(); ++i) {
    int32_t written = 0;
    ASSERT_TRUE(enc.AddVideoFrame(frames[i].data(), kEncW, kEncH, static_cast<uint32_t>(i * 100), written,
                                  static_cast<int>(frames[i].size())));
    const Bytes pcm = exporttest::Tone(16000, 2, 100);
    ASSERT_TRUE(enc.AddAudioFrame(pcm.data(), static_cast<int>(pcm.size()), 0, written, FALSE));
  }
  enc.Close();
  const Bytes file = exporttest::ReadFile(path);
  EXPECT_EQ(exporttest::Le32(file, 252), 4u);
  EXPECT_EQ(exporttest::Le32(file, 256), 64000u);
  EXPECT_EQ(exporttest::Le32(file, 276), 4u);
  BYTE wf[18];
  Pcm(16000, 2).Write(wf);
  EXPECT_EQ(memcmp(file.data() + 296, wf, 18), 0);
  auto a = exporttest::ProbeStream(path, "a:0");
  EXPECT_EQ(a["codec_name"], "pcm_s16le");
  EXPECT_EQ(a["sample_rate"], "16000");
  EXPECT_EQ(a["channels"], "2");
}

TEST(AsfVideoEncTest, Wmv2FileWithAudioAndPaddingObject) {
  clienttest::CTempFolder dir("asfenc");
  const std::string path = dir.Path() + "/c.asf";
  CASFVideoEnc enc;
  ASSERT_TRUE(enc.Open(0, path, kEncW, kEncH, 30.0f, "", TRUE, TRUE, Pcm(8000, 1), 0));
  WritePictures(enc, 30, true);
  // A picture of the last one's time is another picture, kept.
  const Bytes pic = exporttest::Picture(kEncW, kEncH, 99);
  int32_t written = 0;
  EXPECT_TRUE(enc.AddVideoFrame(pic.data(), kEncW, kEncH, 29 * 33, written, 0));
  enc.Close();

  auto v = exporttest::ProbeStream(path, "v:0");
  EXPECT_EQ(v["codec_name"], "wmv2");
  EXPECT_EQ(v["width"], "320");
  EXPECT_EQ(v["height"], "240");
  EXPECT_EQ(v["nb_read_packets"], "31");
  EXPECT_EQ(exporttest::DecodedFrames(path), 31);
  ExpectFirstPicture(path);
  auto a = exporttest::ProbeStream(path, "a:0");
  EXPECT_EQ(a["codec_name"], "wmav2");
  EXPECT_EQ(a["sample_rate"], "8000");
  EXPECT_EQ(a["channels"], "1");

  // The header ends with the padding object, its size and count updated:
  // the objects it counts fill it exactly, and the data object follows.
  const Bytes file = exporttest::ReadFile(path);
  const uint8_t padding[16] = {0x74, 0xD4, 0x06, 0x18, 0xDF, 0xCA, 0x09, 0x45,
                               0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8};
  const uint8_t data[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  const uint32_t headerSize = exporttest::Le32(file, 16);
  const uint32_t count = exporttest::Le32(file, 24);
  ASSERT_LT(headerSize, 4096u);
  uint32_t at = 30, seen = 0, paddingAt = 0;
  while (at < headerSize) {
    if (memcmp(&file[at], padding, 16) == 0) paddingAt = at;
    at += exporttest::Le32(file, at + 16);
    ++seen;
  }
  EXPECT_EQ(at, headerSize);
  EXPECT_EQ(seen, count);
  ASSERT_GT(paddingAt, 0u);
  EXPECT_LE(paddingAt + 24 + 92, 4096u);
  EXPECT_EQ(memcmp(&file[headerSize], data, 16), 0);
}

// Pictures of a 10 fps camera as the recorder stamps them on a loaded
// machine: every one is in the file, on the frame grid, times rising, none
// later than a burst's room makes it.
TEST(AsfVideoEncTest, EveryPictureOnTheFrameGrid) {
  const struct {
    const char* name;
    std::vector<uint32_t> stamps;
    std::vector<int> ms;  // of each picture in the file
  } cases[] = {
      // After a stall four pictures come within ms: they take the slots the
      // stall left empty, and the pictures after them keep theirs.
      {"burst after a stall",
       {0, 100, 200, 300, 695, 697, 699, 700, 800, 900},
       {0, 100, 200, 300, 400, 500, 600, 700, 800, 900}},
      // Read from the socket at once, stamped the same ms.
      {"burst of one time",
       {0, 100, 200, 300, 781, 781, 781, 781, 800, 900},
       {0, 100, 200, 300, 400, 500, 600, 700, 800, 900}},
      {"early and late by turns", {0, 100, 240, 249, 400}, {0, 100, 200, 300, 400}},
      // No room before them: they go on after the last one.
      {"burst at the start", {0, 10, 20, 30, 100}, {0, 100, 200, 300, 400}},
  };
  clienttest::CTempFolder dir("asfgrid");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path() + "/g.asf";
    CASFVideoEnc enc;
    ASSERT_TRUE(enc.Open(0, path, kEncW, kEncH, 10.0f, "", TRUE, FALSE, WaveFormat(), 0));
    for (size_t i = 0; i < c.stamps.size(); ++i) {
      const Bytes pic = exporttest::Picture(kEncW, kEncH, static_cast<int>(i));
      int32_t written = 0;
      ASSERT_TRUE(enc.AddVideoFrame(pic.data(), kEncW, kEncH, c.stamps[i], written, 0)) << i;
    }
    enc.Close();
    EXPECT_EQ(exporttest::DecodedFrames(path), static_cast<int>(c.ms.size()));
    std::vector<int> ms;
    for (double t : exporttest::PacketTimes(path)) ms.push_back(static_cast<int>(std::lround(t * 1000)));
    EXPECT_EQ(ms, c.ms);
  }
}

TEST(VideoEncTest, BadInputFails) {
  clienttest::CTempFolder dir("encbad");
  const std::string missing = dir.Path() + "/no/such/folder/c";
  CAVIVideoEnc avi;
  EXPECT_FALSE(avi.Open(0, missing + ".avi", kEncW, kEncH, 30.0f, "", TRUE, FALSE, WaveFormat(), 0));
  EXPECT_FALSE(avi.Open(0, dir.Path() + "/z.avi", 0, kEncH, 30.0f, "", TRUE, FALSE, WaveFormat(), 0));
  CQuickAVIVideoEnc quick;
  EXPECT_FALSE(quick.Open(0, missing + ".avi", kEncW, kEncH, 30.0f, "", TRUE, FALSE, WaveFormat(), FourCC("H264")));
  EXPECT_FALSE(quick.Open(0, dir.Path() + "/z.avi", kEncW, 0, 30.0f, "", TRUE, FALSE, WaveFormat(), FourCC("H264")));
  int32_t written = 0;
  const uint8_t frame[4] = {1, 2, 3, 4};
  EXPECT_FALSE(quick.AddVideoFrame(frame, kEncW, kEncH, 0, written, 4));  // not open
  CASFVideoEnc asf;
  EXPECT_FALSE(asf.Open(0, missing + ".asf", kEncW, kEncH, 30.0f, "", TRUE, FALSE, WaveFormat(), 0));
  EXPECT_FALSE(EncFileExists(dir.Path() + "/z.avi"));
  // An ASF writer is not opened again after Close.
  CASFVideoEnc once;
  once.Close();
  EXPECT_FALSE(once.Open(0, dir.Path() + "/o.asf", kEncW, kEncH, 30.0f, "", TRUE, FALSE, WaveFormat(), 0));
}

}  // namespace
}  // namespace replon
