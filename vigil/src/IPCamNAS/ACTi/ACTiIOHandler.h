// CACTiIOHandler polls an ACTi camera's digital inputs and outputs
// ("/cgi-bin/cmd/mpeg4?CHANNEL=<n>&DIO_STATUS", a "DIO_STATUS=0x.." answer)
// every 3 seconds, or 30 seconds after a failed poll, and reports them
// together: inputs are bits 0-1 (bit 0 alone for a one-input model),
// outputs bits 4-5, or 3-4 with the work-around of the firmware that
// reports them one bit lower.
//
// Threads: as CCamIOPoller.
#pragma once

#include "IPCamNAS/CamKit/CamIOPoller.h"

// The "0x" hexadecimal value after key and "=" (blanks and line ends may
// stand before the "=", one "'" after it). TRUE when key and "=" were found,
// whether or not a number could be read (value then untouched).
BOOL ACTiGetOptionsAsHex(const char* text, const char* key, DWORD& value);

class CACTiIOHandler : public CCamIOPoller {
 public:
  CACTiIOHandler() = default;
  ~CACTiIOHandler() override;

  void SetChannelIdx(int channel) { m_channelIdx = channel; }
  void SetWorkaround(BOOL on) { m_bWorkaround = on; }
  // The first poll at once, also on a recorder that has only just started.
  // FALSE without a worker when there is no input.
  BOOL Create(int inputs, int outputs) { return StartPolling(inputs, outputs, 0); }

  // The input and output bits of a status value.
  static void Bits(DWORD value, int inputs, BOOL workaround, DWORD* in, DWORD* out);

 private:
  DWORD Poll() override;

  int m_channelIdx = 1;
  BOOL m_bWorkaround = FALSE;
};
