// The settings of the client platform layer: one table with defaults, read
// once from the environment, replaceable as a whole (tests, a host
// program's options).
//
//   VIGIL_CLIENT_DEVELOPER  company folder name of the user folders and
//                           registry keys (default "Vigil"; the build
//                           configuration of the controls sets it)
//   VIGIL_CLIENT_HKLM       folder of the machine-wide registry hive
//                           (default VIGIL_ROOT/etc/<developer>)
//   VIGIL_CLIENT_CODEPAGE   the "ANSI code page" number (default: from the
//                           locale of the environment)
//   VIGIL_SOUND_BACKEND     "sdl" (default) or "null"
//   VIGIL_CLIENT_OPENER     program that opens documents and addresses
//                           (default "xdg-open")
//   VIGIL_PLAYBACK_PROGRAM  the playback host the live view's Playback
//                           button starts (default: replon-host beside the
//                           program, or in the build tree's Replon folder)
//   VIGIL_PLAYBACK_PORT     the recorder's playback port it is given
//                           (default: the live port + 10, the recorder's
//                           own default spacing)
//
// Thread-safe.
#pragma once

#include <string>

#include "base/Types.h"

namespace clientkit {

struct PlatformSettings {
  std::string developerName;
  std::string machineRegistryDir;  // empty: the default
  UINT ansiCodePage = 0;           // 0: from the locale
  std::string soundBackend;
  std::string opener;
  std::string playbackProgram;  // empty: the default
  int playbackPort = 0;         // 0: the default
};

// The settings in force (read from the environment on first use).
PlatformSettings GetPlatformSettings();
void SetPlatformSettings(const PlatformSettings& settings);
// Forgets the settings in force: the next use reads the environment again.
void ResetPlatformSettings();

}  // namespace clientkit
