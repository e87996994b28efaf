// The sound device of the live view: the sound library (Chimer) loaded at
// run time and its one device. Without the library there is no sound and
// the video goes on.
#pragma once

#include "Chimer/PlaySound.h"

namespace vistel {

// The library's device, loaded on first use from VIGIL_CHIMER_LIBRARY, else
// libchimer.so beside the program, else the loader's search path; null when
// it cannot be loaded. Never freed by the caller.
chimer::IPlaySound* GetSoundDevice();
// The device of the sound library at path (loaded once, kept loaded); null
// when it cannot be loaded.
chimer::IPlaySound* LoadSoundDevice(const char* path);
// Replaces the device every later GetSoundDevice returns (null: the
// library's again). For tests.
void SetSoundDeviceForTest(chimer::IPlaySound* device);

}  // namespace vistel
