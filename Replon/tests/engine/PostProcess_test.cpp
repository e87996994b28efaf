// The picture filters, alone and in the engine.
#include "Replon/engine/PostProcess.h"

#include <gtest/gtest.h>

#include <vector>

#include "PlayerFixture.h"

using namespace replon;

namespace {

// A 16 x 8 picture whose luma runs through 0..255 and chroma is 60 / 200.
std::vector<BYTE> Ramp() {
  std::vector<BYTE> p(16 * 8 * 3 / 2);
  for (int i = 0; i < 128; ++i) p[i] = static_cast<BYTE>(i * 2 + 1);
  for (int i = 128; i < 160; ++i) p[i] = 60;
  for (int i = 160; i < 192; ++i) p[i] = 200;
  return p;
}

TEST(PostProcessTest, LevelFiveLeavesThePictureAlone) {
  const std::vector<BYTE> ramp = Ramp();
  for (auto f : {FilterVisibility, FilterSharpen, FilterBrightness, FilterContrast}) {
    std::vector<BYTE> p = ramp;
    f(p.data(), 16, 8, 5);
    EXPECT_EQ(p, ramp);
  }
}

TEST(PostProcessTest, FilterValuesAtTheirLevels) {
  struct Case {
    void (*filter)(BYTE*, int, int, int);
    int level;
    BYTE in, out;
  } cases[] = {
      {FilterBrightness, 10, 100, 200}, {FilterBrightness, 10, 200, 255}, {FilterBrightness, 0, 150, 50},
      {FilterBrightness, 0, 60, 0},     {FilterBrightness, 7, 10, 50},    {FilterContrast, 10, 100, 0},
      {FilterContrast, 10, 155, 255},   {FilterContrast, 10, 127, 125},   {FilterContrast, 0, 0, 56},
      {FilterContrast, 0, 255, 198},    {FilterVisibility, 0, 128, 90},   {FilterVisibility, 10, 128, 180},
      {FilterVisibility, 10, 255, 255}, {FilterVisibility, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> p(4 * 4 * 3 / 2, c.in);
    c.filter(p.data(), 4, 4, c.level);
    EXPECT_EQ(p[0], c.out) << "level " << c.level << " in " << int(c.in);
    EXPECT_EQ(p[16], c.in) << "chroma touched";
  }
  // Out of the table: nothing.
  std::vector<BYTE> p(24, 77);
  FilterVisibility(p.data(), 4, 4, 11);
  EXPECT_EQ(p[0], 77);
}

TEST(PostProcessTest, SharpenLeavesTheBorderAndLiftsAnEdge) {
  std::vector<BYTE> p(8 * 6 * 3 / 2, 100);
  for (int r = 0; r < 6; ++r) p[r * 8 + 3] = 160;  // a bright column
  const std::vector<BYTE> in = p;
  FilterSharpen(p.data(), 8, 6, 10);
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(p[c], in[c]);                  // first row
    EXPECT_EQ(p[5 * 8 + c], in[5 * 8 + c]);  // last row
  }
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(p[r * 8 + 0], in[r * 8 + 0]);
    EXPECT_EQ(p[r * 8 + 6], in[r * 8 + 6]);  // columns past width - 3
    EXPECT_EQ(p[r * 8 + 7], in[r * 8 + 7]);
  }
  // c = 160, S = 3 x 160 + 6 x 100: 160 + (1440 - 1080) * 5 / 16 = 272 -> 255.
  EXPECT_EQ(p[2 * 8 + 3], 255);
  // Beside it: S = 6 x 100 + 3 x 160; 100 + (900 - 1080) * 5 / 16 = 100 - 56
  // (the division truncating toward zero).
  EXPECT_EQ(p[2 * 8 + 2], 44);
  std::vector<BYTE> tiny(3 * 3 * 3 / 2, 9);
  tiny[4] = 200;
  const std::vector<BYTE> before = tiny;
  FilterSharpen(tiny.data(), 3, 3, 10);  // too narrow: untouched
  EXPECT_EQ(tiny, before);
}

TEST(PostProcessTest, GreyScaleSetsTheChromaOnly) {
  std::vector<BYTE> p = Ramp();
  FilterGreyScale(p.data(), 16, 8);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(p[i], Ramp()[i]);
  for (int i = 128; i < 192; ++i) EXPECT_EQ(p[i], 128);
}

class PlayerFilterTest : public playertest::PlayerTest {
 protected:
  // Every picture drawn in one tick (the paused preview may draw a channel
  // twice) has the luma expected of its channel; both channels drew.
  void ExpectDrawn(int luma0, int luma1, int chroma = -1) {
    const auto shown = TakeShown();
    bool seen[2] = {false, false};
    for (const auto& s : shown) {
      ASSERT_LT(s.channel, 2);
      seen[s.channel] = true;
      EXPECT_EQ(s.luma, s.channel == 0 ? luma0 : luma1) << "channel " << s.channel;
      if (chroma >= 0) {
        EXPECT_EQ(s.chroma, chroma);
      }
    }
    EXPECT_TRUE(seen[0] && seen[1]);
  }
};

TEST_F(PlayerFilterTest, OnlyTheSelectedChannelIsFilteredAndASelectionRedraws) {
  // Every picture's luma is 40.
  std::vector<playertest::FixturePacket> same = Frames(50, 10, 0, 40);
  for (auto& p : same) p.payload = playertest::Payload(40);
  Attach(0, WriteFile("a", same), 2000);
  Attach(1, WriteFile("b", same), 2000);
  Tick();
  TakeShown();
  const int brighter[10] = {0, 0, 5, 0, 5, 1, 10, 0, 5, 0};
  m_player->SetPostProcess(brighter, 10);
  Tick();  // a redraw of both, the selected one filtered
  ExpectDrawn(140, 40);
  m_player->SelectChannel(1);
  Tick();  // paused, the clock standing: the selection change redraws
  const auto shown = TakeShown();
  bool one = false;
  for (const auto& s : shown) {
    EXPECT_EQ(s.luma, s.channel == 1 ? 140 : 40) << s.channel;
    one = one || s.channel == 1;
  }
  EXPECT_TRUE(one);
  // All channels: both filtered, grey.
  const int all[10] = {1, 0, 5, 0, 5, 1, 10, 0, 5, 1};
  m_player->SetPostProcess(all, 10);
  Tick();
  ExpectDrawn(140, 140, 128);
}

}  // namespace
