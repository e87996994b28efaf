// System V queue calls: message cutting, type selection, exclusive creation.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/SysVQueue_linux.h"
#include "support/TestRoot.h"

namespace {

class SysVQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, QvSysVQueueGet(root.IpcKeyBase() + 1, TRUE, 0600, &id)); }
  void TearDown() override { QvSysVQueueRemove(id); }
  vigiltest::CTestRoot root;
  int id = -1;
};

TEST_F(SysVQueueTest, LongMessagesAreCutAndStillTakenOff) {
  std::string big(100, 'x');
  big.replace(0, 6, "STATUS");
  ASSERT_EQ(0, QvSysVQueueSend(id, 5, big.data(), big.size(), TRUE));
  char text[16];
  long type = 0;
  size_t got = 0;
  ASSERT_EQ(0, QvSysVQueueReceive(id, -1000, text, sizeof(text), TRUE, &type, &got));
  EXPECT_EQ(5, type);
  EXPECT_EQ(16u, got);
  EXPECT_EQ("STATUSxxxxxxxxxx", std::string(text, 16));
  EXPECT_EQ(0, QvSysVQueueCount(id));
  EXPECT_EQ(ENOMSG, QvSysVQueueReceive(id, 0, text, sizeof(text), TRUE, &type, &got));
}

TEST_F(SysVQueueTest, ANegativeSelectionTakesTheLowestTypeUpToItsLimit) {
  for (long type : {256L, 3L, 1001L, 1L}) {
    std::string t = std::to_string(type);
    ASSERT_EQ(0, QvSysVQueueSend(id, type, t.data(), t.size(), TRUE));
  }
  long order[3] = {};
  char text[16];
  for (long& type : order) ASSERT_EQ(0, QvSysVQueueReceive(id, -1000, text, sizeof(text), TRUE, &type, nullptr));
  EXPECT_EQ(1, order[0]);
  EXPECT_EQ(3, order[1]);
  EXPECT_EQ(256, order[2]);
  EXPECT_EQ(ENOMSG, QvSysVQueueReceive(id, -1000, text, sizeof(text), TRUE, nullptr, nullptr)) << "1001 stays";
  EXPECT_EQ(1, QvSysVQueueCount(id));
}

TEST_F(SysVQueueTest, BadSendsAndExclusiveCreationFail) {
  char text[4] = "abc";
  EXPECT_EQ(EINVAL, QvSysVQueueSend(id, 0, text, sizeof(text), TRUE));
  EXPECT_EQ(EINVAL, QvSysVQueueSend(id, 1, text, QV_SYSV_MAX_TEXT + 1, TRUE));
  int other = -1;
  EXPECT_EQ(EEXIST, QvSysVQueueGet(root.IpcKeyBase() + 1, TRUE, 0600, &other, TRUE));
  EXPECT_EQ(0, QvSysVQueueGet(root.IpcKeyBase() + 1, FALSE, 0, &other));
  EXPECT_EQ(id, other);
}

}  // namespace
