// The picture scaler over the loaded scaler library, and the fisheye
// de-warper.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "clientkit/codec/CodecModule.h"
#include "clientkit/codec/IMVPostProcess.h"
#include "clientkit/codec/Swscale.h"
#include "codec/CodecFixtures.h"

using namespace clientkit;
using namespace codectest;

namespace {

// A YV12 picture with distinct planes: luma a gradient, Cr 0x40, Cb 0xC0.
Bytes Picture(int w, int h) {
  Bytes p(static_cast<size_t>(w) * h * 3 / 2);
  const size_t luma = static_cast<size_t>(w) * h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x + y) & 0xFF);
  std::fill(p.begin() + luma, p.begin() + luma * 5 / 4, 0x40);
  std::fill(p.begin() + luma * 5 / 4, p.end(), 0xC0);
  return p;
}

TEST(ScalerTest, AutomaticMethodIsChosenOnceByTheFirstSource) {
  struct {
    int w, h;
    int method;
  } cases[] = {
      {1280, 720, kScaleBicubic}, {720, 576, kScalePoint}, {800, 100, kScaleBicubic}, {100, 600, kScaleBicubic}};
  for (const auto& c : cases) {
    Cswscale s(kScaleAuto, false);
    ASSERT_TRUE(s.Usable());
    const Bytes src = Picture(c.w, c.h);
    Bytes dst(static_cast<size_t>(c.w / 2) * (c.h / 2) * 3 / 2);
    EXPECT_GE(s.Scale(src.data(), c.w, c.h, dst.data(), c.w / 2, c.h / 2), 0);
    EXPECT_EQ(s.Method(), c.method) << c.w << "x" << c.h;
    // A later, larger source keeps the choice.
    const Bytes big = Picture(1920, 1080);
    Bytes out(640 * 360 * 3 / 2);
    EXPECT_GE(s.Scale(big.data(), 1920, 1080, out.data(), 640, 360), 0);
    EXPECT_EQ(s.Method(), c.method);
  }
}

TEST(ScalerTest, ScalesKeepingPlanesAndCopiesEqualSizes) {
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap);
    Cswscale s(kScalePoint, swap);
    const Bytes src = Picture(704, 480);
    Bytes same(src.size());
    EXPECT_EQ(s.Scale(src.data(), 704, 480, same.data(), 704, 480), 0);
    const size_t luma = 704 * 480;
    EXPECT_TRUE(std::equal(src.begin(), src.begin() + luma, same.begin()));
    EXPECT_EQ(same[luma], swap ? 0xC0 : 0x40);
    EXPECT_EQ(same.back(), swap ? 0x40 : 0xC0);

    Bytes half(352 * 240 * 3 / 2, 0);
    EXPECT_GE(s.Scale(src.data(), 704, 480, half.data(), 352, 240), 0);
    const size_t hl = 352 * 240;
    EXPECT_EQ(half[hl + 10], swap ? 0xC0 : 0x40);
    EXPECT_EQ(half[hl * 5 / 4 + 10], swap ? 0x40 : 0xC0);
    // Nearest point: each target sample is one of its 2x2 source block.
    for (int y : {0, 7, 50})
      for (int x : {0, 9, 60})
        EXPECT_NEAR(half[static_cast<size_t>(y) * 352 + x], 2 * x + 2 * y + 1, 1) << x << "," << y;
    EXPECT_EQ(s.ContextsMade(), 2);
    // The same sizes again reuse the context; a new target size makes one.
    EXPECT_GE(s.Scale(src.data(), 704, 480, half.data(), 352, 240), 0);
    EXPECT_EQ(s.ContextsMade(), 2);
    Bytes quarter(176 * 120 * 3 / 2);
    EXPECT_GE(s.Scale(src.data(), 704, 480, quarter.data(), 176, 120), 0);
    EXPECT_EQ(s.ContextsMade(), 3);
  }
}

TEST(ScalerTest, WithoutTheLibraryNothingIsTouched) {
  const std::string empty = TempDir() + "/no-scaler";
  mkdir(empty.c_str(), 0700);
  SetCodecModuleDir(empty);
  Cswscale s(kScaleAuto, false);
  SetCodecModuleDir("");
  EXPECT_FALSE(s.Usable());
  const Bytes src = Picture(64, 48);
  Bytes dst(src.size(), 0x77);
  EXPECT_EQ(s.Scale(src.data(), 64, 48, dst.data(), 64, 48), -1);
  EXPECT_EQ(dst, Bytes(src.size(), 0x77));
  // A size the scaler refuses: no context, target untouched, tried again.
  Cswscale t(kScalePoint, false);
  EXPECT_EQ(t.Scale(src.data(), 64, 48, dst.data(), 9000, 48), -1);
  EXPECT_EQ(dst, Bytes(src.size(), 0x77));
}

TEST(ScalerTest, CapabilityWordFromTheProcessorProbe) {
  EXPECT_EQ(ScalerCapabilitiesOf(0x1 | 0x2 | 0x10), 0x80000000u | 0x40000000u | 0x20000000u);
  EXPECT_EQ(ScalerCapabilitiesOf(0x4 | 0x8), 0u) << "no other feature is passed on";
  EXPECT_EQ(ScalerCapabilitiesOf(0x1), 0x80000000u);
}

// A fisheye picture: luma growing from top to bottom, grey chroma.
Bytes Fisheye(int w, int h) {
  Bytes p(static_cast<size_t>(w) * h * 3 / 2, 128);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(y * 255 / (h - 1));
  return p;
}

TEST(DewarpTest, SetupProcessAndSizeChange) {
  const int w = 320, h = 240;
  CIMVPostProcess pp;
  EXPECT_EQ(pp.GetMode(), 0);
  IMVSettings s;
  pp.GetParams(&s);
  EXPECT_FLOAT_EQ(s.tilt[2], 37.47285f);
  EXPECT_FLOAT_EQ(s.zoom[0], 90.0002f);
  // Not set up: view type and camera position are not remembered.
  pp.SetCameraPosition(2);
  int pos = -1;
  EXPECT_FALSE(pp.GetCameraPosition(&pos));
  pp.GetParams(&s);
  EXPECT_EQ(s.cameraPosition, 0);

  pp.SetMode(1);
  Bytes pic = Fisheye(w, h);
  ASSERT_TRUE(pp.Setup(pic.data(), w, h));
  EXPECT_EQ(pp.OutputBlockSize(), w * h * 2);
  pp.SetCameraPosition(2);
  EXPECT_TRUE(pp.GetCameraPosition(&pos));
  EXPECT_EQ(pos, 2);
  // Looking along the lens axis (tilt 90) with a narrow view: the middle
  // of the circle, magnified, the right way up.
  pp.SetPosition(0.0f, 90.0f, 60.0f, 0, 1);
  const Bytes before = pic;
  pp.Process(pic.data());
  EXPECT_NE(pic, before);
  double top = 0, bottom = 0;
  for (int x = 0; x < w; ++x) {
    top += pic[static_cast<size_t>(h / 4) * w + x];
    bottom += pic[static_cast<size_t>(3 * h / 4) * w + x];
  }
  EXPECT_LT(top, bottom);
  EXPECT_EQ(pic[static_cast<size_t>(w) * h + 7], 128) << "chroma of the picture carried over";

  EXPECT_FALSE(pp.IsSizeChanged(w, h));
  EXPECT_TRUE(pp.IsSizeChanged(w, h + 2));
  pp.Reset();
  EXPECT_EQ(pp.GetMode(), 0);
  EXPECT_FALSE(pp.IsSetUp());
}

TEST(DewarpTest, PositionStoredAsTheLibraryReportsIt) {
  CIMVPostProcess pp;
  Bytes pic = Fisheye(64, 64);
  ASSERT_TRUE(pp.Setup(pic.data(), 64, 64));
  pp.SetPosition(370.0f, 120.0f, 200.0f, 0, 2);
  IMVSettings s;
  pp.GetParams(&s);
  EXPECT_FLOAT_EQ(s.pan[1], 10.0f);
  EXPECT_FLOAT_EQ(s.tilt[1], 90.0f);
  EXPECT_FLOAT_EQ(s.zoom[1], 180.0f) << "held within the zoom limits";
  EXPECT_FLOAT_EQ(s.pan[0], 0.0f) << "other views unchanged";
  pp.SetPosition(1.0f, 1.0f, 1.0f, 0, 5);
  pp.GetParams(&s);
  EXPECT_FLOAT_EQ(s.pan[1], 10.0f);
}

class FailingCamera : public IMV_CameraInterface {
 public:
  int SetVideoParams(IMV_Buffer*, IMV_Buffer*, int, int, int) override { return 7; }
};

class FailingDewarp : public CIMVPostProcess {
 protected:
  std::unique_ptr<IMV_CameraInterface> NewCamera() override { return std::make_unique<FailingCamera>(); }
};

TEST(DewarpTest, FailedSetupReleasesAllButKeepsTheMode) {
  FailingDewarp pp;
  pp.SetMode(1);
  Bytes pic = Fisheye(64, 64);
  const Bytes before = pic;
  EXPECT_FALSE(pp.Setup(pic.data(), 64, 64));
  EXPECT_FALSE(pp.IsSetUp());
  EXPECT_EQ(pp.GetMode(), 1) << "the next picture tries again";
  EXPECT_EQ(pp.OutputBlockSize(), 0);
  pp.Process(pic.data());
  EXPECT_EQ(pic, before);
}

}  // namespace
