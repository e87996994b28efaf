// STAND-IN: the camera's command-block protocol (the MPEG-4 stream protocol) replaces this file.
#include "IPCamNAS/Orvel/OrvelCommandPort.h"

OrvelCommandResult OrvelReadResolution(const char*, long, QvString*) { return ORVEL_COMMAND_NO_CONNECT; }
OrvelCommandResult OrvelWriteResolution(const char*, long, const char*) { return ORVEL_COMMAND_NO_CONNECT; }
