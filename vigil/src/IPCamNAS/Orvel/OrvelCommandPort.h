// The command port of the Orvel MPEG-4 models: one 128-byte command block
// sent, one 128-byte block read back, one connection per exchange. The
// driver turns the camera's motion detection on with it, the video settings
// read and set the resolution.
//
// Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/QvString_linux.h"
#include "base/Types.h"

// The codes the recorder uses of the camera's command set.
enum : uint32_t {
  KESTRAN_IPV_MD_START = 0,
  KESTRAN_IPV_RESOLUTION = 3,
  KESTRAN_IPV_STATUS_FAIL = 82,
  KESTRAN_IPV_GET_RESOLUTION = 125,
};

// One command block; numbers little-endian as they travel. A block is
// preset with KESTRAN_IPV_STATUS_FAIL so that one never answered reads as
// failed.
union ORVEL_COMMAND_BLOCK {
  struct {
    char Name1[16];     // "Cellvision"
    uint32_t Command1;  // the code
    char Value1[64];    // the value text, NUL-terminated
    BYTE Reserved1[44];
  } request;
  struct {
    char Name2[16];     // the camera's name
    uint32_t Command2;  // the code
    uint32_t Len2;      // the data length
    BYTE Reserved2[104];  // the data (a resolution name as text)
  } reply;
  BYTE raw[128];
};
static_assert(sizeof(ORVEL_COMMAND_BLOCK) == 128, "command block");
static_assert(offsetof(ORVEL_COMMAND_BLOCK, request.Command1) == 16, "command field");
static_assert(offsetof(ORVEL_COMMAND_BLOCK, request.Value1) == 20, "value field");
static_assert(offsetof(ORVEL_COMMAND_BLOCK, reply.Len2) == 20, "reply length");
static_assert(offsetof(ORVEL_COMMAND_BLOCK, reply.Reserved2) == 24, "reply data");

enum OrvelCommandResult {
  ORVEL_COMMAND_OK,          // sent and answered
  ORVEL_COMMAND_NO_CONNECT,  // the command port did not open
  ORVEL_COMMAND_FAILED       // sending or reading failed
};

// Sends code with value (cut to 63 characters) to host:port and reads the
// reply into *block, which then holds the camera's answer, the request (a
// failed send) or the part of the reply that arrived. An unopened port
// leaves the preset block (command 82). The connect is bounded by the kit's
// connect time-out, the reply by its receive wait.
OrvelCommandResult OrvelCommandExchange(const char* host, long port, uint32_t code, const char* value,
                                        ORVEL_COMMAND_BLOCK* block);

// Asks for the camera's resolution name ("VGA", "QVGA", ...) into *name.
OrvelCommandResult OrvelReadResolution(const char* host, long port, QvString* name);
// Sets the resolution name ("VGA", "QVGA" or "QQVGA").
OrvelCommandResult OrvelWriteResolution(const char* host, long port, const char* name);
