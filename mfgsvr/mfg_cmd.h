// The 64-byte command and reply packet of the factory test station, and the
// process-wide failure code that an "ERR" reply carries.
//
// Wire layout (integers 32-bit little-endian, the board's own order):
//   0  magic[16]   "ORVEL-MFG-TEST" and NULs
//   16 command     the command code (a reply names the command it answers)
//   20 value1      commands 2 and 3: file length; replies: status kind
//   24 value2      an "ERR" reply: last_error; else 0
//   28 reserved    0
//   32 data[32]    command 1: dotted IPv4 address; replies: "ACK", "OK", "ERR"
// Single-threaded program: nothing here is locked.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MFG_PACKET_SIZE = 64;
constexpr const char* MFG_MAGIC = "ORVEL-MFG-TEST";

struct mfg_cmd {
  char magic[16];
  int32_t command;
  int32_t value1;
  int32_t value2;
  int32_t reserved;
  char data[32];
};
static_assert(sizeof(mfg_cmd) == MFG_PACKET_SIZE, "mfg_cmd is 64 bytes on the wire");
static_assert(offsetof(mfg_cmd, command) == 16 && offsetof(mfg_cmd, value1) == 20 && offsetof(mfg_cmd, value2) == 24 &&
                  offsetof(mfg_cmd, reserved) == 28 && offsetof(mfg_cmd, data) == 32,
              "mfg_cmd field offsets");

// Command codes.
enum : int32_t { MFG_CMD_DEFAULT_GW = 0, MFG_CMD_SET_IP = 1, MFG_CMD_BOOT_IMAGE = 2, MFG_CMD_LOAD_DRIVER = 3 };

// Values of last_error.
enum : int {
  MFG_ERR_MAGIC = 1,
  MFG_ERR_COMMAND = 2,
  MFG_ERR_IMAGE = 4,
  MFG_ERR_DRIVER = 5,
  MFG_ERR_MALLOC = 16,
  MFG_ERR_BIND = 17,
  MFG_ERR_ACCEPT = 18,
  MFG_ERR_CREATE = 23,
  MFG_ERR_NET = 44,
};

// 0 at start; each failure sets it and nothing clears it, so the next "ERR"
// reply carries the newest failure whatever came between.
extern int last_error;

// A received datagram as a packet: a short one counts as zero-filled, only
// the first 64 bytes of a longer one are read.
mfg_cmd DecodeMfgCmd(const unsigned char* bytes, size_t len);
// The 64 wire bytes of a packet.
void EncodeMfgCmd(const mfg_cmd& cmd, unsigned char out[MFG_PACKET_SIZE]);

// True when magic holds "ORVEL-MFG-TEST" ended by a NUL (the 16th byte is
// not looked at).
bool HasMfgMagic(const mfg_cmd& cmd);

// The acknowledgement of a command: value1 0, data "ACK".
mfg_cmd MakeMfgAck(int32_t command);
// The status of a command with result r: 0 gives value1 1 and "OK"; -1 gives
// value1 2, value2 = lastError and "ERR"; any other r gives value1 r and no
// text.
mfg_cmd MakeMfgStatus(int32_t command, int r, int lastError);
