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

// A sender that waits to fill its segments ends a picture now and then most
// of a period late, seconds apart: too rare for the one-period delay. Once
// the first has been seen, none that the long-hold delay can help is held
// two periods (about 1.5 at most), the delay is no more than the bound
// needs, one later costs no more than that delay, and when the late pictures
// stop the delay goes once their memory has run. A few ms are the noise's
// and the step's own (taken over late ones too). The clock's origin is
// any: one case runs across the wrap of a 32-bit tick.
TEST(ArrivalPacer, ARareLatePictureIsNeverHeldTwoPeriods) {
  const struct {
    const char* what;
    double lateMs;  // every 150th picture, from picture 100 to 1299
    double start;
    double mostHoldMs, mostWaitMs;
    int offBeatEach;  // holds off the period a late picture may cost
  } cases[] = {
      {"20 ms late", 20, 1e6, 1.5 * kPeriod + 2, 20 - 0.5 * kPeriod + 3, 2},
      {"24 ms late", 24, 1e6, 1.5 * kPeriod + 2, CArrivalPacer::kLongHoldDelayMs + 1, 2},
      {"30 ms late: taken for one after a lost picture until the next tells", 30, 1e6,
       kPeriod + 30 - CArrivalPacer::kLongHoldDelayMs + 2, CArrivalPacer::kLongHoldDelayMs + 1, 2},
      {"45 ms late, the next behind it, across a 32-bit tick's wrap: beyond help", 45, 4294967296.0 - 20000,
       kPeriod + 45 + 2, CArrivalPacer::kLongHoldDelayMs + 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CArrivalPacer pacer;
    uint32_t seed = 5;
    std::vector<double> arrivals, dues;
    for (int i = 0; i < 2800; ++i) {
      const bool late = i >= 100 && i < 1300 && (i - 100) % 150 == 0;
      // In order, as a stream's pictures come.
      const double at = c.start + i * kPeriod + (late ? c.lateMs : 0) + Noise(seed);
      arrivals.push_back(arrivals.empty() ? at : std::max(at, arrivals.back() + 0.5));
      dues.push_back(pacer.Due(arrivals.back()));
    }
    std::string longHolds;
    int onePeriod = 0, judged = 0;
    double most = 0;
    for (int i = 102; i < 1300; ++i) {
      const double hold = dues[i] - dues[i - 1];
      if (hold > c.mostHoldMs) longHolds += std::to_string(i) + ": " + std::to_string(hold) + " ";
      onePeriod += hold >= 25 && hold <= 42 ? 1 : 0;
      ++judged;
      most = std::max(most, dues[i] - arrivals[i]);
    }
    EXPECT_EQ(longHolds, "") << "held longer than " << c.mostHoldMs << " ms";
    EXPECT_GE(onePeriod, judged - c.offBeatEach * 8) << "held one period";
    EXPECT_LE(most, c.mostWaitMs) << "longest wait";
    // 50 s after the last late picture its memory has run.
    for (int i = 2790; i < 2800; ++i) EXPECT_LE(dues[i] - arrivals[i], 1.0) << "picture " << i;
  }
}
