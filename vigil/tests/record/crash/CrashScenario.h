// What each seed of the crash test does besides recording, known to the
// test and to the recording process alike.
#pragma once

namespace recordtest {

enum CrashScenario {
  kCrashPlain = 0,
  kCrashDayAheadAndBack = 1,  // the wall clock a day ahead for a minute, then back
  kCrashHourBack = 2,         // the wall clock an hour back
  kCrashLateVolume = 3,       // the volume is mounted after start-up
  kCrashScenarios = 4,
};

inline CrashScenario CrashScenarioOf(unsigned seed) { return static_cast<CrashScenario>(seed % kCrashScenarios); }

// Frames (200 ms each) after which the clock steps or the volume appears.
constexpr int kCrashFirstStepFrame = 300;
constexpr int kCrashSecondStepFrame = 600;
constexpr int kCrashMountFrame = 100;

}  // namespace recordtest
