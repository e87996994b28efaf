// The live pacing: when each picture is due, against the arrival patterns a
// live stream has. Times are given, not read: the cases run at any speed.
#include "Vistel/live/ArrivalPacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using vistel::CArrivalPacer;

namespace {

constexpr double kPeriod = 1000.0 / 30;

// Small deterministic noise in [0, 1).
double Noise(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return static_cast<double>(seed >> 8) / (1u << 24);
}

struct Pattern {
  const char* what;
  int pictures;
  // Arrival of picture i (ms).
  std::function<double(int, uint32_t&)> arrival;
  // Pictures the pacer learns from before it is judged, and the pictures
  // after that whose holds may be off (a stall, a lost picture).
  int learn;
  std::vector<int> excused;
  // The most of the judged pictures' mean and longest wait.
  double meanWaitMs, mostWaitMs;
};

}  // namespace

// Each picture is held about one period (25-42 ms) on the screen, shown
// never before it came, and waits only as long as the stream's jitter
// needs: a fixed wait of half a frame would cost every picture 20 ms.
TEST(ArrivalPacer, HoldsEachPictureOnePeriodWaitingOnlyForTheJitter) {
  const Pattern patterns[] = {
      {"steady, a millisecond of noise", 600, [](int i, uint32_t& s) { return i * kPeriod + Noise(s); }, 10, {}, 1, 2},
      // The first two key pictures are late unforeseen.
      {"a key picture 12 ms late every 60th, the next right behind",
       600,
       [](int i, uint32_t& s) { return i * kPeriod + (i % 60 == 0 ? 12 : 0) + Noise(s); },
       10,
       {60, 61, 120},
       9,
       14},
      {"50 and 16 ms by turns", 200, [](int i, uint32_t&) { return (i / 2) * 66.0 + (i % 2 ? 50 : 0); }, 20, {}, 8, 16},
      {"16 and 50 ms by turns", 200, [](int i, uint32_t&) { return (i / 2) * 66.0 + (i % 2 ? 16 : 0); }, 20, {}, 8, 16},
      {"a 300 ms stall",
       300,
       [](int i, uint32_t& s) { return i * kPeriod + (i >= 150 ? 300 : 0) + Noise(s); },
       10,
       {150},
       1,
       2},
      {"one picture lost",
       300,
       [](int i, uint32_t& s) { return (i < 150 ? i : i + 1) * kPeriod + Noise(s); },
       10,
       {150},
       1,
       2},
      {"a camera slower than it began, 35 ms",
       600,
       [](int i, uint32_t& s) { return i < 100 ? i * kPeriod : 100 * kPeriod + (i - 100) * 35.0 + Noise(s); },
       10,
       {},
       2,
       10},
  };
  for (const Pattern& p : patterns) {
    SCOPED_TRACE(p.what);
    CArrivalPacer pacer;
    uint32_t seed = 7;
    std::vector<double> arrivals, dues;
    const double start = 1e6;  // any steady clock's value
    for (int i = 0; i < p.pictures; ++i) {
      arrivals.push_back(start + p.arrival(i, seed));
      dues.push_back(pacer.Due(arrivals.back()));
    }
    int offBeat = 0;
    double waits = 0, most = 0;
    std::string holds;
    for (int i = p.learn; i < p.pictures; ++i) {
      const double wait = dues[i] - arrivals[i];
      ASSERT_GE(wait, 0) << "picture " << i << " due before it came";
      waits += wait;
      most = std::max(most, wait);
      const double hold = dues[i] - dues[i - 1];
      const bool excused = std::find(p.excused.begin(), p.excused.end(), i) != p.excused.end();
      if (!excused && (hold < 25 || hold > 42)) {
        ++offBeat;
        holds += std::to_string(i) + ": " + std::to_string(hold) + " ";
      }
    }
    EXPECT_EQ(offBeat, 0) << "holds off the period: " << holds;
    EXPECT_LE(waits / (p.pictures - p.learn), p.meanWaitMs) << "mean wait";
    EXPECT_LE(most, p.mostWaitMs) << "longest wait";
  }
}

// The step is the stream's period however its pictures are spread: key
// pictures that decode long, with the next right behind, or a jitter of
// 20 ms either way.
TEST(ArrivalPacer, TheStepIsTheStreamsPeriod) {
  const struct {
    const char* what;
    std::function<double(int, uint32_t&)> arrival;
  } cases[] = {
      {"a key picture 25 ms late every 30th",
       [](int i, uint32_t& s) { return i * kPeriod + (i % 30 == 0 ? 25 : 0) + Noise(s); }},
      {"20 ms of jitter", [](int i, uint32_t& s) { return i * kPeriod + 20 * Noise(s); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CArrivalPacer pacer;
    uint32_t seed = 11;
    for (int i = 0; i < 300; ++i) {
      pacer.Due(2000 + c.arrival(i, seed));
      if (i >= 40) ASSERT_NEAR(pacer.StepMs(), kPeriod, 1.0) << "picture " << i;
    }
  }
}

// However late the pictures come, none waits more than the most delay.
TEST(ArrivalPacer, NoPictureWaitsMoreThanTheMostDelay) {
  CArrivalPacer pacer;
  uint32_t seed = 3;
  double t = 5000;
  for (int i = 0; i < 400; ++i) {
    t += 10 + 80 * Noise(seed);
    const double due = pacer.Due(t);
    ASSERT_GE(due, t);
    ASSERT_LE(due, t + CArrivalPacer::kMostDelayMs) << "picture " << i;
  }
}
