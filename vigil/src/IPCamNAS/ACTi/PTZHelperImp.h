// The flat interface of the ACTi PTZ script library: devices opened from a
// protocol script and closed again, the bytes of a command, the protocol
// script of an ACTi PTZ type, and the listings of the script's categories,
// commands and the known vendors' protocols.
//
// Texts returned by PTZGetStringURL, PTZEnumerate and PTZEnumerateProtocol
// lie in a buffer of the calling thread, valid until its next call of the
// same function; a listing is cut at a whole entry to fit 256 characters.
//
// A device is used by one thread at a time; the functions without a device
// may run on any thread.
#pragma once

#include "IPCamNAS/ACTi/cPTZ.h"
#include "base/Types.h"

struct PTZInfo {
  DWORD dwAddrID;
  DWORD dwMode;  // PTZ_POST_MODE
  char caVender[32];
  char caProtocol[32];
  char caFilename[512];
  char caServerIP[32];
  DWORD dwPort;
  char caAccount[16];
  char caPassword[16];
};

enum PTZ_ENUMERATE {
  PTZ_ENUM_CATEGORY = 1,
  PTZ_ENUM_COMMAND = 2,
  PTZ_ENUM_VENDER = 3,
  PTZ_ENUM_PROTOCOL = 4,
  PTZ_ENUM_PANEL = 5
};

const char* PTZGetVerstion();
BOOL PTZStartup();
BOOL PTZCleanup();
// A new device for the record's script, address and account; never null.
cPTZ* PTZOpenInterfaceWithFile(const PTZInfo* info);
cPTZ* PTZOpenInterface(const char* fileName, const char* serverIP, const char* account, const char* password,
                       int postMode, DWORD addrId);
// Closes and deletes the device; null is accepted. TRUE.
BOOL PTZCloseInterface(cPTZ* handle);
// The bytes of the command's first script line with those parameters and
// their count; null for a null handle or no such line.
const BYTE* PTZGetString(cPTZ* handle, const char* command, int param1, int param2, DWORD* len);
const BYTE* PTZSendCommand(cPTZ* handle, const char* command, int param1, int param2, DWORD* len);
// The same bytes as upper-case hexadecimal text; null without bytes.
const char* PTZGetStringURL(cPTZ* handle, const char* command, int param1, int param2, DWORD* len);
void PTZSetServerHandle(cPTZ* handle, void* server);
int PTZGetMousePTZ(cPTZ* handle);

// ACTi PTZ types 1-14: "/etc/ACTiPTZProtocol/<script>" into filename (at
// least 64 bytes), TRUE; any other type: an empty path, FALSE.
BOOL PTZGetProtocolFileActi(int type, char* filename);
const char* PTZGetProtocolNameActi(int type);
int PTZGetProtocolCount();
const char* PTZGetProtocolName(int type);
BOOL PTZGetProtocolFile(int type, char* filename);
// "<count>,<protocol>,..." of the first vendor whose name begins with
// vender; null when none.
const char* PTZEnumerateProtocol(const char* vender, DWORD* len);
const char* PTZEnumerate(cPTZ* handle, int kind, DWORD* len);
