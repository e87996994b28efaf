#include "Replon/render/RegionOverlay.h"

#include <gtest/gtest.h>

#include "support/QtApp.h"

using namespace clientkit;
using replon::OutlineCells;
using replon::Segment;

namespace {

bool operator==(const Segment& a, const Segment& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

}  // namespace

TEST(RegionOverlay, OutlineKeepsOnlyUnsharedEdges) {
  const struct {
    const char* what;
    std::vector<RECT> cells;
    std::vector<Segment> outline;
  } cases[] = {
      {"two side by side",
       {{0, 0, 10, 10}, {10, 0, 20, 10}},
       {{0, 0, 10, 0}, {0, 10, 10, 10}, {10, 0, 20, 0}, {10, 10, 20, 10}, {0, 0, 0, 10}, {20, 0, 20, 10}}},
      {"one", {{5, 5, 15, 25}}, {{5, 5, 15, 5}, {5, 25, 15, 25}, {5, 5, 5, 25}, {15, 5, 15, 25}}},
      {"none", {}, {}},
      {"two stacked",
       {{0, 0, 10, 10}, {0, 10, 10, 20}},
       {{0, 0, 10, 0}, {0, 20, 10, 20}, {0, 0, 0, 10}, {10, 0, 10, 10}, {0, 10, 0, 20}, {10, 10, 10, 20}}},
  };
  for (const auto& c : cases) {
    std::vector<Segment> out = {{1, 2, 3, 4}};
    OutlineCells(c.cells.data(), static_cast<int>(c.cells.size()), out);
    ASSERT_EQ(out.size(), c.outline.size()) << c.what;
    for (size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(out[i] == c.outline[i]) << c.what << " " << i;
  }
}

TEST(RegionOverlay, FilledRectsBlendAndNeedRectangles) {
  clienttest::EnsureQtApp();
  QImage img(40, 20, QImage::Format_RGB32);
  img.fill(0xFFFFFFFF);
  CSoftDevice device(&img, D3DDeviceEntry());
  replon::CD3DOverlay overlay;
  ASSERT_EQ(device.BeginScene(), S_OK);
  const RECT cells[2] = {{0, 0, 10, 10}, {10, 0, 20, 10}};
  EXPECT_EQ(overlay.DrawFilledRects(&device, cells, 0, RGB(255, 0, 0), 96), E_FAIL);
  EXPECT_EQ(overlay.DrawFilledRects(&device, nullptr, 2, RGB(255, 0, 0), 96), E_FAIL);
  device.EndScene();
  EXPECT_EQ(img.pixel(5, 5), 0xFFFFFFFFu);
  ASSERT_EQ(device.BeginScene(), S_OK);
  ASSERT_EQ(overlay.DrawFilledRects(&device, cells, 2, RGB(255, 0, 0), 96), S_OK);
  const POINT seg[2] = {{0, 15}, {39, 15}};
  ASSERT_EQ(overlay.DrawPolyline(&device, seg, 2, RGB(255, 0, 0)), S_OK);
  device.EndScene();
  for (int x : {0, 9, 10, 19}) {
    const QRgb p = img.pixel(x, 5);
    EXPECT_EQ(qRed(p), 255) << x;
    EXPECT_NEAR(qGreen(p), 255 - 96, 2) << x;  // white under red at 96 / 255
  }
  EXPECT_EQ(img.pixel(20, 5), 0xFFFFFFFFu);
  EXPECT_EQ(img.pixel(30, 15), 0xFFFF0000u);
}
