// The feature switches of a control instance that the setup dialog and its
// notification and monitor pages read; the defaults are those of a new
// control, with which every tab shows.
#pragma once

namespace vistel {

struct SetupFeatures {
  int cameraPage = 1;
  int osd = 1;  // the OSD tab shows when this is exactly 1
  int recordingStatus = 1;
  int cameraEvent = 1;
  int countingResult = 0;
  int systemEventPopup = 1;
  int emapPopup = 0;
  int joystick = 1;
  int maxMonitors = 16;
};

}  // namespace vistel
