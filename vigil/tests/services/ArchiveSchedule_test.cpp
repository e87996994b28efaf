// The archive task as the process loads it: the execution minute, the
// window and camera mask, and "autoarchive.ini" with its bad values, which
// never replace what was loaded before.
#include <gtest/gtest.h>

#include <memory>

#include "services/ArchiveHandler.h"
#include "services/ArchiveMain.h"
#include "services/ArchiveTestSupport.h"

namespace {

using archivetest::WallNs;

TEST(ArchiveSchedule, TheExecutionMinuteIsSixtySecondsAnd2359MeansMidnight) {
  archivetest::CZone zone;
  CQvManualClock clock;
  CQvClockOverride over(&clock);
  std::unique_ptr<IArchiveHandler> h(CreateArchiveHandler(kARCHIVE_FTP));
  ASSERT_TRUE(h);
  struct Case {
    int execH, execM, h, m, s;
    bool due;
  } cases[] = {
      {23, 59, 0, 0, 0, true},   {23, 59, 0, 0, 59, true}, {23, 59, 0, 1, 0, false}, {23, 59, 23, 59, 30, false},
      {14, 5, 14, 4, 59, false}, {14, 5, 14, 5, 0, true},  {14, 5, 14, 5, 59, true}, {14, 5, 14, 6, 0, false},
  };
  EXPECT_FALSE(h->IsTimeToExecute());  // no execution time yet
  for (const Case& c : cases) {
    CDateTime exec;
    exec.SetTime(c.execH, c.execM, 0);
    ASSERT_TRUE(h->SetArchiveExecTime(exec));
    clock.SetWallNs(WallNs(2026, 3, 10, c.h, c.m, c.s));
    EXPECT_EQ(c.due, h->IsTimeToExecute() != FALSE)
        << c.execH << ":" << c.execM << " at " << c.h << ":" << c.m << ":" << c.s;
  }
  // A null time is refused and the old one stays (14:05).
  CDateTime null;
  null.SetStatus(CDateTime::null);
  EXPECT_FALSE(h->SetArchiveExecTime(null));
  clock.SetWallNs(WallNs(2026, 3, 10, 14, 5, 30));
  EXPECT_TRUE(h->IsTimeToExecute());
}

TEST(ArchiveSchedule, CameraMasksFactoriesAndRanges) {
  std::unique_ptr<IArchiveHandler> h(CreateArchiveHandler(kARCHIVE_FTP));
  h->SetArchiveChannels((DWORD64{1} << 0) | (DWORD64{1} << 8) | (DWORD64{1} << 9));
  DWORD64 mask = 0;
  EXPECT_TRUE(h->GetArchiveChannels(mask));
  EXPECT_EQ((DWORD64{1} << 0) | (DWORD64{1} << 8), mask);
  EXPECT_EQ(nullptr, CreateArchiveHandler(kARCHIVE_UNKNOWN));
  EXPECT_EQ(nullptr, CreateArchiveServerSetting(kARCHIVE_UNKNOWN));
  CDateTime a, b, null;
  null.SetStatus(CDateTime::null);
  EXPECT_FALSE(h->GetArchiveRange(a, b));
  EXPECT_FALSE(h->SetArchiveRange(a, null));
  EXPECT_FALSE(h->SetWorkspace("/x"));  // no server yet
  EXPECT_FALSE(h->GetTaskArchiveTime(a, b));
}

class ArchiveSettingsTest : public ::testing::Test {
 protected:
  void WriteIni(const std::string& text) { vigiltest::WriteFile(m_root.Path("/etc/nvr/autoarchive.ini"), text); }
  std::string Window() {
    CDateTime s, e;
    if (!m_h->GetArchiveRange(s, e)) return "none";
    char buf[32];
    snprintf(buf, sizeof(buf), "%02d:%02d-%02d:%02d", s.GetHour(), s.GetMinute(), e.GetHour(), e.GetMinute());
    return buf;
  }
  std::string Host() {
    std::unique_ptr<IArchiveServerSetting> s(m_h->GetArchiveServer());
    return s ? std::string(s->host) + ":" + std::to_string(s->port) : "none";
  }

  vigiltest::CTestRoot m_root;
  std::unique_ptr<IArchiveHandler> m_h{CreateArchiveHandler(kARCHIVE_FTP)};
};

const char* kGoodServer =
    "[ArchiveServer]\nServerCount=1\n[ArchiveServer00]\nHostIP=127.0.0.1\nUsername=nvr\nPassword=pw\n"
    "RemoteFolder=/backup\nServerType=FTP\nPort=2121\n";

TEST_F(ArchiveSettingsTest, ABrokenServerSectionKeepsTheWorkingServer) {
  EXPECT_FALSE(updateServerSettings(m_h.get()));  // no file
  WriteIni(kGoodServer);
  ASSERT_TRUE(updateServerSettings(m_h.get()));
  EXPECT_EQ("127.0.0.1:2121", Host());
  const struct {
    const char* from;
    const char* to;
  } bad[] = {
      {"ServerCount=1", "ServerCount=2"},   {"Port=2121", "Port=0"},      {"Port=2121", "Port=65536"},
      {"ServerType=FTP", "ServerType=ftp"}, {"Password=pw", "Password="}, {"HostIP=127.0.0.1", "HostIP="},
  };
  for (const auto& b : bad) {
    std::string text = kGoodServer;
    text.replace(text.find(b.from), strlen(b.from), b.to);
    // A host that would show if the record were loaded.
    if (text.find("127.0.0.1") != std::string::npos) text.replace(text.find("127.0.0.1"), 9, "127.0.0.9");
    WriteIni(text);
    EXPECT_FALSE(updateServerSettings(m_h.get())) << b.to;
    EXPECT_EQ("127.0.0.1:2121", Host()) << b.to;
  }
  WriteIni(std::string(kGoodServer).replace(std::string(kGoodServer).find("Port=2121"), 9, "Port=65535"));
  EXPECT_TRUE(updateServerSettings(m_h.get()));
  EXPECT_EQ("127.0.0.1:65535", Host());
}

TEST_F(ArchiveSettingsTest, ABrokenScheduleKeepsTheScheduleAndTheDayEndsAt2359) {
  const std::string good =
      "[AutoArchive]\nEnableAutoArchive=1\nAutoArchiveTimeHour=1\nAutoArchiveTimeMinute=30\n"
      "AutoArchiveStartTimeHour=8\nAutoArchiveStartTimeMinute=0\nAutoArchiveEndTimeHour=24\n"
      "AutoArchiveEndTimeMinute=0\nCamera01=1\nCamera03=2\nCamera09=1\nCamera02=0\n";
  WriteIni(good);
  ASSERT_TRUE(updateSchedule(m_h.get()));
  EXPECT_EQ("08:00-23:59", Window());
  EXPECT_TRUE(m_h->GetEnableAutoArchive());
  DWORD64 mask = 0;
  m_h->GetArchiveChannels(mask);
  EXPECT_EQ(DWORD64{0x105}, mask);

  for (const char* broken : {"AutoArchiveStartTimeHour=8\n", "AutoArchiveStartTimeHour=-3\n"}) {
    std::string text = good;
    text.replace(text.find("AutoArchiveStartTimeHour=8\n"), 27,
                 std::string(broken) == "AutoArchiveStartTimeHour=8\n" ? "" : broken);
    text.replace(text.find("EnableAutoArchive=1"), 19, "EnableAutoArchive=0");
    WriteIni(text);
    EXPECT_FALSE(updateSchedule(m_h.get())) << broken;
    EXPECT_EQ("08:00-23:59", Window());
    EXPECT_TRUE(m_h->GetEnableAutoArchive());
  }
  // 24:30 is not the end of the day: as a time of day it reads 00:30.
  std::string text = good;
  text.replace(text.find("AutoArchiveEndTimeMinute=0"), 26, "AutoArchiveEndTimeMinute=30");
  text.replace(text.find("EnableAutoArchive=1"), 19, "EnableAutoArchive=0");
  WriteIni(text);
  EXPECT_TRUE(updateSchedule(m_h.get()));
  EXPECT_EQ("08:00-00:30", Window());
  EXPECT_FALSE(m_h->GetEnableAutoArchive());  // loaded also while disabled
  EXPECT_FALSE(isTimeToExecute(m_h.get()));
}

}  // namespace
