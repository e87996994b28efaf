// Command 9: two channels exchange their places on screen; a place's
// surface follows the size of the channel that now shows there.
#include <gtest/gtest.h>

#include "Replon/tests/engine/PlayerFixture.h"
#include "clientkit/tests/render/RenderTestSupport.h"
#include "clientkit/tests/support/QtApp.h"

namespace playertest {
namespace {

class PlayerSwapTest : public PlayerTest {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    ASSERT_TRUE(m_player->Renderer().Create(&m_window, 0));
    // Channel 2's pictures are larger than the others'.
    m_player->SetDecoderFactory([](int ch, const std::string&) {
      return std::unique_ptr<clientkit::CAVDecoder>(
          new CInstantDecoder(replon::CH264Player::ChannelOwner(ch), ch == 2 ? 32 : 16, ch == 2 ? 24 : 16));
    });
    Attach(0, WriteFile("a.dat", Frames(60, 10, 1, 40)), 2400);
    Attach(2, WriteFile("b.dat", Frames(60, 10, 100, 40)), 2400);
    m_player->Play();
    Ticks(5);  // both channels have shown pictures
  }
  void TearDown() override { m_player.reset(); }  // before the window it draws into

  rendertest::CCountingWindow m_window{320, 240};
  std::pair<int, int> SurfaceSize(int slot) {
    const clientkit::CVideoSurface* s = m_player->Renderer().ChannelSurface(slot);
    return s && s->Exists() ? std::make_pair(s->Width(), s->Height()) : std::make_pair(0, 0);
  }
};

TEST_F(PlayerSwapTest, PlacesAndSurfacesFollowTheChannels) {
  ASSERT_EQ(std::make_pair(16, 16), SurfaceSize(0));
  ASSERT_EQ(std::make_pair(32, 24), SurfaceSize(2));

  m_player->SwapChannels(0, 2);
  Tick();
  EXPECT_EQ(2, m_player->GetDisplaySlot(0));
  EXPECT_EQ(0, m_player->GetDisplaySlot(2));
  EXPECT_EQ(std::make_pair(32, 24), SurfaceSize(0));
  EXPECT_EQ(std::make_pair(16, 16), SurfaceSize(2));
  TakeShown();
  Ticks(3);  // pictures keep going to the new places, at their sizes
  EXPECT_FALSE(TakeShown().empty());
  EXPECT_EQ(std::make_pair(16, 16), SurfaceSize(2));

  // With a closed channel: its new place loses the surface.
  m_player->SwapChannels(2, 7);
  Tick();
  EXPECT_EQ(7, m_player->GetDisplaySlot(2));
  EXPECT_EQ(0, m_player->GetDisplaySlot(7));
  EXPECT_EQ(std::make_pair(32, 24), SurfaceSize(7));
  EXPECT_EQ(std::make_pair(0, 0), SurfaceSize(0));

  // Closing a channel empties its present place.
  m_player->CloseChannel(2);
  Tick();
  EXPECT_EQ(std::make_pair(0, 0), SurfaceSize(7));
  EXPECT_EQ(std::make_pair(16, 16), SurfaceSize(2));
}

TEST_F(PlayerSwapTest, OutOfRangeOrWithItselfDoesNothing) {
  const std::pair<int, int> cases[] = {{1, 1}, {0, 16}, {16, 0}, {-1, 3}, {2, -1}};
  for (const auto& c : cases) {
    m_player->SwapChannels(c.first, c.second);
    Tick();
    for (int ch = 0; ch < replon::kPlayerChannels; ++ch)
      EXPECT_EQ(ch, m_player->GetDisplaySlot(ch)) << c.first << "," << c.second;
  }
  EXPECT_EQ(std::make_pair(16, 16), SurfaceSize(0));
  EXPECT_EQ(std::make_pair(32, 24), SurfaceSize(2));
}

TEST_F(PlayerSwapTest, ChannelsOfOneSizeKeepTheirSurfaces) {
  Attach(3, WriteFile("c.dat", Frames(60, 10, 200, 40)), 2400);
  Ticks(3);
  auto firstLuma = [this](int slot) {
    return const_cast<clientkit::CVideoSurface*>(m_player->Renderer().ChannelSurface(slot))->Bits()[0];
  };
  const BYTE at0 = firstLuma(0), at3 = firstLuma(3);
  ASSERT_NE(0, at0);
  ASSERT_NE(at0, at3);
  m_player->SwapChannels(0, 3);
  m_player->RunCommands();
  EXPECT_EQ(3, m_player->GetDisplaySlot(0));
  // Not made again: the last pictures are still there until the next ones.
  EXPECT_EQ(at0, firstLuma(0));
  EXPECT_EQ(at3, firstLuma(3));
}

}  // namespace
}  // namespace playertest
