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

#include <string>
#include <vector>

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

enum PTZ_COMMAND {
  PTZ_COMMAND_INIT = 1,
  PTZ_MOVE_LEFT = 2,
  PTZ_MOVE_RIGHT = 3,
  PTZ_MOVE_UP = 4,
  PTZ_MOVE_DOWN = 5,
  PTZ_MOVE_STOP = 6,
  PTZ_MOVE_HOME = 7,
  PTZ_OSD_ON = 8,
  PTZ_OSD_OFF = 9,
  PTZ_OSD_UP = 10,
  PTZ_OSD_DOWN = 11,
  PTZ_OSD_LEFT = 12,
  PTZ_OSD_RIGHT = 13,
  PTZ_OSD_LEAVE = 14,
  PTZ_OSD_STOP = 15,
  PTZ_OSD_ENTER = 16,
  PTZ_FOCUS_IN = 17,
  PTZ_FOCUS_OUT = 18,
  PTZ_FOCUS_STOP = 19,
  PTZ_IRIS_OPEN = 20,
  PTZ_IRIS_CLOSE = 21,
  PTZ_IRIS_STOP = 22,
  PTZ_IRIS_AUTO = 23,
  PTZ_PRESET_SET = 24,
  PTZ_PRESET_GOTO = 25,
  PTZ_PRESET_CLEAR = 26,
  PTZ_PRSSET_TOUR = 27,
  PTZ_ZOOM_IN = 28,
  PTZ_ZOOM_OUT = 29,
  PTZ_ZOOM_STOP = 30,
  PTZ_BLC_ON = 31,
  PTZ_BLC_OFF = 32,
  PTZ_DAYNIGHT_ON = 33,
  PTZ_DAYNIGHT_OFF = 34,
  PTZ_DAYNIGHT_AUTO_ON = 35,
  PTZ_DAYNIGHT_AUTO_OFF = 36,
  PTZ_MOVE_UPLEFT = 37,
  PTZ_MOVE_UPRIGHT = 38,
  PTZ_MOVE_DOWNLEFT = 39,
  PTZ_MOVE_DOWNRIGHT = 40
};

const char* PTZGetVerstion();
BOOL PTZStartup();
BOOL PTZCleanup();
// A new device for the record's script, address and account; never null.
cPTZ* PTZOpenInterfaceWithFile(const PTZInfo* info);
cPTZ* PTZOpenInterface(const char* fileName, const char* serverIP, const char* account, const char* password,
                       int postMode, DWORD addrId);
// Devices described by vendor and protocol alone are not available: null.
cPTZ* PTZOpenInterface(const PTZInfo* info);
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

// Addresses of commands sent as URLs are not available: FALSE.
BOOL PTZGetURL(cPTZ* handle, const char* command, int param1, int param2);
// "http://<server>/cgi-bin/mpeg4?USER=..&PWD=..&SERIAL_HEX=<command>" in a
// buffer of the calling thread, account, password and command
// percent-encoded; null for a missing text, a server address that would
// change the address's host (blanks, '/', '?', '#', '@', '%', '&',
// controls) or a result over 1023 characters.
const char* GetURLCommand(const char* serverIP, const char* account, const char* password, const char* hexCommand);

// The PTZ operations by PTZ_COMMAND hand the script's command names to the
// device's post step, which sends nothing in this system (the ACTi driver
// sends script bytes itself); each answers 0, also for a null handle.
int PTZMove(cPTZ* handle, int command, int param1, int param2);
int PTZPantilt(cPTZ* handle, int command, int param1, int param2);
int PTZBLC(cPTZ* handle, int command, int param1, int param2);
int PTZDayNight(cPTZ* handle, int command, int param1, int param2);
int PTZPreset(cPTZ* handle, int command, int param1, int param2);
int PTZIris(cPTZ* handle, int command, int param1, int param2);
int PTZFocus(cPTZ* handle, int command, int param1, int param2);
int PTZOSD(cPTZ* handle, int command, int param1, int param2);
int PTZZoom(cPTZ* handle, int command, int param1, int param2);

// The command names an operation hands to the post step, in order, after
// lastCommand (the device's last command answered; null: none). Empty for
// a command the operation does not know.
enum class PTZOperation { Move, Pantilt, BLC, DayNight, Preset, Iris, Focus, OSD, Zoom };
std::vector<std::string> PTZOperationCommands(PTZOperation operation, int command, const char* lastCommand);
