// A record file or backup that begins where nothing decodes (a key
// picture's later slice, then pictures whose parameter sets and reference
// came before the file): its first decodable picture is on screen at open.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "RecordedClip.h"
#include "Replon/engine/H264Player.h"

namespace {

using playertest::FixturePacket;

class BadStartTest : public playertest::PlayerTest {};

TEST_F(BadStartTest, TheFirstDecodablePictureIsShownAtOpen) {
  const std::vector<FixturePacket> clip = exporttest::RecordedClip(m_root.Dir(), "testsrc2=s=320x240:r=25", 2);
  ASSERT_GT(clip.size(), 20u);
  // An IDR slice at macroblock 1 without SPS/PPS, then the first group's
  // P pictures, then the clip from its second key picture on.
  std::vector<FixturePacket> packets = {{kPACKET_TYPE_I, 0, {0, 0, 0, 1, 0x65, 0x40, 0x88, 0x84, 0x21, 0x0F, 0xA0}}};
  packets.front().payload.resize(400, 0x5A);
  for (size_t i = 1; i < clip.size(); ++i) packets.push_back({clip[i].type, 40, clip[i].payload});
  ASSERT_EQ(packets[10].type, kPACKET_TYPE_I);
  m_player->SetDecoderFactory(replon::CH264Player::CreateDecoder);
  Attach(0, WriteFile("cut.264", packets), 2000);
  // Paused at open, the ticks of an engine left alone (its decoder works
  // on its own thread): the first picture that decodes comes up.
  std::vector<playertest::Shown> shown;
  for (int i = 0; i < 200 && shown.empty(); ++i) {
    Tick();
    shown = TakeShown();
    if (shown.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(m_player->GetPlayState(), 1);
  ASSERT_FALSE(shown.empty()) << "black at open";
  EXPECT_EQ(shown.front().time, 400) << "the second key picture";
  EXPECT_EQ(shown.front().width, 320);
  m_player.reset();
}

}  // namespace
