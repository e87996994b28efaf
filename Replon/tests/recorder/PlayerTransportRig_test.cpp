// The transport of the player over what the real recorder recorded of the
// test camera, whose encoder sends several slices a picture (a packet a
// slice in the store): at every speed and across speed changes, pauses and
// seeks the picture shown keeps up with the clock, and every picture drawn
// is one of ffmpeg's decode of the recording, from the recorder's playback
// service and from the record files alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Replon/engine/H264Player.h"
#include "Replon/net/QVPPClient.h"
#include "Replon/tests/recorder/RecordedFrames.h"
#include "Replon/tests/recorder/RecorderRun.h"
#include "base/QvClock.h"
#include "recorder/RecorderRig.h"

namespace {

using rectest::CRecorderRig;
using rectest::RecordedFile;

constexpr int kWidth = 320, kHeight = 240;

// ffmpeg's pictures and their places among them.
using Places = std::map<std::string, std::vector<long>>;

// One recording of the test camera, served again for the whole suite.
struct Recording {
  CRecorderRig rig{5};
  std::vector<RecordedFile> files;
  std::vector<std::string> ref;       // ffmpeg's pictures, in order
  Places places;                      // of ref
  std::vector<int32_t> pictureTimes;  // their times from base
  std::vector<long> keyPictures;      // the places of the key ones
  long long base = 0;
  int32_t end = 0;
  CDateTime begin, until;
  DWORD session = 0;
  bool ready = false;
};

CDateTime SecondOf(const RecordTime& t, int addSeconds) {
  CDateTime d(t.year, t.month, t.day, t.hour, t.minute, t.second);
  return d + CDateTimeSpan(0, 0, 0, addSeconds);
}

class PlayerTransportRig : public testing::Test {
 public:
  static Recording* s_;

 protected:
  static void SetUpTestSuite() {
    s_ = new Recording;
    Recording& r = *s_;
    if (!r.rig.Ready()) return;
    const int server = r.rig.AddTestCameraServer();
    recorderrun::Record(r.rig, server, 1, 8, &r.files);
    if (r.files.empty()) return;
    recorderrun::ServeAgain(r.rig);
    RecordTime whole = r.files.front().entry.start;
    whole.ms = 0;
    r.base = rectest::EpochMs(whole);
    r.begin = SecondOf(r.files.front().entry.start, 0);
    r.until = SecondOf(r.files.back().entry.end, 1);
    r.end = static_cast<int32_t>((r.until - r.begin).GetTotalSeconds() * 1000);
    r.ref = playertest::FfmpegOfRecorded(r.rig.root.Dir(), r.files, kWidth, kHeight);
    for (size_t i = 0; i < r.ref.size(); ++i) r.places[r.ref[i]].push_back(static_cast<long>(i));
    r.pictureTimes = playertest::PictureTimes(r.files, r.base, &r.keyPictures);
    replon::CQVPPClient client;
    client.SetPort(r.rig.daemon.playbackPort);
    replon::QvppLoginInfo login;
    if (client.Login("qvpp://127.0.0.1/", "viewer", "secret", login) != 0) return;
    r.session = login.sessionNo;
    r.ready = r.ref.size() > 100;
  }
  static void TearDownTestSuite() {
    delete s_;
    s_ = nullptr;
  }
  void SetUp() override {
    if (!s_->rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
    ASSERT_TRUE(s_->ready) << s_->rig.daemon.Output();
  }
};

Recording* PlayerTransportRig::s_ = nullptr;

// The engine on a moved clock, its decoder let to work off what a tick fed
// it before the next, as in the 33 ms between two real ticks; every picture
// drawn is kept.
struct Player {
  explicit Player(bool remote) {
    player.SetDecoderFactory([this](int ch, const std::string& tag) {
      std::unique_ptr<clientkit::CAVDecoder> d = replon::CH264Player::CreateDecoder(ch, tag);
      decoder = d.get();
      return d;
    });
    player.SetShowHook([this](int, const BYTE* pic, int w, int h, int32_t time) {
      std::lock_guard<std::mutex> lock(mu);
      shown.emplace_back(reinterpret_cast<const char*>(pic), static_cast<size_t>(w) * h * 3 / 2);
      shownTimes.push_back(time);
    });
    const Recording& r = *PlayerTransportRig::s_;
    if (remote) {
      player.SetServerInfo(true, "127.0.0.1", r.rig.daemon.playbackPort);
      player.SetSessionNo(r.session);
      replon::PlaybackRequest req;
      req.begin = r.begin;
      req.end = r.until;
      req.cameraMask = 1;
      req.showProgress = 0;
      player.OpenPlayback(req);
    } else {
      std::unique_ptr<replon::CIPM4FileDataSource> src(new replon::CIPM4FileDataSource);
      for (const RecordedFile& f : r.files) {
        src->AddFile(f.path, fopen(f.path.c_str(), "rb"), static_cast<int32_t>(playertest::StartMs(f) - r.base));
      }
      src->ReadHeader(0);
      player.AttachChannel(0, std::move(src), r.end);
    }
    player.RunCommands();
  }
  void Tick() {
    if (decoder.load()) decoder.load()->CallWorker(clientkit::kDecoderRequestDrain);
    clock.Advance(replon::kTickMs);
    player.OnTick();
    player.RunCommands();
  }
  size_t Shown() {
    std::lock_guard<std::mutex> lock(mu);
    return shown.size();
  }

  CQvManualClock clock;
  CQvClockOverride over{&clock};
  replon::CH264Player player;
  std::atomic<clientkit::CAVDecoder*> decoder{nullptr};
  std::mutex mu;
  std::vector<std::string> shown;
  std::vector<int32_t> shownTimes;
};

// Where each shown picture is among ffmpeg's; -1 for none (a broken one).
// The test camera's ball comes back to where it was, so a picture may be
// several of ffmpeg's: each is taken as the one nearest the place before
// (the first nearest `from`, or the earliest).
std::vector<long> PlacesOf(const std::vector<std::string>& shown, const Places& index, long from = -1) {
  std::vector<long> out;
  long near = from;
  for (const std::string& s : shown) {
    auto it = index.find(s);
    long place = -1;
    if (it != index.end()) {
      for (long i : it->second) {
        if (place < 0 || (near >= 0 && std::labs(i - near) < std::labs(place - near))) place = i;
      }
      near = place;
    }
    out.push_back(place);
  }
  return out;
}

// What the page does at a moment of the play (ms of the moved clock).
struct Action {
  int atMs;
  enum Kind { kSpeed, kPause, kPlay, kSeek } kind;
  float value;
};

struct SpeedCase {
  const char* name;
  bool remote;
  std::vector<Action> actions;
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class PlayerTransportSpeeds : public PlayerTransportRig, public testing::WithParamInterface<SpeedCase> {};

TEST_P(PlayerTransportSpeeds, TheShownPictureKeepsToTheClock) {
  const SpeedCase& c = GetParam();
  const Recording& r = *s_;
  Player p(c.remote);
  ASSERT_EQ(1, p.player.GetOpenChannelCount());
  p.player.Play();
  p.player.RunCommands();
  const int32_t lastPicture = r.pictureTimes.back();
  size_t next = 0;
  int worst = 0;
  std::vector<size_t> seekAt;  // shown pictures before each seek
  std::vector<float> seekTo;
  int settle = 0;
  for (int wall = 0; wall < 40000 && p.player.GetEngineState() != 0; wall += replon::kTickMs) {
    // The tick of an action runs its command after it: its picture comes
    // on the next, or (a decoder that hands its pictures on late) the one
    // after.
    while (next < c.actions.size() && c.actions[next].atMs <= wall) {
      const Action& a = c.actions[next++];
      settle = 2;
      switch (a.kind) {
        case Action::kSpeed: p.player.SetSpeed(a.value); break;
        case Action::kPause: p.player.Pause(); break;
        case Action::kPlay: p.player.Play(); break;
        case Action::kSeek:
          seekAt.push_back(p.Shown());
          seekTo.push_back(a.value);
          p.player.Seek(static_cast<int>(a.value), TRUE);
          break;
      }
    }
    p.Tick();
    const int clock = p.player.GetPlayTime(), shownAt = p.player.Channel(0).ShownTime();
    if (settle-- > 0 || p.Shown() == 0 || p.player.GetEngineState() != 2 || clock > lastPicture) continue;
    EXPECT_LE(shownAt, clock) << "at " << wall << " ms";
    EXPECT_LT(clock - shownAt, 1000) << "at " << wall << " ms the picture shown is of " << shownAt << ", the clock "
                                     << clock << ", speed " << p.player.GetSpeed();
    worst = std::max(worst, clock - shownAt);
  }
  EXPECT_EQ(p.player.GetEngineState(), 0) << "the play did not reach the range's end";
  RecordProperty("worst_lag_ms", worst);
  std::lock_guard<std::mutex> lock(p.mu);
  // Between seeks the pictures go forward; after one, from near its target.
  std::vector<long> places;
  for (size_t part = 0; part <= seekAt.size(); ++part) {
    const size_t from = part == 0 ? 0 : seekAt[part - 1], to = part < seekAt.size() ? seekAt[part] : p.shown.size();
    long near = -1;
    if (part > 0) {
      const auto t =
          std::lower_bound(r.pictureTimes.begin(), r.pictureTimes.end(), static_cast<int32_t>(seekTo[part - 1]));
      near = static_cast<long>(t - r.pictureTimes.begin());
    }
    const std::vector<long> some = PlacesOf(std::vector<std::string>(p.shown.begin() + static_cast<ptrdiff_t>(from),
                                                                     p.shown.begin() + static_cast<ptrdiff_t>(to)),
                                            r.places, near);
    places.insert(places.end(), some.begin(), some.end());
  }
  ASSERT_GT(places.size(), 10u);
  long last = -1;
  size_t seeks = 0;
  for (size_t k = 0; k < places.size(); ++k) {
    if (seeks < seekAt.size() && k == seekAt[seeks]) {
      ++seeks;
      last = -1;
    }
    EXPECT_GE(places[k], 0) << "picture " << k << " (of " << p.shownTimes[k] << " ms) is none of ffmpeg's";
    if (places[k] < 0) continue;
    EXPECT_GE(places[k], last) << "picture " << k << " goes back";
    last = places[k];
  }
}

const SpeedCase kSpeedCases[] = {
    {"OneFromTheRecorder", true, {}},
    {"TwoFromTheRecorder", true, {{0, Action::kSpeed, 2.0f}}},
    {"FourFromTheRecorder", true, {{0, Action::kSpeed, 4.0f}}},
    {"QuarterFromTheRecorder", true, {{0, Action::kSpeed, 0.25f}, {4000, Action::kSpeed, 4.0f}}},
    // Quick speed-ups, from 4x to 2x, down to a quarter and up again.
    {"ChangesFromTheRecorder",
     true,
     {{300, Action::kSpeed, 2.0f},
      {500, Action::kSpeed, 4.0f},
      {1500, Action::kSpeed, 2.0f},
      {2500, Action::kSpeed, 0.25f},
      {3500, Action::kSpeed, 4.0f},
      {4000, Action::kSpeed, 0.5f},
      {4500, Action::kSpeed, 1.0f}}},
    {"PauseAndPlayFromTheRecorder", true, {{2000, Action::kPause, 0}, {3000, Action::kPlay, 0}}},
    {"SeekFromTheRecorder", true, {{3000, Action::kSeek, 1000}, {5000, Action::kSpeed, 2.0f}}},
    {"SeekInTheFiles", false, {{3000, Action::kSeek, 1000}}},
    {"ChangesFromTheFiles",
     false,
     {{300, Action::kSpeed, 4.0f},
      {1500, Action::kSpeed, 2.0f},
      {2500, Action::kSpeed, 0.25f},
      {3000, Action::kSpeed, 4.0f}}},
};

INSTANTIATE_TEST_SUITE_P(Speeds, PlayerTransportSpeeds, testing::ValuesIn(kSpeedCases),
                         [](const testing::TestParamInfo<SpeedCase>& i) { return std::string(i.param.name); });

class PlayerTransportSource : public PlayerTransportRig, public testing::WithParamInterface<bool> {};

// Played a while and paused: the picture shown and its place among ffmpeg's.
long PlayAndPause(Player& p, const Places& places, int ms) {
  p.player.Play();
  p.player.RunCommands();
  for (int wall = 0; wall < ms; wall += replon::kTickMs) p.Tick();
  p.player.Pause();
  for (int i = 0; i < 4; ++i) p.Tick();
  std::lock_guard<std::mutex> lock(p.mu);
  if (p.shown.empty()) return -1;
  return PlacesOf(p.shown, places).back();
}

// Backward from the middle: the pictures drawn are the recording's, each
// before the one drawn before it, and the picture follows the clock down
// to the range's begin.
TEST_P(PlayerTransportSource, ReversePlayShowsTheRecordingBackward) {
  const Recording& r = *s_;
  Player p(GetParam());
  const long from = PlayAndPause(p, r.places, 5000);
  ASSERT_GT(from, 50);
  size_t before;
  {
    std::lock_guard<std::mutex> lock(p.mu);
    before = p.shown.size();
  }
  p.player.PlayBackward();
  p.player.RunCommands();
  int worst = 0;
  const int32_t firstPicture = r.pictureTimes.front();
  for (int i = 0; i < 400 && p.player.GetEngineState() == 2; ++i) {
    p.Tick();
    const int clock = p.player.GetPlayTime(), shownAt = p.player.Channel(0).ShownTime();
    // Before the first key picture there is nothing to show.
    if (p.player.GetEngineState() != 2 || clock < firstPicture + 1000) continue;
    EXPECT_GE(shownAt, clock) << "tick " << i;
    EXPECT_LT(shownAt - clock, 1000) << "tick " << i << ": the picture of " << shownAt << " at the clock's " << clock;
    worst = std::max(worst, shownAt - clock);
  }
  EXPECT_NE(p.player.GetEngineState(), 2) << "backward play did not end at the begin";
  RecordProperty("worst_lead_ms", worst);
  std::lock_guard<std::mutex> lock(p.mu);
  const std::vector<long> places = PlacesOf(
      std::vector<std::string>(p.shown.begin() + static_cast<ptrdiff_t>(before), p.shown.end()), r.places, from);
  ASSERT_GT(places.size(), 20u);
  long last = from;
  for (size_t k = 0; k < places.size(); ++k) {
    EXPECT_GE(places[k], 0) << "picture " << k << " backward is none of ffmpeg's";
    if (places[k] < 0) continue;
    EXPECT_LE(places[k], last) << "picture " << k << " backward goes forward";
    last = places[k];
  }
  EXPECT_LT(last, 30) << "backward play ended far from the begin";
}

// Paused with the clock just short of the next picture, more than a tick
// after the one shown: backward play begins with the picture on the
// screen, not the one after it.
TEST_P(PlayerTransportSource, ReversePlayBeginsAtThePictureShown) {
  const Recording& r = *s_;
  // The clock stands at a whole number of ticks: the first past the middle
  // that lies more than a tick after a picture and short of the next.
  const int32_t tick = static_cast<int32_t>(replon::kTickMs);
  long at = -1;
  int32_t ticks = 0;
  for (size_t k = r.pictureTimes.size() / 2; k + 1 < r.pictureTimes.size() && at < 0; ++k) {
    const int32_t n = (r.pictureTimes[k] + tick + 2) / tick + 1;
    if (n * tick < r.pictureTimes[k + 1] - 2) {
      at = static_cast<long>(k);
      ticks = n;
    }
  }
  ASSERT_GE(at, 0) << "no two pictures more than a tick apart";
  Player p(GetParam());
  ASSERT_EQ(PlayAndPause(p, r.places, ticks * tick), at) << "paused at " << p.player.GetPlayTime();
  size_t before;
  {
    std::lock_guard<std::mutex> lock(p.mu);
    before = p.shown.size();
  }
  p.player.PlayBackward();
  p.player.RunCommands();
  for (int i = 0; i < 10 && p.Shown() < before + 3; ++i) p.Tick();
  std::lock_guard<std::mutex> lock(p.mu);
  ASSERT_GT(p.shown.size(), before);
  const std::vector<long> places =
      PlacesOf(std::vector<std::string>(p.shown.begin() + static_cast<ptrdiff_t>(before), p.shown.end()), r.places, at);
  long last = at;
  for (size_t k = 0; k < places.size(); ++k) {
    EXPECT_GE(places[k], 0) << "picture " << k << " backward is none of ffmpeg's";
    EXPECT_LE(places[k], last) << "picture " << k << " backward goes forward from picture " << at;
    if (places[k] >= 0) last = places[k];
  }
}

// Paused, each step shows the next (or the previous) picture of the
// recording with the clock moved, never a broken one.
TEST_P(PlayerTransportSource, StepsShowTheNextAndThePreviousPicture) {
  const Recording& r = *s_;
  // Paused a little before two pictures stamped alike (a burst of the
  // camera's), where the recording has them with a key picture in reach of
  // the presses back, else after two seconds. The pause may land a picture
  // late.
  int ms = 2000;
  for (size_t k = 20; k + 20 < r.pictureTimes.size() && ms == 2000; ++k) {
    if (r.pictureTimes[k] != r.pictureTimes[k - 1]) continue;
    for (long a = static_cast<long>(k) - 2; a >= static_cast<long>(k) - 5; --a) {
      if (std::any_of(r.keyPictures.begin(), r.keyPictures.end(), [a](long q) { return q >= a - 8 && q <= a + 5; })) {
        ms = r.pictureTimes[static_cast<size_t>(a)];
        RecordProperty("stamped_alike", static_cast<int>(k));
        break;
      }
    }
  }
  Player p(GetParam());
  long at = PlayAndPause(p, r.places, ms);
  ASSERT_GT(at, 10);
  const auto press = [&](bool forward, int n) {
    size_t before;
    {
      std::lock_guard<std::mutex> lock(p.mu);
      before = p.shown.size();
    }
    const int clock = p.player.GetPlayTime(), shownAt = p.player.Channel(0).ShownTime();
    if (forward) {
      p.player.StepForward();
    } else {
      p.player.StepBackward();
    }
    for (int i = 0; i < 4; ++i) p.Tick();
    EXPECT_EQ(p.player.GetPlayState(), 1);
    // The camera's bursts reach the recorder at once: pictures stamped
    // alike are a step apart with the clock standing.
    const long want = at + (forward ? 1 : -1);
    const bool alike = std::min(want, at) >= 0 && static_cast<size_t>(std::max(want, at)) < r.pictureTimes.size() &&
                       r.pictureTimes[static_cast<size_t>(want)] == r.pictureTimes[static_cast<size_t>(at)];
    if (!alike) {
      EXPECT_NE(p.player.GetPlayTime(), clock) << (forward ? "forward " : "backward ") << n << ": the clock stood";
    }
    std::lock_guard<std::mutex> lock(p.mu);
    ASSERT_GT(p.shown.size(), before) << (forward ? "forward " : "backward ") << n << ": nothing drawn";
    const long now = PlacesOf({p.shown.back()}, r.places, want)[0];
    EXPECT_EQ(now, want) << (forward ? "forward " : "backward ") << n << " from picture " << at;
    // Every picture drawn for the press is the one before or after it.
    for (size_t k = before; k < p.shown.size(); ++k) {
      const long place = PlacesOf({p.shown[k]}, r.places, now)[0];
      EXPECT_TRUE(place == at || place == now)
          << "a press drew picture " << place << " between " << at << " and " << now;
    }
    if (!alike) {
      EXPECT_NE(p.player.Channel(0).ShownTime(), shownAt) << (forward ? "forward " : "backward ") << n;
    }
    at = now;
  };
  for (int n = 0; n < 5; ++n) press(true, n);
  for (int n = 0; n < 15; ++n) press(false, n);  // across a key picture
  for (int n = 0; n < 3; ++n) press(true, n);
}

INSTANTIATE_TEST_SUITE_P(Sources, PlayerTransportSource, testing::Bool(), [](const testing::TestParamInfo<bool>& i) {
  return std::string(i.param ? "FromTheRecorder" : "FromTheFiles");
});

}  // namespace
