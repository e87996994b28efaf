// Shared pieces of the Hunt tests: a connection record for the fake camera,
// a fixture with the kit's short timings and a fake camera, and a waiting
// helper.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "IPCamNAS/Hunt/HuntFake.h"
#include "core/IPCamConstLite.h"
#include "support/TestRoot.h"
#include "support/camkit/CameraRecord.h"
#include "support/camkit/ShortTimings.h"

namespace hunttest {

inline LITE_CONNECT_PARAM Record(const char* model, long port, long channel = 1, long id = 0) {
  LITE_CONNECT_PARAM p = camkittest::LoopbackCamera(model, port, LITE_MANUFACTORER_HUNT);
  strcpy(p.CameraName, "Hunt");
  p.Channel = channel;
  p.ID = id;
  return p;
}

inline bool WaitUntil(const std::function<bool()>& cond, int ms = 5000) {
  const uint64_t end = NowMs() + static_cast<uint64_t>(ms);
  while (!cond()) {
    if (NowMs() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class HuntTest : public ::testing::Test {
 protected:
  vigiltest::CTestRoot m_root;
  CCamTimingOverride m_timing{ShortTimings()};
  CHuntFakeCamera m_cam;
};

}  // namespace hunttest
