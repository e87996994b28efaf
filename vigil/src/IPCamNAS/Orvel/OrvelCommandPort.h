// The resolution exchange of the Orvel MPEG-4 models over their command
// port (one command block each way).
//
// Stateless; any thread.
#pragma once

#include "base/QvString_linux.h"
#include "base/Types.h"

enum OrvelCommandResult {
  ORVEL_COMMAND_OK,          // sent and answered
  ORVEL_COMMAND_NO_CONNECT,  // the command port did not open
  ORVEL_COMMAND_FAILED       // sending or reading failed
};

// Asks for the camera's resolution name ("VGA", "QVGA", ...) into *name.
OrvelCommandResult OrvelReadResolution(const char* host, long port, QvString* name);
// Sets the resolution name ("VGA", "QVGA" or "QQVGA").
OrvelCommandResult OrvelWriteResolution(const char* host, long port, const char* name);
