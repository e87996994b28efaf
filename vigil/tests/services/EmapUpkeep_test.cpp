// The e-map folder's clean-up on its own, in a working folder on a second
// file system (the e-map folder lives on the recording disk).
#include "services/EmapUpkeep.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/IniFile.h"
#include "support/TestRoot.h"
#include "support/WorkFolder.h"
#include "support/FarCount.h"

namespace {

// This process's resident memory now, in kB (0 when /proc cannot tell).
long ResidentKb() {
  long kb = 0;
  FILE* f = fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  while (fgets(line, sizeof(line), f) != nullptr)
    if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  fclose(f);
  return kb;
}

class EmapUpkeepTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_work.Ok()); }
  std::string Dir() const { return m_work.Dir() + "/EMap"; }
  void Put(const std::string& name, const std::string& text = "x") { vigiltest::WriteFile(Dir() + "/" + name, text); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(Dir())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  vigiltest::CTestRoot m_root;
  vigiltest::CWorkFolder m_work{m_root};
};

TEST_F(EmapUpkeepTest, KeepsNamedPicturesAndBuiltInNames) {
  std::filesystem::create_directory(Dir());
  Put("EMap.ini",
      "[EMap]\nIndicatorCount=5\n"
      "[Indicator0000]\nbMap=1\nsMapImageFileName=C:\\Users\\a\\floor1.jpg\n"
      "[Indicator0001]\nbMap=1\nsMapImageFileName=floor2.jpg\n"
      "[Indicator0002]\nbMap=2\nsMapImageFileName=C:\\floor3.jpg\n"
      "[Indicator0003]\nbMap=0\nsMapImageFileName=C:\\floor4.jpg\n"
      "[Indicator0004]\nbMap=1\nsMapImageFileName=C:/maps/floor5.jpg\n"
      "[Indicator0005]\nbMap=1\nsMapImageFileName=C:\\beyond.jpg\n");
  for (const char* n : {"floor1.jpg", "floor2.jpg", "floor3.jpg", "floor4.jpg", "floor5.jpg", "beyond.jpg", "emap.jpg",
                        "EMAP.jpg", "indicator1.tif", "indicator10.tif", "indicator11.tif", "floor1.jpg.bak"}) {
    Put(n);
  }
  std::filesystem::create_directory(Dir() + "/empty");
  std::filesystem::create_directory(Dir() + "/full");
  Put("full/inside");

  EXPECT_TRUE(DeleteUnusedEmapFiles());
  // floor5.jpg was uploaded from a "/" path: its last part is the picture.
  EXPECT_EQ((std::vector<std::string>{"EMap.ini", "emap.jpg", "floor1.jpg", "floor2.jpg", "floor5.jpg", "full",
                                      "indicator1.tif", "indicator10.tif"}),
            Entries());

  std::vector<QvString> names;
  EXPECT_EQ(1, GetAllEMapFile(names));
  EXPECT_EQ(8u, names.size());
}

TEST_F(EmapUpkeepTest, MissingIniKeepsOnlyBuiltInNames) {
  std::filesystem::create_directory(Dir());
  Put("emap.jpg");
  Put("map.jpg");
  EXPECT_TRUE(DeleteUnusedEmapFiles());
  EXPECT_EQ((std::vector<std::string>{"EMap.ini", "emap.jpg"}), Entries());
}

TEST_F(EmapUpkeepTest, NoFolderOnTheRootDisk) {
  ASSERT_EQ(0, chdir(m_root.Dir().c_str()));
  EXPECT_FALSE(DeleteUnusedEmapFiles());
  std::vector<QvString> names;
  EXPECT_EQ(-1, GetAllEMapFile(names));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(vigiltest::FileExists(m_root.Path("/EMap")));
}

const char* const kIndicators =
    "[EMap]\nIndicatorCount=6\nEMapVersion=3\nOwner=kept\n"
    "[Indicator0000]\nDeviceID=10002\nx=1.5\ny=2.5\ndirection="
    "1\nsParentMapName=root\n"
    "[Indicator0001]\nDeviceID=10002\nx=3.25\ny=4\ndirection=2\nsParentMapName="
    "hall\nbPOS=1\nNote=kept\n"
    "[Indicator0002]\nDeviceID=60064\nbIO=1\n"
    "[Indicator0003]\nDeviceID=60095\nbIO=1\n"
    "[Indicator0004]\nDeviceID=60096\nbIO=1\nsParentMapName=hall\n"
    "[Indicator0005]\nDeviceID=10002\nbMap=1\nbMapRoot=1\nsMapName="
    "Hall\nsMapImageFileName=C:\\hall.jpg\n"
    "[Notes]\nText=kept\n";

// A deleted camera's indicators and those of its 32 pins go; map and POS
// entries with its number and other cameras' pins stay, renumbered from 0.
TEST_F(EmapUpkeepTest, DeletedCameraLeavesTheMaps) {
  std::filesystem::create_directory(Dir());
  Put("EMap.ini", kIndicators);
  EXPECT_TRUE(DeleteCameraFromEmap(2));

  CIniFile ini((Dir() + "/EMap.ini").c_str(), INI_MODE_RO);
  ASSERT_TRUE(ini.IsOpened());
  EXPECT_EQ("4", ini.GetValue("EMapVersion", "EMap"));
  EXPECT_EQ("3", ini.GetValue("IndicatorCount", "EMap"));
  EXPECT_EQ("kept", ini.GetValue("Owner", "EMap"));
  EXPECT_EQ("kept", ini.GetValue("Text", "Notes"));
  struct Kept {
    const char* section;
    std::vector<std::pair<const char*, const char*>> keys;
  } kept[] = {
      {"Indicator0000",
       {{"DeviceID", "10002"},
        {"x", "3.250000"},
        {"y", "4.000000"},
        {"direction", "2"},
        {"sParentMapName", "hall"},
        {"bPOS", "1"},
        {"bMap", "0"},
        {"bIO", "0"},
        {"bMapRoot", "0"},
        {"sMapName", ""},
        {"Note", "kept"}}},
      {"Indicator0001", {{"DeviceID", "60096"}, {"bIO", "1"}, {"sParentMapName", "hall"}, {"x", "0.000000"}}},
      {"Indicator0002",
       {{"DeviceID", "10002"}, {"bMap", "1"}, {"bMapRoot", "1"}, {"sMapImageFileName", "C:\\hall.jpg"}}},
  };
  for (const Kept& k : kept) {
    for (const auto& kv : k.keys)
      EXPECT_EQ(kv.second, ini.GetValue(kv.first, k.section)) << k.section << " " << kv.first;
  }
  for (const char* gone : {"Indicator0003", "Indicator0004", "Indicator0005"}) EXPECT_FALSE(ini.SectionExists(gone));
}

// A count and an indicator numbered far beyond the others: a camera's
// change costs what the file holds, in time and in memory, and the far
// indicator is kept in its place.
TEST_F(EmapUpkeepTest, AFarNumberedIndicatorCostsWhatTheFileHolds) {
  std::filesystem::create_directory(Dir());
  Put("EMap.ini",
      "[EMap]\nIndicatorCount=1000000000\nEMapVersion=1\n[Indicator0000]\nDeviceID=10002\nsParentMapName=hall\n"
      "[Indicator999999999]\nDeviceID=10003\nsParentMapName=hall\n");
  // In a child of its own, so its peak memory is its own; a loop up to the
  // number would be cut short there.
  const long before = ResidentKb();
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);
    _exit(DeleteCameraFromEmap(2) ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(child, wait4(child, &status, 0, &usage));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  printf("camera change: %lld ms, the child's peak %ld kB, the test's own %ld kB\n",
         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()), usage.ru_maxrss,
         before);
  EXPECT_LT(took, vigiltest::kFarCountBound);
  EXPECT_LT(usage.ru_maxrss - before, 50 * 1024);

  CIniFile ini((Dir() + "/EMap.ini").c_str(), INI_MODE_RO);
  EXPECT_EQ("1", ini.GetValue("IndicatorCount", "EMap"));
  EXPECT_EQ("10003", ini.GetValue("DeviceID", "Indicator0000"));
  EXPECT_FALSE(ini.SectionExists("Indicator999999999"));
}

TEST_F(EmapUpkeepTest, CameraWithoutIndicatorsLeavesTheFileAlone) {
  std::filesystem::create_directory(Dir());
  Put("EMap.ini", kIndicators);
  for (int ch : {1, 4, 9, -1}) {
    EXPECT_TRUE(DeleteCameraFromEmap(ch)) << ch;
    EXPECT_EQ(kIndicators, vigiltest::ReadFile(Dir() + "/EMap.ini")) << ch;
  }
  ASSERT_EQ(0, chdir(m_root.Dir().c_str()));
  EXPECT_FALSE(DeleteCameraFromEmap(2));
}

// "EMap.ini" planted as a link (to a file or to nothing) is not read,
// written or created through: the clean-ups fail and the targets stay.
TEST_F(EmapUpkeepTest, LinkedIniIsNeverFollowed) {
  std::filesystem::create_directory(Dir());
  const std::string victim = m_work.Dir() + "/victim.ini", nothing = m_work.Dir() + "/nothing.ini";
  vigiltest::WriteFile(victim, kIndicators);
  ASSERT_EQ(0, symlink(victim.c_str(), (Dir() + "/EMap.ini").c_str()));
  Put("map.jpg");
  EXPECT_FALSE(DeleteCameraFromEmap(2));
  EXPECT_FALSE(DeleteUnusedEmapFiles());
  EXPECT_EQ(kIndicators, vigiltest::ReadFile(victim));
  EXPECT_TRUE(std::filesystem::is_symlink(Dir() + "/EMap.ini"));
  EXPECT_TRUE(vigiltest::FileExists(Dir() + "/map.jpg"));

  std::filesystem::remove(Dir() + "/EMap.ini");
  ASSERT_EQ(0, symlink(nothing.c_str(), (Dir() + "/EMap.ini").c_str()));
  EXPECT_FALSE(DeleteCameraFromEmap(2));
  EXPECT_FALSE(vigiltest::FileExists(nothing));
}

}  // namespace
