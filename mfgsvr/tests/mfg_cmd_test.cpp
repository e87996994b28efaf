#include "mfg_cmd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Bytes(const mfg_cmd& cmd) {
  unsigned char wire[MFG_PACKET_SIZE];
  EncodeMfgCmd(cmd, wire);
  return std::string(reinterpret_cast<char*>(wire), sizeof(wire));
}

// 64 bytes written out by hand: magic, four little-endian words, data.
std::string Wire(const std::string& magic16, const std::string& words16, const std::string& data) {
  std::string out = magic16 + words16 + data;
  out.resize(64, '\0');
  return out;
}

const std::string kMagic("ORVEL-MFG-TEST\0\0", 16);

TEST(MfgCmd, RepliesAreLaidOutByteForByte) {
  struct Case {
    const char* name;
    mfg_cmd reply;
    std::string wire;
  };
  const std::vector<Case> cases = {
      {"ack", MakeMfgAck(2), Wire(kMagic, std::string(16, '\0').replace(0, 1, "\x02"), "ACK")},
      {"ok", MakeMfgStatus(3, 0, 44), Wire(kMagic, std::string("\x03\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0", 16), "OK")},
      {"err carries the code", MakeMfgStatus(7, -1, 0x12345678),
       Wire(kMagic, std::string("\x07\0\0\0\x02\0\0\0\x78\x56\x34\x12\0\0\0\0", 16), "ERR")},
      {"other result", MakeMfgStatus(0x01020304, 5, 9),
       Wire(kMagic, std::string("\x04\x03\x02\x01\x05\0\0\0\0\0\0\0\0\0\0\0", 16), "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Bytes(c.reply), c.wire);
  }
}

TEST(MfgCmd, DatagramsOfAnyLengthReadAsOnePacket) {
  std::string full = Wire(kMagic, std::string("\x02\0\0\0\xFF\xFF\xFF\xFF\0\0\0\0\0\0\0\0", 16), std::string(32, 'D'));
  struct Case {
    size_t len;
    int32_t command;
    int32_t value1;
    std::string data;  // up to the first NUL, within 32 bytes
  };
  const std::vector<Case> cases = {
      {0, 0, 0, ""},
      {1, 0, 0, ""},
      {20, 2, 0, ""},
      {63, 2, -1, std::string(31, 'D')},
      {64, 2, -1, std::string(32, 'D')},
      {200, 2, -1, std::string(32, 'D')},
  };
  const std::string longer = full + std::string(136, '\xEE');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.len);
    const mfg_cmd cmd = DecodeMfgCmd(reinterpret_cast<const unsigned char*>(longer.data()), c.len);
    EXPECT_EQ(cmd.command, c.command);
    EXPECT_EQ(cmd.value1, c.value1);
    EXPECT_EQ(cmd.value2, 0);
    EXPECT_EQ(std::string(cmd.data, 32).substr(0, std::string(cmd.data, 32).find('\0')), c.data);
    EXPECT_EQ(HasMfgMagic(cmd), c.len >= 15);
  }
}

TEST(MfgCmd, MagicIsTheTextEndedByItsNul) {
  struct Case {
    std::string magic16;
    bool ok;
  };
  const std::vector<Case> cases = {
      {kMagic, true},
      {std::string("ORVEL-MFG-TEST\0X", 16), true},  // the 16th byte is not read
      {std::string("ORVEL-MFG-TESTX\0", 16), false},
      {"ORVEL-MFG-TESTXY", false},  // no NUL at all
      {std::string("ORVEL-MFG-TES\0\0\0", 16), false},
      {std::string("orvel-mfg-test\0\0", 16), false},
      {std::string(16, '\0'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magic16);
    const std::string wire = Wire(c.magic16, std::string(16, '\0'), "");
    EXPECT_EQ(HasMfgMagic(DecodeMfgCmd(reinterpret_cast<const unsigned char*>(wire.data()), wire.size())), c.ok);
  }
}

}  // namespace
