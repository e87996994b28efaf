// The video preview: frames copied into a surface of their size and
// stretched over the window, and the e-map window's feed that takes the
// selected device's camera picture or shows black.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Vistel/emap/VideoPreviewWnd.h"
#include "support/QtApp.h"
#include "support/RecordingUiServices.h"

using namespace vistel;

namespace {

// Cameras by device: device d is camera d; the cameras' channel, size and
// connection as the test sets them. Each picture's pixels are all one
// colour, (channel, width / 4, height / 4) as blue, green, red.
class CFrames : public IPreviewSource {
 public:
  struct Camera {
    int channel = -1;
    int width = 0, height = 0;
    bool connected = true;
    bool snapshotFails = false;
    int shrinksTo = 0;  // the picture's width when the snapshot is taken (4:3)
  };
  int CameraOfDevice(int, int deviceId) override { return cameras.count(deviceId) ? deviceId : -1; }
  bool IsCameraConnected(int, int cameraId) override { return cameras[cameraId].connected; }
  bool IsCameraConnecting(int, int) override { return connecting; }
  int CameraChannel(int, int cameraId) override { return cameras[cameraId].channel; }
  int VideoWidth(int channel) override { return ByChannel(channel).width; }
  int VideoHeight(int channel) override { return ByChannel(channel).height; }
  bool Snapshot(int channel, BYTE* buffer, int& width, int& height) override {
    const Camera& c = ByChannel(channel);
    ++snapshots;
    if (c.snapshotFails) return false;
    if (c.shrinksTo) {
      width = c.shrinksTo;
      height = c.shrinksTo * 3 / 4;
    }
    for (int i = 0; i < width * height; ++i) {
      buffer[i * 3] = static_cast<BYTE>(channel);
      buffer[i * 3 + 1] = static_cast<BYTE>(width / 4);
      buffer[i * 3 + 2] = static_cast<BYTE>(height / 4);
    }
    return true;
  }
  const Camera& ByChannel(int channel) {
    for (const auto& c : cameras)
      if (c.second.channel == channel) return c.second;
    static const Camera none;
    return none;
  }
  std::map<int, Camera> cameras;
  int snapshots = 0;
  bool connecting = false;
};

QImage Painted(QWidget& w) {
  QImage image(w.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  w.render(&image);
  return image;
}

}  // namespace

// A 704 x 576 camera after a 640 x 480 one grows the buffer and makes the
// surface again; going back keeps the larger buffer and makes a 640 x 480
// surface. Maps, unknown devices, lost cameras and failed snapshots show
// black 320 x 240; a camera that does not play says so over it.
TEST(VideoPreview, FeedFollowsTheSelectedCamera) {
  clienttest::EnsureQtApp();
  CFrames frames;
  frames.cameras[5] = {2, 640, 480};
  frames.cameras[6] = {3, 704, 576};
  frames.cameras[7] = {4, 320, 240};
  CEMapVideoPreviewWnd preview;
  preview.resize(176, 144);
  CEMapPreviewFeed feed;
  EXPECT_EQ(feed.BufferBytes(), 640u * 480 * 4);

  feed.Update(frames, 1, 5, preview);
  EXPECT_EQ(preview.SurfaceWidth(), 640);
  EXPECT_EQ(preview.SurfaceHeight(), 480);
  EXPECT_EQ(feed.BufferBytes(), 640u * 480 * 4) << "fits the first buffer";
  EXPECT_EQ(preview.Surface().pixel(639, 479) & 0xFFFFFF, 0x78A002u);  // red 120, green 160, blue 2
  EXPECT_EQ(Painted(preview).pixel(88, 72) & 0xFFFFFF, 0x78A002u) << "stretched over the window";

  feed.Update(frames, 1, 6, preview);
  EXPECT_EQ(feed.BufferBytes(), 704u * 576 * 4);
  EXPECT_EQ(feed.CapacityWidth(), 704);
  EXPECT_EQ(feed.CapacityHeight(), 576);
  EXPECT_EQ(preview.SurfaceWidth(), 704);
  EXPECT_EQ(preview.SurfaceHeight(), 576);
  EXPECT_EQ(preview.Surface().pixel(703, 575) & 0xFFFFFF, 0x90B003u);

  // A picture that shrank between its size and its snapshot is shown at
  // the size it came in.
  frames.cameras[8] = {5, 640, 480};
  frames.cameras[8].shrinksTo = 160;
  feed.Update(frames, 1, 8, preview);
  EXPECT_EQ(preview.SurfaceWidth(), 160);
  EXPECT_EQ(preview.SurfaceHeight(), 120);
  EXPECT_EQ(preview.Surface().pixel(159, 119) & 0xFFFFFF, 0x1E2805u);

  feed.Update(frames, 1, 6, preview);
  const int made = preview.SurfacesMade();
  feed.Update(frames, 1, 5, preview);
  EXPECT_EQ(feed.BufferBytes(), 704u * 576 * 4) << "the buffer only grows";
  EXPECT_EQ(preview.SurfaceWidth(), 640);
  EXPECT_EQ(preview.SurfaceHeight(), 480);
  EXPECT_EQ(preview.SurfacesMade(), made + 1);
  feed.Update(frames, 1, 5, preview);
  EXPECT_EQ(preview.SurfacesMade(), made + 1) << "a steady size makes no surface";
  EXPECT_EQ(preview.Surface().pixel(0, 0) & 0xFFFFFF, 0x78A002u);

  // A camera of the recorder that does not play also says so, as its
  // pane does ("Stopped", "Connecting" while it is connected again).
  struct Case {
    const char* what;
    int device;
    const char* word;
  } black[] = {{"a map or the Device item", -1, ""}, {"an unknown device", 99, ""},
               {"a lost camera", 5, "Stopped"},      {"a camera connected again", 5, "Connecting"},
               {"a camera without video", 7, ""},    {"a failed snapshot", 6, ""}};
  frames.cameras[7].width = 0;
  for (const Case& c : black) {
    SCOPED_TRACE(c.what);
    const bool stopped = *c.word != 0;
    frames.cameras[5].connected = true;
    frames.cameras[6].snapshotFails = true;
    feed.Update(frames, 1, 5, preview);  // a picture first
    EXPECT_EQ(preview.Word(), "");
    frames.cameras[5].connected = !stopped;
    frames.connecting = std::string(c.word) == "Connecting";
    feed.Update(frames, 1, c.device, preview);
    EXPECT_EQ(preview.SurfaceWidth(), 320);
    EXPECT_EQ(preview.SurfaceHeight(), 240);
    EXPECT_EQ(preview.Surface().pixel(160, 120) & 0xFFFFFF, 0u);
    EXPECT_EQ(preview.Word().toStdString(), c.word);
    const QImage painted = Painted(preview);
    long white = 0;
    for (int y = 0; y < painted.height(); ++y)
      for (int x = 0; x < painted.width(); ++x) white += (painted.pixel(x, y) & 0xFFFFFF) == 0xFFFFFFu;
    if (stopped) EXPECT_GT(white, 20) << "the word over black";
    else EXPECT_EQ(white, 0) << "black alone";
  }
  frames.connecting = false;
}

// A frame shorter than its size is refused; an empty window takes no
// frames; sizes that are not positive make no surface.
TEST(VideoPreview, FramesThatDoNotFit) {
  clienttest::EnsureQtApp();
  clienttest::CRecordingUiServices ui;
  CVideoPreviewWnd w;
  const std::vector<BYTE> px(16 * 8 * 4, 0x7F);
  EXPECT_FALSE(w.DrawFrame(px.data(), px.size() - 1, 16, 8));
  EXPECT_EQ(w.SurfaceWidth(), 0);
  EXPECT_TRUE(w.DrawFrame(px.data(), px.size(), 16, 8));
  EXPECT_EQ(w.Surface().pixel(15, 7) & 0xFFFFFF, 0x7F7F7Fu);
  EXPECT_FALSE(w.DrawFrame(px.data(), px.size(), 0, 8));
  EXPECT_FALSE(w.CreateSurface(-1, 5));
  EXPECT_TRUE(w.Surface().isNull());
  EXPECT_TRUE(ui.Calls().empty());

  CFrames frames;
  frames.cameras[1] = {0, 64, 48};
  CEMapVideoPreviewWnd empty;
  empty.resize(0, 0);
  CEMapPreviewFeed feed;
  feed.Update(frames, 1, 1, empty);
  EXPECT_EQ(frames.snapshots, 0);
  EXPECT_EQ(empty.SurfaceWidth(), 0);
}
