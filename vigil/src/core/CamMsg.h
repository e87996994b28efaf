// The records of the daemon's command queue (key 4040, QvIpcKey offset 0):
// short text commands from the web commands and the archive process, and
// the daemon's replies. The queue never leaves the host, so numbers are in
// the host's byte order.
//
// A command is a message of type 1-1000 (channel index + 1 for one camera,
// 256 for all channels, the archive status 1-5 for "ARCHIVE") whose 16-byte
// text holds the command word, NUL-terminated. A reply has type 1001, above
// the range the daemon takes, and names no request: a sender takes the next
// reply in the queue. msg_type travels as the queue's own type field; the
// text is what the queue calls move.
//
// Plain data.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t CAMMSG_TEXT_SIZE = 16;
constexpr size_t CAMRCVMSG_TEXT_SIZE = 88;

// The range of command types the daemon takes, and the reply type.
constexpr long CAMMSG_TYPE_MIN = 1;
constexpr long CAMMSG_TYPE_MAX = 1000;
constexpr long CAMMSG_TYPE_ALL_CHANNELS = 256;
constexpr long CAMMSG_TYPE_REPLY = 1001;

// Owner-only unless the setting says otherwise: any account that may write
// the queue may stop the recorder with "RESTART".
constexpr unsigned int CAMMSG_QUEUE_DEFAULT_MODE = 0600;

struct CamMsg {
  int32_t msg_type;
  char msg_content[CAMMSG_TEXT_SIZE];
};
static_assert(sizeof(CamMsg) == 20, "CamMsg layout");
static_assert(offsetof(CamMsg, msg_content) == 4, "CamMsg layout");

struct CamRcvMsg {
  int32_t msg_type;
  char msg_content[CAMRCVMSG_TEXT_SIZE];
};
static_assert(sizeof(CamRcvMsg) == 92, "CamRcvMsg layout");
static_assert(offsetof(CamRcvMsg, msg_content) == 4, "CamRcvMsg layout");

// The text of a "STATUS" reply (88 bytes). All channels: one status byte per
// channel 0-8 (bytes 9-15 zero), then frame and bit rates. One channel:
// status[0] only, everything else zero.
// Status byte: bits 0-1 connection (0 disconnected, 1 connecting,
// 2 connected); 4 recording started; 16 always mode with the channel set to
// record always (+8 while it records); 32 schedule mode (+8 while the
// schedule's operation is one of 1-5); 64 the disk is behind: the channel
// drops pictures its queue cannot hold.
struct CamStatusReply {
  uint8_t status[16];
  float framerate[9];  // frames per second
  float bitrate[9];    // kilobits per second
};
static_assert(sizeof(CamStatusReply) == CAMRCVMSG_TEXT_SIZE, "STATUS reply layout");
static_assert(offsetof(CamStatusReply, framerate) == 16, "STATUS reply layout");
static_assert(offsetof(CamStatusReply, bitrate) == 52, "STATUS reply layout");

constexpr uint8_t CAMSTATUS_RECORDING = 4;
constexpr uint8_t CAMSTATUS_ACTIVE = 8;
constexpr uint8_t CAMSTATUS_MODE_ALWAYS = 16;
constexpr uint8_t CAMSTATUS_MODE_SCHEDULE = 32;
constexpr uint8_t CAMSTATUS_DISK_BEHIND = 64;

// The text of a "CPUMEM" reply (16 bytes are sent).
struct CamCpuMemReply {
  float cpu;          // percent
  uint32_t memTotal;  // kB
  uint32_t memFree;   // kB
  uint8_t zero[4];
};
static_assert(sizeof(CamCpuMemReply) == CAMMSG_TEXT_SIZE, "CPUMEM reply layout");
static_assert(offsetof(CamCpuMemReply, memTotal) == 4 && offsetof(CamCpuMemReply, memFree) == 8, "CPUMEM reply layout");

// The text of a "DISKSTATUS" reply (88 bytes): the record store's last look
// at its volumes, for a console tool.
struct CamDiskReply {
  int32_t outcome;   // of the storage check: 0 a volume takes recordings, 1 the system's file
                     // system unreadable, 2 no usable volume, 3 space low, 4 space exhausted,
                     // 5 not checked yet
  int32_t diskFull;  // 1 while recording is stopped for the disks
  int32_t state;     // of the volume below: 0 usable, 1 missing, 2 on the system's own file
                     // system, 3 not writable, 4 the system's file system unreadable, -1 unchecked
  char volume[76];   // the current volume, else the first refused one; NUL-terminated, cut to fit
};
static_assert(sizeof(CamDiskReply) == CAMRCVMSG_TEXT_SIZE, "DISKSTATUS reply layout");
