#include "clientkit/res/QvConfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "res/ResTestUtil.h"

using clientkit::__qv_config;

TEST(QvConfig, ReadsSetupKeysAndTheModuleFolderWins) {
  const std::string host = restest::ScratchDir();
  const std::string module = restest::ScratchDir();
  restest::WriteFile(host + "/qv_config.ini", "[SETUP]\nCARD_TYPE=1\nDEVELOPER_TYPE=3\nRESOURCE_TYPE=1\n");
  restest::WriteFile(module + "/qv_config.ini", "[SETUP]\nCARD_TYPE = 1\nDEVELOPER_TYPE=12\n");

  __qv_config config(host);
  EXPECT_EQ(config.GetCardType(), 1);
  EXPECT_EQ(config.GetDeveloperType(), 3);
  EXPECT_EQ(config.GetResourceType(), 1);

  ASSERT_TRUE(config.SetConfigPath(module));
  EXPECT_EQ(config.GetConfigPath(), module + "/qv_config.ini");
  EXPECT_TRUE(config.Reload());
  // "CARD_TYPE = 1" names the key "CARD_TYPE ", so CARD_TYPE reads 0.
  EXPECT_EQ(config.GetCardType(), 0);
  EXPECT_EQ(config.GetDeveloperType(), 12);
  EXPECT_EQ(config.GetResourceType(), 0);

  // A folder without the file keeps what was read; an over-long path is refused.
  ASSERT_TRUE(config.SetConfigPath(restest::ScratchDir()));
  EXPECT_FALSE(config.Reload());
  EXPECT_EQ(config.GetDeveloperType(), 12);
  EXPECT_FALSE(config.SetConfigPath(std::string(250, 'd')));
}

TEST(QvConfig, NamesByIndexAndOutOfRangeReadsZero) {
  const std::string dir = restest::ScratchDir();
  std::set<std::string> developers;
  for (int i = 0; i < __qv_config::kDeveloperNames; ++i) {
    restest::WriteFile(dir + "/qv_config.ini", "[SETUP]\nDEVELOPER_TYPE=" + std::to_string(i) + "\n");
    __qv_config config(dir);
    ASSERT_EQ(config.GetDeveloperType(), i);
    developers.insert(config.GetDeveloperName());
  }
  EXPECT_EQ(developers.size(), 13u);

  restest::WriteFile(dir + "/qv_config.ini", "[SETUP]\nRESOURCE_TYPE=1\n");
  const std::string second = __qv_config(dir).GetResourceFolderName();
  restest::WriteFile(dir + "/qv_config.ini", "[SETUP]\nRESOURCE_TYPE=0\n");
  EXPECT_NE(second, __qv_config(dir).GetResourceFolderName());

  restest::WriteFile(dir + "/qv_config.ini", "[SETUP]\nCARD_TYPE=4\nDEVELOPER_TYPE=13\nRESOURCE_TYPE=-1\n");
  __qv_config wild(dir);
  EXPECT_EQ(wild.GetCardType(), 0);
  EXPECT_EQ(wild.GetDeveloperType(), 0);
  EXPECT_EQ(wild.GetResourceType(), 0);
  EXPECT_STREQ(wild.GetDeveloperName(), __qv_config(restest::ScratchDir()).GetDeveloperName());
}
