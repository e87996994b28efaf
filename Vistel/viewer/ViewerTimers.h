// The work of the viewer's timers 4 and 8: the panes' blink tick and the
// bit rates of the live channels behind the status event.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "base/Types.h"

namespace vistel {

class CQvScreenModel;

// Timer 4: the blink counter of the main and the full-screen grid.
void BlinkTick(CQvScreenModel* main, CQvScreenModel* full);

// Rates (kbit/s) of the channels from their receivers' byte counts, one
// update per tick on the UI thread; the rates may be read on any thread
// (the connect workers raise the status texts too).
class CBitrateMeter {
 public:
  static constexpr int kChannels = 128;
  // count(channel, bytes): false when the channel has no receiver.
  void Update(DWORD nowMs, const std::function<bool(int, DWORD&)>& count);
  float Rate(int channel) const;

 private:
  struct Entry {
    bool counted = false;
    DWORD bytes = 0;
  };
  Entry m_channels[kChannels];
  std::atomic<float> m_rates[kChannels] = {};
  bool m_bTicked = false;
  DWORD m_dwTick = 0;
};

// "%.1f kbps"
std::string BitrateText(float kbps);

}  // namespace vistel
