// The point-of-sale device records the recorder defines, in the clients'
// build: the same fields in the same order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"

namespace clientkit {

// A camera showing a POS device's text; the rectangle is in thousandths of
// the picture (0 to 1000), used when bUseDefault is 0.
struct ECamera_Association {
  DWORD CameraId = 0;
  BOOL bUseDefault = 1;
  DWORD left = 0;
  DWORD top = 0;
  DWORD right = 0;
  DWORD bottom = 0;
};

struct EPOS_Setting {
  std::vector<ECamera_Association> vAssociation;
  DWORD PosId = 0;
  QvString Status;  // "OK" in use; any other text counts as removed
  QvString Name;
  QvString IP;
  int Port = 0;
  BOOL bActive = 0;
  BOOL bShowOSD = 0;
  BOOL bDisplayTimeout = 0;
  int DisplayTimeout = 0;
  BOOL bRecord = 0;
  int ScrollDelayTime = 0;
  QvString TagFilterName;
  QvString SerialBoxType;
  QvString Baudrate;
  QvString DataBits;
  QvString Parity;
  QvString StopBits;
  QvString DataSourceType;
  QvString FlowControl;
  QvString FIFOStatus;
};

// Fetches the next block of a settings reply: exactly length bytes.
typedef std::function<bool(int length, std::string& block)> PosBlockReader;

// The device list of a POS settings reply (both servers send it alike):
// count device blocks, the first length bytes long, each followed by its
// "Association-Count:" camera blocks; every block names the length of the
// next in its own "Content-Length:". Each device starts as initial. false
// when a count is negative or above maxCount, or a read fails; settings
// holds what was read until then.
bool ReadPosSettingBlocks(int count, int length, const EPOS_Setting& initial, int maxCount, const PosBlockReader& read,
                          std::vector<EPOS_Setting>& settings);

}  // namespace clientkit
