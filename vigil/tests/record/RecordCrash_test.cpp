// The store against SIGKILL: a separate process records nine channels
// through the scheduler and the record file manager and dies at a seeded
// random point; each time the store is repaired and checked. Every packet
// acknowledged by the process must be in an indexed file, except the last
// ones of a channel that its 64 KiB write buffer held when the process died.
// By their seed, runs step the wall clock (a day ahead and back, an hour
// back) or find their volume mounted only after start-up; before such a
// run the store is left as the kill left it, for that run to repair.
//
// VIGIL_CRASH_RUNS sets the number of kills (default 5: CI time; a few
// hundred for a real campaign), VIGIL_CRASH_SEED
// the first seed; a failure names the seed that replays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/QvClock.h"
#include "record/RecordFileManager.h"
#include "record/RecordFileWriter.h"
#include "record/RecordStoreCheck.h"
#include "record/RecordTestSupport.h"
#include "record/crash/CrashScenario.h"
#include "support/TestRoot.h"

namespace {

using namespace recordtest;

constexpr int kRunSeconds = 310;

int EnvInt(const char* name, int fallback) {
  const char* v = getenv(name);
  return v && *v ? atoi(v) : fallback;
}

// schedule.ini: channels 0-5 alternate continuous and event slices every ten
// minutes (events on inputs 0-3 of box 12), channels 6-8 record all day.
std::string ScheduleFile() {
  std::string text;
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    text += "[Camera0" + std::to_string(ch + 1) + "]\n<DaySchedule>\n<Type>Day</Type>\n";
    if (ch >= 6) {
      text += "<Slice>00:00-24:00=A:::0,5,5</Slice>\n";
    } else {
      for (int slot = 0; slot < 144; ++slot) {
        char line[96];
        const int b = slot * 10, e = b + 10;
        const bool event = (slot + ch) % 3 == 0;
        snprintf(line, sizeof(line), "<Slice>%02d:%02d-%02d:%02d=%s:::0,2,2</Slice>\n", b / 60, b % 60, e / 60, e % 60,
                 event ? "E::B00012I0" : "A");
        std::string l = line;
        if (event) l.replace(l.find(":::0,2,2"), 8, std::to_string(ch % 4) + ":0,2,2");
        text += l;
      }
    }
    text += "</DaySchedule>\n";
  }
  return text;
}

// The acknowledged (channel, sequence) pairs of one run.
std::vector<std::pair<int, uint32_t>> ReadAcks(const std::string& path) {
  const std::string bytes = vigiltest::ReadFile(path);
  std::vector<std::pair<int, uint32_t>> acks;
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    uint32_t rec[2];
    memcpy(rec, bytes.data() + at, 8);
    acks.emplace_back(static_cast<int>(rec[0]), rec[1]);
  }
  return acks;
}

TEST(RecordCrashTest, SigkillLosesOnlyWhatTheWriteBuffersHeld) {
  const int runs = EnvInt("VIGIL_CRASH_RUNS", 5);
  const int firstSeed = EnvInt("VIGIL_CRASH_SEED", 1);
  CScopedTimeZone tz(kZoneWithDst);
  vigiltest::CTestRoot root;
  const std::string store = root.Path("/mnt/HD/HD_a2/VIDEODATA");
  vigiltest::WriteFile(root.Path("/etc/nvr/recordingmode.ini"), "[RecordingMode]\nMode=Schedule\n");
  vigiltest::WriteFile(root.Path("/etc/nvr/schedule.ini"), ScheduleFile());
  vigiltest::WriteFile(root.Path("/etc/nvr/iobox.ini"),
                       "[INFORMATION]\nIOBOXCount=1\n[IOBOX01]\nDeviceType=c26\nDeviceID=12\n");
  const time_t t0 = LocalTime(2010, 3, 4, 23, 40, 0);
  std::map<int, std::set<uint32_t>> acked;                           // every run's acknowledged packets
  std::map<int, std::set<uint32_t>> excused;                         // lost within the bound at an earlier kill
  std::map<uint32_t, std::map<int, std::vector<uint32_t>>> runAcks;  // by first sequence number, channel
  bool stepped = false;                                              // a run so far set the clock
  for (int run = 0; run < runs; ++run) {
    const int seed = firstSeed + run;
    SCOPED_TRACE("replay with VIGIL_CRASH_SEED=" + std::to_string(seed) + " VIGIL_CRASH_RUNS=1 after " +
                 std::to_string(run) + " runs");
    const time_t start = t0 + static_cast<time_t>(run) * kRunSeconds;
    const uint32_t firstSeq = static_cast<uint32_t>(run) * 10000u;
    const std::string ackFile = root.Path("/tmp/acks" + std::to_string(run));
    const std::string cmd = std::string(RECORD_CRASH_CHILD) + " " + std::to_string(seed) + " " +
                            std::to_string(static_cast<long long>(start)) + " " + std::to_string(firstSeq) + " " +
                            ackFile + " 2>/dev/null";
    const CrashScenario scenario = CrashScenarioOf(static_cast<unsigned>(seed));
    stepped = stepped || scenario == kCrashDayAheadAndBack || scenario == kCrashHourBack;
    const int status = vigiltest::RunCommand(cmd);
    ASSERT_NE(0, status) << "the recording process was to die";
    // A process killed before its volume was mounted left it unmounted.
    const std::filesystem::path mounted = store + ".mounted";
    if (std::filesystem::is_symlink(mounted)) {
      std::filesystem::remove(store);
      std::filesystem::rename(mounted, store);
    }
    for (const auto& a : ReadAcks(ackFile)) {
      acked[a.first].insert(a.second);
      runAcks[firstSeq][a.first].push_back(a.second);
    }
    // The next run mounts its volume late: it must repair what this kill left.
    if (run + 1 < runs && CrashScenarioOf(static_cast<unsigned>(seed + 1)) == kCrashLateVolume) continue;
    // Restart: the repair of the next start, at a time after the run.
    CQvManualClock clock(100000, static_cast<int64_t>(start + kRunSeconds - 5) * 1000000000LL);
    CQvClockOverride useClock(&clock);
    {
      CRecordFileManager repair;
      repair.HandleConsistency();
    }
    std::vector<std::string> findings;
    RecordCheckOptions o;
    o.orphans = true;
    ASSERT_TRUE(CheckRecordStore(store.c_str(), o, findings)) << findings.size() << " " << findings[0];
    std::vector<std::string> temp;
    QvListDir((store + "/TempData").c_str(), temp);
    EXPECT_TRUE(temp.empty()) << temp.size() << " temporary files left";
    // Every channel's last record.log line of every day is a stop.
    std::vector<std::string> days = SortedNames(store);
    days.erase(std::remove(days.begin(), days.end(), "TempData"), days.end());
    ASSERT_FALSE(days.empty());
    for (const std::string& day : days) {
      std::vector<RecordLogEntry> log;
      ReadRecordLog((store + "/" + day + "/record.log").c_str(), log);
      std::map<int, int> last;
      for (const RecordLogEntry& e : log) last[e.channel] = e.operation;
      for (const auto& l : last) EXPECT_EQ(0, l.second) << day << " channel " << l.first;
    }
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      SCOPED_TRACE(ch);
      std::vector<uint32_t> got = SequenceByStart(store, ch);
      // Files named by a clock set back sort before older ones: then only
      // doubles count.
      if (stepped) std::sort(got.begin(), got.end());
      for (size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]) << "doubled or out of order at " << i;
      const std::set<uint32_t> have(got.begin(), got.end());
      // What is missing must be, per run, that run's newest acknowledged
      // packets, no more than the write buffer holds.
      std::map<uint32_t, std::vector<uint32_t>> missing;
      for (uint32_t s : acked[ch]) {
        if (!have.count(s) && !excused[ch].count(s)) missing[s / 10000u * 10000u].push_back(s);
      }
      for (const auto& m : missing) {
        const std::vector<uint32_t>& lost = m.second;
        const std::vector<uint32_t>& mine = runAcks[m.first][ch];
        ASSERT_TRUE(
            std::equal(lost.begin(), lost.end(), mine.end() - static_cast<long>(std::min(lost.size(), mine.size()))))
            << "lost packets are not the newest of their run: first lost " << lost[0];
        // Each packet is its header and a payload of at least 100 bytes.
        ASSERT_LE(lost.size() * (12 + 12 + 100), CRecordFileWriter::kBufferSize + 12 + 12 + 3000)
            << lost.size() << " packets lost";
        excused[ch].insert(lost.begin(), lost.end());
      }
    }
  }
  size_t total = 0;
  for (const auto& a : acked) total += a.second.size();
  EXPECT_GT(total, 1000u) << "the runs acknowledged too little to prove anything";
}

}  // namespace
