// The point-of-sale device records the recorder defines, in the clients'
// build: the same fields in the same order.
#pragma once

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

}  // namespace clientkit
