// The OSD statistics holder: the machine's "OSDStatistics" setting, the
// frames per second counted on an injected wall clock (also when the
// clock is set back), the figures kept per channel, and a reader on
// another thread always seeing one channel's figures whole.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Replon/viewer/OsdStatistics.h"
#include "clientkit/platform/FileRegistry.h"
#include "clientkit/platform/PlatformSettings.h"
#include "clientkit/res/QvConfig.h"
#include "clientkit/tests/support/TempFolder.h"

using namespace replon;
namespace ck = clientkit;

namespace {

void Frame(CQvOSD& osd, int channel, int width = 704, const char* name = "Door") {
  osd.OnFrameStatistics(channel, nullptr, width, 480, 0, name, ck::CDateTime(2026, 12, 18, 9, 0, 0), 7, &osd);
}

int Fps(const CQvOSD& osd, int channel) {
  ChannelStatistics s;
  EXPECT_TRUE(osd.Read(channel, s));
  return s.framesPerSecond;
}

}  // namespace

TEST(OsdStatistics, TheMachineSettingTurnsThemOn) {
  clienttest::CTempFolder machine("hklm");
  ck::PlatformSettings p = ck::GetPlatformSettings();
  p.machineRegistryDir = machine.Path();
  ck::SetPlatformSettings(p);
  const std::string key = std::string("SOFTWARE\\") + ck::QvConfig().GetDeveloperName();
  const struct {
    const char* what;
    DWORD type;
    std::string data;  // empty with type 0: no value
    bool on;
  } cases[] = {
      {"missing", ck::REG_NONE, "", false},
      {"1", ck::REG_DWORD, std::string("\x01\0\0\0", 4), true},
      {"2", ck::REG_DWORD, std::string("\x02\0\0\0", 4), false},
      {"0", ck::REG_DWORD, std::string("\0\0\0\0", 4), false},
      {"text 1", ck::REG_SZ, std::string("1\0", 2), false},
      {"binary 1", ck::REG_BINARY, std::string("\x01\0\0\0", 4), false},
      {"short number", ck::REG_DWORD, std::string("\x01", 1), false},
  };
  for (const auto& c : cases) {
    ck::CFileRegistry::DeleteValue(ck::RegHive::LocalMachine, key, "OSDStatistics");
    if (c.type != ck::REG_NONE) {
      ASSERT_TRUE(ck::CFileRegistry::SetValue(ck::RegHive::LocalMachine, key, "OSDStatistics", c.type, c.data));
    }
    EXPECT_EQ(CQvOSD::ReadStatisticsSetting(), c.on) << c.what;
    // Off, no frame ever counts.
    CQvOSD osd;
    EXPECT_EQ(osd.StatisticsEnabled(), c.on) << c.what;
  }
  ck::ResetPlatformSettings();
  int64_t now = 100;
  CQvOSD off(false, [&] { return now; });
  for (int i = 0; i < 30; ++i) Frame(off, 3);
  now = 102;
  Frame(off, 3);
  EXPECT_EQ(Fps(off, 3), 0);
}

TEST(OsdStatistics, FramesOfTheLastWholeSecond) {
  int64_t now = 1000;
  CQvOSD osd(true, [&] { return now; });
  for (int i = 0; i < 25; ++i) Frame(osd, 5);
  EXPECT_EQ(Fps(osd, 5), 0) << "the first second is still counting";
  now = 1001;
  Frame(osd, 5);
  EXPECT_EQ(Fps(osd, 5), 25) << "from the first frame of the next second";
  EXPECT_EQ(Fps(osd, 6), 0) << "per channel";
  // A second without frames: the next frame shows the one before.
  now = 1004;
  Frame(osd, 5);
  EXPECT_EQ(Fps(osd, 5), 1);
}

TEST(OsdStatistics, AClockSetBackKeepsCounting) {
  int64_t now = 500;
  CQvOSD osd(true, [&] { return now; });
  Frame(osd, 0);
  now = 501;
  for (int i = 0; i < 3; ++i) Frame(osd, 0);
  EXPECT_EQ(Fps(osd, 0), 1);
  now = 490;  // set back
  for (int i = 0; i < 4; ++i) Frame(osd, 0);
  now = 501;
  Frame(osd, 0);
  EXPECT_EQ(Fps(osd, 0), 1) << "not past the last second yet";
  now = 502;
  Frame(osd, 0);
  EXPECT_EQ(Fps(osd, 0), 8) << "3 + 4 + 1 counted into second 501";
}

TEST(OsdStatistics, FiguresPerChannel) {
  CQvOSD osd(false, nullptr);
  const std::string longName(60, 'n');
  Frame(osd, 63, 1920, longName.c_str());
  ChannelStatistics s;
  ASSERT_TRUE(osd.Read(63, s));
  EXPECT_EQ(s.first, 1920);
  EXPECT_EQ(s.second, 480);
  EXPECT_EQ(s.third, 7);
  EXPECT_EQ(s.description, std::string(47, 'n'));
  EXPECT_EQ(s.frameTime.GetHour(), 9);
  osd.OnFrameStatistics(5, nullptr, 1, 2, 0, nullptr, ck::CDateTime(), 3, &osd);
  ASSERT_TRUE(osd.Read(5, s));
  EXPECT_EQ(s.description, "");
  // Outside 0-63: nothing stored, nothing read, no holder no call.
  Frame(osd, 64);
  Frame(osd, -1);
  CQvOSD::OnFrameStatistics(1, nullptr, 1, 1, 0, "x", ck::CDateTime(), 1, nullptr);
  EXPECT_FALSE(osd.Read(64, s));
  EXPECT_FALSE(osd.Read(-1, s));
  ASSERT_TRUE(osd.Read(1, s));
  EXPECT_EQ(s.first, 0);
  EXPECT_EQ(osd.m_nMode, 1);
}

// The engine writes on its thread while the grid reads: width and name
// always belong to the same report.
TEST(OsdStatistics, ReadersSeeWholeSets) {
  CQvOSD osd(true, nullptr);
  std::atomic<bool> stop{false};
  std::thread engine([&] {
    for (int i = 0; !stop.load(); ++i) {
      const bool a = i % 2 == 0;
      Frame(osd, 2, a ? 111 : 222, a ? "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" : "bb");
    }
  });
  int mixed = 0;
  for (int i = 0; i < 20000; ++i) {
    ChannelStatistics s;
    osd.Read(2, s);
    if (s.first == 0) continue;
    const bool a = s.description.size() > 2;
    if ((s.first == 111) != a) ++mixed;
  }
  stop = true;
  engine.join();
  EXPECT_EQ(mixed, 0);
}
