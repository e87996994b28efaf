// Pictures played through FFmpeg's decoder are held as its frames, not
// copied: in the decoded list, as the picture shown last and in the
// renderer, each stays exactly what the decoder made of it while later
// pictures decode; whatever changes a picture (the OSD, the filters, the
// de-warping, a snapshot) writes into a buffer of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "RecordedClip.h"
#include "Replon/engine/H264Player.h"
#include "clientkit/tests/render/RenderTestSupport.h"
#include "clientkit/tests/support/QtApp.h"

namespace {

using playertest::PlayerTest;
using Bytes = std::vector<BYTE>;

constexpr int kW = 320, kH = 240;
constexpr size_t kLuma = static_cast<size_t>(kW) * kH, kChroma = kLuma / 4;

void DrawBand(int, BYTE* picture, int width, int, DWORD, const char*, const clientkit::CDateTime&, int, void*) {
  memset(picture, 250, static_cast<size_t>(width) * 8);
}

class DecoderFramesTest : public PlayerTest {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    ASSERT_TRUE(m_player->Renderer().Create(&m_window, 0));
    const auto packets = exporttest::RecordedClip(m_root.Dir(), "testsrc2=s=320x240:r=25", 4);
    ASSERT_GT(packets.size(), 90u);
    ASSERT_NO_FATAL_FAILURE(DecodeWithFfmpeg(packets));
    m_player->SetDecoderFactory(replon::CH264Player::CreateDecoder);
    Attach(0, WriteFile("clip.264", packets), 4000);
    m_player->SetShowHook([this](int, const BYTE* pic, int w, int h, int32_t time) {
      m_shown[time] = Bytes(pic, pic + static_cast<size_t>(w) * h * 3 / 2);
    });
  }
  void TearDown() override { m_player.reset(); }  // before the window it draws into

  // The stream decoded by the ffmpeg tool, each picture as the engine's
  // bytes (luma, Cr, Cb) by its time.
  void DecodeWithFfmpeg(const std::vector<playertest::FixturePacket>& packets) {
    const std::string es = Path("clip.h264"), raw = Path("clip.yuv");
    FILE* f = fopen(es.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (const auto& p : packets) fwrite(p.payload.data(), 1, p.payload.size(), f);
    fclose(f);
    ASSERT_EQ(0, vigiltest::RunCommand("ffmpeg -v error -nostdin -y -f h264 -i '" + es +
                                       "' -f rawvideo -pix_fmt yuv420p '" + raw + "'"));
    const Bytes all = cameratest::ReadBytes(raw);
    const size_t each = kLuma + 2 * kChroma;
    ASSERT_EQ(all.size(), packets.size() * each);
    for (size_t i = 0; i < packets.size(); ++i) {
      const BYTE* p = all.data() + i * each;
      Bytes b(p, p + kLuma);
      b.insert(b.end(), p + kLuma + kChroma, p + each);   // Cr
      b.insert(b.end(), p + kLuma, p + kLuma + kChroma);  // Cb
      m_decoded[static_cast<int32_t>(i * 40)] = std::move(b);
    }
  }

  static Bytes BytesOf(const replon::FrameRecord& f) {
    Bytes b(static_cast<size_t>(f.width) * f.height * 3 / 2);
    if (!f.CopyPlanes(b.data())) b.clear();
    return b;
  }

  // Every picture the channel holds as a frame is the decoder's, untouched.
  void ExpectHeldAsDecoded(const char* when) {
    SCOPED_TRACE(when);
    const std::vector<replon::FrameRecord> pictures = m_player->Channel(0).CopyHeldPictures();
    for (const replon::FrameRecord& picture : pictures) {
      const replon::FrameRecord* f = &picture;
      EXPECT_TRUE(f->picture) << "bytes at " << f->time;
      ASSERT_EQ(1u, m_decoded.count(f->time)) << f->time;
      EXPECT_TRUE(BytesOf(*f) == m_decoded[f->time]) << "changed at " << f->time;
    }
    ++m_checked;
  }

  // A tick once what was fed on the one before is decoded: the test's
  // clock does not outrun the decoder's thread.
  void Step() {
    m_player->Channel(0).WaitDecoder();
    Tick(40);
  }

  rendertest::CCountingWindow m_window{kW, kH};
  std::map<int32_t, Bytes> m_decoded, m_shown;
  int m_checked = 0;
};

TEST_F(DecoderFramesTest, HeldPicturesStayTheDecodersWhileLaterOnesDecode) {
  m_player->Play();
  size_t mostHeld = 0, sharedShows = 0;
  for (int i = 0; i < 120 && !m_player->Channel(0).EndOfData(); ++i) {
    Step();
    mostHeld = std::max(mostHeld, m_player->Channel(0).DecodedCount());
    ExpectHeldAsDecoded("after a tick");
    // The renderer draws from the very frame shown last: nothing between.
    const clientkit::CDecodedPicture& drawn = m_player->Renderer().ShownPicture(0);
    const replon::FrameRecord last = m_player->Channel(0).CopyLastPicture();
    if (drawn && last.picture && drawn.luma == last.picture.luma) ++sharedShows;
  }
  EXPECT_GE(mostHeld, 3u) << "the decoder never ran ahead of the tick " << m_player->DecodedPictures() << " "
                          << m_player->GetPlayTime() << " " << m_player->Channel(0).EndOfData();
  EXPECT_GE(m_shown.size(), 80u);
  EXPECT_GE(sharedShows, m_shown.size() - 2);
  for (const auto& s : m_shown) EXPECT_TRUE(s.second == m_decoded[s.first]) << "shown at " << s.first;
}

TEST_F(DecoderFramesTest, WhatChangesAPictureWritesIntoItsOwnBuffer) {
  struct Case {
    const char* name;
    std::function<void(replon::CH264Player&)> on, off;
    bool changesShown;
  };
  const int grey[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const int none[10] = {};
  const std::string shot = Path("shot.bmp");
  const Case cases[] = {
      {"OSD drawn on the picture", [](replon::CH264Player& p) { p.SetOsdCallback(&DrawBand, nullptr); },
       [](replon::CH264Player& p) { p.SetOsdCallback(nullptr, nullptr); }, true},
      {"post-processing", [&](replon::CH264Player& p) { p.SetPostProcess(grey, 10); },
       [&](replon::CH264Player& p) { p.SetPostProcess(none, 10); }, true},
      {"de-warping",
       [](replon::CH264Player& p) {
         const replon::FrameRecord last = p.Channel(0).CopyLastPicture();
         ASSERT_EQ(1, p.Filters().EnableFisheye(0, 0, &last));
       },
       [](replon::CH264Player& p) { p.Filters().StoreFisheyeView(0); }, true},
      {"snapshot with the OSD drawn",
       [&](replon::CH264Player& p) {
         p.SetOsdCallback(&DrawBand, nullptr);
         p.SaveSnapshot(shot, 0);
       },
       [](replon::CH264Player& p) { p.SetOsdCallback(nullptr, nullptr); }, true},
  };
  m_player->Play();
  for (int i = 0; i < 3; ++i) Step();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_shown.clear();
    c.on(*m_player);
    for (int i = 0; i < 6; ++i) {
      Step();
      ExpectHeldAsDecoded("changed on the way");
      // What the step changed is shown from its own copy, not the frame.
      EXPECT_FALSE(m_player->Renderer().ShownPicture(0));
    }
    ASSERT_FALSE(m_shown.empty());
    for (const auto& s : m_shown) {
      EXPECT_EQ(c.changesShown, s.second != m_decoded[s.first]) << s.first;
    }
    c.off(*m_player);
    Step();
    Step();
    EXPECT_TRUE(m_player->Renderer().ShownPicture(0)) << "the frame is drawn again once the step is off";
  }
  EXPECT_GT(cameratest::ReadBytes(shot).size(), kLuma * 3);
}

}  // namespace
