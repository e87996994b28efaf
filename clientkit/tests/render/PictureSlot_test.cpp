// The newest picture and one more: what is drawn, in which order, and what
// gives way, for runs of puts, draws and move-ups.
#include "clientkit/render/PictureSlot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Slot = clientkit::CPictureSlot<std::vector<int>, int>;

// Steps: a digit puts that picture (stamped with it), 'd' draws the current
// one, 'm' moves the one more up. The result: each drawn picture, then '/'
// and the pictures replaced unseen.
std::string Play(const std::string& steps) {
  Slot slot;
  std::string drawn;
  for (char step : steps) {
    if (step >= '0' && step <= '9') {
      std::vector<int>& in = slot.Incoming();
      in.assign(4, step - '0');
      slot.Put(step - '0');
    } else if (step == 'd' && slot.Undrawn()) {
      EXPECT_EQ(slot.Current().front(), slot.CurrentStamp());
      drawn += static_cast<char>('0' + slot.CurrentStamp());
      slot.Drawn();
    } else if (step == 'm') {
      slot.MoveUp();
    }
  }
  return drawn + "/" + std::to_string(slot.Replaced());
}

TEST(PictureSlot, TheNewestAndOneMoreAreDrawnInOrder) {
  const struct {
    const char* steps;
    const char* result;
  } cases[] = {
      {"1d2d3d", "123/0"},    // one at a time
      {"12dmd", "12/0"},      // one more, drawn after the first
      {"123dmd", "13/1"},     // a third replaces the one more
      {"12md", "2/1"},        // moved up before the first was drawn: passed over
      {"1dd", "1/0"},         // a picture is drawn once
      {"1d2m3dmd", "123/0"},  // nothing waits: the move-up does nothing
      {"12d3dmd", "123/0"},   // one coming while the one more waits goes after it
      {"12d34dmd", "124/1"},  // and a fourth replaces it
  };
  for (const auto& c : cases) EXPECT_EQ(Play(c.steps), c.result) << c.steps;
}

TEST(PictureSlot, NewestIsTheOneMoreWhileItWaitsAndForgetLeavesNothingToDraw) {
  Slot slot;
  slot.Put({1}, 1);
  EXPECT_EQ(slot.Newest().front(), 1);
  slot.Put({2}, 2);
  EXPECT_TRUE(slot.HasNext());
  EXPECT_EQ(slot.Newest().front(), 2);
  EXPECT_EQ(slot.Current().front(), 1);
  slot.Forget();
  EXPECT_FALSE(slot.Undrawn());
  EXPECT_FALSE(slot.HasNext());
  EXPECT_FALSE(slot.Current().empty()) << "the storage stays for the next picture";
}

}  // namespace
