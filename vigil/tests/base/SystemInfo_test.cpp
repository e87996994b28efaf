#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/QvAssert.h"
#include "base/cpuusage.h"
#include "base/fsusage.h"
#include "base/system_utils.h"
#include "support/TestRoot.h"

namespace {

using vigiltest::CTestRoot;
using vigiltest::ReadFile;
using vigiltest::WriteFile;

TEST(DiskSpace, MegabytesFromBlocks) {
  struct Case {
    uint32_t blocks, size;
    unsigned mb;
  } const cases[] = {
      {1000, 4096, 3},
      {2048, 4096, 8},
      {0, 4096, 0},
      {1023, 1024, 0},
      {1024, 1024, 1},
      {1023, 512, 0},
      {4096, 512, 2},
      {2047, 512, 0},
      {100, 1048576, 100},
      {3000, 65536, 128},
      {0xFFFFFFFFu, 4096, 16777212u},
      {0xFFFFFFFFu, 512, 2097151u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlocksToMegabytes(c.blocks, c.size), c.mb) << c.blocks << " x " << c.size;
  }
}

TEST(DiskSpace, FiguresOfARealFolder) {
  CTestRoot root;
  struct statvfs st;
  ASSERT_EQ(statvfs(root.Dir().c_str(), &st), 0);
  fs_usage fsu;
  ASSERT_EQ(get_fs_usage(root.Dir().c_str(), &fsu), 0);
  EXPECT_EQ(fsu.fsu_blocksize, st.f_frsize);
  EXPECT_EQ(fsu.fsu_blocks, std::min<uint64_t>(st.f_blocks, 0xFFFFFFFFu));
  EXPECT_FALSE(fsu.fsu_bavail_top_bit_set);

  unsigned freeMb = 1, totalMb = 1;
  ASSERT_EQ(GetDiskSpaceStatus(root.Dir().c_str(), &freeMb, &totalMb), 0u);
  uint64_t totalBytes = static_cast<uint64_t>(fsu.fsu_blocks) * fsu.fsu_blocksize;
  EXPECT_EQ(totalMb, BlocksToMegabytes(fsu.fsu_blocks, fsu.fsu_blocksize));
  EXPECT_LE(static_cast<uint64_t>(totalMb), totalBytes / 1048576);
  EXPECT_GE(static_cast<uint64_t>(totalMb) + 1, totalBytes / 1048576 * 1023 / 1024);
  EXPECT_LE(freeMb, totalMb);
  EXPECT_EQ(GetFullDiskSpace(root.Dir().c_str()), totalMb);
  // Free space moves with other processes' writes; allow a little.
  EXPECT_NEAR(static_cast<double>(GetFreeDiskSpace(root.Dir().c_str())), static_cast<double>(freeMb), 64.0);

  unsigned untouched = 77;
  EXPECT_EQ(GetDiskSpaceStatus(root.Dir().c_str(), &untouched, nullptr), 1u);
  EXPECT_EQ(GetDiskSpaceStatus(nullptr, &untouched, &totalMb), 1u);
  EXPECT_EQ(untouched, 77u);
  std::string missing = root.Path("/no/such/folder");
  unsigned t = 5;
  EXPECT_EQ(GetDiskSpaceStatus(missing.c_str(), &untouched, &t), 2u);
  EXPECT_EQ(untouched, 77u);
  EXPECT_EQ(t, 5u);
  EXPECT_EQ(GetFullDiskSpace(missing.c_str()), 0u);
  EXPECT_EQ(GetFreeDiskSpace(missing.c_str()), 0u);
  EXPECT_EQ(get_fs_usage(missing.c_str(), &fsu), -1);
}

class CpuUsageTest : public ::testing::Test {
 protected:
  void SetUp() override { CpuUsageReset(); }
  void TearDown() override { CpuUsageReset(); }
  void Stat(const std::string& text) { ASSERT_TRUE(WriteFile(m_root.Path("/proc/stat"), text)); }
  void MemInfo(const std::string& text) { ASSERT_TRUE(WriteFile(m_root.Path("/proc/meminfo"), text)); }
  // One sample and what it printed.
  CpuMemUsage Sample(std::string* printed = nullptr) {
    CpuMemUsage u{-1.0f, 99, 99};
    testing::internal::CaptureStdout();
    GetCpuMemUsage(&u);
    std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return u;
  }
  CTestRoot m_root;
};

TEST_F(CpuUsageTest, BusyShareBetweenSamples) {
  MemInfo("MemTotal:        1000 kB\nMemFree:          400 kB\nMemAvailable: 1 kB\n");
  Stat("cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 1 2 3 4\n");
  CpuMemUsage u = Sample();
  EXPECT_EQ(u.cpu_usage, 0.0f);  // the first sample has nothing to compare with
  EXPECT_EQ(u.mem_total, 1000u);
  EXPECT_EQ(u.mem_free, 400u);

  struct Step {
    const char* stat;
    float usage;
  } const steps[] = {
      {"cpu  150 0 150 900 0 0 0 0\n", 50.0f},
      {"cpu  150 0 150 900 0 0 0 0\n", 0.0f},      // no time passed: no division by zero
      {"cpu  150 0 150 1000 100 0 0 0\n", 50.0f},  // I/O wait counts as busy
      {"cpu  250 25 150 1000 100 25 25 25\n", 100.0f},
      {"cpu 250 25 150 1100\n", 0.0f},  // four counters: the rest read 0, no change
      {"cpu 300 25 150 1150\n", 50.0f},
  };
  for (const Step& step : steps) {
    Stat(step.stat);
    EXPECT_FLOAT_EQ(Sample().cpu_usage, step.usage) << step.stat;
  }
}

TEST_F(CpuUsageTest, BadAndMissingFiles) {
  MemInfo("MemTotal: 2000 kB\nMemFree: 500 kB\n");
  Stat("cpu  100 0 100 800 0 0 0 0\n");
  Sample();
  Stat("cpu  150 0 150 900 0 0 0 0\n");
  EXPECT_FLOAT_EQ(Sample().cpu_usage, 50.0f);

  // Junk in /proc/stat: the message, 0 %, and the last good counters kept.
  std::string printed;
  for (const std::string& junk : {std::string("\x00\xff\x01garbage\n", 11), std::string("cpu 1 2 3\n"),
                                  std::string("intr 5 6 7 8\n"), std::string("")}) {
    Stat(junk);
    CpuMemUsage u = Sample(&printed);
    EXPECT_EQ(printed.rfind("failed /proc/stat read", 0), 0u) << printed;
    EXPECT_EQ(u.cpu_usage, 0.0f);
    EXPECT_EQ(u.mem_total, 2000u);
  }
  Stat("cpu  250 0 150 900 0 0 0 0\n");
  EXPECT_FLOAT_EQ(Sample().cpu_usage, 100.0f);

  // Junk in /proc/meminfo reads as 0.
  MemInfo(std::string("\xff\xfe\x00MemTotal: 7 kB\n", 17));
  CpuMemUsage u = Sample();
  EXPECT_EQ(u.mem_total, 0u);
  EXPECT_EQ(u.mem_free, 0u);

  // Files that are not there.
  CpuUsageReset();
  ASSERT_EQ(unlink(m_root.Path("/proc/stat").c_str()), 0);
  ASSERT_EQ(unlink(m_root.Path("/proc/meminfo").c_str()), 0);
  u = Sample(&printed);
  EXPECT_EQ(printed, "Failed /proc/stat open\nFailed /proc/meminfo open\n");
  EXPECT_EQ(u.cpu_usage, 0.0f);
  EXPECT_EQ(u.mem_total, 0u);
  Stat("cpu  1 0 1 8 0 0 0 0\n");
  MemInfo("MemTotal: 3 kB\nMemFree: 1 kB\n");
  u = Sample(&printed);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(u.mem_total, 3u);
}

class SystemUtilsTest : public ::testing::Test {
 protected:
  void Uptime(const std::string& text) { ASSERT_TRUE(WriteFile(m_root.Path("/proc/uptime"), text)); }
  CTestRoot m_root;
};

TEST_F(SystemUtilsTest, UptimeText) {
  struct Case {
    const char* file;
    int len;
    const char* text;
  } const cases[] = {
      {"0.50 3.00\n", 256, "0 seconds"},
      {"59.99 100.00\n", 256, "59 seconds"},
      {"60.00 1.00\n", 256, "60 seconds"},
      {"61.00 1.00\n", 256, "1 minutes"},
      {"3600.00 1.00\n", 256, "60 minutes"},
      {"3660.00 1.00\n", 256, "1 hours and 1 minutes"},
      {"86400.00 1.00\n", 256, "24 hours and 0 minutes"},
      {"90000.00 1.00\n", 256, "1 days, 1 hours and 0 minutes"},
      {"1163", 256, "19 minutes"},
      {"59.00\n", 5, "59 s"},
      {"9223372036854775.00\n", 256, "106751991167 days, 7 hours and 12 minute"},
  };
  for (const Case& c : cases) {
    Uptime(c.file);
    char buf[256];
    memset(buf, 'x', sizeof(buf));
    ASSERT_EQ(GetUptime(buf, c.len), 0) << c.file;
    EXPECT_STREQ(buf, c.text) << c.file;
    EXPECT_LE(strlen(buf), 40u);
  }
  for (const std::string& bad : {std::string(""), std::string("abc 1.0\n"), std::string("-5.0 1.0\n"),
                                 std::string("\x00\xff\x12", 3), std::string("99999999999999999999.0\n")}) {
    Uptime(bad);
    char buf[64] = "kept";
    EXPECT_EQ(GetUptime(buf, sizeof(buf)), -1) << bad;
    EXPECT_STREQ(buf, "kept");
  }
  ASSERT_EQ(unlink(m_root.Path("/proc/uptime").c_str()), 0);
  char buf[64];
  EXPECT_EQ(GetUptime(buf, sizeof(buf)), -1);
  EXPECT_EQ(GetUptime(nullptr, 64), -1);
}

TEST_F(SystemUtilsTest, VolumeStates) {
  DiskInfo info[4];
  memset(info, 'z', sizeof(info));
  ASSERT_EQ(GetDiskInfo(info, 4), 0);
  EXPECT_STREQ(info[0].volume_name, "VOLUME1");
  EXPECT_TRUE(info[0].volume_status);
  EXPECT_STREQ(info[0].raid_level, "RAID0");
  EXPECT_STREQ(info[1].volume_name, "VOLUME2");
  EXPECT_FALSE(info[1].volume_status);
  EXPECT_STREQ(info[1].raid_level, "RAID0");
  EXPECT_STREQ(info[2].volume_name, "");
  EXPECT_STREQ(info[3].volume_name, "");

  DiskInfo two[2];
  memset(two, 'z', sizeof(two));
  ASSERT_EQ(GetDiskInfo(two, 1), 0);
  EXPECT_STREQ(two[0].volume_name, "VOLUME1");
  EXPECT_EQ(two[1].volume_name[0], 'z');  // beyond the count: untouched
  EXPECT_EQ(GetDiskInfo(nullptr, 4), -1);
  EXPECT_EQ(GetDiskInfo(info, 0), -1);

  struct Case {
    const char* text;
    const char* names[4];
    bool status[4];
    size_t asserts;
  } const cases[] = {
      {"/VOLUME3 1/1 10% RAID5\n", {"", "", "VOLUME3", ""}, {false, false, true, false}, 0},
      {"/VOLUME5 1/1 10% RAID5\n/VOLUME0 1/1 1% R\n/VOLUME1 1/1 1% R\n", {"VOLUME1", "", "", ""}, {true}, 2},
      {"/VOLUME2 1/1\n/VOLUME1 1/1 x\n", {"", "", "", ""}, {true, true}, 0},  // cut short: unused
      {"garbage line\n/VOLUMEx 1/1 a b\n/VOLUME4 2/2 a b\n", {"", "", "", "VOLUME4"}, {}, 0},
      {"/VOLUME1 1/1 a b\n\n/VOLUME2 1/1 a b\n", {"VOLUME1", "", "", ""}, {true}, 0},  // an empty line ends it
      {"/VOLUME1 1/1 a b", {"", "", "", ""}, {}, 0},                                   // no line feed
  };
  for (const Case& c : cases) {
    DiskInfo parsed[4];
    memset(parsed, 0, sizeof(parsed));
    std::string log = ReadFile(QvAssertLogPath());
    size_t before = static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
    ParseVolumeStatus(c.text, parsed, 4);
    log = ReadFile(QvAssertLogPath());
    EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), '\n')), before + c.asserts) << c.text;
    for (int i = 0; i < 4; i++) {
      EXPECT_STREQ(parsed[i].volume_name, c.names[i]) << c.text << " #" << i;
      EXPECT_EQ(parsed[i].volume_status, c.status[i]) << c.text << " #" << i;
    }
  }
}

// The hardware address as the kernel lists it, in the report's form.
std::string SysMac(const std::string& ifname) {
  std::string text = ReadFile("/sys/class/net/" + ifname + "/address");
  std::string mac;
  for (char c : text) {
    if (isxdigit(static_cast<unsigned char>(c))) mac += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  }
  return mac;
}

TEST_F(SystemUtilsTest, HardwareAddressOfFirstListedInterface) {
  const std::string header =
      "Inter-|   Receive                                                |  Transmit\n"
      " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets\n";
  std::string dev = m_root.Path("/proc/net/dev");
  vigiltest::MakeDirs(m_root.Path("/proc/net"));
  char mac[13];
  EXPECT_EQ(GetMACAddr(mac, sizeof(mac)), -1);  // no list
  ASSERT_TRUE(WriteFile(dev, header + "    lo: 1 2 3\n    LO: 1 2\nnosuch9: 1 2\n  :\n\x01\xff\n"));
  EXPECT_EQ(GetMACAddr(mac, sizeof(mac)), -1);
  EXPECT_STREQ(mac, "");

  std::string real = SysMac("eth0").size() == 12 ? "eth0" : "";
  if (real.empty()) GTEST_SKIP() << "this machine has no eth0 with a hardware address";
  ASSERT_TRUE(WriteFile(dev, header + "    lo: 1 2 3\nnosuch9: 1 2\n  \t" + real + ": 1 2 3\n"));
  char small[12];
  EXPECT_EQ(GetMACAddr(small, sizeof(small)), -1);
  EXPECT_EQ(GetMACAddr(nullptr, 13), -1);
  ASSERT_EQ(GetMACAddr(mac, sizeof(mac)), 0);
  EXPECT_EQ(std::string(mac), SysMac(real));
}

TEST_F(SystemUtilsTest, HostAddressAndReport) {
  char host[256];
  char expected[256] = "";
  ASSERT_EQ(GetComputerName(host, sizeof(host)), 0);
  gethostname(expected, sizeof(expected));
  EXPECT_STREQ(host, expected);
  EXPECT_EQ(GetComputerName(nullptr, 10), -1);
  EXPECT_EQ(GetComputerName(host, 0), -1);

  char ip[256];
  memset(ip, 'x', sizeof(ip));
  int rc = GetIPAddr(ip, sizeof(ip));
  if (rc == 0) {
    in_addr addr;
    EXPECT_EQ(inet_pton(AF_INET, ip, &addr), 1) << ip;
    char cut[4];
    EXPECT_EQ(GetIPAddress(cut, sizeof(cut)), 0);
    EXPECT_EQ(std::string(cut), std::string(ip).substr(0, 3));
  } else {
    EXPECT_STREQ(ip, "");  // cleared even when there is no address
  }
  EXPECT_EQ(GetIPAddress(nullptr, 16), -1);

  SystemInfo report;
  memset(&report, 'z', sizeof(report));
  EXPECT_EQ(GetSystemInfoReport(&report), -1);  // no /proc/uptime under the root
  EXPECT_STREQ(report.computer_name, expected);
  EXPECT_STREQ(report.uptime, "");
  EXPECT_EQ(report.restart_count, 0);
  EXPECT_STREQ(report.diskInfo[0].volume_name, "");

  Uptime("3660.5 10.0\n");
  memset(&report, 'z', sizeof(report));
  EXPECT_EQ(GetSystemInfoReport(&report), rc);
  if (rc == 0) {
    EXPECT_STREQ(report.ipaddr, ip);
    EXPECT_STREQ(report.uptime, "1 hours and 1 minutes");
    EXPECT_EQ(report.restart_count, 0);
    EXPECT_STREQ(report.diskInfo[0].volume_name, "VOLUME1");
    EXPECT_FALSE(report.diskInfo[1].volume_status);
    EXPECT_STREQ(report.diskInfo[3].volume_name, "");
  }
  EXPECT_EQ(GetSystemInfoReport(nullptr), -1);
}

}  // namespace
