#include "clientkit/net/PosSetting.h"

#include "clientkit/net/HeaderOptions.h"

namespace clientkit {

namespace {

// An unsigned field; what it was when the key is missing.
DWORD Number(const char* b, const char* key, DWORD value) {
  GetOptionAsDWORD(b, key, value);
  return value;
}

void ParseDevice(const char* b, EPOS_Setting& pos) {
  GetOptionAsDWORD(b, "PosId:", pos.PosId);
  GetOptionAsString(b, "Status:", pos.Status);
  GetOptionAsStringLine(b, "Name:", pos.Name);
  GetOptionAsString(b, "IP:", pos.IP);
  pos.Port = static_cast<int>(Number(b, "Port:", static_cast<DWORD>(pos.Port)));
  GetOptionAsBOOL(b, "bActive:", pos.bActive);
  GetOptionAsBOOL(b, "bShowOSD:", pos.bShowOSD);
  pos.DisplayTimeout = static_cast<int>(Number(b, "DisplayTimeout:", static_cast<DWORD>(pos.DisplayTimeout)));
  GetOptionAsBOOL(b, "bDisplayTimeout:", pos.bDisplayTimeout);
  GetOptionAsBOOL(b, "bRecord:", pos.bRecord);
  pos.ScrollDelayTime = static_cast<int>(Number(b, "ScrollDelayTime:", static_cast<DWORD>(pos.ScrollDelayTime)));
  GetOptionAsStringLine(b, "TagFilterName:", pos.TagFilterName);
  GetOptionAsStringLine(b, "SerialBoxType:", pos.SerialBoxType);
  GetOptionAsString(b, "Baudrate:", pos.Baudrate);
  GetOptionAsString(b, "DataBits:", pos.DataBits);
  GetOptionAsString(b, "Parity:", pos.Parity);
  GetOptionAsString(b, "StopBits:", pos.StopBits);
  GetOptionAsString(b, "DataSourceType:", pos.DataSourceType);
  GetOptionAsString(b, "FlowControl:", pos.FlowControl);
  GetOptionAsString(b, "FIFOStatus:", pos.FIFOStatus);
}

void ParseAssociation(const char* b, ECamera_Association& a) {
  GetOptionAsDWORD(b, "CameraId:", a.CameraId);
  GetOptionAsBOOL(b, "bUseDefault:", a.bUseDefault);
  GetOptionAsDWORD(b, "Top:", a.top);
  GetOptionAsDWORD(b, "Bottom:", a.bottom);
  GetOptionAsDWORD(b, "Left:", a.left);
  GetOptionAsDWORD(b, "Right:", a.right);
}

}  // namespace

bool ReadPosSettingBlocks(int count, int length, const EPOS_Setting& initial, int maxCount, const PosBlockReader& read,
                          std::vector<EPOS_Setting>& settings) {
  if (count < 0 || count > maxCount) return false;
  for (int i = 0; i < count; ++i) {
    EPOS_Setting pos = initial;
    if (length > 0) {
      std::string block;
      if (!read(length, block)) return false;
      ParseDevice(block.c_str(), pos);
      // The next length comes from the block's own trailer, with or
      // without associations: a block lacking the count still chains on.
      int assoc = 0;
      GetOptionAsInt(block.c_str(), "Association-Count:", assoc);
      if (assoc < 0 || assoc > maxCount) return false;
      length = 0;
      GetOptionAsInt(block.c_str(), "Content-Length:", length);
      for (int k = 0; k < assoc; ++k) {
        if (length <= 0) continue;
        std::string ab;
        if (!read(length, ab)) return false;
        ECamera_Association a;
        ParseAssociation(ab.c_str(), a);
        pos.vAssociation.push_back(a);
        length = 0;
        GetOptionAsInt(ab.c_str(), "Content-Length:", length);
      }
    }
    settings.push_back(pos);
  }
  return true;
}

}  // namespace clientkit
