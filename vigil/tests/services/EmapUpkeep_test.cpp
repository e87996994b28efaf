// The e-map folder's clean-up on its own, in a working folder on a second
// file system (the e-map folder lives on the recording disk).
#include "services/EmapUpkeep.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TestRoot.h"
#include "support/WorkFolder.h"

namespace {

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
  EXPECT_EQ((std::vector<std::string>{"EMap.ini", "emap.jpg", "floor1.jpg", "floor2.jpg", "full", "indicator1.tif",
                                      "indicator10.tif"}),
            Entries());

  std::vector<QvString> names;
  EXPECT_EQ(1, GetAllEMapFile(names));
  EXPECT_EQ(7u, names.size());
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

}  // namespace
