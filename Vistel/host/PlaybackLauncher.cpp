#include "Vistel/host/PlaybackLauncher.h"

#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "clientkit/platform/ChildProgram.h"
#include "clientkit/platform/PlatformSettings.h"
#include "clientkit/res/QvConfig.h"
#include "clientkit/script/JsonLine.h"

namespace vistel {

namespace {

std::string PlaybackProgram() {
  const std::string chosen = clientkit::GetPlatformSettings().playbackProgram;
  if (!chosen.empty()) return chosen;
  const std::string here = clientkit::ProgramFolder();
  for (const std::string& p : {here + "/replon-host", here + "/../Replon/replon-host"})
    if (access(p.c_str(), X_OK) == 0) return p;
  return std::string();
}

// The channels of the started hosts, held open: their end would leave the
// playback page.
std::mutex g_mu;
std::vector<int> g_channels;

}  // namespace

bool LaunchPlaybackHost(const PlaybackRequest& r) {
  const std::string program = PlaybackProgram();
  if (program.empty() || r.address.empty()) return false;
  const int setting = clientkit::GetPlatformSettings().playbackPort;
  const int port = setting > 0 ? setting : r.livePort + 10;
  std::vector<std::string> args = {"--page", r.page, "--param", "IP=" + r.address, "--param",
                                   "Port=" + std::to_string(port), "--param", "LoginFromParam=0"};
  if (!r.user.empty()) args.insert(args.end(), {"--param", "UserName=" + r.user});
  const int channel = clientkit::StartProgramWithInput(program, args);
  if (channel < 0) return false;
  if (!r.user.empty()) {
    const std::string line = "{\"id\":1,\"member\":\"UserLoginServer\",\"args\":[" + clientkit::JsonString(r.user) +
                             "," + clientkit::JsonString(r.password) + "]}\n";
    size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = write(channel, line.data() + done, line.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  }
  std::lock_guard<std::mutex> g(g_mu);
  g_channels.push_back(channel);
  return true;
}

}  // namespace vistel
