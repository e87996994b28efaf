// The intelligent fast search over recordings of made-up scenes: each of
// the five detectors finds its event within a second of it and nothing
// before, a hit stops the search where it was, and the geometry and timing
// rules of the search.
#include <gtest/gtest.h>

#include "RecordedClip.h"
#include "Replon/engine/H264Player.h"

namespace {

using playertest::PlayerTest;
using replon::DetectRect;

class FastSearchTest : public PlayerTest {
 protected:
  // Opens a scene on channel 0 with FFmpeg's decoder, in search mode.
  void OpenScene(const std::string& source, int seconds) {
    const auto packets = exporttest::RecordedClip(m_root.Dir(), source, seconds);
    ASSERT_GT(packets.size(), static_cast<size_t>(seconds * 25 - 2));
    m_player->SetDecoderFactory(replon::CH264Player::CreateDecoder);
    Attach(0, WriteFile("scene.264", packets), seconds * 1000);
    m_player->SetPlayMode(1);
    m_player->Play();
    Tick();
    m_player->Pause();
    Tick();
  }

  // Runs the search to its end; the hits' picture times (list time + 2 s).
  std::vector<int32_t> Search() {
    std::vector<int32_t> hits;
    m_player->SetResultList([&](const std::string& text, int32_t ms) {
      EXPECT_EQ(text.size(), 20u) << text;  // "yyyy/mm/dd  hh:mm:ss"
      hits.push_back(ms + 2000);
    });
    m_player->StartFastSearch();
    m_player->RunCommands();
    EXPECT_TRUE(m_player->IsFastSearching());
    for (int i = 0; i < 5000 && m_player->IsFastSearching(); ++i) Tick();
    EXPECT_FALSE(m_player->IsFastSearching());
    m_player->SetResultList(nullptr);
    return hits;
  }
};

struct Scene {
  const char* what;
  int detector;
  const char* source;
  int32_t eventMs;  // -1: the detector must find nothing
  DetectRect zone;  // empty: the whole picture
};

// A white box moving right reaches the zone (x 220 on) at 3.0 s and comes
// to rest inside it at 4.0 s.
#define BOX_LEAVES "color=c=gray:s=320x240:r=25,drawbox=x=140:y=100:w=40:h=40:color=white:t=fill:enable='lt(t,6)'"
#define BOX_ENTERS \
  "color=c=gray:s=320x240:r=25[bg];color=c=white:s=40x80:r=25[box];" \
  "[bg][box]overlay=x='min(60*t,240)':y=80:shortest=1[out0]"

const Scene kScenes[] = {
    {"motion", replon::kEventMotion, BOX_ENTERS, 3000, {220, 0, 320, 240}},
    {"foreign object", replon::kEventForeign, BOX_ENTERS, 3000, {220, 0, 320, 240}},
    {"missing object", replon::kEventMissing, BOX_LEAVES, 6000, {100, 60, 220, 180}},
    // A box that comes is no missing object, nor one that goes a foreign one.
    {"missing object, box enters", replon::kEventMissing, BOX_ENTERS, -1, {220, 0, 320, 240}},
    {"foreign object, box leaves", replon::kEventForeign, BOX_LEAVES, -1, {100, 60, 220, 180}},
    {"focus lost", replon::kEventFocusLost, "testsrc2=s=320x240:r=25,boxblur=10:enable='gte(t,5)'", 5000, {}},
    {"occlusion",
     replon::kEventOcclusion,
     "testsrc2=s=320x240:r=25,drawbox=color=black:t=fill:enable='gte(t,4)'",
     4000,
     {}},
};

TEST_F(FastSearchTest, EachDetectorFindsItsEventAndNothingBefore) {
  for (const Scene& s : kScenes) {
    SCOPED_TRACE(s.what);
    m_player.reset(new replon::CH264Player);
    Wire(*m_player);
    OpenScene(s.source, 8);
    m_player->SetSearchPictureSize(320, 240);
    m_player->SelectEventDetector(s.detector);
    DetectRect zone = s.zone;
    m_player->SetDetectionRegions(0, &zone, s.zone.Empty() ? 0 : 1);
    m_player->SetStopOnEvent(FALSE);
    const std::vector<int32_t> hits = Search();
    if (s.eventMs < 0) {
      EXPECT_TRUE(hits.empty()) << hits.size() << " hits, the first at " << hits.front();
      continue;
    }
    EXPECT_FALSE(hits.empty()) << "no hit";
    if (hits.empty()) continue;
    EXPECT_GE(hits.front(), s.eventMs);
    EXPECT_LE(hits.front(), s.eventMs + 1000);
    for (int32_t h : hits) EXPECT_GE(h, s.eventMs) << "a hit before the event";
    RecordProperty(std::string("first_hit_ms_") + std::to_string(s.detector), hits.front());
    // The whole range was searched; the player pauses at its last picture.
    EXPECT_EQ(m_player->GetPlayState(), 1);
    EXPECT_GE(m_player->GetPlayTime(), 7800);
  }
}

TEST_F(FastSearchTest, AHitStopsTheSearchAtItsPicture) {
  OpenScene(kScenes[6].source, 8);
  m_player->SelectEventDetector(replon::kEventOcclusion);
  m_player->SetStopOnEvent(TRUE);
  m_player->StartFastSearch();
  m_player->RunCommands();
  int32_t reported = 0;
  for (int i = 0; i < 5000 && m_player->IsFastSearching(); ++i) {
    Tick();
    if (m_player->IsFastSearching()) reported = m_player->GetPlayTime();
  }
  ASSERT_FALSE(m_player->IsFastSearching());
  EXPECT_LT(reported, 5000);  // the play time followed the search
  const int32_t at = m_player->GetPlayTime();
  EXPECT_GE(at, 4000);
  EXPECT_LE(at, 5000);
  EXPECT_EQ(at % 40, 0) << "not a picture's time";
  EXPECT_EQ(m_player->GetPlayState(), 1);
  EXPECT_EQ(m_player->GetEngineState(), 1);
  EXPECT_FLOAT_EQ(m_player->GetSpeed(), 1.0f);
}

TEST_F(FastSearchTest, BrowseModeDoesNotSearch) {
  Attach(0, WriteFile("a.264", Frames(30, 10, 0, 40)), 1200);
  m_player->SetPlayMode(0);
  Tick();
  const int state = m_player->GetPlayState();
  m_player->StartFastSearch();
  Tick();
  EXPECT_FALSE(m_player->IsFastSearching());
  EXPECT_EQ(m_player->GetPlayState(), state);
  EXPECT_FLOAT_EQ(m_player->GetSpeed(), 1.0f);
}

// The instant decoder's pictures come at 30 a second: a detector more than
// 5 away is told 30, one within 5 keeps its own.
TEST_F(FastSearchTest, FrameRateFollowsThePicturesBeyondFive) {
  const struct { int before, after; } cases[] = {{12, 30}, {24, 30}, {25, 25}, {27, 27}, {35, 35}, {36, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    m_player.reset(new replon::CH264Player);
    Wire(*m_player);
    Attach(0, WriteFile("r.264", Frames(20, 10, 0, 33)), 700);
    m_player->SetPlayMode(1);
    Tick();
    m_player->GetEventDetector(replon::kEventOcclusion)->SetFrameRate(c.before);
    m_player->SelectEventDetector(replon::kEventOcclusion);
    m_player->SetStopOnEvent(FALSE);
    m_player->StartFastSearch();
    for (int i = 0; i < 200 && (i == 0 || m_player->IsFastSearching()); ++i) Tick();
    EXPECT_EQ(m_player->GetEventDetector(replon::kEventOcclusion)->GetFrameRate(), c.after);
  }
}

TEST(FastSearchGeometry, HitsAreListedTwoSecondsEarlierNotBeforeTheBegin) {
  const struct { int32_t picture, listed; } cases[] = {{1500, 0}, {0, 0}, {2000, 0}, {2001, 1}, {6000, 4000}};
  for (const auto& c : cases) EXPECT_EQ(replon::CFastSearch::HitListTime(c.picture), c.listed) << c.picture;
}

TEST(FastSearchGeometry, SearchPictureAndPictureCoordinates) {
  const struct {
    int s, t, w, h;
    DetectRect in, toPicture, back;
  } cases[] = {
      {352, 240, 704, 480, {10, 20, 30, 40}, {20, 40, 60, 80}, {10, 20, 30, 40}},
      {4, 4, 2, 2, {1, 1, 3, 3}, {1, 1, 2, 2}, {2, 2, 4, 4}},  // halves round up
      {640, 480, 320, 240, {0, 0, 640, 480}, {0, 0, 320, 240}, {0, 0, 640, 480}},
      {300, 200, 1920, 1080, {1, 1, 299, 199}, {6, 5, 1914, 1075}, {1, 1, 299, 199}},
  };
  for (const auto& c : cases) {
    replon::CH264Player player;
    player.SetSearchPictureSize(c.s, c.t);
    const DetectRect p = player.Search().ToPicture(c.in, c.w, c.h);
    EXPECT_TRUE(p == c.toPicture) << c.s << "->" << c.w << ": " << p.left << "," << p.top << "," << p.right << ","
                                  << p.bottom;
    const DetectRect b = player.Search().FromPicture(p, c.w, c.h);
    EXPECT_TRUE(b == c.back) << c.w << "->" << c.s << ": " << b.left << "," << b.top << "," << b.right << ","
                             << b.bottom;
  }
}

// Zones and an object rectangle drawn while the selected channel shows no
// picture yet come in the search picture's coordinates; a detector set up
// for the pictures' size by an earlier search still gets them converted
// at the first picture analysed.
TEST(FastSearchAnalysis, ZonesGivenBeforeAPictureAreConvertedAtTheFirst) {
  replon::CFastSearch search;
  search.SelectEventDetector(replon::kEventForeign);
  search.SetSearchPictureSize(320, 240);
  replon::FrameRecord picture;
  picture.width = 160;
  picture.height = 120;
  picture.rate = 25000;
  picture.data.assign(160 * 120 * 3 / 2, 128);
  DetectRect zone{160, 0, 320, 240};
  search.SetDetectionRegions(0, &zone, 1, 160, 120);
  search.AnalysePicture(picture, clientkit::CDateTime());
  replon::IEventDetector* d = search.GetEventDetector(replon::kEventForeign);
  ASSERT_EQ(d->GetWidth(), 160);

  zone = DetectRect{0, 0, 160, 120};
  search.SetDetectionRegions(0, &zone, 1, 0, 0);
  search.SetDetectionRect(DetectRect{0, 0, 40, 40}, 0, 0);
  picture.time = 40;
  search.AnalysePicture(picture, clientkit::CDateTime());
  std::vector<DetectRect> zones;
  ASSERT_EQ(d->GetRegions(0, zones), 1);
  EXPECT_TRUE(zones[0] == (DetectRect{0, 0, 80, 60})) << zones[0].right << "x" << zones[0].bottom;
  DetectRect object;
  d->GetDetectionRect(object);
  EXPECT_TRUE(object == (DetectRect{0, 0, 20, 20})) << object.right << "x" << object.bottom;
}

// The regions go to the current detector in picture coordinates and come
// back in the search picture's.
TEST_F(FastSearchTest, RegionsAndObjectRectangleReachTheDetector) {
  m_width = 64;
  m_height = 48;
  Attach(0, WriteFile("g.264", Frames(10, 10, 0, 40)), 400);
  m_player->Play();
  Tick();
  ASSERT_EQ(m_player->GetVideoWidth(0), 64);
  m_player->SetSearchPictureSize(128, 96);
  m_player->SelectEventDetector(replon::kEventForeign);
  DetectRect zones[2] = {{0, 0, 64, 48}, {10, 20, 30, 40}};
  m_player->SetDetectionRegions(0, zones, 2);
  EXPECT_TRUE(zones[1] == (DetectRect{5, 10, 15, 20}));  // converted in place
  std::vector<DetectRect> inDetector;
  ASSERT_EQ(m_player->GetEventDetector(replon::kEventForeign)->GetRegions(0, inDetector), 2);
  EXPECT_TRUE(inDetector[0] == (DetectRect{0, 0, 32, 24}));
  std::vector<DetectRect> back;
  ASSERT_EQ(m_player->GetDetectionRegions(0, back), 2);
  EXPECT_TRUE(back[1] == (DetectRect{10, 20, 30, 40}));
  EXPECT_TRUE(m_player->SetDetectionRect(DetectRect{20, 20, 60, 60}));
  DetectRect r;
  m_player->GetEventDetector(replon::kEventForeign)->GetDetectionRect(r);
  EXPECT_TRUE(r == (DetectRect{10, 10, 30, 30}));
  m_player->GetDetectionRect(r);
  EXPECT_TRUE(r == (DetectRect{20, 20, 60, 60}));
  const int values[2] = {4, 0};
  m_player->ConfigureEventDetector(values, 2);
  int got[2] = {0, 0};
  EXPECT_EQ(m_player->GetDetectorParameters(got), 2);
  EXPECT_EQ(got[0], 4);
  EXPECT_EQ(got[1], 0);
  // The detectors the search dialog offers and what each one uses.
  for (int k = 0; k < 5; ++k) {
    replon::IEventDetector* d = m_player->GetEventDetector(k);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Supports(replon::kSupportsSensitivity));
    EXPECT_EQ(d->Supports(replon::kSupportsZones) != FALSE, k <= replon::kEventMissing) << k;
  }
  EXPECT_EQ(m_player->GetEventDetector(5), nullptr);
}

}  // namespace
