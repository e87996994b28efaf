/*
 * Drives the blink tick of both grids and turns the receivers' running byte counts into bit rates,
 * by comparing each tick's count with the one stored at the tick before.
 */
#include "Vistel/viewer/ViewerTimers.h"

#include <cstdio>

#include "Vistel/viewer/QvScreenModel.h"

namespace vistel {

void BlinkTick(CQvScreenModel* main, CQvScreenModel* full) {
  for (CQvScreenModel* grid : {main, full})
    if (grid != nullptr) grid->BlinkTick();
}

void CBitrateMeter::Update(DWORD nowMs, const std::function<bool(int, DWORD&)>& count) {
  const DWORD elapsed = nowMs - m_dwTick;
  for (int ch = 0; ch < kChannels; ++ch) {
    Entry& e = m_channels[ch];
    DWORD bytes = 0;
    if (!count(ch, bytes)) {
      // A channel opened again starts from its new receiver's count.
      e = Entry();
      m_rates[ch] = 0;
      continue;
    }
    // Bytes per millisecond times 8 is kbit/s: 250,000 bytes in 2000 ms give 1000. A first count
    // only sets the base, and a count that went backwards leaves the last rate standing.
    if (m_bTicked && elapsed > 0 && e.counted && bytes >= e.bytes)
      m_rates[ch] = static_cast<float>(bytes - e.bytes) / static_cast<float>(elapsed) * 8.0f;
    e.bytes = bytes;
    e.counted = true;
  }
  m_dwTick = nowMs;
  m_bTicked = true;
}

float CBitrateMeter::Rate(int channel) const {
  return channel >= 0 && channel < kChannels ? m_rates[channel].load() : 0.0f;
}

std::string BitrateText(float kbps) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f kbps", static_cast<double>(kbps));
  return text;
}

}  // namespace vistel
