// The records of the I/O device registry: one device (a camera channel with
// inputs or outputs, or a network I/O box) with 16 input and 16 output pins.
//
// Slots: 0-8 camera channels, 9-24 I/O boxes (9 + the box's place in
// "iobox.ini"). Pin ids: camera input n of channel c 60000 + 32c + n, output
// 60016 + 32c + n; box pins carry the ids of "iobox.ini".
//
// Plain values; the registry guards its list with its lock and hands out
// copies.
#pragma once

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "core/IPCamConstLite.h"

class CIODeviceRegistry;

struct IOPinInfo {
  QvString szName;     // "Input#%d" / "Output#%d"
  QvString szName4UI;  // display name
  IOSignalType eType = NormalOpen;
  DWORD dwPinID = 0;
  DWORD dwStartTime = 0;  // outputs: GetMsCount when switched on; 0 while off
  DWORD dwDuration = 0;   // outputs: ms until switched off again; 0 = no limit
};

// Where a switched output's level goes, taken under the registry's lock and
// sent after it is released.
struct OutputOrder {
  BOOL bIsIOBOX = FALSE;
  DWORD dwIOBOXID = 0;
  int cam_id = -1;
  int pin = -1;
  bool level = false;
};

struct IODevInfo {
  IODevInfo();
  // Copies carry status 0.
  IODevInfo(const IODevInfo& other);
  IODevInfo& operator=(const IODevInfo& other);

  // Switches output pin (0..15; FALSE otherwise): the level is inverted for
  // a normally closed pin, the start time set or cleared, and the level sent
  // at once through the registry that holds the record (none for a record
  // no registry made). bSync has no effect.
  BOOL SetOutput(int pin, bool on, int bSync);
  // The record part of SetOutput: FALSE for a pin outside 0..15.
  BOOL PrepareOutput(int pin, bool on, OutputOrder& order);
  // Current input / output bits from the camera monitor; refresh the counts.
  BOOL ReadInput(DWORD& value);
  BOOL ReadOutput(DWORD& value);
  BOOL ReadInputOutput(DWORD& /*iv*/, DWORD& /*ov*/, int& /*bOutputReaded*/) { return TRUE; }

  QvString szName;          // "Camera %d" (channel + 1) or "IOBox %d" (device id)
  QvString sDeviceName4UI;  // a box's DeviceName
  int cam_id = 0;           // the slot
  int outputNum = 0;
  int inputNum = 0;
  IOPinInfo DIs[16];
  IOPinInfo DOs[16];
  QvString ip_addr;
  UINT port = 0;
  DWORD userdata = 0;
  DWORD status = 0;  // input bits of the last read
  BOOL bIsIOBOX = FALSE;
  DWORD dwIOBOXID = 0;
  // The registry whose list holds the record; copies carry it, so a copy
  // switched with SetOutput needs its registry alive (the engine's lives as
  // long as the daemon).
  CIODeviceRegistry* registry = nullptr;
};
