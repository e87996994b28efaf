// vistel-host as a user watches it: a real window on a display of its own
// (Xvfb), against the real vigil daemon recording the bundled test camera,
// every step photographed (VIGIL_TEST_PHOTOS keeps the photographs). A
// camera whose pictures stop (its server hung with SIGSTOP) is said "Lost"
// over its last picture within seconds, with and without the recorder's
// signal-lost rule, and plays again once its pictures come; a recorder that
// stops leaves the window its input while its box is up; a window made
// the picture's size plus the pane's frame shows the picture 1:1 inside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EndToEndSupport.h"
#include "base/Sanitizers.h"
#include "recorder/RecorderRig.h"
#include "support/ClientTestRoot.h"
#include "support/TestRoot.h"
#include "support/VirtualDisplay.h"

namespace livedesk {

using Clock = std::chrono::steady_clock;
using e2etest::CLoggedHost;
using e2etest::Joined;
using rectest::CRecorderRig;
using rectest::Transport;

long long MsBetween(Clock::time_point from, Clock::time_point to) {
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// See DesktopEndToEnd_test.cpp: the keymap library's read past a name.
std::string XcbAsanOptions() {
  const char* options = getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") + ":strict_string_checks=0";
}

// What a command said (standard output and error together) and its exit
// status.
std::string Said(const std::string& command, int* status) {
  std::string out;
  *status = -1;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *status = pclose(p);
  }
  return out;
}

const char kStatusEvent[] = R"({"event":"StatusWndChanged")";

// A field of a StatusWndChanged line's args (server, camera, state, bit
// rate); "" for another line.
std::string StripField(const std::string& line, int field) {
  if (line.rfind(kStatusEvent, 0) != 0) return std::string();
  size_t at = line.find("\"args\":[\"");
  if (at == std::string::npos) return std::string();
  at += 6;
  for (int f = 0; f < field && at != std::string::npos; ++f) at = line.find("\",\"", at + 1);
  if (at == std::string::npos) return std::string();
  const size_t from = field == 0 ? at + 1 : at + 3;
  const size_t end = line.find('"', from);
  return end == std::string::npos ? std::string() : line.substr(from, end - from);
}

// The strip's state word of a StatusWndChanged line ("" for another line).
std::string StripState(const std::string& line) { return StripField(line, 2); }

// Lines until the strip's newest state is want, within ms; when it came
// (a default time point: never). The strip already saying it counts.
Clock::time_point WaitStrip(CLoggedHost& host, const std::string& want, std::vector<std::string>& seen, int ms,
                            std::vector<std::string>* states = nullptr) {
  std::string last;
  for (const std::string& line : seen)
    if (!StripState(line).empty()) last = StripState(line);
  if (last == want) return Clock::now();
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    const std::string line = host.ReadLine(50);
    if (line.empty()) continue;
    seen.push_back(line);
    const std::string state = StripState(line);
    if (state.empty()) continue;
    if (states != nullptr) states->push_back(state);
    if (state == want) return Clock::now();
  }
  return Clock::time_point{};
}

// Pixels that differ between two photographs inside the rectangle.
long Differing(const e2etest::Photo& a, const e2etest::Photo& b, int x0, int y0, int x1, int y1) {
  if (a.width != b.width || a.height != b.height) return -1;
  long n = 0;
  for (int y = std::max(0, y0); y < std::min(a.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(a.width, x1); ++x) {
      const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * 3;
      if (a.rgb.compare(at, 3, b.rgb, at, 3) != 0) ++n;
    }
  return n;
}

// White (the status words' colour) in the selected pane below its top
// tenth, where the OSD lines lie; -1 without a pane on the photograph.
long PaneWhite(const e2etest::Photo& photo) {
  int box[4];
  if (!e2etest::SelectedPane(photo, box)) return -1;
  return photo.WhiteIn(box[0], box[1] + (box[3] - box[1]) / 10, box[2], box[3]);
}

// The stage of a desktop test: a display of its own (with a window
// manager when asked), the daemon recording cameras 1 to `cameras` from one
// server, every one connected, the client folders and a folder for the
// photographs. Open() skips the test where a tool it needs is missing.
class LiveViewDesktop : public ::testing::Test {
 protected:
  enum Tools { kNoTools = 0, kImageMagick = 1, kXUtilities = 2, kXTest = 4 };
  struct Stage {
    explicit Stage(std::string photosName, int toolsNeeded = kImageMagick,
                   clienttest::CVirtualDisplay::Manager managed = clienttest::CVirtualDisplay::kNoWindowManager,
                   int count = 1)
        : photos(std::move(photosName)), tools(toolsNeeded), manager(managed), cameras(count) {}
    std::string photos;  // the photographs' folder's name ("": none)
    int tools;
    clienttest::CVirtualDisplay::Manager manager;
    int cameras;
    // Runs once the rig's settings are written, before the daemon starts;
    // may add to its environment.
    std::function<void(CRecorderRig&, std::vector<std::string>&)> configure;
  };

  void Open(const Stage& stage) {
    display = std::make_unique<clienttest::CVirtualDisplay>(stage.manager);
    if (!display->Ready()) {
      ASSERT_FALSE(display->Installed()) << "the display or its window manager did not start";
      GTEST_SKIP() << (stage.manager == clienttest::CVirtualDisplay::kWindowManager ? "no Xvfb or openbox here"
                                                                                    : "no Xvfb here");
    }
    std::string probe = "true";
    if (stage.tools & kImageMagick) probe += " && command -v import >/dev/null && command -v convert >/dev/null";
    if (stage.tools & kXUtilities) probe += " && command -v xwininfo >/dev/null && command -v xprop >/dev/null";
    if (stage.tools & kXTest) probe += " && python3 -c \"import ctypes; ctypes.CDLL('libXtst.so.6')\" 2>/dev/null";
    if (system(probe.c_str()) != 0) GTEST_SKIP() << "no ImageMagick, X utilities or XTest here";
    rig = std::make_unique<CRecorderRig>(180);
    if (!rig->Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
    server = rig->AddServer();
    std::vector<int> channels;
    for (int channel = 1; channel <= stage.cameras; ++channel) {
      rig->AddCamera(channel, Transport::kTcp, server);
      channels.push_back(channel - 1);
    }
    rig->WriteConfig();
    std::vector<std::string> daemonEnv;
    if (stage.configure) stage.configure(*rig, daemonEnv);
    ASSERT_TRUE(rig->daemon.StartServing(daemonEnv)) << rig->daemon.Output();
    ASSERT_TRUE(rectest::WaitConnected(rig->daemon, channels)) << rig->daemon.Output();
    ASSERT_TRUE(folders.Ok());
    if (!stage.photos.empty()) {
      photos = e2etest::PhotoFolder(folders.Dir()) + "/" + stage.photos;
      ASSERT_EQ(system(("mkdir -p '" + photos + "'").c_str()), 0);
    }
  }

  std::unique_ptr<clienttest::CVirtualDisplay> display;
  std::unique_ptr<CRecorderRig> rig;
  int server = -1;  // the cameras' server
  clienttest::CClientTestRoot folders;
  std::string photos;
};

struct StallCase {
  const char* name;
  bool signalLostRule;  // a "Connection Lost" rule: the recorder finds the camera lost itself
};

class StalledCamera : public LiveViewDesktop, public ::testing::WithParamInterface<StallCase> {};

void LeaveAndWait(CLoggedHost& host, int id) {
  const std::string idText = std::to_string(id);
  ASSERT_TRUE(host.Send(R"({"id":)" + idText + R"(,"member":"LeavePage"})"));
  EXPECT_EQ(host.ReadUntil(R"({"id":)" + idText + ",", nullptr, 60000),
            R"({"id":)" + idText + R"(,"ok":true,"result":null})");
  int code = -1;
  EXPECT_TRUE(host.WaitExit(60000, &code));
  EXPECT_EQ(code, 0) << host.Errors();
}

std::vector<std::string> PageArgs(int livePort) {
  return {"--param", "IP=127.0.0.1",      "--param", "Port=" + std::to_string(livePort),
          "--param", "UserName=viewer",   "--param", "Password=secret",
          "--param", "ConnAllFromParam=1"};
}

// Starts the page on the display against the recorder's live port and
// waits until camera 1 plays in it (its tree row and the strip say so).
void StartPlaying(CLoggedHost& host, int livePort, const std::string& display, std::vector<std::string>& seen) {
  ASSERT_TRUE(host.StartLogged(PageArgs(livePort), {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", XcbAsanOptions()}));
  ASSERT_FALSE(host.ReadUntil(R"("TreeItemStatusChanged","dispid":5,"args":[1,"CameraPlay"])", &seen, 120000).empty())
      << Joined(seen) << host.Errors();
  ASSERT_NE(WaitStrip(host, "Playing", seen, 30000), Clock::time_point{}) << Joined(seen);
}

// The camera's server hangs (SIGSTOP) for 8 s and goes on (SIGCONT): the
// pane says "Lost" over its last picture, the strip "Lost", within 5 s of
// the stop; once pictures come again both go back to playing. With the
// recorder's signal-lost rule (its supervision a tenth as long, so it finds
// the camera lost within the stop) its own loss and the re-connection
// follow, and the view plays again soon after the recorder has the camera.
TEST_P(StalledCamera, ThePaneSaysLostWithinFiveSecondsAndPlaysAgainWhenPicturesCome) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  const StallCase& param = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open([&] {
    Stage stage(std::string("stall-") + param.name);
    if (param.signalLostRule)
      stage.configure = [](CRecorderRig& r, std::vector<std::string>& env) {
        // As the event page's "Connection Lost" rule without actions writes it.
        vigiltest::WriteFile(r.root.Path("/etc/nvr/eventaction.ini"),
                             "[Camera01]\nEventCount=1\n[Camera01Event00]\nType=50\nEnable=1\nAlwaysActivate=1\n"
                             "ActionCount=0\n");
        env.push_back("VIGIL_TEST_SUPERVISION_DIVISOR=10");
      };
    return stage;
  }()));
  if (IsSkipped()) return;
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  ASSERT_TRUE(host.StartLogged(PageArgs(rig->daemon.livePort),
                               {"DISPLAY=" + display->Display(), "QT_QPA_PLATFORM=xcb", XcbAsanOptions()}));
  std::vector<std::string> seen;
  ASSERT_FALSE(host.ReadUntil(R"("TreeItemStatusChanged","dispid":5,"args":[1,"CameraPlay"])", &seen, 120000).empty())
      << Joined(seen) << host.Errors();
  ASSERT_NE(WaitStrip(host, "Playing", seen, 30000), Clock::time_point{}) << Joined(seen);
  // Some seconds of pictures: the view knows the camera's pace.
  WaitStrip(host, "never", seen, 3000);
  const e2etest::Photo playing = e2etest::Photograph(display->Display(), photos + "/1-playing.png");
  ASSERT_GT(PaneWhite(playing), -1) << "no selected pane on " << photos << "/1-playing.png";

  const pid_t camera = rig->Server(server).Pid();
  ASSERT_GT(camera, 0);
  ASSERT_EQ(kill(camera, SIGSTOP), 0);
  const Clock::time_point stopped = Clock::now();
  seen.clear();
  std::vector<std::string> states;
  const Clock::time_point lost = WaitStrip(host, "Lost", seen, 15000, &states);
  bool resumed = false;
  auto resume = [&] {
    if (!resumed) kill(camera, SIGCONT);
    resumed = true;
  };
  if (lost == Clock::time_point{}) resume();
  ASSERT_NE(lost, Clock::time_point{}) << Joined(seen) << host.Errors();
  std::printf("%s: the strip said Lost %lld ms after the camera stopped\n", param.name, MsBetween(stopped, lost));
  EXPECT_LT(MsBetween(stopped, lost), 5000);
  // The pane says it over the last picture: its words stand in the pane.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const e2etest::Photo lostPhoto = e2etest::Photograph(display->Display(), photos + "/2-lost.png");
  const long before = PaneWhite(playing), during = PaneWhite(lostPhoto);
  std::printf("%s: white in the pane playing %ld, lost %ld\n", param.name, before, during);
  EXPECT_GT(during, before + 500) << "no \"Lost\" over the pane on " << photos << "/2-lost.png";
  // One word while it stays lost: no flip to "Not Connected" and back.
  states.clear();
  const Clock::time_point hold = stopped + std::chrono::milliseconds(8000);
  WaitStrip(host, "never", seen, static_cast<int>(std::max<long long>(0, MsBetween(Clock::now(), hold))), &states);
  for (const std::string& s : states) EXPECT_EQ(s, "Lost") << "the strip while the camera was lost\n" << Joined(seen);

  resume();
  const Clock::time_point going = Clock::now();
  Clock::time_point from = going;
  if (param.signalLostRule) {
    ASSERT_TRUE(rectest::WaitConnected(rig->daemon, {0}, 120000)) << rig->daemon.Output();
    from = Clock::now();
  }
  const Clock::time_point back = WaitStrip(host, "Playing", seen, 60000);
  ASSERT_NE(back, Clock::time_point{}) << Joined(seen) << host.Errors();
  std::printf("%s: playing again %lld ms after the camera went on, %lld ms after its pictures could come\n", param.name,
              MsBetween(going, back), MsBetween(from, back));
  EXPECT_LT(MsBetween(from, back), param.signalLostRule ? 5000 : 2000);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const e2etest::Photo again = e2etest::Photograph(display->Display(), photos + "/3-playing-again.png");
  EXPECT_LT(PaneWhite(again), (before + during) / 2) << "still \"Lost\" on " << photos << "/3-playing-again.png";
  if (param.signalLostRule) {
    // The recorder's system log tells the loss it found and the return.
    const std::string days = rig->root.Path("/mnt/HD/HD_a2/VIDEODATA");
    std::string log;
    for (int i = 0; i < 300 && log.find("Connection restored: Camera 1") == std::string::npos; ++i) {
      int status = 0;
      log = Said("cat '" + days + "'/*/vorn.log", &status);
      if (log.find("Connection restored: Camera 1") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const size_t lostAt = log.find("Connection lost: Camera 1"), backAt = log.find("Connection restored: Camera 1");
    EXPECT_NE(lostAt, std::string::npos) << log;
    EXPECT_NE(backAt, std::string::npos) << log;
    EXPECT_LT(lostAt, backAt) << log;
  }
  LeaveAndWait(host, 2);
}

INSTANTIATE_TEST_SUITE_P(LiveView, StalledCamera,
                         ::testing::Values(StallCase{"without-rule", false}, StallCase{"with-rule", true}),
                         [](const ::testing::TestParamInfo<StallCase>& info) {
                           return std::string(info.param.signalLostRule ? "WithSignalLostRule" : "WithoutRule");
                         });

// The camera's server goes away: the recorder ends its stream and the view
// tries again every 2 s. Meanwhile the strip says "Lost" alone (never
// " / / Not Connected" between two tries) and the tree hears "CameraLost"
// once; photographed while lost and after it is back.
TEST_F(LiveViewDesktop, ALostCameraIsOneWordInTheStripAndOneInTheTree) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  ASSERT_NO_FATAL_FAILURE(Open(Stage("camera-lost")));
  if (IsSkipped()) return;
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  ASSERT_TRUE(host.StartLogged(PageArgs(rig->daemon.livePort),
                               {"DISPLAY=" + display->Display(), "QT_QPA_PLATFORM=xcb", XcbAsanOptions()}));
  std::vector<std::string> seen;
  const std::string lostWord = R"({"event":"TreeItemStatusChanged","dispid":5,"args":[1,"CameraLost"]})";
  ASSERT_FALSE(host.ReadUntil(R"("TreeItemStatusChanged","dispid":5,"args":[1,"CameraPlay"])", &seen, 120000).empty())
      << Joined(seen) << host.Errors();
  ASSERT_NE(WaitStrip(host, "Playing", seen, 30000), Clock::time_point{}) << Joined(seen);

  rig->StopServer(server);
  seen.clear();
  // Its pictures stop first (the view's own wait), then the recorder ends
  // the stream.
  ASSERT_NE(WaitStrip(host, "Lost", seen, 15000), Clock::time_point{}) << Joined(seen) << host.Errors();
  ASSERT_FALSE(host.ReadUntil(lostWord, &seen, 150000).empty()) << Joined(seen) << host.Errors();
  // Four tries of the view's (one each 2 s) while the camera stays away.
  std::vector<std::string> states;
  WaitStrip(host, "never", seen, 9000, &states);
  for (const std::string& s : states) EXPECT_EQ(s, "Lost") << Joined(seen);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), lostWord), 1) << Joined(seen);
  const std::string itemWord = R"({"event":"TreeItemStatusChanged","dispid":5,"args":[1,)";
  for (const std::string& line : seen)
    if (line.rfind(itemWord, 0) == 0) EXPECT_EQ(line, lostWord) << "the tree while the camera was lost";
  e2etest::Photograph(display->Display(), photos + "/1-lost.png");

  ASSERT_TRUE(rig->RestartServer(server));
  ASSERT_TRUE(rectest::WaitConnected(rig->daemon, {0}, 120000)) << rig->daemon.Output();
  EXPECT_NE(WaitStrip(host, "Playing", seen, 60000), Clock::time_point{}) << Joined(seen);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  e2etest::Photograph(display->Display(), photos + "/2-back.png");
  LeaveAndWait(host, 2);
}

// The newest state a skin button was reported in (-1: none yet).
int ButtonState(const std::vector<std::string>& seen, const std::string& name) {
  const std::string head = R"({"event":"ButtonStatusChanged","dispid":2,"args":[")" + name + "\",";
  int state = -1;
  for (const std::string& line : seen)
    if (line.rfind(head, 0) == 0) state = atoi(line.c_str() + head.size());
  return state;
}

// Camera 1 plays selected in 1x1; the user switches to 2x2, back to 1x1
// and starts Auto scan: after each the camera is still the selected one
// and Stop, Zoom in and Zoom out stay live over it (photographed).
TEST_F(LiveViewDesktop, TheSelectedCameraStaysSelectedAcrossLayoutsAndAutoScan) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  ASSERT_NO_FATAL_FAILURE(Open(Stage("selection")));
  if (IsSkipped()) return;
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  ASSERT_TRUE(host.StartLogged(PageArgs(rig->daemon.livePort),
                               {"DISPLAY=" + display->Display(), "QT_QPA_PLATFORM=xcb", XcbAsanOptions()}));
  std::vector<std::string> seen;
  ASSERT_FALSE(host.ReadUntil(R"("TreeItemStatusChanged","dispid":5,"args":[1,"CameraPlay"])", &seen, 120000).empty())
      << Joined(seen) << host.Errors();
  ASSERT_NE(WaitStrip(host, "Playing", seen, 30000), Clock::time_point{}) << Joined(seen);
  int id = 10;
  const struct {
    const char* word;
    const char* photo;
  } steps[] = {{"view2x2", "1-2x2"}, {"view1x1", "2-1x1"}, {"autoscan", "3-autoscan"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.word);
    const std::string head = R"({"id":)" + std::to_string(id++) + ",";
    ASSERT_TRUE(host.Send(head + R"("member":"SendWebCmd","args":[")" + step.word + "\"]}"));
    EXPECT_EQ(host.ReadUntil(head, &seen, 10000), head + R"("ok":true,"result":null})");
    // What the page shows a moment on.
    WaitStrip(host, "never", seen, 1500);
    const e2etest::Photo photo = e2etest::Photograph(display->Display(), photos + "/" + step.photo + ".png");
    int box[4];
    EXPECT_TRUE(e2etest::SelectedPane(photo, box)) << "no selected pane on " << photos << "/" << step.photo << ".png";
    for (const char* button : {"BUTTON_STOP", "BUTTON_ZOOMIN", "BUTTON_ZOOMOUT"})
      EXPECT_EQ(ButtonState(seen, button), 1) << button << "\n" << Joined(seen);
  }
  LeaveAndWait(host, 2);
}

// The top-level windows on a display as "title" lines with their ids
// ("0x..." first). A window that goes while xwininfo walks the tree (a
// "Connecting" box) fails the walk: it is walked again.
std::vector<std::string> Windows(const std::string& display) {
  int status = 0;
  std::string tree;
  for (int walk = 0; walk < 10; ++walk) {
    tree = Said("xwininfo -display " + display + " -root -tree", &status);
    if (status == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < tree.size()) {
    const size_t end = std::min(tree.find('\n', at), tree.size());
    const std::string line = tree.substr(at, end - at);
    at = end + 1;
    const size_t id = line.find("0x");
    if (id != std::string::npos && line.find(" \"") != std::string::npos) lines.push_back(line.substr(id));
  }
  return lines;
}

// The window titled title (its id, "" when none is).
std::string WindowTitled(const std::string& display, const std::string& title) {
  for (const std::string& line : Windows(display))
    if (line.find(" \"" + title + "\"") != std::string::npos) return line.substr(0, line.find(' '));
  return std::string();
}

// The window system's least size of a window, as its manager holds the
// user to it (0 x 0 when the window gives none).
void LeastSize(const std::string& display, const std::string& id, int* w, int* h) {
  *w = *h = 0;
  int status = 0;
  const std::string hints = Said("xprop -display " + display + " -id " + id + " WM_NORMAL_HINTS", &status);
  const size_t at = hints.find("minimum size:");
  if (at != std::string::npos) std::sscanf(hints.c_str() + at, "minimum size: %d by %d", w, h);
}

// The zoom ratio of the first pane that has one, as the page left it in the
// viewer's settings (0 when none is there).
float SavedZoomRatio(const std::string& root) {
  int status = 0;
  const std::string text = Said("grep -rhoa 'ZoomRatio[^,;}]*' '" + root + "' | head -1", &status);
  const size_t digits = text.find_first_of("-0123456789");
  if (digits == std::string::npos) return 0;
  const uint32_t bits = static_cast<uint32_t>(std::strtoll(text.c_str() + digits, nullptr, 10));
  float ratio = 0;
  std::memcpy(&ratio, &bits, sizeof ratio);
  return ratio;
}

// The page as a user arranges it on a small screen: its window lets itself
// be made smaller than a 1024 x 768 screen; the recorder's map picture
// opens titled by its button, "Recorder map" (not "E-Map", the e-map
// window's); Tele held one second on a digitally zoomed pane zooms it at
// most 2x (the pane's label, the square of its ratio). Photographed.
TEST_F(LiveViewDesktop, ASmallScreensUserSizesTheWindowOpensTheMapAndHoldsTele) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  ASSERT_NO_FATAL_FAILURE(Open([] {
    Stage stage("small-screen", kImageMagick | kXUtilities);
    // The recorder's own map picture, the one the system ships.
    stage.configure = [](CRecorderRig& r, std::vector<std::string>&) {
      ASSERT_EQ(
          system(
              ("cp '" VIGIL_SANDBOX_DIR "/mnt/HD/HD_a2/EMap/emap.jpg' '" + r.root.Path("/etc/emap.jpg") + "'").c_str()),
          0);
    };
    return stage;
  }()));
  if (IsSkipped()) return;
  const std::string root = folders.Dir() + "/vistel-root";
  CLoggedHost host(VISTEL_HOST, root);
  ASSERT_TRUE(host.StartLogged(PageArgs(rig->daemon.livePort),
                               {"DISPLAY=" + display->Display(), "QT_QPA_PLATFORM=xcb", XcbAsanOptions()}));
  std::vector<std::string> seen;
  ASSERT_FALSE(host.ReadUntil(R"("TreeItemStatusChanged","dispid":5,"args":[1,"CameraPlay"])", &seen, 120000).empty())
      << Joined(seen) << host.Errors();
  ASSERT_NE(WaitStrip(host, "Playing", seen, 30000), Clock::time_point{}) << Joined(seen);
  int id = 10;
  auto send = [&](const std::string& body) {
    const std::string head = R"({"id":)" + std::to_string(id++) + ",";
    if (!host.Send(head + body + "}")) return std::string();
    return host.ReadUntil(head, &seen, 10000);
  };

  const std::string page = WindowTitled(display->Display(), "Vistel live view");
  ASSERT_FALSE(page.empty()) << Joined(Windows(display->Display()));
  int leastW = 0, leastH = 0;
  LeastSize(display->Display(), page, &leastW, &leastH);
  std::printf("small screen: the window can be made as small as %d x %d\n", leastW, leastH);
  EXPECT_LE(leastW, 1000);
  EXPECT_LE(leastH, 700) << "a 768-line screen keeps room for a panel and the title bar";
  e2etest::Photograph(display->Display(), photos + "/1-page.png");

  EXPECT_NE(send(R"("member":"SendWebCmd","args":["emap"])").find(R"("ok":true)"), std::string::npos);
  std::string map;
  for (int i = 0; i < 200 && map.empty(); ++i) {
    map = WindowTitled(display->Display(), "Recorder map");
    if (map.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(map.empty()) << Joined(Windows(display->Display()));
  EXPECT_EQ(WindowTitled(display->Display(), "E-Map"), "") << Joined(Windows(display->Display()));
  e2etest::Photograph(display->Display(), photos + "/2-recorder-map.png");

  EXPECT_NE(send(R"("member":"SendWebCmd","args":["digitalptz"])").find(R"("ok":true)"), std::string::npos);
  EXPECT_NE(send(R"("member":"PTZZoomTele","args":[1])").find(R"("ok":true)"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_NE(send(R"("member":"PTZZoomTele","args":[0])").find(R"("ok":true)"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  e2etest::Photograph(display->Display(), photos + "/3-tele-held-1s.png");
  LeaveAndWait(host, 2);
  const float ratio = SavedZoomRatio(folders.Dir());
  std::printf("small screen: Tele held 1 s, the pane's label %.2fx (ratio %.3f)\n", ratio * ratio, ratio);
  EXPECT_GT(ratio, 1.0f) << "Tele did not zoom";
  EXPECT_LE(ratio * ratio, 2.0f);
}

// The recorder stops under a playing view: its box ("can not be
// connected") comes up and the window keeps its input while it is up,
// every click answered within 0.2 s (layouts switched back and forth under
// the box, photographed), and the box is still there to be answered.
TEST_F(LiveViewDesktop, AStoppedRecordersBoxLeavesTheWindowItsInput) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  ASSERT_NO_FATAL_FAILURE(Open(Stage("recorder-stopped")));
  if (IsSkipped()) return;
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  ASSERT_TRUE(host.StartLogged(PageArgs(rig->daemon.livePort),
                               {"DISPLAY=" + display->Display(), "QT_QPA_PLATFORM=xcb", XcbAsanOptions()}));
  std::vector<std::string> seen;
  ASSERT_FALSE(host.ReadUntil(R"("TreeItemStatusChanged","dispid":5,"args":[1,"CameraPlay"])", &seen, 120000).empty())
      << Joined(seen) << host.Errors();

  rig->daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig->daemon.WaitExit()) << rig->daemon.Output();
  ASSERT_FALSE(host.ReadUntil("can not be connected", &seen, 60000).empty()) << Joined(seen) << host.Errors();
  int id = 10;
  auto ask = [&](const std::string& body, long long* ms) {
    const std::string head = R"({"id":)" + std::to_string(id) + ",";
    const Clock::time_point sent = Clock::now();
    if (!host.Send(head + body + "}")) return std::string();
    const std::string reply = host.ReadUntil(head, &seen, 10000);
    if (ms != nullptr) *ms = MsBetween(sent, Clock::now());
    ++id;
    return reply;
  };
  // The box is on the screen, and the channel's user can answer it.
  std::string shown;
  for (int i = 0; i < 100 && shown.find("QMessageBox|Error") == std::string::npos; ++i) {
    shown = ask(R"("dialog":"show")", nullptr);
    if (shown.find("QMessageBox|Error") == std::string::npos)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(shown.find("QMessageBox|Error"), std::string::npos) << shown;
  e2etest::Photograph(display->Display(), photos + "/1-box.png");

  long long slowest = 0;
  for (int click = 0; click < 6; ++click) {
    long long ms = 0;
    const char* layout = click % 2 == 0 ? "view2x2" : "view1x1";
    const std::string reply = ask(std::string(R"("member":"SendWebCmd","args":[")") + layout + "\"]", &ms);
    EXPECT_NE(reply.find(R"("ok":true)"), std::string::npos) << layout << ": " << reply;
    slowest = std::max(slowest, ms);
    if (click == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      e2etest::Photograph(display->Display(), photos + "/2-2x2-under-the-box.png");
    }
  }
  std::printf("recorder stopped: the slowest of 6 layout clicks under the box took %lld ms\n", slowest);
  EXPECT_LT(slowest, 200);
  // Login while the recorder stays away: the pane and the strip keep
  // saying the camera is lost, and the view waits to have it back.
  WaitStrip(host, "never", seen, 1000);
  const e2etest::Photo lost = e2etest::Photograph(display->Display(), photos + "/3-lost.png");
  EXPECT_NE(ask(R"("member":"SendWebCmd","args":["login"])", nullptr).find(R"("ok":true)"), std::string::npos);
  std::vector<std::string> states;
  WaitStrip(host, "never", seen, 1500, &states);
  const e2etest::Photo afterLogin = e2etest::Photograph(display->Display(), photos + "/4-login-while-lost.png");
  // The word stands where it stood: the middle of the pane is unchanged.
  int box[4];
  ASSERT_TRUE(e2etest::SelectedPane(lost, box)) << photos << "/3-lost.png";
  const int cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
  const int dx = (box[2] - box[0]) / 6, dy = (box[3] - box[1]) / 12;
  const long word = lost.WhiteIn(cx - dx, cy - dy, cx + dx, cy + dy);
  const long changed = Differing(lost, afterLogin, cx - dx, cy - dy, cx + dx, cy + dy);
  std::printf("recorder stopped: the pane's word %ld white pixels, %ld pixels changed after Login\n", word, changed);
  EXPECT_GT(word, 300) << "no \"Lost\" in the pane on " << photos << "/3-lost.png";
  EXPECT_LT(changed, word / 4) << "the pane changed on " << photos << "/4-login-while-lost.png";
  for (const std::string& s : states) EXPECT_EQ(s, "Lost") << "the strip after Login\n" << Joined(seen);
  EXPECT_NE(ask(R"("dialog":"click","control":"1")", nullptr).find(R"("ok":true)"), std::string::npos);
  LeaveAndWait(host, 2);
}

// Pixels of a rectangle of a photograph whose colour is far from grey (a
// camera's picture, not words on black).
long ColourfulIn(const e2etest::Photo& photo, int x0, int y0, int x1, int y1) {
  long n = 0;
  for (int y = std::max(0, y0); y < std::min(photo.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(photo.width, x1); ++x) {
      const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(photo.width) + static_cast<size_t>(x)) * 3;
      const auto* p = reinterpret_cast<const unsigned char*>(photo.rgb.data() + at);
      if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 100) ++n;
    }
  return n;
}

// Auto scan in the 12+1 layout steps the large pane through the channels:
// camera 1 there carries its clock and name as in its small pane, and a
// channel without a camera says "Stopped" as its small pane does (before,
// the one had no OSD and the other was black without a word). Every step
// is photographed until both were seen.
TEST_F(LiveViewDesktop, AutoScansLargePaneSaysWhatItsSmallPaneSays) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  ASSERT_NO_FATAL_FAILURE(Open(Stage("scan-large-pane")));
  if (IsSkipped()) return;
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  ASSERT_TRUE(host.StartLogged(PageArgs(rig->daemon.livePort),
                               {"DISPLAY=" + display->Display(), "QT_QPA_PLATFORM=xcb", XcbAsanOptions()}));
  std::vector<std::string> seen;
  ASSERT_FALSE(host.ReadUntil(R"("TreeItemStatusChanged","dispid":5,"args":[1,"CameraPlay"])", &seen, 120000).empty())
      << Joined(seen) << host.Errors();
  ASSERT_NE(WaitStrip(host, "Playing", seen, 30000), Clock::time_point{}) << Joined(seen);
  int id = 10;
  for (const char* word : {"view12_1", "autoscan"}) {
    const std::string head = R"({"id":)" + std::to_string(id++) + ",";
    ASSERT_TRUE(host.Send(head + R"("member":"SendWebCmd","args":[")" + word + "\"]}"));
    EXPECT_EQ(host.ReadUntil(head, &seen, 10000), head + R"("ok":true,"result":null})") << word;
  }
  bool camera = false, empty = false;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(120);
  for (int shot = 0; Clock::now() < end && !(camera && empty); ++shot) {
    WaitStrip(host, "never", seen, 1000);
    const std::string path = photos + "/" + std::to_string(shot) + ".png";
    const e2etest::Photo photo = e2etest::Photograph(display->Display(), path);
    // The selected frame is the top-left cell; the large pane is the
    // two-by-two cells under and right of it.
    int cell[4];
    ASSERT_TRUE(e2etest::SelectedPane(photo, cell)) << "no selected pane on " << path;
    const int w = cell[2] - cell[0] + 3, h = cell[3] - cell[1] + 3;
    const int x0 = cell[0] + w + 2, y0 = cell[1] + h + 2, x1 = x0 + 2 * w - 6, y1 = y0 + 2 * h - 6;
    const long colour = ColourfulIn(photo, x0, y0, x1, y1);
    const long osd = photo.WhiteIn(x0, y0, x0 + w, y0 + h / 3);
    const long word = photo.WhiteIn(x0 + w / 2, y0 + h * 3 / 4, x1 - w / 2, y1 - h * 3 / 4);
    if (colour > static_cast<long>(w) * h / 2) {
      if (!camera) std::printf("scan: camera 1 in the large pane, %ld white pixels of OSD (%s)\n", osd, path.c_str());
      camera = true;
      EXPECT_GT(osd, 100) << "no clock and name over camera 1 on " << path;
    } else if (camera) {
      // Once the scan has stepped (before, the large pane holds nothing).
      if (!empty)
        std::printf("scan: an empty channel in the large pane, %ld white pixels of words, %ld of clock (%s)\n", word,
                    osd, path.c_str());
      empty = true;
      EXPECT_GT(word, 100) << "no word over an empty channel on " << path;
    }
  }
  EXPECT_TRUE(camera) << "auto scan never brought camera 1 to the large pane";
  EXPECT_TRUE(empty) << "auto scan never brought an empty channel to the large pane";
  LeaveAndWait(host, 2);
}

// The user turns sound on (the setup dialog's "Enable audio on active
// channel") over camera 1, which sends none: a box says so within
// seconds, and leaves the window its input (photographed).
TEST_F(LiveViewDesktop, SoundOnForACameraWithoutSoundIsTold) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  ASSERT_NO_FATAL_FAILURE(Open(Stage("no-sound")));
  if (IsSkipped()) return;
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  ASSERT_TRUE(host.StartLogged(PageArgs(rig->daemon.livePort),
                               {"DISPLAY=" + display->Display(), "QT_QPA_PLATFORM=xcb", XcbAsanOptions()}));
  std::vector<std::string> seen;
  ASSERT_FALSE(host.ReadUntil(R"("TreeItemStatusChanged","dispid":5,"args":[1,"CameraPlay"])", &seen, 120000).empty())
      << Joined(seen) << host.Errors();
  ASSERT_NE(WaitStrip(host, "Playing", seen, 30000), Clock::time_point{}) << Joined(seen);
  int id = 10;
  auto ask = [&](const std::string& body) {
    const std::string head = R"({"id":)" + std::to_string(id++) + ",";
    if (!host.Send(head + body + "}")) return std::string();
    return host.ReadUntil(head, &seen, 10000);
  };
  // The dialog holds the page's call until it is answered.
  const std::string setupHead = R"({"id":)" + std::to_string(id++) + ",";
  ASSERT_TRUE(host.Send(setupHead + R"("member":"SendWebCmd","args":["setup"]})"));
  std::string shown;
  for (int i = 0;
       i < 200 && shown.find("QMessageBox") == std::string::npos && shown.find(R"("ok":true)") == std::string::npos;
       ++i) {
    shown = ask(R"("dialog":"show")");
    if (shown.find(R"("ok":true)") == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(shown.find(R"("ok":true)"), std::string::npos) << shown;
  EXPECT_NE(ask(R"("dialog":"set","control":"1114","value":"1")").find(R"("ok":true)"), std::string::npos);
  e2etest::Photograph(display->Display(), photos + "/1-setup.png");
  EXPECT_NE(ask(R"("dialog":"accept")").find(R"("ok":true)"), std::string::npos);
  // Its answer may have come among the dialog's.
  if (!e2etest::Seen(seen, setupHead + R"("ok":true,"result":null})"))
    EXPECT_EQ(host.ReadUntil(setupHead, &seen, 30000), setupHead + R"("ok":true,"result":null})");
  const Clock::time_point on = Clock::now();

  std::string box;
  while (Clock::now() < on + std::chrono::seconds(15) && box.find("QMessageBox|Enable Audio") == std::string::npos) {
    box = ask(R"("dialog":"show")");
    if (box.find("QMessageBox|Enable Audio") == std::string::npos)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::printf("no sound: told %lld ms after sound was switched on\n", MsBetween(on, Clock::now()));
  ASSERT_NE(box.find("QMessageBox|Enable Audio"), std::string::npos) << box << "\n" << Joined(seen) << host.Errors();
  EXPECT_NE(ask(R"("dialog":"show","control":"qt_msgbox_label")").find("This camera sends no sound."),
            std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  e2etest::Photograph(display->Display(), photos + "/2-told.png");
  // The window answers under the box.
  EXPECT_NE(ask(R"("member":"SendWebCmd","args":["view2x2"])").find(R"("ok":true)"), std::string::npos);
  EXPECT_NE(ask(R"("dialog":"click","control":"1")").find(R"("ok":true)"), std::string::npos);
  LeaveAndWait(host, 2);
}

// What a user's mouse or keyboard does, through the display's XTest
// extension (python3 and its ctypes reach libXtst without a header): a
// button pressed and released at x, y ("click x y button", twice for
// "double"), a key by its keysym ("key hex"), or the keyboard given to a
// window ("focus 0x..."), as a window manager gives it. The script is
// written into dir.
bool FakeInput(const std::string& dir, const std::string& display, const std::string& what) {
  const std::string script =
      "import ctypes,sys\n"
      "x=ctypes.CDLL('libX11.so.6');t=ctypes.CDLL('libXtst.so.6')\n"
      "x.XOpenDisplay.restype=ctypes.c_void_p;d=ctypes.c_void_p(x.XOpenDisplay(sys.argv[1].encode()))\n"
      "a=sys.argv[2].split()\n"
      "if a[0] in ('click','double'):\n"
      " t.XTestFakeMotionEvent(d,-1,int(a[1]),int(a[2]),0)\n"
      " for i in range(2 if a[0]=='double' else 1):\n"
      "  t.XTestFakeButtonEvent(d,int(a[3]),1,0);t.XTestFakeButtonEvent(d,int(a[3]),0,0)\n"
      "elif a[0]=='focus':\n"
      " x.XSetInputFocus(d,ctypes.c_ulong(int(a[1],16)),1,0)\n"
      "else:\n"
      " k=x.XKeysymToKeycode(d,int(a[1],16));t.XTestFakeKeyEvent(d,k,1,0);t.XTestFakeKeyEvent(d,k,0,0)\n"
      "x.XFlush(d);x.XCloseDisplay(d)\n";
  const std::string path = dir + "/fake-input.py";
  vigiltest::WriteFile(path, script);
  int status = 0;
  Said("python3 '" + path + "' '" + display + "' '" + what + "'", &status);
  unlink(path.c_str());
  return status == 0;
}

class MenuOnDisplay : public LiveViewDesktop,
                      public ::testing::WithParamInterface<clienttest::CVirtualDisplay::Manager> {};

// A pane's right-click menu stays open over camera 1 for some seconds, on
// a bare display and under a window manager: the picture and its clock go
// on under it, photograph by photograph (before, the bus that carries the
// pictures to the window stood still until the menu closed).
TEST_P(MenuOnDisplay, ThePicturePlaysOnUnderAnOpenPaneMenu) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  ASSERT_NO_FATAL_FAILURE(Open(Stage("under-menu-" + std::to_string(GetParam()), kImageMagick | kXTest, GetParam())));
  if (IsSkipped()) return;
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  std::vector<std::string> seen;
  ASSERT_NO_FATAL_FAILURE(StartPlaying(host, rig->daemon.livePort, display->Display(), seen));
  WaitStrip(host, "never", seen, 1000);
  const e2etest::Photo before = e2etest::Photograph(display->Display(), photos + "/0-playing.png");
  int box[4];
  ASSERT_TRUE(e2etest::SelectedPane(before, box)) << "no selected pane on " << photos << "/0-playing.png";
  const int cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
  const std::string click = "click " + std::to_string(cx) + " " + std::to_string(cy) + " 3";
  ASSERT_TRUE(FakeInput(folders.Dir(), display->Display(), click));
  WaitStrip(host, "never", seen, 500);
  // The menu opens right of and below the click: the pane's upper left
  // quarter, with the clock, stays in sight.
  std::vector<e2etest::Photo> shots;
  for (int shot = 1; shot <= 6; ++shot) {
    WaitStrip(host, "never", seen, 400);
    shots.push_back(e2etest::Photograph(display->Display(), photos + "/" + std::to_string(shot) + "-menu.png"));
  }
  int moved = 0;
  for (size_t i = 1; i < shots.size(); ++i) {
    moved += Differing(shots[i - 1], shots[i], box[0], box[1], cx - 8, cy - 8) > 0 ? 1 : 0;
    // The menu stands, unchanged, over the picture right of and below the click.
    EXPECT_EQ(Differing(shots[i - 1], shots[i], cx + 6, cy + 6, cx + 60, cy + 40), 0)
        << "no menu open on photograph " << i + 1 << " (" << photos << ")";
  }
  std::printf("under the menu: %d of %zu photographs differ from the one before\n", moved, shots.size() - 1);
  EXPECT_GE(moved, 3) << "the picture stood still under the menu (" << photos << ")";
  ASSERT_TRUE(FakeInput(folders.Dir(), display->Display(), "key ff1b"));  // Escape closes the menu
  LeaveAndWait(host, 2);
}

INSTANTIATE_TEST_SUITE_P(
    LiveViewDesktop, MenuOnDisplay,
    ::testing::Values(clienttest::CVirtualDisplay::kNoWindowManager, clienttest::CVirtualDisplay::kWindowManager),
    [](const ::testing::TestParamInfo<clienttest::CVirtualDisplay::Manager>& info) {
      return std::string(info.param == clienttest::CVirtualDisplay::kWindowManager ? "WindowManager" : "BareDisplay");
    });

// The window a window is transient for, as its WM_TRANSIENT_FOR gives it
// ("" for none).
std::string TransientFor(const std::string& display, const std::string& id) {
  int status = 0;
  const std::string prop = Said("xprop -display " + display + " -id " + id + " WM_TRANSIENT_FOR", &status);
  const size_t at = prop.find("# 0x");
  return at == std::string::npos ? std::string() : prop.substr(at + 2, prop.find_first_of(" \n", at + 2) - at - 2);
}

// Sound switched on in Setup ("Enable audio on active channel") and the
// dialog accepted; ask sends a line with the next id and reads its answer.
template <typename Ask>
void SoundOnInSetup(CLoggedHost& host, int& id, Ask& ask) {
  const std::string setupHead = R"({"id":)" + std::to_string(id++) + ",";
  ASSERT_TRUE(host.Send(setupHead + R"("member":"SendWebCmd","args":["setup"]})"));
  std::string shown;
  for (int i = 0; i < 200 && shown.find(R"("ok":true)") == std::string::npos; ++i) {
    shown = ask(R"("dialog":"show")");
    if (shown.find(R"("ok":true)") == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(shown.find(R"("ok":true)"), std::string::npos) << shown;
  EXPECT_NE(ask(R"("dialog":"set","control":"1114","value":"1")").find(R"("ok":true)"), std::string::npos);
  EXPECT_NE(ask(R"("dialog":"accept")").find(R"("ok":true)"), std::string::npos);
}

// The recorder refuses sound for camera 1: the box says so within a second
// of the user's switch, once only, and is transient for the live window
// (so a window manager keeps it above; before, for an unmapped helper
// window). The choice is kept, and the next start of the page plays the
// camera without the box coming back.
TEST_F(LiveViewDesktop, RefusedSoundIsToldOnceAtTheSwitchInABoxAboveTheLiveWindow) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  ASSERT_NO_FATAL_FAILURE(Open(Stage("", kNoTools)));
  if (IsSkipped()) return;
  const std::string told = R"({"event":"MessageBox","dispid":0,"args":["Enable Audio","This camera sends no sound.")";
  {
    CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
    std::vector<std::string> seen;
    ASSERT_NO_FATAL_FAILURE(StartPlaying(host, rig->daemon.livePort, display->Display(), seen));
    int id = 10;
    auto ask = [&](const std::string& body) {
      const std::string head = R"({"id":)" + std::to_string(id++) + ",";
      if (!host.Send(head + body + "}")) return std::string();
      return host.ReadUntil(head, &seen, 10000);
    };
    ASSERT_NO_FATAL_FAILURE(SoundOnInSetup(host, id, ask));
    const Clock::time_point on = Clock::now();
    const bool already =
        std::any_of(seen.begin(), seen.end(), [&](const std::string& l) { return l.rfind(told, 0) == 0; });
    if (!already) ASSERT_FALSE(host.ReadUntil(told, &seen, 10000).empty()) << Joined(seen);
    std::printf("refused sound: told %lld ms after the switch\n", MsBetween(on, Clock::now()));
    EXPECT_LT(MsBetween(on, Clock::now()), 1000);
    std::string box;
    for (int i = 0; i < 100 && box.empty(); ++i) {
      box = WindowTitled(display->Display(), "Enable Audio");
      if (box.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(box.empty()) << Joined(Windows(display->Display()));
    const std::string live = WindowTitled(display->Display(), "Vistel live view");
    ASSERT_FALSE(live.empty()) << Joined(Windows(display->Display()));
    EXPECT_EQ(std::strtoul(TransientFor(display->Display(), box).c_str(), nullptr, 16),
              std::strtoul(live.c_str(), nullptr, 16))
        << "the box is transient for another window\n"
        << Joined(Windows(display->Display()));
    EXPECT_NE(ask(R"("dialog":"click","control":"1")").find(R"("ok":true)"), std::string::npos);
    // Once: not again while the camera plays on.
    WaitStrip(host, "never", seen, 5000);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [&](const std::string& l) { return l.rfind(told, 0) == 0; }), 1)
        << Joined(seen);
    LeaveAndWait(host, 2);
  }
  CLoggedHost again(VISTEL_HOST, folders.Dir() + "/vistel-root");
  std::vector<std::string> seen;
  ASSERT_NO_FATAL_FAILURE(StartPlaying(again, rig->daemon.livePort, display->Display(), seen));
  WaitStrip(again, "never", seen, 6000);
  for (const std::string& line : seen) EXPECT_NE(line.rfind(told, 0), 0u) << "told again by itself at the next start";
  LeaveAndWait(again, 2);
}

// Where the window manager stacks a window (0 the bottom; -1 when it does
// not manage it).
int StackedAt(const clienttest::CVirtualDisplay& display, const std::string& id) {
  const std::vector<unsigned long> order = display.StackingOrder();
  const auto at = std::find(order.begin(), order.end(), std::strtoul(id.c_str(), nullptr, 16));
  return at == order.end() ? -1 : static_cast<int>(at - order.begin());
}

// Under a window manager two boxes are open over the live window: the
// refused sound's and the stopped recorder's. A click on the live window
// (its pane) raises it and gives it the keyboard, and both boxes stay
// above it in the manager's stacking, seen after each of three clicks
// (photographed).
TEST_F(LiveViewDesktop, OpenBoxesStayAboveTheLiveWindowWhenItIsClicked) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  ASSERT_NO_FATAL_FAILURE(
      Open(Stage("boxes-above", kImageMagick | kXUtilities | kXTest, clienttest::CVirtualDisplay::kWindowManager)));
  if (IsSkipped()) return;
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  std::vector<std::string> seen;
  ASSERT_NO_FATAL_FAILURE(StartPlaying(host, rig->daemon.livePort, display->Display(), seen));
  int id = 10;
  auto ask = [&](const std::string& body) {
    const std::string head = R"({"id":)" + std::to_string(id++) + ",";
    if (!host.Send(head + body + "}")) return std::string();
    return host.ReadUntil(head, &seen, 10000);
  };
  // Sound on in Setup: the recorder refuses it, and its box opens.
  ASSERT_NO_FATAL_FAILURE(SoundOnInSetup(host, id, ask));
  auto waitWindow = [&](const std::string& title) {
    std::string window;
    for (int i = 0; i < 200 && (window.empty() || StackedAt(*display, window) < 0); ++i) {
      window = WindowTitled(display->Display(), title);
      if (window.empty() || StackedAt(*display, window) < 0) WaitStrip(host, "never", seen, 50);
    }
    return window;
  };
  const std::string sound = waitWindow("Enable Audio");
  ASSERT_FALSE(sound.empty()) << Joined(Windows(display->Display())) << Joined(seen);
  // The recorder goes: its box comes too.
  rig->daemon.Signal(SIGINT);
  ASSERT_EQ(0, rig->daemon.WaitExit()) << rig->daemon.Output();
  ASSERT_FALSE(host.ReadUntil("can not be connected", &seen, 60000).empty()) << Joined(seen) << host.Errors();
  const std::string recorder = waitWindow("Error");
  ASSERT_FALSE(recorder.empty()) << Joined(Windows(display->Display())) << Joined(seen);
  const std::string live = WindowTitled(display->Display(), "Vistel live view");
  ASSERT_FALSE(live.empty()) << Joined(Windows(display->Display()));
  ASSERT_GE(StackedAt(*display, live), 0) << Joined(Windows(display->Display()));
  // The live window's pane, clear of the boxes in its middle.
  const e2etest::Photo first = e2etest::Photograph(display->Display(), photos + "/0-boxes.png");
  int pane[4];
  ASSERT_TRUE(e2etest::SelectedPane(first, pane)) << photos << "/0-boxes.png";
  const std::string click = "click " + std::to_string(pane[0] + 12) + " " + std::to_string(pane[1] + 12) + " 1";
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(FakeInput(folders.Dir(), display->Display(), click));
    // The manager raises and activates the clicked window.
    for (int i = 0; i < 40 && display->ActiveWindow() != std::strtoul(live.c_str(), nullptr, 16); ++i)
      WaitStrip(host, "never", seen, 50);
    WaitStrip(host, "never", seen, 300);
    e2etest::Photograph(display->Display(), photos + "/" + std::to_string(round) + "-clicked.png");
    const int liveAt = StackedAt(*display, live), soundAt = StackedAt(*display, sound),
              recorderAt = StackedAt(*display, recorder);
    std::printf("boxes: click %d, stacked bottom up: live window %d, sound box %d, recorder's box %d\n", round, liveAt,
                soundAt, recorderAt);
    EXPECT_GT(soundAt, liveAt) << "the sound box went under the live window";
    EXPECT_GT(recorderAt, liveAt) << "the recorder's box went under the live window";
  }
  EXPECT_NE(ask(R"("dialog":"click","control":"1")").find(R"("ok":true)"), std::string::npos);
  EXPECT_NE(ask(R"("dialog":"click","control":"1")").find(R"("ok":true)"), std::string::npos);
  LeaveAndWait(host, 2);
}

// Whether the window titled title is on the screen (mapped and viewable).
bool Viewable(const std::string& display, const std::string& title) {
  const std::string id = WindowTitled(display, title);
  if (id.empty()) return false;
  int status = 0;
  return Said("xwininfo -display " + display + " -id " + id, &status).find("IsViewable") != std::string::npos;
}

// Lines until the full-screen window is on the screen (on) or gone and the
// live window back (off), within ms.
bool WaitFullScreen(CLoggedHost& host, const std::string& display, bool on, std::vector<std::string>& seen, int ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const bool full = Viewable(display, "LiveViewer"), live = Viewable(display, "Vistel live view");
    if (on ? full : (!full && live)) return true;
    if (Clock::now() >= end) return false;
    WaitStrip(host, "never", seen, 100);
  }
}

// Full screen as a user leaves it, entered with the page's word while the
// live window has the keyboard (as a window manager gives it the window
// the user worked in): by Escape, and by a double click on the black
// beside the picture (the 1280 x 1024 screen keeps a band above the 4:3
// picture). Before, the full-screen window never took the keyboard and
// Escape went to the live window under it.
TEST_F(LiveViewDesktop, FullScreenIsLeftByEscapeAndByADoubleClick) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  ASSERT_NO_FATAL_FAILURE(Open(Stage("full-screen", kImageMagick | kXUtilities | kXTest)));
  if (IsSkipped()) return;
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  std::vector<std::string> seen;
  ASSERT_NO_FATAL_FAILURE(StartPlaying(host, rig->daemon.livePort, display->Display(), seen));
  const std::string live = WindowTitled(display->Display(), "Vistel live view");
  ASSERT_FALSE(live.empty()) << Joined(Windows(display->Display()));
  int id = 10;
  const struct {
    const char* name;
    const char* input;
  } ways[] = {{"escape", "key ff1b"}, {"double-click", "double 640 10 1"}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(FakeInput(folders.Dir(), display->Display(), "focus " + live));
    const std::string head = R"({"id":)" + std::to_string(id++) + ",";
    ASSERT_TRUE(host.Send(head + R"("member":"SendWebCmd","args":["fullscreen"]})"));
    EXPECT_EQ(host.ReadUntil(head, &seen, 10000), head + R"("ok":true,"result":null})");
    ASSERT_TRUE(WaitFullScreen(host, display->Display(), true, seen, 10000)) << Joined(Windows(display->Display()));
    WaitStrip(host, "never", seen, 500);
    e2etest::Photograph(display->Display(), photos + "/" + way.name + "-1-full.png");
    ASSERT_TRUE(FakeInput(folders.Dir(), display->Display(), way.input));
    EXPECT_TRUE(WaitFullScreen(host, display->Display(), false, seen, 5000))
        << "still full screen after " << way.name << "\n"
        << Joined(Windows(display->Display()));
    e2etest::Photograph(display->Display(), photos + "/" + way.name + "-2-back.png");
    if (Viewable(display->Display(), "LiveViewer")) {
      // Out by the page's word, for the next way.
      const std::string again = R"({"id":)" + std::to_string(id++) + ",";
      ASSERT_TRUE(host.Send(again + R"("member":"SendWebCmd","args":["fullscreen"]})"));
      host.ReadUntil(again, &seen, 10000);
      ASSERT_TRUE(WaitFullScreen(host, display->Display(), false, seen, 10000));
    }
  }
  LeaveAndWait(host, 2);
}

// Auto scan pages the recorder's nine channels in 1x1 and in 2x2 although
// only camera 1 plays (the others have no camera and read lost): 1x1 goes
// dark for the eight steps to channels 2-9 before camera 1 comes round
// again, and 2x2 reaches a page without camera 1 (channels 5-8). Before,
// the lost channels left the rotation and both layouts stood on camera 1.
// Photographed each half second.
TEST_F(LiveViewDesktop, AutoScanPagesEveryChannelIn1x1And2x2) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  ASSERT_NO_FATAL_FAILURE(Open(Stage("scan-pages")));
  if (IsSkipped()) return;
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  ASSERT_TRUE(host.StartLogged(PageArgs(rig->daemon.livePort),
                               {"DISPLAY=" + display->Display(), "QT_QPA_PLATFORM=xcb", XcbAsanOptions()}));
  std::vector<std::string> seen;
  ASSERT_FALSE(host.ReadUntil(R"("TreeItemStatusChanged","dispid":5,"args":[1,"CameraPlay"])", &seen, 120000).empty())
      << Joined(seen) << host.Errors();
  // Every channel has had its first try (the lost ones read "CameraStop").
  const std::string ninth = R"("TreeItemStatusChanged","dispid":5,"args":[9,)";
  if (Joined(seen).find(ninth) == std::string::npos)
    ASSERT_FALSE(host.ReadUntil(ninth, &seen, 30000).empty()) << Joined(seen);
  int id = 10;
  auto word = [&](const char* w) {
    const std::string head = R"({"id":)" + std::to_string(id++) + ",";
    ASSERT_TRUE(host.Send(head + R"("member":"SendWebCmd","args":[")" + w + "\"]}"));
    EXPECT_EQ(host.ReadUntil(head, &seen, 10000), head + R"("ok":true,"result":null})") << w;
  };
  // Camera 1 on the screen: its colours cover much of the window; a lost
  // channel is words on black.
  auto cameraShown = [&](const std::string& name) {
    WaitStrip(host, "never", seen, 500);
    const e2etest::Photo photo = e2etest::Photograph(display->Display(), photos + "/" + name + ".png");
    return ColourfulIn(photo, 0, 0, photo.width, photo.height) > 20000;
  };
  word("view1x1");
  word("autoscan");
  Clock::time_point dark{}, back{};
  const Clock::time_point end = Clock::now() + std::chrono::seconds(40);
  for (int shot = 0; Clock::now() < end && back == Clock::time_point{}; ++shot) {
    const bool shown = cameraShown("1x1-" + std::to_string(shot));
    if (!shown && dark == Clock::time_point{}) dark = Clock::now();
    if (shown && dark != Clock::time_point{}) back = Clock::now();
  }
  ASSERT_NE(dark, Clock::time_point{}) << "1x1 stayed on camera 1 (" << photos << ")";
  ASSERT_NE(back, Clock::time_point{}) << "camera 1 never came round again in 1x1 (" << photos << ")";
  std::printf("scan 1x1: channels 2-9 for %lld ms\n", MsBetween(dark, back));
  // Eight steps of the scan's interval (at least a second) away.
  EXPECT_GT(MsBetween(dark, back), 6000) << photos;

  word("view2x2");
  bool moved = false;
  const Clock::time_point end2 = Clock::now() + std::chrono::seconds(15);
  for (int shot = 0; Clock::now() < end2 && !moved; ++shot) moved = !cameraShown("2x2-" + std::to_string(shot));
  EXPECT_TRUE(moved) << "2x2 stayed on channels 1-4 (" << photos << ")";
  LeaveAndWait(host, 2);
}

// The camera name a pane's OSD writes under its clock, as the white pixels
// of its place: the pane's top left corner at x, y, the name's line from
// top to bottom pixels below it (the OSD's letters grow with the pane).
std::vector<bool> NameAt(const e2etest::Photo& photo, int x, int y, int top, int bottom) {
  std::vector<bool> mask;
  for (int row = y + top; row < y + bottom; ++row)
    for (int col = x; col < x + 90; ++col) mask.push_back(photo.WhiteIn(col, row, col + 1, row + 1) > 0);
  return mask;
}

// Whether two names are the same: their digits make two differ by 9 or
// more pixels even in 2x2's small letters; one name photographed again
// differs by none.
bool SameName(const std::vector<bool>& a, const std::vector<bool>& b) {
  long differ = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) differ += a[i] != b[i] ? 1 : 0;
  return a.size() == b.size() && differ < 5;
}

// Nine cameras connected and playing (the user's 3x3, Connect All), Auto
// scan on at its 2 s interval: 1x1 shows them one after another, nine
// names before the first comes round again, and 2x2 pages them four at a
// time, 1-4, 5-8 and 9 alone on its page: three pages (three names in its
// top left pane) before the first comes again, one with its other three
// panes empty. The steps as the strip names them; the photographs taken
// inside a step show one name for one camera, another for another.
TEST_F(LiveViewDesktop, AutoScanPagesNineConnectedCamerasIn1x1And2x2) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  ASSERT_NO_FATAL_FAILURE(Open(Stage("scan-nine", kImageMagick, clienttest::CVirtualDisplay::kWindowManager, 9)));
  if (IsSkipped()) return;
  {
    // The user's layout of nine, kept for the next start: Connect All there
    // fills its nine panes.
    CLoggedHost first(VISTEL_HOST, folders.Dir() + "/vistel-root");
    std::vector<std::string> seen;
    ASSERT_NO_FATAL_FAILURE(StartPlaying(first, rig->daemon.livePort, display->Display(), seen));
    ASSERT_TRUE(first.Send(R"({"id":3,"member":"SendWebCmd","args":["view3x3"]})"));
    EXPECT_EQ(first.ReadUntil(R"({"id":3,)", &seen, 10000), R"({"id":3,"ok":true,"result":null})");
    LeaveAndWait(first, 4);
  }
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  std::vector<std::string> seen;
  ASSERT_NO_FATAL_FAILURE(StartPlaying(host, rig->daemon.livePort, display->Display(), seen));
  for (int channel = 2; channel <= 9; ++channel) {
    const std::string playing =
        R"("TreeItemStatusChanged","dispid":5,"args":[)" + std::to_string(channel) + R"(,"CameraPlay"])";
    if (Joined(seen).find(playing) == std::string::npos)
      ASSERT_FALSE(host.ReadUntil(playing, &seen, 60000).empty()) << Joined(seen) << host.Errors();
  }
  int id = 10;
  auto word = [&](const char* w) {
    const std::string head = R"({"id":)" + std::to_string(id++) + ",";
    ASSERT_TRUE(host.Send(head + R"("member":"SendWebCmd","args":[")" + w + "\"]}"));
    EXPECT_EQ(host.ReadUntil(head, &seen, 10000), head + R"("ok":true,"result":null})") << w;
  };
  word("view1x1");
  // The user picks camera 1 in the tree: its pane is the selected one, the
  // strip names it, and Auto scan keeps the pane selected as it steps.
  ASSERT_TRUE(host.Send(R"({"id":5,"member":"SelectCameraByTreeItemID","args":[1]})"));
  EXPECT_EQ(host.ReadUntil(R"({"id":5,)", &seen, 10000), R"({"id":5,"ok":true,"result":null})");
  WaitStrip(host, "never", seen, 500);
  int pane[4];
  const e2etest::Photo one = e2etest::Photograph(display->Display(), photos + "/1x1.png");
  ASSERT_TRUE(e2etest::SelectedPane(one, pane)) << photos << "/1x1.png";
  // The scan's place as the host says it: the strip names the selected
  // pane's camera at each step. A photograph counts for a step when the
  // strip had named it a while before (the pane drawn anew) and still names
  // it a while after.
  struct Step {
    std::string camera;
    Clock::time_point at;
    std::vector<long> others;  // the picture in the other three panes (2x2)
  };
  std::vector<Step> steps;
  std::string strip;
  auto take = [&](const std::string& line) {
    seen.push_back(line);
    const std::string camera = StripField(line, 1);
    if (camera.empty() || camera == strip) return;
    strip = camera;
    steps.push_back(Step{camera, Clock::now(), {}});
  };
  auto pump = [&](int ms) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
      const std::string line = host.ReadLine(20);
      if (!line.empty()) take(line);
    }
    for (std::string line = host.ReadLine(1); !line.empty(); line = host.ReadLine(1)) take(line);
  };
  int shot = 0;
  auto photograph = [&](const std::string& layout) {
    // Raw pictures, quick to take; the last eight are kept.
    return e2etest::Photograph(display->Display(), photos + "/" + layout + "-" + std::to_string(shot++ % 8) + ".ppm");
  };
  const int halfW = (pane[2] - pane[0]) / 2, halfH = (pane[3] - pane[1]) / 2;
  auto scan = [&](const std::string& layout, size_t count, int seconds) {
    // What the strip says now (a command's answer was read past its lines).
    for (const std::string& line : seen)
      if (!StripField(line, 1).empty()) strip = StripField(line, 1);
    steps.clear();
    steps.push_back(Step{strip, Clock::now(), {}});
    for (const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
         Clock::now() < end && steps.size() < count;) {
      pump(250);
      const size_t at = steps.size();
      const bool settled = Clock::now() - steps.back().at > std::chrono::milliseconds(600);
      const e2etest::Photo photo = photograph(layout);
      pump(250);
      if (!settled || steps.size() != at || photo.width == 0) continue;
      steps[at - 1].others.push_back(
          ColourfulIn(photo, pane[0] + halfW + 8, pane[1] + 8, pane[2] - 8, pane[3] - 8) +
          ColourfulIn(photo, pane[0] + 8, pane[1] + halfH + 8, pane[0] + halfW - 8, pane[3] - 8));
    }
  };
  auto cameras = [&] {
    std::string all;
    for (const Step& step : steps) all += " " + step.camera + "(" + std::to_string(step.others.size()) + ")";
    return all;
  };

  word("autoscan");
  // Nine names one after another, then the first again.
  scan("1x1", 10, 30);
  std::printf("scan nine: 1x1 stepped%s\n", cameras().c_str());
  ASSERT_EQ(steps.size(), 10u) << "1x1 did not step through nine cameras and back:" << cameras();
  EXPECT_EQ(steps[9].camera, steps[0].camera) << "not back at the first camera after nine:" << cameras();
  for (size_t i = 0; i < 9; ++i)
    for (size_t j = i + 1; j < 9; ++j)
      EXPECT_NE(steps[i].camera, steps[j].camera) << "1x1 showed a camera twice in a round:" << cameras();
  // Stopped, the pane shows the camera the strip names: the name the
  // photograph before the scan showed exactly when the strip names that
  // camera again (two photographs in a row agreeing: drawn).
  word("autoscan");
  pump(0);
  const std::vector<bool> first = NameAt(one, pane[0], pane[1], 40, 76);
  std::vector<bool> shown, last;
  for (const Clock::time_point end = Clock::now() + std::chrono::seconds(15); Clock::now() < end && shown.empty();) {
    const std::vector<bool> name = NameAt(photograph("1x1"), pane[0], pane[1], 40, 76);
    if (!last.empty() && SameName(last, name)) shown = name;
    last = name;
    pump(100);
  }
  ASSERT_FALSE(shown.empty()) << "no steady name in the stopped pane (" << photos << ")";
  EXPECT_EQ(SameName(shown, first), strip == steps[0].camera)
      << "the stopped pane's name beside " << steps[0].camera << "'s, the strip naming " << strip << " (" << photos
      << ")";

  // Pages 1-4, 5-8 and 9 alone, then 1-4 again: the first page seen is
  // cut short by the switch, so from the second on.
  word("view2x2");
  word("autoscan");
  scan("2x2", 5, 16);
  std::printf("scan nine: 2x2 paged%s\n", cameras().c_str());
  ASSERT_EQ(steps.size(), 5u) << "2x2 did not page:" << cameras();
  EXPECT_EQ(steps[4].camera, steps[1].camera) << "not three pages:" << cameras();
  EXPECT_TRUE(steps[1].camera != steps[2].camera && steps[2].camera != steps[3].camera &&
              steps[1].camera != steps[3].camera)
      << "a page twice in a round:" << cameras();
  // Where photographed: the page of the ninth camera alone has its other
  // panes empty, the others' full (once each at least; a photograph near
  // a step may show the page before).
  for (size_t i = 1; i < steps.size(); ++i) {
    if (steps[i].others.empty()) continue;
    const bool nine = steps[i].camera == "Cam9";
    EXPECT_TRUE(std::any_of(steps[i].others.begin(), steps[i].others.end(),
                            [nine](long colour) { return nine ? colour < 1000 : colour >= 1000; }))
        << "page of " << steps[i].camera << (nine ? " with a picture beside it" : " with empty panes") << " (" << photos
        << ")";
  }
  LeaveAndWait(host, 2);
}

// The recorder hangs (SIGSTOP) for 5 s under a playing view on a desktop
// with a window manager, long enough for the view to say "Lost" and for
// the recorder to know it was stopped: once it goes on, the strip says
// "Playing" within 2 s and never "Lost" again, and the pane shows the
// camera's picture (not words on black) photograph after photograph.
// The viewer asks a recorder quiet for 3 s for a keep-alive and gives it
// 3 s to answer: where the stop falls late after the last answer, or the
// recorder answers slowly once it goes on, the viewer finds it lost (its
// box says so) and logs in again. That "Lost" passes once it ends in
// playing by a deadline; any other "Lost" after the stop fails.
TEST_F(LiveViewDesktop, ARecorderStallLeavesNoLostCameraBehind) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  ASSERT_NO_FATAL_FAILURE(Open(Stage("recorder-stall", kImageMagick, clienttest::CVirtualDisplay::kWindowManager)));
  if (IsSkipped()) return;
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  std::vector<std::string> seen;
  ASSERT_NO_FATAL_FAILURE(StartPlaying(host, rig->daemon.livePort, display->Display(), seen));
  WaitStrip(host, "never", seen, 2000);
  const e2etest::Photo playing = e2etest::Photograph(display->Display(), photos + "/0-playing.png");
  int pane[4];
  ASSERT_TRUE(e2etest::SelectedPane(playing, pane)) << photos << "/0-playing.png";
  const long picture = ColourfulIn(playing, pane[0], pane[1], pane[2], pane[3]);

  ASSERT_EQ(kill(rig->daemon.Pid(), SIGSTOP), 0);
  const Clock::time_point stopped = Clock::now();
  const size_t atStop = seen.size();
  const bool lost = WaitStrip(host, "Lost", seen, 5000) != Clock::time_point{};
  WaitStrip(host, "never", seen, static_cast<int>(std::max<long long>(0, 5000 - MsBetween(stopped, Clock::now()))));
  ASSERT_EQ(kill(rig->daemon.Pid(), SIGCONT), 0);
  const Clock::time_point going = Clock::now();
  const size_t atGoing = seen.size();
  // Where the viewer's box for the recorder it found lost came after the
  // stop, 0 for not.
  const char kRecorderLost[] = "can not be connected(Server: 127.0.0.1)";
  auto recorderLost = [&]() -> size_t {
    for (size_t i = atStop; i < seen.size(); ++i)
      if (seen[i].find(kRecorderLost) != std::string::npos) return i;
    return 0;
  };
  const Clock::time_point deadline = going + std::chrono::seconds(30);
  auto untilDeadline = [&] { return static_cast<int>(std::max<long long>(0, MsBetween(Clock::now(), deadline))); };
  const Clock::time_point back = WaitStrip(host, "Playing", seen, untilDeadline());
  ASSERT_NE(back, Clock::time_point{}) << Joined(seen) << host.Errors();
  EXPECT_TRUE(lost) << "not lost while the recorder was stopped\n" << Joined(seen);
  std::printf("recorder stall: playing %lld ms after the recorder went on%s\n", MsBetween(going, back),
              recorderLost() == 0        ? ""
              : recorderLost() < atGoing ? ", found lost while stopped"
                                         : ", found lost once going");
  if (recorderLost() == 0) EXPECT_LT(MsBetween(going, back), 2000) << Joined(seen);
  std::vector<std::string> states, blank;
  long least = picture;
  for (int round = 0; round < 2; ++round) {
    states.clear();
    blank.clear();
    least = picture;
    for (int shot = 1; shot <= 8; ++shot) {
      WaitStrip(host, "never", seen, 300, &states);
      const std::string path = photos + "/" + std::to_string(round * 8 + shot) + "-after.png";
      const e2etest::Photo photo = e2etest::Photograph(display->Display(), path);
      const long colour = ColourfulIn(photo, pane[0], pane[1], pane[2], pane[3]);
      least = std::min(least, colour);
      if (colour <= picture / 2) blank.push_back(path);
    }
    if (std::all_of(states.begin(), states.end(), [](const std::string& s) { return s == "Playing"; })) break;
    // Lost again: passes only as the recorder found lost (its box may
    // follow the strip's word), once, playing again by the deadline.
    if (round > 0 || (recorderLost() == 0 && host.ReadUntil(kRecorderLost, &seen, 2000).empty())) break;
    ASSERT_NE(WaitStrip(host, "Playing", seen, untilDeadline()), Clock::time_point{})
        << "still lost after the recorder was found lost\n"
        << Joined(seen);
  }
  std::printf("recorder stall: the pane's picture %ld before, at least %ld after\n", picture, least);
  for (const std::string& path : blank) ADD_FAILURE() << "no picture in the pane on " << path;
  for (const std::string& s : states) EXPECT_EQ(s, "Playing") << "the strip after the stall\n" << Joined(seen);
  LeaveAndWait(host, 2);
}

}  // namespace livedesk

namespace livedesk {

// The first frames of a clip as ffmpeg itself decodes and shows them
// (BT.601, the pictures' limited range into full-range RGB), each width x
// height x 3.
std::vector<std::string> FfmpegFrames(const std::string& mp4, int width, int height, int count) {
  std::vector<std::string> frames;
  FILE* p = popen(("ffmpeg -nostdin -v error -i '" + mp4 + "' -frames:v " + std::to_string(count) +
                   " -vf scale=in_color_matrix=bt601:in_range=tv:out_range=pc -pix_fmt rgb24 -f rawvideo -")
                      .c_str(),
                  "r");
  if (p == nullptr) return frames;
  std::string frame(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, '\0');
  while (fread(&frame[0], 1, frame.size(), p) == frame.size()) frames.push_back(frame);
  pclose(p);
  return frames;
}

// The mean of |a - b| over the channels of the rectangle (x, y, w x h) of
// a photograph against a frame of w x h.
double MeanDifference(const e2etest::Photo& photo, int x, int y, const std::string& frame, int w, int h) {
  long long sum = 0;
  for (int r = 0; r < h; ++r) {
    const size_t row = static_cast<size_t>(y + r) * static_cast<size_t>(photo.width) + static_cast<size_t>(x);
    const unsigned char* a = reinterpret_cast<const unsigned char*>(photo.rgb.data()) + row * 3;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(frame.data()) + static_cast<size_t>(r) * w * 3;
    for (int i = 0; i < w * 3; ++i) sum += std::abs(int(a[i]) - int(b[i]));
  }
  return static_cast<double>(sum) / (static_cast<double>(w) * h * 3);
}

// A 1x1 view whose window is made the camera's picture size plus the
// pane's frame: the photograph shows inside the frame, whole and 1:1, a
// frame of the camera's as ffmpeg decodes it, and the frame's two pixels
// all round are the frame's colour (no picture under them).
TEST(LiveViewOwnSize, TheSinglePaneShowsTheCamerasPictureAtItsOwnSizeInsideItsFrame) {
#if VIGIL_TSAN()
  GTEST_SKIP() << "Qt's D-Bus thread under ThreadSanitizer";
#endif
  clienttest::CVirtualDisplay display;
  if (!display.Ready()) GTEST_SKIP() << "no Xvfb here";
  if (system("command -v import >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no ImageMagick here";
  if (!rtspgst::Available() || system("command -v ffmpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  // A still picture of fine noise, larger than the control's least size:
  // every frame of it nearly the same, and a pixel moved or blended shows.
  constexpr int kW = 880, kH = 496;
  clienttest::CClientTestRoot folders;
  ASSERT_TRUE(folders.Ok());
  const std::string mp4 = folders.Dir() + "/still.mp4";
  ASSERT_EQ(system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + std::to_string(kW) + "x" +
                    std::to_string(kH) + ":rate=1,noise=alls=60 -frames:v 1 -f image2 '" + folders.Dir() +
                    "/still.png' && ffmpeg -nostdin -v error -y -loop 1 -framerate 10 -i '" + folders.Dir() +
                    "/still.png' -t 60 -c:v libx264 -preset ultrafast -profile:v baseline -pix_fmt yuv420p -qp 4 -g 10 "
                    "-x264-params threads=1 '" +
                    mp4 + "'")
                       .c_str()),
            0);
  const std::vector<std::string> frames = FfmpegFrames(mp4, kW, kH, 12);
  ASSERT_EQ(frames.size(), 12u);
  rtspgst::GstServer server("basic", 60, "/file", vivotest::kUser, "secret", {"--file", mp4});
  server.WaitReady();
  CRecorderRig rig(10);
  if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
  rig.AddCamera(1, Transport::kTcp, -1, server.Port());
  rig.WriteConfig();
  ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
  ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();

  const std::string photos = e2etest::PhotoFolder(folders.Dir()) + "/own-size";
  ASSERT_EQ(system(("mkdir -p '" + photos + "'").c_str()), 0);
  CLoggedHost host(VISTEL_HOST, folders.Dir() + "/vistel-root");
  // The control is made two rows taller than its panes' window.
  std::vector<std::string> args = PageArgs(rig.daemon.livePort);
  args.insert(args.end(), {"--size", std::to_string(kW + 4) + "x" + std::to_string(kH + 4 + 2)});
  ASSERT_TRUE(host.StartLogged(args, {"DISPLAY=" + display.Display(), "QT_QPA_PLATFORM=xcb", XcbAsanOptions()}));
  std::vector<std::string> seen;
  ASSERT_FALSE(host.ReadUntil(R"("TreeItemStatusChanged","dispid":5,"args":[1,"CameraPlay"])", &seen, 120000).empty())
      << Joined(seen) << host.Errors();
  ASSERT_NE(WaitStrip(host, "Playing", seen, 30000), Clock::time_point{}) << Joined(seen);

  // Photographs until one holds the pane's frame and the camera's picture
  // (a loaded machine may not have drawn either yet), then two more: each
  // must hold both too.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(15);
  int shots = 0, matched = 0;
  double last = 0;
  bool framed = false;
  while (matched < 3 && (matched > 0 || Clock::now() < end)) {
    const e2etest::Photo photo =
        e2etest::Photograph(display.Display(), photos + "/" + std::to_string(shots++) + ".png");
    ASSERT_GT(photo.width, 0);
    int box[4];
    framed = e2etest::SelectedPane(photo, box);
    if (!framed && matched == 0) continue;
    ASSERT_TRUE(framed) << "no frame on photograph " << shots - 1;
    EXPECT_EQ(box[2] - box[0], kW);
    ASSERT_EQ(box[3] - box[1], kH) << "the pane's inside, " << box[2] - box[0] << "x" << box[3] - box[1];
    // The frame's ring below the top tenth, where the time and the
    // recording mark are drawn over it.
    long notFrame = 0;
    for (int y = box[1] + kH / 10; y < box[3] + 2; ++y)
      for (int x = box[0] - 2; x < box[2] + 2; ++x) {
        if (x >= box[0] && x < box[2] && y < box[3]) continue;
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(photo.width) + static_cast<size_t>(x)) * 3;
        notFrame += photo.rgb.compare(at, 3, "\x32\x80\x32") != 0;
      }
    last = 1e9;
    for (const std::string& f : frames) last = std::min(last, MeanDifference(photo, box[0], box[1], f, kW, kH));
    std::printf("own size: photograph %d, nearest ffmpeg frame %.2f levels off on average\n", shots - 1, last);
    // Rounding of the two conversions and the clip's frames, and the time
    // drawn over the picture; a picture scaled by four pixels, or shifted
    // by one, is tens of levels off. Before the picture comes, the pane
    // may still carry the connection's words over its frame.
    if (last < 2.0) {
      EXPECT_EQ(notFrame, 0) << "frame pixels with something else on them, photograph " << shots - 1;
      ++matched;
    } else if (matched > 0) {
      break;
    }
  }
  ASSERT_TRUE(framed) << "no frame on the photographs " << photos;
  EXPECT_EQ(matched, 3) << "the last photograph " << last << " levels off the camera's picture";
  LeaveAndWait(host, 2);
}

}  // namespace livedesk
