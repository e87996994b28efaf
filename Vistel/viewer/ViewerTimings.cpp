/*
 * Maps timer ids to their periods and lists the timers to start at creation, both from the same
 * settings fields.
 */
#include "Vistel/viewer/ViewerTimings.h"

namespace vistel {

unsigned ViewerTimings::PeriodOf(int id) const {
  switch (id) {
    case 0: return startupMs;
    case 1: return buttonsMs;
    case 2: return reconnectMs;
    case 3: return joystickMs;
    case 4: return blinkMs;
    case 5: return autoScanMs;
    case 6:
    case 10: return ptzRepeatMs;
    case 7: return textCheckMs;
    case 8: return statusMs;
    case 9: return alarmMs;
    default: return 0;
  }
}

std::vector<std::pair<int, unsigned>> ViewerTimings::CreationTimers(bool startupLogin) const {
  std::vector<std::pair<int, unsigned>> t;
  if (startupLogin) t.push_back({0, startupMs});
  // The list order is the start order. PTZ repeat timers 6 and 10 are not among those started
  // here.
  for (int id : {1, 2, 3, 4, 7, 5, 9, 8}) t.push_back({id, PeriodOf(id)});
  return t;
}

}  // namespace vistel
