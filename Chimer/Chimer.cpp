// The library's export: the one sound device of the process, its player
// thread started on the first call, ended when the library unloads.
#include <chrono>
#include <mutex>
#include <thread>

#include "Chimer/PlaySound.h"

namespace chimer {
namespace {

CPlaySound& Sound() {
  // The device's destructor still posts to the player thread, so the message
  // bus must outlive it: touching the bus first makes it go last.
  clientkit::PostThreadMessage(0, 0, 0, 0);
  static CPlaySound sound;
  return sound;
}

}  // namespace
}  // namespace chimer

extern "C" __attribute__((visibility("default"))) chimer::IPlaySound* GetSoundDevice() {
  static std::once_flag started;
  std::call_once(started, [] {
    if (chimer::Sound().StartThread()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  return &chimer::Sound();
}
