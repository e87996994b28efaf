// The periods of the viewer's window timers and of its login worker, one
// settings record so tests run them at any speed. Ids as the page's
// timer table: 0 start-up (one-shot), 1 buttons and overlay, 2 re-connection
// pass, 3 joystick poll, 4 blink, 5 auto-scan, 6 and 10 PTZ repeat,
// 7 text-session check, 8 status event, 9 alarm sound.
#pragma once

#include <utility>
#include <vector>

namespace vistel {

struct ViewerTimings {
  unsigned startupMs = 1;
  unsigned buttonsMs = 33;
  // Timer 1's period while no pane shows a camera and the window is left
  // alone: its work then waits on messages and input, which speed it up.
  unsigned buttonsIdleMs = 500;
  unsigned reconnectMs = 30000;
  unsigned joystickMs = 100;
  unsigned blinkMs = 500;
  unsigned autoScanMs = 1000;
  unsigned ptzRepeatMs = 50;
  unsigned textCheckMs = 1000;
  unsigned statusMs = 2000;
  unsigned alarmMs = 500;
  // The login worker's pause between two passes over the pending servers.
  unsigned retrySleepMs = 1500;

  // The period of a timer id; 0 for an id the viewer does not have.
  unsigned PeriodOf(int id) const;
  // (id, period) of the timers creation starts, in the order started;
  // timer 0 only when the page asked for the start-up login.
  std::vector<std::pair<int, unsigned>> CreationTimers(bool startupLogin) const;
};

}  // namespace vistel
