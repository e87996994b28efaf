#include "core/IPCamStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "CoreTestUtil.h"
#include "support/TestRoot.h"

namespace {

class StatusTest : public ::testing::Test {
 protected:
  vigiltest::CTestRoot root_;
  NVRStatusInfo status_;
};

TEST_F(StatusTest, FreshTableDefaults) {
  for (long ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    EXPECT_EQ(status_.GetReconnectStatus(ch), qvReconnectInit);
    EXPECT_EQ(status_.GetConnectionStatus(ch), qvCamDisconnect);
    EXPECT_EQ(status_.GetPTZCapabilty(ch), 0u);
    EXPECT_EQ(status_.GetDualStreamingConnectionStatus(kDUAL_STREAM_QCIF, ch), qvCamDisconnect);
    EXPECT_EQ(status_.GetDualStreamingConnectionStatus(kDUAL_STREAM_CIF, ch), qvCamDisconnect);
    EXPECT_FALSE(status_.GetSubstreamingEnable(ch));
  }
  int di[NUM_OF_IO_SLOTS], dout[NUM_OF_IO_SLOTS];
  ASSERT_TRUE(status_.GetAllDINum(di));
  ASSERT_TRUE(status_.GetAllDONum(dout));
  for (int s = 0; s < NUM_OF_IO_SLOTS; ++s) EXPECT_EQ(di[s] + dout[s], 0);
  EXPECT_EQ(coretest::AssertLines(), 0);
}

TEST_F(StatusTest, StoresAndCopiesAll) {
  status_.UpdateReconnectStatus(8, qvReconnectFail);
  status_.UpdateConnectionStatus(0, qvCamConnected);
  status_.UpdateConnectionStatus(8, qvCamConnecting);
  status_.UpdatePTZCapabilty(3, qvPTZEnable | qvPTZPreset);
  status_.UpdateDINum(24, 4);
  status_.UpdateDONum(9, 2);
  status_.UpdateDualStreamingConnectionStatus(kDUAL_STREAM_CIF, 2, qvCamConnected);
  status_.UpdateDualStreamingReconnectStatus(kDUAL_STREAM_QCIF, 2, qvReconnectLost);
  status_.UpdateSubstreamingEnable(5, TRUE);

  EXPECT_EQ(status_.GetReconnectStatus(8), qvReconnectFail);
  EXPECT_EQ(status_.GetPTZCapabilty(3), 65u);
  EXPECT_EQ(status_.GetDINum(24), 4);
  EXPECT_EQ(status_.GetDONum(9), 2);
  EXPECT_EQ(status_.GetDualStreamingConnectionStatus(kDUAL_STREAM_CIF, 2), qvCamConnected);
  EXPECT_EQ(status_.GetDualStreamingConnectionStatus(kDUAL_STREAM_QCIF, 2), qvCamDisconnect);
  EXPECT_TRUE(status_.GetSubstreamingEnable(5));

  IPCamStatus all[MAX_NUM_OF_IPCAM];
  ASSERT_TRUE(status_.GetAllConnectionStatus(all));
  EXPECT_EQ(all[0], qvCamConnected);
  EXPECT_EQ(all[1], qvCamDisconnect);
  EXPECT_EQ(all[8], qvCamConnecting);
  DWORD caps[MAX_NUM_OF_IPCAM];
  ASSERT_TRUE(status_.GetAllPTZCapabilty(caps));
  EXPECT_EQ(caps[3], 65u);
  EXPECT_EQ(coretest::AssertLines(), 0);
}

TEST_F(StatusTest, OutOfRangeWritesOneAssertLineAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"GetReconnectStatus(9)", [&] { EXPECT_EQ(status_.GetReconnectStatus(9), qvReconnectInit); }},
      {"GetReconnectStatus(-1)", [&] { EXPECT_EQ(status_.GetReconnectStatus(-1), qvReconnectInit); }},
      {"UpdateReconnectStatus(9)", [&] { status_.UpdateReconnectStatus(9, qvReconnectOK); }},
      {"GetConnectionStatus(9)", [&] { EXPECT_EQ(status_.GetConnectionStatus(9), qvCamDisconnect); }},
      {"UpdateConnectionStatus(-5)", [&] { status_.UpdateConnectionStatus(-5, qvCamConnected); }},
      {"GetPTZCapabilty(9)", [&] { EXPECT_EQ(status_.GetPTZCapabilty(9), 0u); }},
      {"UpdatePTZCapabilty(9)", [&] { status_.UpdatePTZCapabilty(9, 1); }},
      {"GetDINum(25)", [&] { EXPECT_EQ(status_.GetDINum(25), 0); }},
      {"GetDONum(-1)", [&] { EXPECT_EQ(status_.GetDONum(-1), 0); }},
      {"UpdateDINum(25)", [&] { status_.UpdateDINum(25, 3); }},
      {"UpdateDONum(25)", [&] { status_.UpdateDONum(25, 3); }},
      {"4CIF connection", [&] { status_.UpdateDualStreamingConnectionStatus(kDUAL_STREAM_4CIF, 0, qvCamConnected); }},
      {"NONE reconnect", [&] { status_.UpdateDualStreamingReconnectStatus(kDUAL_STREAM_NONE, 0, qvReconnectOK); }},
      {"CIF channel 9", [&] { status_.UpdateDualStreamingConnectionStatus(kDUAL_STREAM_CIF, 9, qvCamConnected); }},
      {"get 4CIF", [&] { EXPECT_EQ(status_.GetDualStreamingConnectionStatus(kDUAL_STREAM_4CIF, 0), qvCamDisconnect); }},
  };
  int lines = coretest::AssertLines();
  for (const Case& c : cases) {
    c.call();
    EXPECT_EQ(coretest::AssertLines(), lines + 1) << c.what;
    lines = coretest::AssertLines();
  }
  EXPECT_EQ(status_.GetDINum(24), 0);
  EXPECT_EQ(status_.GetDualStreamingConnectionStatus(kDUAL_STREAM_QCIF, 0), qvCamDisconnect);
  EXPECT_EQ(status_.GetDualStreamingConnectionStatus(kDUAL_STREAM_CIF, 0), qvCamDisconnect);
}

TEST_F(StatusTest, SilentAndNullCases) {
  int lines = coretest::AssertLines();
  status_.UpdateSubstreamingEnable(12, TRUE);
  EXPECT_FALSE(status_.GetSubstreamingEnable(12));
  EXPECT_FALSE(status_.GetSubstreamingEnable(-1));
  EXPECT_FALSE(status_.GetAllConnectionStatus(nullptr));
  EXPECT_FALSE(status_.GetAllPTZCapabilty(nullptr));
  EXPECT_FALSE(status_.GetAllDINum(nullptr));
  EXPECT_FALSE(status_.GetAllDONum(nullptr));
  EXPECT_EQ(coretest::AssertLines(), lines);
}

// Writers and readers on several threads; under the sanitizers no race.
TEST_F(StatusTest, ConcurrentWritersAndReaders) {
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) {
      status_.UpdateConnectionStatus(i % 9, static_cast<IPCamStatus>(i % 3));
      status_.UpdateDualStreamingConnectionStatus(kDUAL_STREAM_QCIF, i % 9, qvCamConnected);
    }
    stop = true;
  });
  int bad = 0;
  while (!stop) {
    IPCamStatus all[MAX_NUM_OF_IPCAM];
    status_.GetAllConnectionStatus(all);
    for (IPCamStatus s : all) bad += s < qvCamDisconnect || s > qvCamConnected;
  }
  writer.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
