// A recorder's I/O devices (cameras with digital inputs and outputs, I/O
// boxes) and their pins, as the viewer keeps them per recorder.
//
// Records only: the owning CRemoteServer's m_IOLock guards its device list
// and both pin lists; the manager's lock is held around polling and
// switching, which send requests through the server's QVSP client.
#pragma once

#include <cstdint>
#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"

namespace vistel {

class CRemoteServer;

// Pins per direction a device record holds.
constexpr int kMaxIOPins = 160;

class RemoteIODevice {
 public:
  RemoteIODevice()
      : m_InputNames(kMaxIOPins), m_OutputNames(kMaxIOPins), m_InputIds(kMaxIOPins), m_OutputIds(kMaxIOPins) {}

  // Polls the device's four masks into the record; false when the request
  // failed (the masks then stay).
  bool QueryPinState(DWORD* inputStatus = nullptr, DWORD* outputStatus = nullptr, DWORD* inputEnable = nullptr,
                     DWORD* outputEnable = nullptr);
  // Switches output pin number pin; its status bit follows whatever the
  // request's result.
  void ForceOutput(int pin, bool on);

  CRemoteServer* m_pOwner = nullptr;
  QvString m_strName;
  int m_nInputCount = 0;
  int m_nOutputCount = 0;
  std::vector<QvString> m_InputNames;
  std::vector<QvString> m_OutputNames;
  std::vector<QvString> m_InputIds;
  std::vector<QvString> m_OutputIds;
  uint32_t m_dwOutputAccess = 0;  // bit n: the user may switch output pin n
  uint32_t m_dwInputStatus = 0;
  uint32_t m_dwOutputStatus = 0;
  uint32_t m_dwInputEnable = 0xFFFFFFFFu;  // bit n: input pin n exists
  uint32_t m_dwOutputEnable = 0xFFFFFFFFu;
  DWORD m_dwModuleId = 0;
};

struct RemoteIOPin {
  int nDevice = 0;  // index in the server's device list
  int nKey = 0;     // decimal value of the pin's identifier text
  int nPin = 0;     // bit position in the device's masks, 0-31
  QvString strName;
  int nState = 0;
};

}  // namespace vistel
