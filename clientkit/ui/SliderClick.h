// A slider whose groove, clicked, goes to the point clicked (and is dragged
// on from there), instead of a page step towards it: a timeline is a map
// of the recording, not a scroll bar.
#pragma once

class QSlider;

namespace clientkit {

// The slider keeps the style it had otherwise; the wrapper is its child.
void GoToPointOnClick(QSlider* slider);

}  // namespace clientkit
