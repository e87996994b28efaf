// A register read takes the register from the first two bytes of whatever
// the camera answers; anything but two bytes is also noted in the assertion
// log.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "IPCamNAS/Arecont/ArecontTftpUtil.h"
#include "base/QvAssert.h"
#include "support/TestRoot.h"
#include "support/TftpPeer.h"

namespace arecontreplytest {

using vigiltest::TftpBytes;
using vigiltest::TftpData;
using vigiltest::TftpPeer;

std::string AssertLog() {
  std::ifstream in(QvAssertLogPath());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ArecontRegisterReply, TheValueIsTheFirstTwoBytesOfAnyAnswer) {
  struct Case {
    const char* what;
    TftpBytes payload;
    unsigned value;
    const char* noted;  // assertion line, or "" for none
  } cases[] = {
      {"two bytes", {0x20, 0xA8}, 8360, ""},
      {"the largest register value", {0xFF, 0xFF}, 65535, ""},
      {"three bytes", {0x20, 0xA8, 0x01}, 8360, "register 3/116: 3 bytes"},
      {"a long answer", TftpBytes(100, 0x27), 0x2727, "register 3/116: 100 bytes"},
      {"one byte", {0x20}, 0, "register 3/116: 1 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vigiltest::CTestRoot root;
    TftpPeer camera;
    // The cameras send their last block once more after its ACK.
    camera.Script({{TftpData(1, c.payload)}, {TftpData(1, c.payload)}});
    EXPECT_EQ(c.value, ArecontTftpUtil::RegisterGet("127.0.0.1", camera.Port(), 3, 116));
    const std::string log = AssertLog();
    if (*c.noted) {
      EXPECT_NE(std::string::npos, log.find(c.noted)) << log;
    } else {
      EXPECT_EQ("", log);
    }
  }
}

}  // namespace arecontreplytest
