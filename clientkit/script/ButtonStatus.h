// The states a control's ButtonStatusChanged gives a button of its page,
// as the event carries them (its second argument).
#pragma once

namespace clientkit {

enum class ButtonStatus : int {
  kDisabled = 0,
  kEnabled = 1,
  kReleased = 2,
  kPressed = 3,
};

// A state that presses or releases the button (the others enable it).
inline bool IsPressState(ButtonStatus status) {
  return status == ButtonStatus::kReleased || status == ButtonStatus::kPressed;
}

}  // namespace clientkit
