#include "clientkit/platform/PlatformSettings.h"

#include <cstdlib>
#include <mutex>

namespace clientkit {

namespace {

std::mutex g_mu;
bool g_loaded = false;
PlatformSettings g_settings;

std::string Env(const char* name, const char* fallback) {
  const char* v = getenv(name);
  return v != nullptr && *v != '\0' ? std::string(v) : std::string(fallback);
}

PlatformSettings FromEnvironment() {
  PlatformSettings s;
  s.developerName = Env("VIGIL_CLIENT_DEVELOPER", "Vigil");
  s.machineRegistryDir = Env("VIGIL_CLIENT_HKLM", "");
  s.ansiCodePage = static_cast<UINT>(strtoul(Env("VIGIL_CLIENT_CODEPAGE", "0").c_str(), nullptr, 10));
  s.soundBackend = Env("VIGIL_SOUND_BACKEND", "sdl");
  s.opener = Env("VIGIL_CLIENT_OPENER", "xdg-open");
  s.playbackProgram = Env("VIGIL_PLAYBACK_PROGRAM", "");
  const long port = strtol(Env("VIGIL_PLAYBACK_PORT", "0").c_str(), nullptr, 10);
  s.playbackPort = port > 0 && port < 65536 ? static_cast<int>(port) : 0;
  return s;
}

}  // namespace

PlatformSettings GetPlatformSettings() {
  std::lock_guard<std::mutex> g(g_mu);
  if (!g_loaded) {
    g_settings = FromEnvironment();
    g_loaded = true;
  }
  return g_settings;
}

void SetPlatformSettings(const PlatformSettings& settings) {
  std::lock_guard<std::mutex> g(g_mu);
  g_settings = settings;
  g_loaded = true;
}

void ResetPlatformSettings() {
  std::lock_guard<std::mutex> g(g_mu);
  g_loaded = false;
}

}  // namespace clientkit
