// vistel-host's window: the live view's page as the recorder's web page
// draws it around the control. Its skin buttons (login and logout, the
// layouts, camera play, stop and drop, digital zoom, snapshot, auto scan,
// Playback, recorder map, Setup, full screen) send the page's command
// words through SendWebCmd, E-map calls EMap; the PTZ pad holds the PTZ
// methods down while pressed; the
// camera tree (CameraTree.h) and the status strip follow the control's
// events. Every button is named as the control names it and follows its
// ButtonStatusChanged and EnablePTZControl.
#pragma once

#include <QWidget>
#include <memory>

#include "clientkit/script/PageControl.h"

namespace vistel {

// The page around the control's window (null: none).
std::unique_ptr<QWidget> MakeLivePage(clientkit::CPageControl& control, QWidget* window);

}  // namespace vistel
