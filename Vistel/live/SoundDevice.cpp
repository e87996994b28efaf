/*
 * Opens a shared library, asks it for its device through the exported function GetSoundDevice, and
 * keeps the answer for the whole process. A device set for tests is looked at first on each call,
 * so it can be put in and taken out even after the library was loaded.
 */
#include "Vistel/live/SoundDevice.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "clientkit/res/QvConfig.h"

namespace vistel {

namespace {
std::atomic<chimer::IPlaySound*> g_testDevice{nullptr};

chimer::IPlaySound* DeviceOf(void* lib) {
  // The library stays loaded for the process: its device lives that long.
  auto get = reinterpret_cast<chimer::IPlaySound* (*)()>(dlsym(lib, "GetSoundDevice"));
  // A library that lacks the function counts as one without a device.
  return get != nullptr ? get() : nullptr;
}

chimer::IPlaySound* LoadLibraryDevice() {
  std::string path;
  if (const char* env = getenv("VIGIL_CHIMER_LIBRARY")) path = env;
  void* lib = nullptr;
  if (!path.empty()) lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) lib = dlopen((clientkit::ProgramFolder() + "/libchimer.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) lib = dlopen("libchimer.so", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    fprintf(stderr, "live view: no sound library, playing no sound\n");
    return nullptr;
  }
  return DeviceOf(lib);
}
}  // namespace

chimer::IPlaySound* LoadSoundDevice(const char* path) {
  void* lib = path != nullptr ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
  return lib != nullptr ? DeviceOf(lib) : nullptr;
}

chimer::IPlaySound* GetSoundDevice() {
  if (chimer::IPlaySound* d = g_testDevice.load()) return d;
  // The initialiser runs once, even when two threads arrive together. A null is kept as well, so a
  // failed search is not repeated.
  static chimer::IPlaySound* device = LoadLibraryDevice();
  return device;
}

void SetSoundDeviceForTest(chimer::IPlaySound* device) { g_testDevice = device; }

}  // namespace vistel
