// replon-host's window: the playback page as the recorder's web page draws
// it around the control, which shows no buttons of its own. The transport,
// tool and layout buttons send the page's command words through
// SendWebCmd, and those that have none (reverse play, open file, power,
// minimize, remote server, log viewer) pass their names to the viewer's
// button handler through the control's verb; the timeline and volume
// sliders send their drags (DragToPosition) and drops (SeekToPosition) and
// follow UpdateSliderPos unless the user holds them; the status strip shows
// StatusWndChanged's seven texts. Its own Login button asks for an
// account and passes it to UserLoginServer. Every button is named as the control
// names it and follows its ButtonStatusChanged ("BUTTON_SEEK" and
// "BUTTON_VOLUME" the sliders).
#pragma once

#include <QWidget>
#include <memory>

#include "clientkit/script/PageControl.h"

namespace replon {

// The page around the control's window (null: none).
std::unique_ptr<QWidget> MakePlaybackPage(clientkit::CPageControl& control, QWidget* window);

}  // namespace replon
