#include "core/CameraControl.h"

#include <atomic>

namespace {
std::atomic<ICameraControl*> s_control{nullptr};
}  // namespace

ICameraControl* CameraControl() { return s_control.load(std::memory_order_acquire); }

void SetCameraControl(ICameraControl* control) { s_control.store(control, std::memory_order_release); }
