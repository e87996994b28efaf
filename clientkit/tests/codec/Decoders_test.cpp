// The stream decoders end to end: clips made with ffmpeg, wrapped in the
// stream's packet framing, decoded to YV12 and compared with ffmpeg's own
// decode; the worker's queue, stamps and requests; damaged input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

#include "clientkit/codec/QvDecoder.h"
#include "clientkit/codec/QvMJPGDecoder.h"
#include "clientkit/codec/lav/SliceStart.h"
#include "clientkit/platform/UserFolders.h"
#include "codec/CodecFixtures.h"
#include "codec/PictureCompare.h"
#include "formats/PacketType.h"

using namespace clientkit;
using namespace codectest;

namespace {

// Frames of a clip, one picture each: key pictures typed I, others P.
std::vector<Bytes> Frames(const std::vector<ClipPacket>& pkts) {
  std::vector<Bytes> out;
  for (const ClipPacket& p : pkts)
    out.push_back(Packet(static_cast<uint16_t>(p.key ? kPACKET_TYPE_I : kPACKET_TYPE_P), 100, p.bytes));
  return out;
}

std::unique_ptr<CAVDecoder> MakeDecoder(const char* tag, void* owner) {
  if (std::string(tag) == "QVMJ") return std::make_unique<CQvMJPGDecoder>(owner);
  return std::make_unique<CQvDecoder>(owner);
}

// Opens and starts a decoder for a stream header, collecting into c.
std::unique_ptr<CAVDecoder> Started(const char* tag, int w, int h, Collector& c, void* owner = nullptr) {
  auto d = MakeDecoder(tag, owner);
  const Bytes header = StreamHeader(tag, w, h);
  EXPECT_TRUE(d->Open(header.data(), static_cast<int>(header.size())));
  d->SetCallBack(&Collector::Callback, &c);
  d->SetOption("Interlace", 0);
  EXPECT_TRUE(d->Start());
  return d;
}

void Feed(CAVDecoder& d, const std::vector<Bytes>& frames, DWORD firstTime = 0) {
  DWORD t = firstTime;
  for (const Bytes& f : frames) {
    d.InputData(f.data(), static_cast<int>(f.size()), 1, {t});
    t += 100;
  }
}

// What a started decoder delivers for the frames, once it has taken them all.
std::vector<Delivery> DecodeAll(const char* tag, int w, int h, const std::vector<Bytes>& frames) {
  Collector col;
  auto d = Started(tag, w, h, col);
  Feed(*d, frames);
  EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
  d->Stop();
  d->Close();
  return col.Items();
}

// Runs the test in a folder of its own; "decerr.log" is the data folder's.
class DecoderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(m_old, sizeof m_old), nullptr);
    m_dir = TempDir() + "/dec-" + testing::UnitTest::GetInstance()->current_test_info()->name();
    mkdir(m_dir.c_str(), 0700);
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    char data[260];
    ASSERT_TRUE(clientkit::GetAppDataFolder(data));
    m_log = std::string(data) + "decerr.log";
    unlink(m_log.c_str());
  }
  void TearDown() override { ASSERT_EQ(chdir(m_old), 0); }
  std::string DecErr() {
    const Bytes b = ReadFile(m_log);
    return std::string(b.begin(), b.end());
  }
  char m_old[4096];
  std::string m_dir;
  std::string m_log;
};

TEST_F(DecoderTest, ClipsDecodeToYv12LikeFfmpeg) {
  struct {
    const char* tag;
    const char* codec;
  } cases[] = {{"H264", "h264"}, {"QVM4", "mpeg4"}, {"M4NP", "mpeg4"}, {"QVMJ", "mjpeg"}, {"MXPG", "mjpeg"}};
  const int w = 320, h = 240, n = 12;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string clip = MakeClip(c.codec, w, h, n);
    ASSERT_FALSE(clip.empty());
    const std::vector<ClipPacket> pkts = Packets(clip);
    ASSERT_EQ(pkts.size(), static_cast<size_t>(n));
    const std::vector<Bytes> ref = FfmpegPictures(clip, w, h);
    ASSERT_EQ(ref.size(), static_cast<size_t>(n));

    Collector col;
    int owner = 0;
    auto d = Started(c.tag, w, h, col, &owner);
    Feed(*d, Frames(pkts), 5000);
    ASSERT_TRUE(col.WaitFor(n));
    d->Stop();
    d->Close();
    const std::vector<Delivery> got = col.Items();
    ASSERT_EQ(got.size(), static_cast<size_t>(n));
    EXPECT_EQ(col.owner, &owner);
    const size_t luma = static_cast<size_t>(w) * h;
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      const Delivery& g = got[i];
      EXPECT_TRUE(g.video);
      EXPECT_EQ(g.width, w);
      EXPECT_EQ(g.height, h);
      EXPECT_EQ(g.time, static_cast<DWORD>(5000 + 100 * i));
      EXPECT_EQ(g.rate, 10000u);
      ASSERT_EQ(g.bytes.size(), luma * 3 / 2);
      EXPECT_LT(MeanDiff(g.bytes.data(), ref[i].data(), luma), 1.0);
      // YV12: Cr (ffmpeg's V) first, then Cb.
      EXPECT_LT(MeanDiff(g.bytes.data() + luma, ref[i].data() + luma * 5 / 4, luma / 4), 1.0);
      EXPECT_LT(MeanDiff(g.bytes.data() + luma * 5 / 4, ref[i].data() + luma, luma / 4), 1.0);
    }
  }
}

// Slices as the recorder hands them on, before their framing: one a frame,
// the parameter sets in front of the slice that follows them, each with
// its picture's number in coding order.
struct Slice {
  Bytes bytes;
  bool key;
  int picture;
};

std::vector<Slice> Slices(const Bytes& annexB) {
  std::vector<Slice> out;
  Bytes pending;
  int picture = -1;
  for (const Bytes& u : NalUnits(annexB)) {
    const size_t at = u[2] == 1 ? 3 : 4;
    const int type = u[at] & 0x1F;
    pending.insert(pending.end(), u.begin(), u.end());
    if (type < 1 || type > 5) continue;
    if (clientkit::lav::LaterSliceAt(u.data(), static_cast<int>(u.size())) < 0) ++picture;
    out.push_back({pending, type == 5, picture});
    pending.clear();
  }
  return out;
}

// Frames of slices: typed I for IDR slices.
std::vector<Bytes> Framed(const std::vector<Slice>& slices) {
  std::vector<Bytes> out;
  for (const Slice& s : slices)
    out.push_back(Packet(static_cast<uint16_t>(s.key ? kPACKET_TYPE_I : kPACKET_TYPE_P), 100, s.bytes));
  return out;
}

std::vector<Bytes> SliceFrames(const Bytes& annexB) { return Framed(Slices(annexB)); }

// Pictures of one, three and eight slices, a slice to a frame: each picture
// comes out once, whole, the same pixels as ffmpeg's decode of the stream,
// and libavcodec never conceals a missing part.
TEST_F(DecoderTest, SlicedPicturesComeOutWholeLikeFfmpeg) {
  const int w = 320, h = 240, n = 12;
  for (int slices : {1, 3, 8}) {
    SCOPED_TRACE(slices);
    const std::string clip = MakeClip("h264", w, h, n, slices);
    ASSERT_FALSE(clip.empty());
    const std::vector<Bytes> frames = SliceFrames(ReadFile(clip));
    ASSERT_EQ(frames.size(), static_cast<size_t>(n * slices));
    const std::vector<Bytes> ref = FfmpegPictures(clip, w, h);
    ASSERT_EQ(ref.size(), static_cast<size_t>(n));

    LavConcealWatch watch;
    const std::vector<Delivery> got = DecodeAll("H264", w, h, frames);
    EXPECT_EQ(watch.Concealed(), 0);
    ASSERT_EQ(got.size(), static_cast<size_t>(n));
    const size_t luma = static_cast<size_t>(w) * h, c = luma / 4;
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      const Bytes& g = got[i].bytes;
      ASSERT_EQ(g.size(), luma * 3 / 2);
      // The time of the frame that began the picture: its first slice. Its
      // later ones may come stamped as the next picture's first.
      EXPECT_EQ(got[i].time, static_cast<DWORD>(100 * (i * slices)));
      EXPECT_TRUE(std::equal(g.begin(), g.begin() + luma, ref[i].begin())) << "luma";
      EXPECT_TRUE(std::equal(g.begin() + luma, g.begin() + luma + c, ref[i].begin() + luma + c)) << "Cr";
      EXPECT_TRUE(std::equal(g.begin() + luma + c, g.end(), ref[i].begin() + luma)) << "Cb";
    }
  }
}

// A late camera's last slice of one picture and the next picture's first
// slice in one frame: both pictures come out whole, the second stamped
// with the time of the frame that began it, whether the frames are taken
// one by one or found queued together (later slices are then joined).
TEST_F(DecoderTest, APictureBegunBehindAnothersSliceHasTheTimeOfItsFrame) {
  const int w = 320, h = 240, n = 12, slices = 4, joinedAt = 6;
  const std::string clip = MakeClip("h264", w, h, n, slices);
  ASSERT_FALSE(clip.empty());
  const std::vector<Bytes> ref = FfmpegPictures(clip, w, h);
  ASSERT_EQ(ref.size(), static_cast<size_t>(n));
  std::vector<Slice> all = Slices(ReadFile(clip));
  ASSERT_EQ(all.size(), static_cast<size_t>(n * slices));
  // Picture 5's last slice joined with picture 6's first.
  const size_t last = static_cast<size_t>(joinedAt * slices - 1);
  ASSERT_FALSE(all[last + 1].key);
  all[last].bytes.insert(all[last].bytes.end(), all[last + 1].bytes.begin(), all[last + 1].bytes.end());
  all.erase(all.begin() + static_cast<long>(last) + 1);
  const std::vector<Bytes> frames = Framed(all);
  for (bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "queued together" : "one by one");
    Collector col;
    auto d = MakeDecoder("H264", nullptr);
    const Bytes header = StreamHeader("H264", w, h);
    ASSERT_TRUE(d->Open(header.data(), static_cast<int>(header.size())));
    d->SetCallBack(&Collector::Callback, &col);
    if (queued) Feed(*d, frames);
    ASSERT_TRUE(d->Start());
    for (size_t i = 0; !queued && i < frames.size(); ++i) {
      d->InputData(frames[i].data(), static_cast<int>(frames[i].size()), 1, {static_cast<DWORD>(100 * i)});
      EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
    }
    EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
    d->Stop();
    d->Close();
    const std::vector<Delivery> got = col.Items();
    ASSERT_EQ(got.size(), static_cast<size_t>(n));
    const size_t luma = static_cast<size_t>(w) * h;
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      // Frames 100 ms apart; the joined one is frame last, one fewer after it.
      const int frame = i < joinedAt ? i * slices : (i == joinedAt ? static_cast<int>(last) : i * slices - 1);
      EXPECT_EQ(got[static_cast<size_t>(i)].time, static_cast<DWORD>(100 * frame));
      const Bytes& g = got[static_cast<size_t>(i)].bytes;
      ASSERT_EQ(g.size(), luma * 3 / 2);
      EXPECT_TRUE(std::equal(g.begin(), g.begin() + luma, ref[static_cast<size_t>(i)].begin())) << "luma";
    }
  }
}

// Keeps every picture a decoder hands over, as handed.
class PictureKeeper {
 public:
  static void Callback(void*, const CDecodedPicture& picture, AVFrameInfo* info, void* ctx) {
    auto* self = static_cast<PictureKeeper*>(ctx);
    std::lock_guard<std::mutex> g(self->m_mu);
    self->m_kept.push_back({picture, info->word[6]});
  }
  struct Kept {
    CDecodedPicture picture;
    DWORD time;
  };
  std::vector<Kept> Items() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_kept;
  }

 private:
  std::mutex m_mu;
  std::vector<Kept> m_kept;
};

// Pictures handed over uncopied are ffmpeg's decode, in limited range (JPEG
// converted), with their stamps, and each stays as it was while held: the
// decoder makes every later picture elsewhere (all are held to the end
// here). Nothing comes through the bytes callback but a turned picture.
TEST_F(DecoderTest, PicturesHandedOverAreFfmpegsAndStayWhileHeld) {
  struct {
    const char* tag;
    const char* codec;
    int slices;
  } cases[] = {{"H264", "h264", 1}, {"H264", "h264", 3}, {"QVM4", "mpeg4", 1}, {"QVMJ", "mjpeg", 1}};
  const int w = 320, h = 240, n = 12;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " slices " + std::to_string(c.slices));
    const std::string clip = MakeClip(c.codec, w, h, n, c.slices);
    ASSERT_FALSE(clip.empty());
    const std::vector<Bytes> frames =
        std::string(c.tag) == "H264" ? SliceFrames(ReadFile(clip)) : Frames(Packets(clip));
    const std::vector<Bytes> ref = FfmpegPictures(clip, w, h);
    ASSERT_EQ(ref.size(), static_cast<size_t>(n));

    Collector bytes;
    PictureKeeper keeper;
    auto d = MakeDecoder(c.tag, nullptr);
    const Bytes header = StreamHeader(c.tag, w, h);
    ASSERT_TRUE(d->Open(header.data(), static_cast<int>(header.size())));
    d->SetCallBack(&Collector::Callback, &bytes);
    d->SetPictureCallBack(&PictureKeeper::Callback, &keeper);
    d->SetOption("Interlace", 0);
    ASSERT_TRUE(d->Start());
    Feed(*d, frames);
    EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
    d->Stop();
    d->Close();
    d.reset();  // the pictures outlive their decoder

    EXPECT_TRUE(bytes.Items().empty());
    const std::vector<PictureKeeper::Kept> got = keeper.Items();
    ASSERT_EQ(got.size(), static_cast<size_t>(n));
    const size_t luma = static_cast<size_t>(w) * h;
    const bool exact = std::string(c.codec) == "h264";
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      const CDecodedPicture& p = got[i].picture;
      ASSERT_TRUE(static_cast<bool>(p));
      EXPECT_EQ(p.width, w);
      EXPECT_EQ(p.height, h);
      EXPECT_EQ(got[i].time, static_cast<DWORD>(100 * i * c.slices));
      Bytes g(luma * 3 / 2);
      p.CopyTo(g.data());  // luma, Cb, Cr as ffmpeg's
      if (exact) {
        EXPECT_TRUE(g == ref[i]);
      } else {
        EXPECT_LT(MeanDiff(g.data(), ref[i].data(), luma), 1.0);
        EXPECT_LT(MeanDiff(g.data() + luma, ref[i].data() + luma, luma / 2), 1.0);
      }
    }
  }
}

// A flipped I-frame's pictures are turned in the decoder's buffer: they
// come through the bytes callback even where pictures are handed over.
TEST_F(DecoderTest, TurnedPicturesComeAsBytesBesideHandedOverOnes) {
  const int w = 320, h = 240, n = 4;
  const std::string clip = MakeClip("mpeg4", w, h, n);
  ASSERT_FALSE(clip.empty());
  std::vector<Bytes> frames = Frames(Packets(clip));
  // The first is a key picture: typed flipped, it and the ones after it are
  // turned until a plain I-frame.
  const std::vector<ClipPacket> pkts = Packets(clip);
  frames[0] = Packet(static_cast<uint16_t>(kPACKET_TYPE_I_FLIPPED), 100, pkts[0].bytes);
  Collector bytes;
  PictureKeeper keeper;
  auto d = MakeDecoder("QVM4", nullptr);
  const Bytes header = StreamHeader("QVM4", w, h);
  ASSERT_TRUE(d->Open(header.data(), static_cast<int>(header.size())));
  d->SetCallBack(&Collector::Callback, &bytes);
  d->SetPictureCallBack(&PictureKeeper::Callback, &keeper);
  ASSERT_TRUE(d->Start());
  Feed(*d, frames);
  EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
  d->Stop();
  d->Close();
  EXPECT_EQ(bytes.Items().size(), static_cast<size_t>(n));
  EXPECT_TRUE(keeper.Items().empty());
}

// The live flow control waits on the queued video: of a sliced stream it
// counts the pictures, not their slices (four slices a picture counted as
// four made a decoder 2-3 pictures behind stall the stream), and parameter
// sets in a frame of their own are none; audio and an unsliced stream count
// every frame.
TEST_F(DecoderTest, QueuedVideoIsCountedInPictures) {
  const int w = 320, h = 240, n = 6;
  for (int slices : {1, 4}) {
    SCOPED_TRACE(slices);
    const std::string clip = MakeClip("h264", w, h, n, slices);
    ASSERT_FALSE(clip.empty());
    const std::vector<Bytes> frames = SliceFrames(ReadFile(clip));
    ASSERT_EQ(frames.size(), static_cast<size_t>(n * slices));
    auto d = MakeDecoder("H264", nullptr);
    const Bytes header = StreamHeader("H264", w, h);
    ASSERT_TRUE(d->Open(header.data(), static_cast<int>(header.size())));
    const Bytes sets = Packet(kPACKET_TYPE_I, 0, {0, 0, 0, 1, 0x67, 0x42, 0, 0x1E, 0, 0, 0, 1, 0x68, 0xCE, 0x38, 0x80});
    d->InputData(sets.data(), static_cast<int>(sets.size()), 1, {});
    for (const Bytes& f : frames) d->InputData(f.data(), static_cast<int>(f.size()), 1, {});
    const Bytes pcm(100, 0);
    const Bytes a = Packet(kPACKET_TYPE_A8KPCM, 100, pcm);
    d->InputData(a.data(), static_cast<int>(a.size()), 1, {});
    int audio = -1, video = -1;
    d->GetQueueCount(&audio, &video);
    EXPECT_EQ(audio, 1);
    EXPECT_EQ(video, n);
    EXPECT_EQ(d->GetQueueSize(), n * slices + 2);
  }
}

// A picture whose later slice never comes (lost on the way): the pictures
// that refer to it are lost too, and from the next key picture on every
// picture comes out again as ffmpeg decodes it; the decoder does not stay
// on the unfinished picture refusing every slice after it.
TEST_F(DecoderTest, APictureMissingASliceCostsPicturesOnlyUntilTheNextKeyPicture) {
  const int w = 320, h = 240, n = 12, slices = 3;  // a key picture every 5
  const std::string clip = MakeClip("h264", w, h, n, slices);
  ASSERT_FALSE(clip.empty());
  std::vector<Bytes> frames = SliceFrames(ReadFile(clip));
  ASSERT_EQ(frames.size(), static_cast<size_t>(n * slices));
  const std::vector<Bytes> ref = FfmpegPictures(clip, w, h);
  ASSERT_EQ(ref.size(), static_cast<size_t>(n));
  const struct {
    int picture, slice, count;  // the slices lost: count from this one on
    std::vector<int> shown;
  } cases[] = {
      {1, 2, 1, {0, 5, 6, 7, 8, 9, 10, 11}},     // the last slice of a P picture
      {5, 2, 1, {0, 1, 2, 3, 4, 10, 11}},        // the last slice of a key picture
      {2, 0, 1, {0, 1, 5, 6, 7, 8, 9, 10, 11}},  // the first slice of a P picture
      {1, 2, 2, {0, 5, 6, 7, 8, 9, 10, 11}},     // the last of one and the first of the next
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture << "." << c.slice << " x" << c.count);
    std::vector<Bytes> fed = frames;
    const auto lost = fed.begin() + c.picture * slices + c.slice;
    fed.erase(lost, lost + c.count);
    const std::vector<Delivery> got = DecodeAll("H264", w, h, fed);
    ASSERT_EQ(got.size(), c.shown.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      const Bytes& g = got[i].bytes;
      const Bytes& r = ref[static_cast<size_t>(c.shown[i])];
      ASSERT_EQ(g.size(), r.size());
      const size_t luma = static_cast<size_t>(w) * h;
      EXPECT_TRUE(std::equal(g.begin(), g.begin() + luma, r.begin())) << "luma of picture " << c.shown[i];
    }
  }
}

// Slices lost, cut or repeated on the way, in pictures of one, three and
// eight slices, with and without B pictures (a reorder delay): every
// picture shown is exactly one of ffmpeg's pictures of the intact stream,
// in their order, so a picture with a part missing, and every picture
// that refers to it, is held; and from the next key picture on every
// picture comes out again.
TEST_F(DecoderTest, APictureMissingAPartIsHeldAndDecodingTakesUpAtTheNextKeyPicture) {
  const int w = 160, h = 128, n = 15;  // key pictures at 0, 5 and 10
  // The picture damaged, in coding order: a P picture the later pictures
  // of its group refer to.
  const int hit = 6, nextKey = 10;
  enum Kind { kLose, kCut, kRepeat };
  enum Place { kFirst, kMiddle, kLast };
  const struct {
    const char* name;
    Kind kind;
    Place place;
    int count;  // slices lost; 0: all of the picture; -1: on to the next key picture
    bool lossless;
  } cases[] = {
      {"first slice lost", kLose, kFirst, 1, false},
      {"middle slice lost", kLose, kMiddle, 1, false},
      {"last slice lost", kLose, kLast, 1, false},
      {"middle slice cut", kCut, kMiddle, 0, false},
      {"last slice cut", kCut, kLast, 0, false},
      {"whole picture lost (its frame number missing)", kLose, kFirst, 0, false},
      {"a slow viewer moved on to the next key picture", kLose, kMiddle, -1, false},
      {"first slice repeated", kRepeat, kFirst, 0, true},
      {"middle slice repeated", kRepeat, kMiddle, 0, true},
      {"last slice repeated", kRepeat, kLast, 0, true},
  };
  const size_t luma = static_cast<size_t>(w) * h, quarter = luma / 4;
  // Our YV12 (Cr before Cb) as ffmpeg's 4:2:0 (Cb first).
  auto asI420 = [&](const Bytes& yv12) {
    Bytes out(yv12.begin(), yv12.begin() + luma);
    out.insert(out.end(), yv12.begin() + luma + quarter, yv12.end());
    out.insert(out.end(), yv12.begin() + luma, yv12.begin() + luma + quarter);
    return out;
  };
  for (int bframes : {0, 2}) {
    for (int slices : {1, 3, 8}) {
      SCOPED_TRACE(testing::Message() << slices << " slices, " << bframes << " B pictures");
      const std::string clip = MakeClip("h264", w, h, n, slices, bframes);
      ASSERT_FALSE(clip.empty());
      const std::vector<Slice> all = Slices(ReadFile(clip));
      ASSERT_EQ(all.size(), static_cast<size_t>(n * slices));
      const std::vector<Bytes> ref = FfmpegPictures(clip, w, h);
      ASSERT_EQ(ref.size(), static_cast<size_t>(n));
      // The pictures shown, as indexes of ffmpeg's pictures (display
      // order); -1 for one that is none of them or out of order.
      auto shown = [&](const std::vector<Slice>& fed) {
        std::vector<int> out;
        int last = 0;
        for (const Delivery& g : DecodeAll("H264", w, h, Framed(fed))) {
          EXPECT_EQ(g.bytes.size(), luma * 3 / 2);
          if (g.bytes.size() != luma * 3 / 2) return out;
          const Bytes pic = asI420(g.bytes);
          int at = -1;
          for (int k = last; k < n && at < 0; ++k)
            if (pic == ref[static_cast<size_t>(k)]) at = k;
          out.push_back(at);
          if (at >= 0) last = at;
        }
        return out;
      };
      // Whole, the stream shows every picture but those the reorder delay
      // still holds at its end.
      const std::vector<int> whole = shown(all);
      ASSERT_GE(whole.size(), static_cast<size_t>(n - bframes));
      for (size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(whole[i], static_cast<int>(i));

      const int first = hit * slices;
      std::set<std::vector<int>> tried;  // with one slice, several cases are one
      for (const auto& c : cases) {
        const int place = c.place == kFirst ? 0 : (c.place == kMiddle ? slices / 2 : slices - 1);
        const int count = c.count == 0 ? slices : (c.count < 0 ? nextKey * slices - first - place : c.count);
        if (!tried.insert({c.kind, place, c.kind == kLose ? count : 0}).second) continue;
        SCOPED_TRACE(c.name);
        std::vector<Slice> fed = all;
        const auto at = fed.begin() + first + place;
        ASSERT_EQ(at->picture, hit);
        if (c.kind == kLose) fed.erase(at, at + count);
        if (c.kind == kCut) at->bytes.resize(at->bytes.size() / 2);
        if (c.kind == kRepeat) fed.insert(at + 1, *at);
        const std::vector<int> got = shown(fed);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_GE(got[i], 0) << "picture " << i << " shown is not ffmpeg's";
        for (int k : whole) {
          if (k >= nextKey || c.lossless) {
            EXPECT_NE(std::find(got.begin(), got.end(), k), got.end()) << "picture " << k << " not shown";
          }
        }
      }
    }
  }
}

// The slices of each picture queued before the decoder takes any, as a
// viewer's backlog after a key picture is: a key picture's go to libavcodec
// together and decode side by side, the others' one by one. Each picture
// comes out as ffmpeg decodes it, stamped with its first slice's time; one
// with a slice cut short, lost or repeated in the middle is held (the slice
// after it still reaches the bottom, so libavcodec alone would give it out
// with a hole), as is every picture that refers to it, and decoding takes
// up at the next key picture.
TEST_F(DecoderTest, SlicesQueuedTogetherDecodeAsFfmpegAndAPictureMissingAPartIsHeld) {
  const int w = 160, h = 128, n = 15;  // key pictures at 0, 5 and 10
  for (int slices : {4, 8}) {
    SCOPED_TRACE(testing::Message() << slices << " slices");
    const std::string clip = MakeClip("h264", w, h, n, slices);
    ASSERT_FALSE(clip.empty());
    const std::vector<Slice> all = Slices(ReadFile(clip));
    ASSERT_EQ(all.size(), static_cast<size_t>(n * slices));
    const std::vector<Bytes> ref = FfmpegPictures(clip, w, h);
    ASSERT_EQ(ref.size(), static_cast<size_t>(n));
    const size_t luma = static_cast<size_t>(w) * h, quarter = luma / 4;
    // The pictures shown (ffmpeg's indexes, -1 for none of them).
    auto shown = [&](const std::vector<Slice>& fed) {
      Collector col;
      auto d = MakeDecoder("H264", nullptr);
      const Bytes header = StreamHeader("H264", w, h);
      EXPECT_TRUE(d->Open(header.data(), static_cast<int>(header.size())));
      d->SetCallBack(&Collector::Callback, &col);
      Feed(*d, Framed(fed));
      EXPECT_TRUE(d->Start());
      EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
      d->Stop();
      d->Close();
      std::vector<std::pair<int, DWORD>> out;
      for (const Delivery& g : col.Items()) {
        EXPECT_EQ(g.bytes.size(), luma * 3 / 2);
        if (g.bytes.size() != luma * 3 / 2) break;
        Bytes pic(g.bytes.begin(), g.bytes.begin() + luma);
        pic.insert(pic.end(), g.bytes.begin() + luma + quarter, g.bytes.end());
        pic.insert(pic.end(), g.bytes.begin() + luma, g.bytes.begin() + luma + quarter);
        int at = -1;
        for (int k = 0; k < n && at < 0; ++k)
          if (pic == ref[static_cast<size_t>(k)]) at = k;
        out.push_back({at, g.time});
      }
      return out;
    };
    const auto whole = shown(all);
    ASSERT_EQ(whole.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(whole[static_cast<size_t>(i)].first, i);
      EXPECT_EQ(whole[static_cast<size_t>(i)].second, static_cast<DWORD>(100 * i * slices));
    }
    enum Kind { kCut, kLose, kRepeat };
    const struct {
      const char* name;
      Kind kind;
      int hit;  // the picture
      std::vector<int> pictures;
    } cases[] = {
        {"a middle slice cut", kCut, 6, {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14}},
        {"a middle slice lost", kLose, 6, {0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14}},
        {"a middle slice repeated", kRepeat, 6, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"a key picture's middle slice cut", kCut, 5, {0, 1, 2, 3, 4, 10, 11, 12, 13, 14}},
        {"a key picture's middle slice lost", kLose, 5, {0, 1, 2, 3, 4, 10, 11, 12, 13, 14}},
        {"a key picture's middle slice repeated", kRepeat, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<Slice> fed = all;
      const auto at = fed.begin() + c.hit * slices + 1;
      ASSERT_EQ(at->picture, c.hit);
      if (c.kind == kCut) at->bytes.resize(at->bytes.size() / 2);
      if (c.kind == kLose) fed.erase(at);
      if (c.kind == kRepeat) fed.insert(at + 1, *at);
      std::vector<int> got;
      for (const auto& p : shown(fed)) got.push_back(p.first);
      EXPECT_EQ(got, c.pictures);
    }
  }
}

// A stream that sends its parameter sets only once, before its first
// picture: after a picture lost its last slice decoding still takes up
// again at the next key picture, every picture from there on ffmpeg's.
TEST_F(DecoderTest, ParameterSetsSentOnceStillServeAfterALoss) {
  const int w = 160, h = 128, n = 15, slices = 3;
  const std::string clip = MakeClip("h264", w, h, n, slices);
  ASSERT_FALSE(clip.empty());
  std::vector<Slice> fed = Slices(ReadFile(clip));
  ASSERT_EQ(fed.size(), static_cast<size_t>(n * slices));
  const std::vector<Bytes> ref = FfmpegPictures(clip, w, h);
  ASSERT_EQ(ref.size(), static_cast<size_t>(n));
  for (size_t i = 1; i < fed.size(); ++i) {
    Bytes slice;
    for (const Bytes& u : NalUnits(fed[i].bytes)) {
      const int type = u[u[2] == 1 ? 3 : 4] & 0x1F;
      if (type != 7 && type != 8) slice.insert(slice.end(), u.begin(), u.end());
    }
    fed[i].bytes = slice;
  }
  fed.erase(fed.begin() + 6 * slices + 2);  // the last slice of picture 6
  const std::vector<Delivery> got = DecodeAll("H264", w, h, Framed(fed));
  ASSERT_EQ(got.size(), 11u);  // 0 to 5, 10 to 14
  const size_t luma = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < got.size(); ++i) {
    const size_t k = i < 6 ? i : i + 4;
    SCOPED_TRACE(k);
    ASSERT_EQ(got[i].bytes.size(), luma * 3 / 2);
    EXPECT_TRUE(std::equal(got[i].bytes.begin(), got[i].bytes.begin() + luma, ref[k].begin()));
  }
}

// A test card, black on the left half and white on the right, coded in
// each codec's own range (H.264 limited, motion JPEG full): every decoder
// hands it on in the limited range the colour conversion reads.
TEST_F(DecoderTest, PicturesLeaveInLimitedRangeWhateverTheirCodedRange) {
  const struct {
    const char* tag;
    std::vector<std::string> codec;
  } cases[] = {
      {"H264", {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", "-f", "h264"}},
      {"QVMJ", {"-c:v", "mjpeg", "-q:v", "1", "-pix_fmt", "yuvj420p", "-f", "mjpeg"}},
      {"MXPG", {"-c:v", "mjpeg", "-q:v", "1", "-pix_fmt", "yuvj420p", "-f", "mjpeg"}},
  };
  const int w = 64, h = 32;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    const std::string card = m_dir + "/card-" + c.tag;
    std::vector<std::string> args = {"ffmpeg",
                                     "-nostdin",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "nullsrc=s=64x32:d=0.2:r=10,format=yuv420p,"
                                     "geq=lum='if(lt(X,32),16,235)':cb=128:cr=128"};
    args.insert(args.end(), c.codec.begin(), c.codec.end());
    args.push_back(card);
    ASSERT_TRUE(codectest::Run(args));
    const std::vector<ClipPacket> pkts = Packets(card);
    ASSERT_FALSE(pkts.empty());
    Collector col;
    auto d = Started(c.tag, w, h, col);
    Feed(*d, Frames(pkts));
    EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
    d->Stop();
    d->Close();
    ASSERT_FALSE(col.Items().empty());
    const Bytes pic = col.Items().front().bytes;
    ASSERT_EQ(pic.size(), static_cast<size_t>(w * h * 3 / 2));
    for (int y : {2, h / 2, h - 3}) {
      EXPECT_NEAR(pic[y * w + 4], 16, 1) << "black, row " << y;
      EXPECT_NEAR(pic[y * w + w - 5], 235, 1) << "white, row " << y;
    }
    EXPECT_NEAR(pic[w * h + 4], 128, 1) << "Cr";
    EXPECT_NEAR(pic[w * h * 5 / 4 + 4], 128, 1) << "Cb";
  }
}

TEST_F(DecoderTest, ThreePacketFrameStampsAndAudio) {
  const std::vector<ClipPacket> pkts = Packets(MakeClip("mjpeg", 160, 120, 2));
  ASSERT_EQ(pkts.size(), 2u);
  Bytes pcm(320);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i);
  const Bytes frame = Cat({Packet(kPACKET_TYPE_I, 40, pkts[0].bytes), Packet(kPACKET_TYPE_P, 0, pkts[1].bytes),
                           Packet(kPACKET_TYPE_A8KPCM, 0, pcm)});
  Collector col;
  auto d = Started("QVMJ", 160, 120, col);
  d->InputData(frame.data(), static_cast<int>(frame.size()), 1, {7000, 7040});
  ASSERT_TRUE(col.WaitFor(3));
  d->Stop();
  const std::vector<Delivery> got = col.Items();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].video);
  EXPECT_EQ(got[0].time, 7000u);
  EXPECT_EQ(got[0].rate, 25000u);
  EXPECT_TRUE(got[1].video);
  EXPECT_EQ(got[1].time, 7040u);
  EXPECT_EQ(got[1].rate, 30000u) << "0 ms since the previous frame";
  EXPECT_FALSE(got[2].video);
  EXPECT_EQ(got[2].time, 0u) << "its index, 2, lies beyond the stamps";
  EXPECT_EQ(got[2].height, 16) << "bits per sample in word 3";
  EXPECT_EQ(got[2].channels, 1);
  EXPECT_EQ(got[2].sampleRate, 8000);
  EXPECT_EQ(got[2].bytes, pcm);
}

TEST_F(DecoderTest, QueueCountsSizesAndDrain) {
  Collector col;
  auto d = MakeDecoder("H264", nullptr);
  const Bytes header = StreamHeader("H264", 320, 240);
  ASSERT_TRUE(d->Open(header.data(), static_cast<int>(header.size())));
  d->SetCallBack(&Collector::Callback, &col);
  const Bytes payload(100, 0);
  for (uint16_t type : {kPACKET_TYPE_I, kPACKET_TYPE_P, kPACKET_TYPE_A8KPCM, kPACKET_TYPE_P, kPACKET_TYPE_AG711}) {
    const Bytes f = Packet(type, 100, payload);
    EXPECT_TRUE(d->InputData(f.data(), static_cast<int>(f.size()), 1, {}));
  }
  // Nothing queued for an empty frame or one larger than the largest block.
  EXPECT_TRUE(d->InputData(payload.data(), 0, 1, {}));
  const Bytes huge(8 * 1024 * 1024);
  EXPECT_TRUE(d->InputData(huge.data(), static_cast<int>(huge.size()), 1, {}));
  int audio = -1, video = -1;
  d->GetQueueCount(&audio, &video);
  EXPECT_EQ(audio, 2);
  EXPECT_EQ(video, 3);
  EXPECT_EQ(d->GetQueueSize(), 5);
  d->ClearQueue();
  EXPECT_EQ(d->GetQueueSize(), 0);

  // The drain query is answered only once everything queued is decoded.
  const std::vector<ClipPacket> pkts = Packets(MakeClip("h264", 320, 240, 12));
  Feed(*d, Frames(pkts));
  ASSERT_TRUE(d->Start());
  EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
  EXPECT_EQ(d->GetQueueSize(), 0);
  EXPECT_EQ(col.Items().size(), pkts.size());
  d->Stop();
  // A stopped decoder keeps its queue.
  Feed(*d, Frames(pkts));
  EXPECT_EQ(d->GetQueueSize(), 12);
}

// The worker's own thread id, taken from its first delivery.
struct WorkerWatch {
  static void Callback(void* owner, BYTE* data, int size, AVFrameInfo* info, int channels, int rate, void* ctx) {
    auto* self = static_cast<WorkerWatch*>(ctx);
    self->tid = static_cast<pid_t>(syscall(SYS_gettid));
    Collector::Callback(owner, data, size, info, channels, rate, &self->col);
  }
  // How often the thread has given up the processor so far.
  long Switches() const {
    std::ifstream in("/proc/self/task/" + std::to_string(tid.load()) + "/status");
    long total = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
  }
  std::atomic<pid_t> tid{0};
  Collector col;
};

TEST_F(DecoderTest, AnIdleWorkerSleepsUntilAFrameOrARequest) {
  using Clock = std::chrono::steady_clock;
  WorkerWatch w;
  auto d = MakeDecoder("H264", nullptr);
  const Bytes header = StreamHeader("H264", 320, 240);
  ASSERT_TRUE(d->Open(header.data(), static_cast<int>(header.size())));
  d->SetCallBack(&WorkerWatch::Callback, &w);
  ASSERT_TRUE(d->Start());
  const std::vector<Bytes> frames = Frames(Packets(MakeClip("h264", 320, 240, 3)));
  ASSERT_EQ(frames.size(), 3u);
  Feed(*d, {frames[0]});
  ASSERT_TRUE(w.col.WaitFor(1, 10000));
  ASSERT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);

  // An empty queue costs the worker no turns (it once slept 1 ms a turn).
  const long before = w.Switches();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LE(w.Switches() - before, 2) << "the idle worker woke";

  // A frame queued to the sleeping worker is decoded at once, one after
  // another, and a drain and a stop are answered at once.
  for (size_t i = 1; i < frames.size(); ++i) {
    const auto queued = Clock::now();
    Feed(*d, {frames[i]}, static_cast<DWORD>(100 * i));
    ASSERT_TRUE(w.col.WaitFor(i + 1, 10000)) << "frame " << i << " never decoded";
    EXPECT_LT(Clock::now() - queued, std::chrono::seconds(1));
  }
  EXPECT_EQ(w.col.Items()[2].time, 200u);
  auto asked = Clock::now();
  EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1));
  asked = Clock::now();
  EXPECT_TRUE(d->Stop());
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1));
  EXPECT_TRUE(d->Close());
}

TEST_F(DecoderTest, OptionsAndStateCalls) {
  CQvDecoder d(nullptr);
  EXPECT_FALSE(d.Start()) << "not opened";
  EXPECT_FALSE(d.Stop());
  EXPECT_FALSE(d.Close());
  const Bytes mjpg = StreamHeader("QVMJ", 320, 240);
  EXPECT_FALSE(d.Open(mjpg.data(), 64));
  const Bytes header = StreamHeader("H264", 320, 240);
  ASSERT_TRUE(d.Open(header.data(), 64));
  EXPECT_FALSE(d.Open(header.data(), 64)) << "open already";
  EXPECT_TRUE(d.SetOption("Interlace", 1));
  EXPECT_FALSE(d.SetOption("interlace", 1));
  EXPECT_EQ(d.GetHeaderSize(), 12);
  EXPECT_EQ(d.GetPacketTag(), 0x01FF);
  // Stop of a decoder whose thread never started only ends the codec.
  EXPECT_TRUE(d.Stop());
  EXPECT_TRUE(d.Close());

  DWORD r[3];
  const Bytes audio = Packet(kPACKET_TYPE_AUDIO, 33, {});
  d.ParseFrameHeader(audio.data(), r);
  EXPECT_EQ(r[0], 33u);
  EXPECT_EQ(r[1], 1u);
  EXPECT_EQ(r[2], 1u);
  EXPECT_TRUE(IsAudioPacketType(16384));
  EXPECT_FALSE(IsAudioPacketType(16385));
  EXPECT_TRUE(IsAudioPacketType(8));
  EXPECT_FALSE(IsAudioPacketType(8192));
}

TEST_F(DecoderTest, NewSizeOnAnIFrameReBeginsAndKeepsTheBuffer) {
  const int w = 1280, h = 720;
  const std::vector<ClipPacket> pkts = Packets(MakeClip("h264", w, h, 2));
  struct {
    int headerW, headerH;
    int begunWidth;  // what the codec was last begun with
  } cases[] = {{640, 480, 1280}, {0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headerW);
    Collector col;
    auto d = std::make_unique<CQvDecoder>(nullptr);
    const Bytes header = StreamHeader("H264", c.headerW, c.headerH);
    ASSERT_TRUE(d->Open(header.data(), 64));
    d->SetCallBack(&Collector::Callback, &col);
    ASSERT_TRUE(d->Start());
    Feed(*d, Frames(pkts));
    ASSERT_TRUE(col.WaitFor(2));
    EXPECT_EQ(d->Decompressor()->InputFormat().biWidth, c.begunWidth);
    EXPECT_EQ(d->OutputBufferSize(), 7558272);
    EXPECT_EQ(col.Items()[0].width, w);
    EXPECT_EQ(col.Items()[0].height, h);
    int gw = 0, gh = 0;
    d->GetVideoSize(&gw, &gh);
    EXPECT_EQ(gw, w);
    EXPECT_EQ(gh, h);
  }
}

TEST_F(DecoderTest, FlippedIFrameTurnsPicturesUntilTheNextIFrame) {
  const int w = 320, h = 240;
  const std::string clip = MakeClip("h264", w, h, 12);
  const std::vector<ClipPacket> pkts = Packets(clip);
  const std::vector<Bytes> ref = FfmpegPictures(clip, w, h);
  ASSERT_EQ(pkts.size(), 12u);
  ASSERT_TRUE(pkts[0].key && pkts[5].key);
  std::vector<Bytes> frames = Frames(pkts);
  frames[0] = Packet(kPACKET_TYPE_I_FLIPPED, 100, pkts[0].bytes);
  Collector col;
  auto d = Started("H264", w, h, col);
  Feed(*d, frames);
  ASSERT_TRUE(col.WaitFor(12));
  const std::vector<Delivery> got = col.Items();
  const size_t luma = static_cast<size_t>(w) * h;
  for (int i = 0; i < 12; ++i) {
    Bytes want(ref[i].begin(), ref[i].begin() + luma);
    if (i < 5) std::reverse(want.begin(), want.end());
    EXPECT_LT(MeanDiff(got[i].bytes.data(), want.data(), luma), 1.0) << i;
  }
}

TEST_F(DecoderTest, LargeMotionJpegGrowsTheBufferFirst) {
  const std::vector<ClipPacket> pkts = Packets(MakeClip("mjpeg", 2048, 1536, 1));
  ASSERT_EQ(pkts.size(), 1u);
  Collector col;
  auto d = Started("QVMJ", 2048, 1536, col);
  EXPECT_EQ(static_cast<CQvMJPGDecoder*>(d.get())->OutputBufferSize(), 622080);
  Feed(*d, Frames(pkts));
  ASSERT_TRUE(col.WaitFor(1));
  EXPECT_EQ(static_cast<CQvMJPGDecoder*>(d.get())->OutputBufferSize(), 4718592);
  EXPECT_EQ(col.Items()[0].width, 2048);
  EXPECT_EQ(col.Items()[0].bytes.size(), 4718592u);
}

Bytes HugeSps() {
  BitWriter bw;
  bw.Put(8, 66);
  bw.Put(8, 0);
  bw.Put(8, 40);
  bw.PutUE(0);
  bw.PutUE(0);
  bw.PutUE(0);
  bw.PutUE(2);
  bw.PutUE(1);
  bw.Put(1, 0);
  bw.PutUE(4095);  // 65536 wide
  bw.PutUE(4095);
  bw.Put(1, 1);
  bw.Put(1, 1);
  bw.Put(1, 1);
  bw.PutUE(0);
  bw.PutUE(1);  // 65534
  bw.PutUE(0);
  bw.PutUE(1);
  bw.Put(1, 0);
  return Cat({{0, 0, 0, 1, 0x67}, bw.Finish()});
}

TEST_F(DecoderTest, DamagedFramesDropTheirRestAndDecodingGoesOn) {
  const std::vector<ClipPacket> pkts = Packets(MakeClip("h264", 320, 240, 12));
  Collector col;
  CQvDecoder* d = new CQvDecoder(nullptr);
  std::unique_ptr<CAVDecoder> owner(d);
  const Bytes header = StreamHeader("H264", 320, 240);
  ASSERT_TRUE(d->Open(header.data(), 64));
  d->SetCallBack(&Collector::Callback, &col);
  ASSERT_TRUE(d->Start());
  const std::vector<Bytes> good = Frames(pkts);

  Bytes past = Cat({good[0], good[1]});
  const DWORD lie = static_cast<DWORD>(pkts[1].bytes.size() + 1000);
  memcpy(past.data() + good[0].size() + 8, &lie, 4);  // second packet claims more than the frame holds
  Bytes cutAudio = Packet(kPACKET_TYPE_AG711, 0, Bytes(50, 0xFF));
  cutAudio.resize(cutAudio.size() - 10);
  const Bytes huge = Packet(kPACKET_TYPE_I, 100, HugeSps());
  const Bytes stub = {0xFF, 0x01, 0x01};

  for (const Bytes* f : std::vector<const Bytes*>{&past, &cutAudio, &huge, &stub})
    d->InputData(f->data(), static_cast<int>(f->size()), 1, {});
  // Decoding goes on at the next key picture (the pictures before it refer
  // to the one lost with the damaged frame).
  Feed(*d, std::vector<Bytes>(good.begin() + 5, good.begin() + 8));
  EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
  EXPECT_EQ(d->DroppedFrames(), 4);
  // The first picture of the damaged frame and the three good frames.
  EXPECT_EQ(col.Items().size(), 4u);
  for (const Delivery& g : col.Items()) EXPECT_EQ(g.width, 320);
  EXPECT_EQ(d->Decompressor()->InputFormat().biWidth, 320) << "a refused size is never begun";
  EXPECT_EQ(d->OutputBufferSize(), 7558272);
  const std::string log = DecErr();
  EXPECT_NE(log.find("QvD:packet past frame end>>p_sz=" + std::to_string(lie)), std::string::npos) << log;
  EXPECT_NE(log.find("QvD:size 65534x65534 refused"), std::string::npos) << log;
  EXPECT_NE(log.find("QvD:short packet header>>left=3"), std::string::npos) << log;
}

TEST_F(DecoderTest, DamagedJpegIsLoggedAndSkipped) {
  const std::vector<ClipPacket> pkts = Packets(MakeClip("mjpeg", 160, 120, 3));
  Collector col;
  auto d = Started("QVMJ", 160, 120, col);
  Bytes cut(pkts[0].bytes.begin(), pkts[0].bytes.begin() + 20);
  Bytes garbage(pkts[1].bytes.size(), 0xAB);
  const std::vector<Bytes> frames = {Packet(kPACKET_TYPE_I, 100, cut), Packet(kPACKET_TYPE_I, 100, garbage),
                                     Packet(kPACKET_TYPE_I, 100, pkts[2].bytes)};
  Feed(*d, frames);
  EXPECT_EQ(d->CallWorker(kDecoderRequestDrain), 0u);
  ASSERT_EQ(col.Items().size(), 1u);
  EXPECT_EQ(col.Items()[0].width, 160);
  EXPECT_NE(DecErr().find("GetMJPEGPictureSize Error>>QvD:p_sz=20,p_type=1"), std::string::npos) << DecErr();
}

}  // namespace
