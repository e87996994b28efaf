// STAND-IN
// The joystick's fisheye steps and patrol commands until the viewer's PTZ
// control and patrol menu are here: recorded, nothing moves.
#include <string>

#include "Vistel/viewer/LiveViewerDlg.h"

namespace vistel {

void CLiveViewerDlg::StepFisheyeForJoystick(const std::string& button, int speed) {
  Record("StepImmerVisionPTZ " + button + " " + std::to_string(speed));
}

void CLiveViewerDlg::PatrolCommandForJoystick(int id) { Record("PatrolCommand " + std::to_string(id)); }

}  // namespace vistel
