// The viewer's operations on a channel's picture: zoom and pan of its
// display slot, the layout, the OSD drawing callback and fisheye
// de-warping, as the player interface offers them.
#include <gtest/gtest.h>

#include "Replon/tests/engine/PlayerFixture.h"

namespace playertest {
namespace {

class PlayerViewTest : public PlayerTest {
 protected:
  void SetUp() override {
    Attach(0, WriteFile("a.dat", Frames(30, 10, 1, 40)), 1200);
    Attach(2, WriteFile("b.dat", Frames(30, 10, 100, 40)), 1200);
    m_player->RunCommands();
  }
};

struct OsdCall {
  int camera;
  int width, height;
  std::string name;
  clientkit::CDateTime time;
  int id;
  void* context;
};

std::vector<OsdCall> g_osd;

void DrawOsd(int camera, BYTE* picture, int width, int height, DWORD, const char* name,
             const clientkit::CDateTime& time, int id, void* context) {
  g_osd.push_back({camera, width, height, name ? name : "", time, id, context});
  picture[0] = 250;  // what the OSD draws shows in the picture drawn
}

std::vector<int> g_osdLuma;

void ReadOsd(int camera, BYTE* picture, int width, int height, DWORD, const char* name,
             const clientkit::CDateTime& time, int id, void* context) {
  g_osd.push_back({camera, width, height, name ? name : "", time, id, context});
  g_osdLuma.push_back(picture[0]);
}

}  // namespace

TEST_F(PlayerViewTest, ZoomAndPanGoToTheChannelsDisplaySlot) {
  struct Case {
    const char* name;
    std::function<void()> act;
    int channel;
    bool zoomed;
  };
  const Case cases[] = {
      {"the selected channel", [this] { m_player->ZoomIn(); }, 0, true},
      {"zoomed out again", [this] { m_player->ZoomOut(0); }, 0, false},
      {"out at the bottom stays", [this] { m_player->ZoomOut(0); }, 0, false},
      {"a channel by number", [this] { m_player->ZoomIn(2); }, 2, true},
      {"reset", [this] { m_player->ResetZoom(2); }, 2, false},
      {"a closed channel: nothing", [this] { m_player->ZoomIn(5); }, 5, false},
      {"no zoom on the channel",
       [this] {
         m_player->SetNoZoom(2, TRUE);
         m_player->ZoomIn(2);
       },
       2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(c.zoomed, m_player->IsChannelZoomed(c.channel));
  }
  EXPECT_FALSE(m_player->Renderer().IsZoomed(5));
  m_player->ZoomIn(0);
  float state[3] = {0, 0, 0};
  ASSERT_TRUE(m_player->GetZoomPosition(-1, state));
  EXPECT_EQ(1, m_player->Renderer().ZoomLevel(0));  // (no surface yet: the position stays whole)
  EXPECT_FALSE(m_player->GetZoomPosition(5, state));

  // A pan while nothing plays repaints at once; while playing the tick does.
  m_player->RunCommands();
  m_player->BeginPan(0);
  m_player->Pan(10, 5, 0);
  EXPECT_EQ(2, m_player->RunCommands());
  m_player->Play();
  m_player->RunCommands();
  m_player->Pan(10, 5, 0);
  EXPECT_EQ(0, m_player->RunCommands());
}

TEST_F(PlayerViewTest, LayoutAndDisplayDevice) {
  EXPECT_EQ(3, m_player->GetLayout());
  m_player->SetLayout(5);
  m_player->RunCommands();
  EXPECT_EQ(5, m_player->GetLayout());
  m_player->SetLayout(9);  // no such layout
  m_player->RunCommands();
  EXPECT_EQ(5, m_player->GetLayout());
  m_player->SetDisplayDevice(1);
  EXPECT_FALSE(m_player->IsExporting());
}

TEST_F(PlayerViewTest, TheOsdIsDrawnIntoACopyOfEachPicture) {
  g_osd.clear();
  int context = 0;
  m_player->SetOsdCallback(&DrawOsd, &context);
  m_player->Play();
  Ticks(5);
  const std::vector<Shown> shown = TakeShown();
  ASSERT_FALSE(shown.empty());
  ASSERT_FALSE(g_osd.empty());
  EXPECT_EQ(shown.size(), g_osd.size());
  for (const Shown& s : shown) EXPECT_EQ(250, s.luma);
  EXPECT_EQ(&context, g_osd[0].context);
  EXPECT_EQ(16, g_osd[0].width);
  EXPECT_EQ(-2, g_osd[0].id);  // the fixture's files carry no camera id
  // Off again: the pictures are the decoder's.
  m_player->SetOsdCallback(nullptr, nullptr);
  Ticks(3);
  for (const Shown& s : TakeShown()) EXPECT_NE(250, s.luma);
  // A routine that only reads is still called once a picture, on the
  // picture that is shown.
  g_osd.clear();
  g_osdLuma.clear();
  m_player->SetOsdCallback(&ReadOsd, &context, false);
  Ticks(5);
  const std::vector<Shown> read = TakeShown();
  ASSERT_FALSE(read.empty());
  ASSERT_EQ(read.size(), g_osdLuma.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].luma, g_osdLuma[i]);
    EXPECT_NE(250, read[i].luma);
  }
}

TEST_F(PlayerViewTest, FisheyeOperations) {
  // Beyond channel 63 nothing happens and the answers are 0.
  int v = 7;
  EXPECT_FALSE(m_player->IsFisheyeEnabled(64));
  EXPECT_FALSE(m_player->GetFisheyeMode(64, v));
  EXPECT_FALSE(m_player->GetFisheyeViewType(64, v));
  EXPECT_FALSE(m_player->EnableFisheye(64));
  m_player->SetFisheyeMode(3, 2);
  ASSERT_TRUE(m_player->GetFisheyeMode(3, v));
  EXPECT_EQ(2, v);
  // Not enabled: the getters answer 0.
  EXPECT_FALSE(m_player->GetFisheyeViewType(0, v));
  EXPECT_FALSE(m_player->GetFisheyeCameraPosition(0, v));
  const clientkit::IMVSettings defaults = m_player->Filters().GetFisheyeSettings(0);
  EXPECT_NEAR(37.47285f, defaults.tilt[0], 1e-4);
  EXPECT_NEAR(90.0002f, defaults.zoom[3], 1e-3);

  // Enabled on the channel's last picture (the engine thread answers).
  m_player->Play();
  Ticks(3);
  TakeShown();
  m_player->Start();
  EXPECT_TRUE(m_player->EnableFisheye(0));
  EXPECT_TRUE(m_player->IsFisheyeEnabled(0));
  EXPECT_TRUE(m_player->EnableFisheye(0));   // already: 1
  EXPECT_FALSE(m_player->EnableFisheye(5));  // no picture
  m_player->MoveFisheyeView(0, 10.0f, 40.0f, 80.0f, 1);
  m_player->StoreFisheyeView(0);
  EXPECT_FALSE(m_player->IsFisheyeEnabled(0));
  EXPECT_NEAR(10.0f, m_player->Filters().GetFisheyeSettings(0).pan[0], 1e-3);
  m_player->ResetFisheye();
  EXPECT_NEAR(0.0f, m_player->Filters().GetFisheyeSettings(0).pan[0], 1e-6);
  m_player->StopThread();
}

// The viewer's lens notices and mode commands: the kept settings go back
// into a running de-warper, and the PTZ view is turned on, or reset to its
// start views, kept and running alike.
TEST_F(PlayerViewTest, FisheyeSettingsGoBackAndThePtzViewResets) {
  const clientkit::IMVSettings start = m_player->Filters().GetFisheyeSettings(0);
  m_player->Play();
  Ticks(3);
  TakeShown();
  m_player->Start();
  ASSERT_TRUE(m_player->EnableFisheye(0));
  m_player->MoveFisheyeView(0, 10.0f, 40.0f, 80.0f, 1);
  m_player->StoreFisheyeView(0);  // kept: pan 10, view type 0
  ASSERT_TRUE(m_player->EnableFisheye(0));

  // Moved and switched to the quad view, then the kept settings again.
  m_player->MoveFisheyeView(0, 30.0f, 40.0f, 80.0f, 1);
  m_player->SetFisheyeViewType(0, 1);
  m_player->ApplyFisheyeSettings(0);
  int type = -1;
  ASSERT_TRUE(m_player->GetFisheyeViewType(0, type));
  EXPECT_EQ(0, type);
  m_player->StoreFisheyeView(0);
  EXPECT_NEAR(10.0f, m_player->Filters().GetFisheyeSettings(0).pan[0], 1e-3);

  // The PTZ view: on, then reset with the views moved.
  ASSERT_TRUE(m_player->EnableFisheye(0));
  EXPECT_FALSE(m_player->IsFisheyePtz(0));
  m_player->SetFisheyePtz(0, TRUE);
  EXPECT_TRUE(m_player->IsFisheyePtz(0));
  m_player->MoveFisheyeView(0, 20.0f, 50.0f, 70.0f, 2);
  m_player->ResetFisheyePtz(0);
  EXPECT_FALSE(m_player->IsFisheyePtz(0));
  const clientkit::IMVSettings kept = m_player->Filters().GetFisheyeSettings(0);
  m_player->StoreFisheyeView(0);
  const clientkit::IMVSettings ran = m_player->Filters().GetFisheyeSettings(0);
  for (int v = 0; v < 4; ++v) {
    SCOPED_TRACE(v);
    for (const clientkit::IMVSettings* s : {&kept, &ran}) {
      EXPECT_NEAR(start.pan[v], s->pan[v], 1e-3);
      EXPECT_NEAR(start.tilt[v], s->tilt[v], 1e-3);
      EXPECT_NEAR(start.zoom[v], s->zoom[v], 1e-3);
    }
  }
  m_player->StopThread();

  // Beyond channel 63 nothing happens.
  m_player->SetFisheyePtz(64, TRUE);
  EXPECT_FALSE(m_player->IsFisheyePtz(64));
  m_player->ApplyFisheyeSettings(64);
  m_player->ResetFisheyePtz(64);
}

// A de-warper set up for one picture size stops at a picture of another
// and says so, so the viewer's next enable sets it up for the new size.
TEST_F(PlayerViewTest, APictureOfAnotherSizeTurnsTheFisheyeOff) {
  m_player->Play();
  Ticks(3);
  m_player->Start();
  ASSERT_TRUE(m_player->EnableFisheye(0));
  m_player->StopThread();

  m_player->CloseChannel(0);
  m_player->RunCommands();
  m_width = m_height = 32;
  Attach(0, WriteFile("c.dat", Frames(30, 10, 1, 40)), 1200);
  m_player->Play();
  Ticks(3);
  const std::vector<Shown> shown = TakeShown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(32, shown.back().width);
  EXPECT_FALSE(m_player->IsFisheyeEnabled(0));

  m_player->Start();
  EXPECT_TRUE(m_player->EnableFisheye(0));
  EXPECT_TRUE(m_player->IsFisheyeEnabled(0));
  m_player->StopThread();
}

}  // namespace playertest
