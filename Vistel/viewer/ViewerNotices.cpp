/*
 * Turns a recorder's notices into message text and camera state, and makes the address of its
 * playback page. SystemEventMessage joins the text of SystemEventText with the recorder's name,
 * while ApplyImmerVisionPosition carries a mount into the camera record, the panes and the
 * engine's channel. PlaybackPageUrl builds on IsHostNameOrAddress, so only a host that passes that
 * test gets into the address. The playback launcher is one slot for the whole process, shared by
 * its setter and getter.
 */
#include "Vistel/viewer/ViewerNotices.h"

#include <arpa/inet.h>

#include <cstring>

#include "Vistel/live/LiveView.h"
#include "Vistel/live/ViewMgr.h"
#include "Vistel/model/ModelText.h"
#include "Vistel/model/ModelTypes.h"
#include "Vistel/model/RemoteServerMgr.h"

namespace vistel {

std::string SystemEventText(int code) {
  static const struct {
    int code;
    unsigned id;
    const char* text;
  } kEvents[] = {
      {100, 33991, "Disk space is exhausted"},   {101, 33992, "High CPU temperature or low fan speed"},
      {102, 33993, "CPU or memory is depleted"}, {103, 33994, "Network bandwidth is overloading"},
      {104, 34049, "Daily System Report"},       {105, 34050, "Unable to access FTP"},
      {106, 34051, "Backup unfinished"},         {107, 34095, "Abnormal disk status"},
  };
  for (const auto& e : kEvents)
    if (e.code == code) return ModelString(e.id, e.text);
  return ModelString(33995, "An unknown system event occurs");
}

std::string SystemEventMessage(CRemoteServerMgr& servers, int code, int serverId) {
  std::string name;
  if (!servers.GetServerName(serverId, name)) return "";
  // A recorder without a name is shown by its address; the port comes with the same call and is
  // not used.
  if (name.empty()) {
    int port = 0;
    servers.GetServerAddress(serverId, name, port);
  }
  return SystemEventText(code) + "(" + TranslateEnglish("Server") + ":" + name + ")";
}

bool ApplyImmerVisionPosition(CRemoteServerMgr& servers, CLiveView* engine, CViewMgr* vm, int serverId, int cameraId,
                              int mount) {
  if (!servers.IsCameraExist(serverId, cameraId)) return false;
  const int channel = servers.GetCameraChannel(serverId, cameraId);
  IMVViewPosition state;
  static_assert(sizeof state == 15 * sizeof(int), "the engine's fifteen values");
  int values[15];
  // The channel's present values are read first, so that the fields not set below go back to the
  // engine as they were.
  if (engine != nullptr && channel >= 0 && engine->GetImmerVisionViewPosition(channel, values))
    std::memcpy(&state, values, sizeof state);
  if (mount == -1) {
    servers.SetCameraIsIMV(serverId, cameraId, false);
    state.nHeader0 = 0;
    if (vm != nullptr) vm->HideCameraDPTZOSD(serverId, cameraId);
    if (engine != nullptr && channel >= 0) engine->ResetImmerVision(channel);
  } else {
    servers.SetCameraIsIMV(serverId, cameraId, true);
    state.nHeader0 = 1;
    state.nMount = mount;
    if (engine != nullptr && channel >= 0) engine->SetImmerVisionCameraPosition(channel, mount);
  }
  if (engine != nullptr && channel >= 0) {
    std::memcpy(values, &state, sizeof state);
    engine->SetImmerVisionViewPosition(channel, values);
  }
  return true;
}

bool IsHostNameOrAddress(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  unsigned char buf[16];
  if (inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1) return true;
  size_t label = 0;
  for (size_t i = 0; i < host.size(); ++i) {
    const char ch = host[i];
    if (ch == '.') {
      // The empty-label test comes first: with label above 0 there is a character before the dot,
      // so host[i - 1] is in range.
      if (label == 0 || host[i - 1] == '-') return false;
      label = 0;
      continue;
    }
    const bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!alnum && !(ch == '-' && label > 0)) return false;
    if (++label > 63) return false;
  }
  // The last label has no dot after it, so its end is tested here; a name that ends in a dot fails
  // because label is 0 again.
  return label > 0 && host.back() != '-';
}

namespace {
PlaybackLauncher& Launcher() {
  static PlaybackLauncher launcher;
  return launcher;
}
}  // namespace

void SetPlaybackLauncher(PlaybackLauncher launcher) { Launcher() = std::move(launcher); }
const PlaybackLauncher& GetPlaybackLauncher() { return Launcher(); }

bool PlaybackPageUrl(const std::string& host, int webPort, std::string& url) {
  if (!IsHostNameOrAddress(host)) return false;
  unsigned char buf[16];
  // An IPv6 address goes in brackets, or its colons could not be told from the one before the
  // port.
  const std::string h = inet_pton(AF_INET6, host.c_str(), buf) == 1 ? "[" + host + "]" : host;
  url = webPort == 80 ? "http://" + h + "/playback-htmlskin/playback.html"
                      : "http://" + h + ":" + std::to_string(webPort) + "/playback-htmlskin/playback.html";
  return true;
}

}  // namespace vistel
