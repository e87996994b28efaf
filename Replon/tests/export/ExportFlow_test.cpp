// The player's snapshot and export commands over record files of real
// pictures: what files come out (read by ffprobe and libavformat), the
// messages the notification window gets, splits, cancel and failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <chrono>
#include <mutex>
#include <thread>

#include "ExportMedia.h"
#include "RecordedClip.h"
#include "Replon/engine/H264Player.h"
#include "Replon/export/AVIVideoEnc.h"
#include "Replon/export/EncoderFactory.h"
#include "Replon/export/ExportStamp.h"
#include "clientkit/res/ImageStamp.h"
#include "support/RecordingUiServices.h"

namespace {

using playertest::CMessageLog;
using playertest::FixturePacket;
using playertest::PlayerTest;

#define SCENE(size) "testsrc2=s=" size ":r=25"

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// G.711 mu-law before every picture: 40 ms of it.
std::vector<FixturePacket> WithG711(const std::vector<FixturePacket>& video) {
  std::vector<FixturePacket> out;
  for (const FixturePacket& v : video) {
    out.push_back({kPACKET_TYPE_AG711, 0, playertest::Bytes(320, 0x7F)});
    out.push_back(v);
  }
  return out;
}

struct Stamped {
  std::string path;
  clientkit::CDateTime from, to;
};

class ExportTest : public PlayerTest {
 protected:
  ExportTest() {
    m_player->SetEncoderFactory(replon::CreateVideoEncoder);
    m_player->SetStampers(
        [this](const std::string& path, const std::string& ext, const clientkit::CDateTime&, const std::string&) {
          m_imageStamps.push_back(path + "|" + ext);
          return true;
        },
        [this](const std::string& path, const clientkit::CDateTime& from, const clientkit::CDateTime& to,
               const std::string&) {
          m_videoStamps.push_back({path, from, to});
          return true;
        });
  }

  // The scene recorded on channel 0, decoded by FFmpeg; returns its packets.
  std::vector<FixturePacket> OpenRecording(std::vector<FixturePacket> packets, int32_t endMs) {
    m_player->SetDecoderFactory(replon::CH264Player::CreateDecoder);
    Attach(0, WriteFile("rec.264", packets), endMs);
    m_player->Play();
    Tick();
    // The decoder works on its own thread and a playing tick shows only
    // what it has finished: tick on the spot until the first picture shows.
    const auto shown = [this] {
      std::lock_guard<std::mutex> lock(m_shownMu);
      return !m_shown.empty();
    };
    for (int i = 0; i < 500 && !shown(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Tick(0);
    }
    EXPECT_TRUE(shown());
    m_player->Pause();
    Tick();
    return packets;
  }

  void Cue(int32_t in, int32_t out) {
    m_player->Seek(in, TRUE);
    m_player->SetCuePoint(true);
    m_player->Seek(out, TRUE);
    m_player->SetCuePoint(false);
    m_player->Seek(0, TRUE);
    m_player->RunCommands();
  }

  // Runs the export on this thread; the messages it posted.
  std::vector<CMessageLog::Msg> Export(const std::string& name, int mode, bool audio = false) {
    m_log.Take();
    m_player->StartExport(name, audio, 0, nullptr, 0, 0, 0, 0, mode);
    EXPECT_TRUE(m_player->IsExporting());
    m_player->RunCommands();
    EXPECT_FALSE(m_player->IsExporting());
    return m_log.Take();
  }

  static int Ended(const std::vector<CMessageLog::Msg>& msgs) {
    int result = -1;
    for (const auto& m : msgs) {
      if (m.msg == replon::kMsgExportEnded) result = static_cast<int>(m.w);
    }
    return result;
  }

  clienttest::CRecordingUiServices m_ui;
  std::vector<std::string> m_imageStamps;
  std::vector<Stamped> m_videoStamps;
};

// 4 s at 25 a second, cue 1.0 s to 3.0 s: 50 pictures decoded from the cue-in;
// the quick AVI from the first key frame after it (1.2 s): 45 recorded frames.
TEST_F(ExportTest, ThreeFormsOfOneCueRange) {
  const auto packets = OpenRecording(exporttest::RecordedClip(m_root.Dir(), SCENE("320x240"), 4), 4000);
  ASSERT_EQ(packets.size(), 100u);
  Cue(1000, 3000);
  const struct {
    const char* name;
    int mode;
    const char* codec;
    int frames;
  } cases[] = {{"c.avi", 0, "msvideo1", 50}, {"c.asf", 0, "wmv2", 50}, {"q.avi", 1, "h264", 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    const auto msgs = Export(path, c.mode);
    EXPECT_EQ(Ended(msgs), 1);
    EXPECT_EQ(CMessageLog::Count(msgs, replon::kMsgExporting, 1, 0), 1);
    EXPECT_EQ(CMessageLog::Count(msgs, replon::kMsgExporting, 0, 0), 1);
    auto v = exporttest::ProbeStream(path, "v:0");
    EXPECT_EQ(v["codec_name"], c.codec);
    EXPECT_EQ(v["width"], "320");
    EXPECT_EQ(v["height"], "240");
    EXPECT_EQ(v["nb_read_packets"], std::to_string(c.frames));
    EXPECT_EQ(exporttest::DecodedFrames(path), c.frames);
    if (c.mode == 1) {
      // The recorded payloads, byte for byte, from the key frame at 1.2 s.
      const std::vector<exporttest::Bytes> written = exporttest::VideoPackets(path);
      ASSERT_EQ(written.size(), 45u);
      for (size_t i = 0; i < written.size(); ++i) EXPECT_TRUE(written[i] == packets[30 + i].payload) << i;
      EXPECT_EQ(v["codec_tag_string"], "H264");
    }
    if (c.mode == 1 || std::string(c.codec) == "msvideo1") {
      const auto flags = exporttest::VideoIndexFlags(path);
      ASSERT_EQ(flags.size(), static_cast<size_t>(c.frames));
      for (uint32_t f : flags) EXPECT_EQ(f & 0x10, 0x10u);
      // 25 a second: 49 intervals to 1.96 s (44 to 1.76 s), so the file
      // lasts as long as the range.
      EXPECT_EQ(exporttest::Le32(exporttest::ReadFile(path), 132), 2500u);
    }
    ASSERT_EQ(m_videoStamps.size(), 1u);
    EXPECT_EQ(m_videoStamps[0].path, path);
    EXPECT_EQ((m_videoStamps[0].to - m_videoStamps[0].from).GetTotalSeconds(), 2);
    m_videoStamps.clear();
  }
  // The player is back where it was, paused.
  EXPECT_EQ(m_player->GetPlayState(), 1);
  EXPECT_FALSE(m_player->IsExporting());
}

// A camera of 25 a second stamped as a loaded recorder stamps it, early
// and late by turns (36 and 44 ms): the clips run at the camera's rate, the
// ASF one on its 40 ms grid, not at the rate of either interval.
TEST_F(ExportTest, StampsEarlyAndLateByTurnsKeepTheCamerasRate) {
  std::vector<FixturePacket> clip = exporttest::RecordedClip(m_root.Dir(), SCENE("320x240"), 3);
  ASSERT_EQ(clip.size(), 75u);
  for (size_t i = 1; i < clip.size(); ++i) clip[i].delta = i % 2 ? 36 : 44;
  OpenRecording(clip, 3000);
  Cue(0, 3000);
  for (const char* name : {"turns.asf", "turns.avi"}) {
    SCOPED_TRACE(name);
    const std::string path = Path(name);
    EXPECT_EQ(Ended(Export(path, 0)), 1);
    EXPECT_EQ(exporttest::ProbeStream(path, "v:0")["r_frame_rate"], "25/1");
  }
}

// The first picture stamped late (the recording's start on a loaded
// machine) and the next four right behind it: the ASF clip's pictures
// still sit on the camera's 40 ms grid, not on the 33 ms one the first
// second's span gives. (An AVI clip's rate is its whole span's.)
TEST_F(ExportTest, ABurstAtTheStartKeepsTheCamerasGrid) {
  std::vector<FixturePacket> clip = exporttest::RecordedClip(m_root.Dir(), SCENE("320x240"), 3);
  ASSERT_EQ(clip.size(), 75u);
  for (size_t i = 1; i < clip.size(); ++i) clip[i].delta = i <= 4 ? 5 : 40;
  OpenRecording(clip, 3000);
  Cue(0, 3000);
  const std::string path = Path("burst.asf");
  EXPECT_EQ(Ended(Export(path, 0)), 1);
  EXPECT_EQ(exporttest::ProbeStream(path, "v:0")["r_frame_rate"], "25/1");
}

TEST_F(ExportTest, G711AudioGoesIntoAviAndAsf) {
  OpenRecording(WithG711(exporttest::RecordedClip(m_root.Dir(), SCENE("320x240"), 3)), 3000);
  Cue(500, 2500);
  for (const char* name : {"a.avi", "a.asf"}) {
    SCOPED_TRACE(name);
    const std::string path = Path(name);
    EXPECT_EQ(Ended(Export(path, 0, true)), 1);
    auto a = exporttest::ProbeStream(path, "a:0");
    EXPECT_EQ(a["codec_name"], std::string(name) == "a.avi" ? "pcm_s16le" : "wmav2");
    EXPECT_EQ(a["sample_rate"], "8000");
    EXPECT_EQ(a["channels"], "1");
    EXPECT_EQ(exporttest::ProbeStream(path, "v:0")["nb_read_packets"], "50");
  }
  // The quick AVI's audio header holds the format the export set.
  const std::string quick = Path("q.avi");
  EXPECT_EQ(Ended(Export(quick, 1, true)), 1);
  const exporttest::Bytes file = exporttest::ReadFile(quick);
  EXPECT_EQ(exporttest::Le32(file, 252), 2u);
  EXPECT_EQ(exporttest::Le32(file, 256), 16000u);
  EXPECT_EQ(exporttest::Le32(file, 276), 2u);
  replon::WaveFormat want;
  replon::SetWaveFormat(want, 1, 16, 8000);
  BYTE wf[18];
  want.Write(wf);
  EXPECT_EQ(memcmp(file.data() + 296, wf, 18), 0);
  EXPECT_EQ(exporttest::ProbeStream(quick, "a:0")["sample_rate"], "8000");
}

// A change of picture size closes c.avi at the last picture before it and
// goes on in c_1.avi; both get their stamp.
TEST_F(ExportTest, SizeChangeSplitsIntoNumberedFiles) {
  auto packets = exporttest::RecordedClip(m_root.Dir(), SCENE("320x240"), 2, "a");
  const auto second = exporttest::RecordedClip(m_root.Dir(), SCENE("160x120"), 2, "b");
  ASSERT_EQ(second.size(), 50u);
  packets.insert(packets.end(), second.begin(), second.end());
  packets[50].delta = 40;
  OpenRecording(packets, 4000);
  Cue(1000, 3000);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    m_videoStamps.clear();
    const std::string path = Path(mode ? "q.avi" : "c.avi");
    const std::string next = Path(mode ? "q_1.avi" : "c_1.avi");
    EXPECT_EQ(Ended(Export(path, mode)), 1);
    auto v = exporttest::ProbeStream(path, "v:0");
    auto w = exporttest::ProbeStream(next, "v:0");
    EXPECT_EQ(v["width"], "320");
    EXPECT_EQ(w["width"], "160");
    EXPECT_EQ(w["height"], "120");
    // 1.0 (quick: the key frame at 1.2) to 1.96 s, then 2.0 to 2.96 s.
    EXPECT_EQ(v["nb_read_packets"], mode ? "20" : "25");
    EXPECT_EQ(w["nb_read_packets"], "25");
    ASSERT_EQ(m_videoStamps.size(), 2u);
    EXPECT_EQ(m_videoStamps[0].path, path);
    EXPECT_EQ(m_videoStamps[1].path, next);
    EXPECT_EQ((m_videoStamps[0].to - m_videoStamps[0].from).GetTotalMilliSeconds(), 960);
    EXPECT_EQ((m_videoStamps[1].from - m_videoStamps[0].from).GetTotalMilliSeconds(), 960);
  }
}

// The size limit closes a file and goes on in the next without a new stamp entry.
TEST_F(ExportTest, SizeLimitContinuesInTheNextFile) {
  const auto packets = OpenRecording(exporttest::RecordedClip(m_root.Dir(), SCENE("320x240"), 4), 4000);
  Cue(0, 4000);
  m_player->SetExportSizeLimit(40000);
  const std::string path = Path("l.avi");
  EXPECT_EQ(Ended(Export(path, 1)), 1);
  std::vector<exporttest::Bytes> all;
  int files = 0;
  for (std::string p = path; Exists(p); p = Path("l_" + std::to_string(++files) + ".avi")) {
    for (auto& b : exporttest::VideoPackets(p)) all.push_back(std::move(b));
  }
  EXPECT_GE(files, 2);
  ASSERT_EQ(all.size(), packets.size());
  for (size_t i = 0; i < all.size(); ++i) EXPECT_TRUE(all[i] == packets[i].payload) << i;
  ASSERT_EQ(m_videoStamps.size(), 1u);
  EXPECT_EQ(m_videoStamps[0].path, path);
}

TEST_F(ExportTest, FailuresDeleteTheFileAndReportIt) {
  OpenRecording(exporttest::RecordedClip(m_root.Dir(), SCENE("320x240"), 3), 3000);
  Cue(200, 2800);
  // Cancelled in the progress window.
  m_ui.CancelProgressAt(500);
  const std::string cancelled = Path("x.avi");
  EXPECT_EQ(Ended(Export(cancelled, 0)), 0);
  EXPECT_FALSE(Exists(cancelled));
  m_ui.CancelProgressAt(-1);
  // A folder that cannot be written.
  const struct {
    std::string name;
    const char* text;
  } cases[] = {{Path("none/y.avi"), "Fail to initialize AVI file"},
               {Path("none/y.asf"), "Fail to initialize ASF file"}};
  for (const auto& c : cases) {
    const size_t before = m_ui.Calls().size();
    EXPECT_EQ(Ended(Export(c.name, 0)), 0) << c.name;
    EXPECT_FALSE(Exists(c.name));
    bool shown = false;
    const auto calls = m_ui.Calls();
    for (size_t i = before; i < calls.size(); ++i)
      shown |= calls[i].find(std::string("Error|") + c.text) != std::string::npos;
    EXPECT_TRUE(shown) << c.text;
  }
  EXPECT_TRUE(m_videoStamps.empty());
  // An encoder that fails on its tenth picture.
  class CFailing : public replon::CAVIVideoEnc {
   public:
    bool AddVideoFrame(const BYTE* d, int w, int h, uint32_t t, int32_t& b, int l) override {
      return ++m_frames < 10 && CAVIVideoEnc::AddVideoFrame(d, w, h, t, b, l);
    }
    bool AddPlanarFrame(const BYTE* d, int w, int h, uint32_t t, int32_t& b) override {
      return ++m_frames < 10 && CAVIVideoEnc::AddPlanarFrame(d, w, h, t, b);
    }
    int m_frames = 0;
  };
  m_player->SetEncoderFactory([](replon::VideoEncKind) { return std::unique_ptr<replon::IVideoEnc>(new CFailing); });
  const size_t before = m_ui.Calls().size();
  const std::string broken = Path("z.avi");
  EXPECT_EQ(Ended(Export(broken, 0)), 0);
  EXPECT_FALSE(Exists(broken));
  bool shown = false;
  const auto calls = m_ui.Calls();
  for (size_t i = before; i < calls.size(); ++i)
    shown |= calls[i].find("Error|Fail to encode video frame") != std::string::npos;
  EXPECT_TRUE(shown);
}

TEST_F(ExportTest, NamesCaseAndRefusedTags) {
  OpenRecording(exporttest::RecordedClip(m_root.Dir(), SCENE("320x240"), 2), 3000);
  Cue(0, 1000);
  // Upper-case .ASF: the ASF writer, under the AVI title (that text is
  // replaced for ".asf" only).
  const struct {
    const char* name;
    const char* title;
  } cases[] = {{"u.ASF", "Exporting AVI File..."}, {"l.asf", "Exporting ASF File..."}};
  for (const auto& c : cases) {
    const size_t before = m_ui.Calls().size();
    EXPECT_EQ(Ended(Export(Path(c.name), 0)), 1);
    EXPECT_EQ(exporttest::ProbeStream(Path(c.name), "v:0")["codec_name"], "wmv2");
    bool titled = false;
    const auto calls = m_ui.Calls();
    for (size_t i = before; i < calls.size(); ++i)
      titled |= calls[i] == std::string("ProgressBegin|") + c.title + "|1000";
    EXPECT_TRUE(titled) << c.name;
  }
  // Another extension fails without a file.
  EXPECT_EQ(Ended(Export(Path("m.mov"), 0)), 0);
  EXPECT_FALSE(Exists(Path("m.mov")));
  // A range the recording has no picture in: failed, no file.
  Cue(2200, 2600);
  for (int mode : {0, 1}) {
    EXPECT_EQ(Ended(Export(Path("g.avi"), mode)), 0) << mode;
    EXPECT_FALSE(Exists(Path("g.avi")));
  }
  // Cue-in equal to cue-out: nothing at all.
  Cue(500, 500);
  EXPECT_TRUE(Export(Path("e.avi"), 0).empty());
  EXPECT_FALSE(Exists(Path("e.avi")));
}

// With a stamp flag the stamp callback draws on every exported picture
// (bottom-up rows); without one the pictures go as decoded.
void DrawBlock(int, BYTE* pixels, int width, int, const char*, const clientkit::CDateTime&, int stamp1, int stamp2,
               void* context) {
  ++*static_cast<int*>(context);
  EXPECT_EQ(stamp1, 1);
  EXPECT_EQ(stamp2, 0);
  for (int y = 0; y < 32; ++y) {  // the first rows in memory: the picture's bottom
    for (int x = 0; x < 32; ++x) {
      BYTE* p = pixels + (static_cast<size_t>(y) * width + x) * 3;
      p[0] = 0;
      p[1] = 0;
      p[2] = 255;
    }
  }
}

TEST_F(ExportTest, StampCallbackDrawsOnExportedPictures) {
  OpenRecording(exporttest::RecordedClip(m_root.Dir(), "color=c=gray:s=320x240:r=25", 1), 1000);
  int calls = 0;
  m_player->SetStampCallback(DrawBlock, &calls);
  Cue(0, 1000);
  for (const char* name : {"s.avi", "s.asf"}) {
    SCOPED_TRACE(name);
    calls = 0;
    m_log.Take();
    m_player->StartExport(Path(name), FALSE, 0, nullptr, 0, 0, 1, 0, 0);
    m_player->RunCommands();
    EXPECT_EQ(Ended(m_log.Take()), 1);
    EXPECT_EQ(calls, 25);
    const exporttest::Bytes pic = exporttest::FirstPicture(Path(name));
    ASSERT_EQ(pic.size(), 320u * 240 * 3);
    const BYTE* corner = &pic[(static_cast<size_t>(230) * 320 + 10) * 3];  // bottom left
    EXPECT_GT(corner[2], 200);
    EXPECT_LT(corner[1], 60);
    const BYTE* middle = &pic[(static_cast<size_t>(120) * 320 + 160) * 3];
    EXPECT_NEAR(middle[2], middle[1], 12);  // gray
  }
  // Without a stamp flag: not called, and the gray picture as it was.
  calls = 0;
  EXPECT_EQ(Ended(Export(Path("p.avi"), 0)), 1);
  EXPECT_EQ(calls, 0);
  const exporttest::Bytes pic = exporttest::FirstPicture(Path("p.avi"));
  ASSERT_EQ(pic.size(), 320u * 240 * 3);
  const BYTE* corner = &pic[(static_cast<size_t>(230) * 320 + 10) * 3];
  EXPECT_NEAR(corner[2], corner[1], 12);
  EXPECT_NEAR(corner[1], 128, 24);
}

TEST_F(ExportTest, QuickExportOfTheseTagsIsRefused) {
  for (const char* tag : {"MXPG", "4HKH", "ZYLO", "VIVO"}) {
    SCOPED_TRACE(tag);
    m_player.reset(new replon::CH264Player);
    Wire(*m_player);
    m_player->SetEncoderFactory(replon::CreateVideoEncoder);
    Attach(0, WriteFile(std::string("t") + tag, Frames(30, 10, 0, 40), tag), 1200, tag);
    m_player->Play();
    Tick();
    Cue(0, 1000);
    const std::string path = Path(std::string("t") + tag + ".avi");
    const auto msgs = Export(path, 1);
    EXPECT_EQ(CMessageLog::Count(msgs, replon::kMsgQuickExportRefused, 0, 0), 1);
    EXPECT_EQ(Ended(msgs), 0);
    EXPECT_FALSE(Exists(path));
  }
}

TEST_F(ExportTest, Snapshots) {
  OpenRecording(exporttest::RecordedClip(m_root.Dir(), SCENE("320x240"), 1), 1000);
  const struct {
    const char* name;  // "" the clipboard
    const char* codec;
  } cases[] = {{"", nullptr}, {"shot", nullptr}, {"s.jpg", "mjpeg"}, {"s.BMP", "bmp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_imageStamps.clear();
    const std::string path = *c.name ? Path(c.name) : "";
    const size_t before = m_ui.Calls().size();
    m_player->SaveSnapshot(path, 0);
    m_player->RunCommands();
    const auto calls = m_ui.Calls();
    const bool clipboard = std::find(calls.begin() + before, calls.end(), "SetClipboardImage|320x240") != calls.end();
    EXPECT_EQ(clipboard, !*c.name);
    if (!c.codec) {
      EXPECT_TRUE(m_imageStamps.empty());
      if (*c.name) {
        EXPECT_FALSE(Exists(path));
      }
      continue;
    }
    auto v = exporttest::ProbeStream(path, "v:0");
    EXPECT_EQ(v["codec_name"], c.codec);
    EXPECT_EQ(v["width"], "320");
    ASSERT_EQ(m_imageStamps.size(), 1u);
    EXPECT_EQ(m_imageStamps[0], path + "|" + std::string(c.name).substr(2));
  }
  std::vector<BYTE> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(m_player->GetFrameBitmap(0, pixels, w, h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(pixels.size(), 320u * 240 * 3);
  EXPECT_FALSE(m_player->GetFrameBitmap(3, pixels, w, h));
}

// The real stampers behind the engine: every form of a cue range and a
// snapshot come out stamped with the engine's times and camera name, and
// still read as the export wrote them.
TEST_F(ExportTest, RealStampersStampWhatTheEngineWrites) {
  m_player->SetStampers(
      [this](const std::string& path, const std::string& ext, const clientkit::CDateTime& time,
             const std::string& camera) {
        m_imageStamps.push_back(clientkit::StampTimeText(time) + "|" + camera);
        return replon::AppendImageDigest(path, ext, time, camera);
      },
      [this](const std::string& path, const clientkit::CDateTime& from, const clientkit::CDateTime& to,
             const std::string& camera) {
        m_videoStamps.push_back({camera, from, to});
        return replon::AppendVideoDigest(path, from, to, camera);
      });
  OpenRecording(exporttest::RecordedClip(m_root.Dir(), SCENE("320x240"), 4), 4000);
  Cue(1000, 3000);
  const struct {
    const char* name;
    int mode;
    int frames;
  } cases[] = {{"c.avi", 0, 50}, {"c.asf", 0, 50}, {"q.avi", 1, 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_videoStamps.clear();
    const std::string path = Path(c.name);
    EXPECT_EQ(Ended(Export(path, c.mode)), 1);
    ASSERT_EQ(m_videoStamps.size(), 1u);
    clientkit::StampCheck check;
    ASSERT_TRUE(clientkit::CheckFileStamp(path, check));
    EXPECT_TRUE(check.found);
    EXPECT_TRUE(check.valid) << check.stored << " " << check.computed;
    EXPECT_EQ(check.time, clientkit::StampTimeText(m_videoStamps[0].from));
    EXPECT_EQ(check.endTime, clientkit::StampTimeText(m_videoStamps[0].to));
    EXPECT_EQ(check.label, m_videoStamps[0].path.substr(0, 48));
    EXPECT_FALSE(check.label.empty());
    EXPECT_EQ(exporttest::DecodedFrames(path), c.frames);
  }

  m_imageStamps.clear();
  const std::string shot = Path("s.jpg");
  m_player->SaveSnapshot(shot, 0);
  m_player->RunCommands();
  ASSERT_EQ(m_imageStamps.size(), 1u);
  clientkit::StampCheck check;
  ASSERT_TRUE(clientkit::CheckFileStamp(shot, check));
  EXPECT_TRUE(check.valid);
  EXPECT_EQ(check.app1Length, 78);
  EXPECT_EQ(check.time + "|" + check.label, m_imageStamps[0]);
  EXPECT_EQ(exporttest::ProbeStream(shot, "v:0")["width"], "320");
}

}  // namespace
