#include "mfg_cmd.h"

#include <cstring>

int last_error = 0;

namespace {

int32_t ReadLe32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void WriteLe32(unsigned char* p, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

mfg_cmd Blank(int32_t command) {
  mfg_cmd cmd;
  std::memset(&cmd, 0, sizeof(cmd));
  std::strncpy(cmd.magic, MFG_MAGIC, sizeof(cmd.magic));
  cmd.command = command;
  return cmd;
}

}  // namespace

mfg_cmd DecodeMfgCmd(const unsigned char* bytes, size_t len) {
  unsigned char raw[MFG_PACKET_SIZE] = {};
  if (bytes != nullptr) std::memcpy(raw, bytes, len < sizeof(raw) ? len : sizeof(raw));
  mfg_cmd cmd;
  std::memcpy(cmd.magic, raw, sizeof(cmd.magic));
  cmd.command = ReadLe32(raw + 16);
  cmd.value1 = ReadLe32(raw + 20);
  cmd.value2 = ReadLe32(raw + 24);
  cmd.reserved = ReadLe32(raw + 28);
  std::memcpy(cmd.data, raw + 32, sizeof(cmd.data));
  return cmd;
}

void EncodeMfgCmd(const mfg_cmd& cmd, unsigned char out[MFG_PACKET_SIZE]) {
  std::memcpy(out, cmd.magic, sizeof(cmd.magic));
  WriteLe32(out + 16, cmd.command);
  WriteLe32(out + 20, cmd.value1);
  WriteLe32(out + 24, cmd.value2);
  WriteLe32(out + 28, cmd.reserved);
  std::memcpy(out + 32, cmd.data, sizeof(cmd.data));
}

bool HasMfgMagic(const mfg_cmd& cmd) {
  const size_t n = std::strlen(MFG_MAGIC);
  return std::memcmp(cmd.magic, MFG_MAGIC, n) == 0 && cmd.magic[n] == '\0';
}

mfg_cmd MakeMfgAck(int32_t command) {
  mfg_cmd cmd = Blank(command);
  std::strcpy(cmd.data, "ACK");
  return cmd;
}

mfg_cmd MakeMfgStatus(int32_t command, int r, int lastError) {
  mfg_cmd cmd = Blank(command);
  if (r == 0) {
    cmd.value1 = 1;
    std::strcpy(cmd.data, "OK");
  } else if (r == -1) {
    cmd.value1 = 2;
    cmd.value2 = lastError;
    std::strcpy(cmd.data, "ERR");
  } else {
    cmd.value1 = r;
  }
  return cmd;
}
