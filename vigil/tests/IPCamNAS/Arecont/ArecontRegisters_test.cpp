/*
 * Runs the static register calls of ArecontTftpUtil against a scripted TFTP peer on loopback, then
 * checks the returned value, the request text the peer saw and the assertion log. The answer is
 * scripted before the call, which blocks until it has its result.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "IPCamNAS/Arecont/ArecontTftpUtil.h"
#include "base/QvAssert.h"
#include "support/TestRoot.h"
#include "support/TftpPeer.h"

namespace {

using vigiltest::TftpData;
using vigiltest::TftpPeer;

// A log file that does not exist also gives "", so "nothing noted" needs no file.
std::string AssertLog() {
  std::ifstream in(QvAssertLogPath());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The cameras send their last block once more after its ACK.
std::vector<vigiltest::TftpStep> Answer(const vigiltest::TftpBytes& payload) {
  return {{TftpData(1, payload)}, {TftpData(1, payload)}};
}

TEST(ArecontRegisters, ReadsOneBigEndianRegister) {
  vigiltest::CTestRoot root;
  TftpPeer camera;
  camera.Script(Answer({0x20, 0xA8}));
  // High byte first: 0x20 * 256 + 0xA8 = 8192 + 168 = 8360.
  EXPECT_EQ(8360u, ArecontTftpUtil::RegisterGet("127.0.0.1", camera.Port(), 3, 122));
  EXPECT_EQ((std::vector<std::string>{"getreg?page=3;reg=122;"}), camera.Requests());
  EXPECT_EQ("", AssertLog());
}

TEST(ArecontRegisters, AShortAnswerGivesZeroWithAnAssertionLine) {
  vigiltest::CTestRoot root;
  TftpPeer camera;
  camera.Script(Answer({0x20}));
  EXPECT_EQ(0u, ArecontTftpUtil::RegisterGet("127.0.0.1", camera.Port(), 3, 116));
  const std::string log = AssertLog();
  EXPECT_NE(std::string::npos, log.find("register 3/116: 1 bytes")) << log;
}

TEST(ArecontRegisters, WritesARegisterByItsCommand) {
  vigiltest::CTestRoot root;
  TftpPeer camera;
  camera.Script(Answer({}));
  ArecontTftpUtil::RegisterSet("127.0.0.1", camera.Port(), 6, 56, 2561);
  EXPECT_EQ((std::vector<std::string>{"setreg?page=6;reg=56;val=2561;"}), camera.Requests());
  // The write is a read request like every camera command.
  ASSERT_EQ(1u, camera.RawRequests().size());
  // Byte 1 is the low byte of the TFTP opcode: 1 is a read request, 2 would be a write request.
  EXPECT_EQ(1, camera.RawRequests()[0][1]);
}

}  // namespace
