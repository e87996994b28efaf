// The OSD and POS text burnt into exported pictures: which transaction a
// frame shows, how many POS lines fit, where lines are clipped and how the
// background is blended.
#include <gtest/gtest.h>

#include <vector>

#include "Replon/export/OverlayStamp.h"
#include "support/QtApp.h"

namespace {

using clientkit::CDateTime;
using replon::StampInput;
using replon::StampPosRecord;

// A picture of one grey level, rows bottom up.
struct Picture {
  int width, height;
  std::vector<BYTE> bytes;
  Picture(int w, int h, BYTE level) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 3, level) {}
  // Pixel (x, y) counted from the top, blue first.
  const BYTE* At(int x, int y) const { return &bytes[(static_cast<size_t>(height - 1 - y) * width + x) * 3]; }
  bool Is(int x, int y, BYTE b, BYTE g, BYTE r) const {
    const BYTE* p = At(x, y);
    return p[0] == b && p[1] == g && p[2] == r;
  }
  void Stamp(const StampInput& in) { replon::StampOverlay(bytes.data(), width, height, in); }
};

// Text and background the same red: a drawn line is one solid rectangle.
replon::StampStyle Solid() {
  replon::StampStyle s;
  s.faceName = "DejaVu Sans";
  s.pointSize = 10;
  s.fontColor = s.backgroundColor = 0x0000FF;
  return s;
}

CDateTime At(int h, int m, int s, int ms = 0) { return CDateTime(2024, 5, 6, h, m, s, ms); }

class OverlayStampTest : public testing::Test {
 protected:
  void SetUp() override { clienttest::EnsureQtApp(); }
};

TEST_F(OverlayStampTest, PosRecordWindowAndChoice) {
  const std::vector<StampPosRecord> records = {
      {7, At(12, 0, 0), "first"},        {7, At(12, 0, 4), "later"},        {7, At(12, 0, 4), "same time"},
      {8, At(12, 0, 1), "other camera"}, {10003, At(12, 0, 2), "by index"},
  };
  const struct {
    int cameraId, camera, seconds;
    CDateTime time;
    const char* want;  // nullptr: none
  } cases[] = {
      {7, 0, 10, At(12, 0, 0), "first"},
      {7, 0, 10, At(12, 0, 3, 999), "first"},
      {7, 0, 10, At(12, 0, 4), "later"},  // the later of two in the window, the first of equal times
      {7, 0, 10, At(12, 0, 13, 999), "later"},
      {7, 0, 10, At(12, 0, 14), nullptr},  // 10 s after the last one
      {7, 0, 10, At(11, 59, 59, 999), nullptr},
      {7, 0, 0, CDateTime(2025, 5, 1, 0, 0, 0), "later"},  // 0: a year
      {7, 0, 0, CDateTime(2025, 5, 7, 0, 0, 0), nullptr},
      {-2, 3, 10, At(12, 0, 5), "by index"},
      {-2, 4, 10, At(12, 0, 5), nullptr},
      {9, 0, 10, At(12, 0, 5), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cameraId << " " << c.time.GetSecond() << "." << c.time.GetMilliSecond()
                                    << " window " << c.seconds);
    const StampPosRecord* r = replon::FindPosRecord(records, c.cameraId, c.time, c.camera, c.seconds);
    if (!c.want) {
      EXPECT_EQ(r, nullptr);
    } else {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->description, c.want);
    }
  }
}

// A five-line transaction: lines stop when the next one would not fit.
TEST_F(OverlayStampTest, PosLinesStopWhenTheNextWouldNotFit) {
  const int h = replon::StampLineHeight(Solid());
  ASSERT_GT(h, 4);
  const StampPosRecord record{7, At(12, 0, 0), "AAAA\r\nBBBB\r\nCCCC\r\nDDDD\r\nEEEE"};
  const struct {
    int height;
    int lines;
  } cases[] = {{3 * h + h / 2, 3}, {5 * h + 1, 5}, {2 * h, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    Picture pic(120, c.height, 0x40);
    StampInput in;
    in.pos = Solid();
    in.stampPos = 1;
    in.posRecord = &record;
    pic.Stamp(in);
    const int drawnRows = std::min(c.lines * h, c.height - 1);
    EXPECT_TRUE(pic.Is(0, drawnRows - 1, 0, 0, 255));
    if (drawnRows < c.height) {
      EXPECT_TRUE(pic.Is(0, drawnRows, 0x40, 0x40, 0x40));
    }
  }
  // Not stamped without the flag or without text.
  for (const StampPosRecord* r : {&record, static_cast<const StampPosRecord*>(nullptr)}) {
    Picture pic(120, 100, 0x40);
    StampInput in;
    in.pos = Solid();
    in.stampPos = r == nullptr;
    in.posRecord = r;
    pic.Stamp(in);
    EXPECT_TRUE(pic.Is(0, 0, 0x40, 0x40, 0x40));
  }
}

// An OSD line wider than the picture ends at width - 1; one that reaches
// the bottom ends a row above it.
TEST_F(OverlayStampTest, OsdLinesAreClippedInsideThePicture) {
  StampInput in;
  in.osd = Solid();
  in.stampOsd = 1;
  in.camera.name = "A camera name far wider than the picture";
  in.time = At(12, 0, 0);
  Picture wide(60, 100, 0x40);
  wide.Stamp(in);
  EXPECT_TRUE(wide.Is(58, 2, 0, 0, 255));
  EXPECT_TRUE(wide.Is(59, 2, 0x40, 0x40, 0x40));

  const int h = replon::StampLineHeight(in.osd);
  Picture low(200, h / 2, 0x40);
  low.Stamp(in);
  EXPECT_TRUE(low.Is(0, h / 2 - 2, 0, 0, 255));
  EXPECT_TRUE(low.Is(0, h / 2 - 1, 0x40, 0x40, 0x40));
}

// Spaces draw no ink: what is left is the background blend alone.
TEST_F(OverlayStampTest, BackgroundOpacity) {
  const StampPosRecord record{7, At(12, 0, 0), "      "};
  const struct {
    BOOL translucent;
    int opacity;
    BYTE red;  // of a grey 0x40 pixel under a red background
  } cases[] = {
      {1, 0, 0x40},  // no background at all
      {0, 0, 255},   // not translucent: opaque
      {1, 255, 255},
      {1, 128, (0x40 * 127 + 255 * 128) / 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.translucent << " " << c.opacity);
    Picture pic(120, 60, 0x40);
    StampInput in;
    in.pos = Solid();
    in.pos.translucent = c.translucent;
    in.pos.opacity = c.opacity;
    in.stampPos = 1;
    in.posRecord = &record;
    pic.Stamp(in);
    const BYTE* p = pic.At(1, 1);
    EXPECT_EQ(p[2], c.red);
    EXPECT_EQ(p[1], (0x40 * (255 - (c.translucent ? c.opacity : 255))) / 255);
    EXPECT_EQ(p[0], p[1]);
  }
}

}  // namespace
