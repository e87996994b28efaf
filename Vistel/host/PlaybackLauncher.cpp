#include "Vistel/host/PlaybackLauncher.h"

#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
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

// The output of a started host, read on the GUI thread as it comes and
// written to the log a line at a time; it goes at the host's end.
class COutputLog {
 public:
  explicit COutputLog(int fd) : m_fd(fd), m_notifier(fd, QSocketNotifier::Read) {
    QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { Read(); });
  }
  ~COutputLog() { ::close(m_fd); }

 private:
  void Read() {
    char chunk[4096];
    const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      if (!m_buffer.empty()) Write(m_buffer);
      // Deleted after the notifier's signal is through.
      m_notifier.setEnabled(false);
      QTimer::singleShot(0, [this] { delete this; });
      return;
    }
    m_buffer.append(chunk, static_cast<size_t>(n));
    size_t nl;
    while ((nl = m_buffer.find('\n')) != std::string::npos) {
      Write(m_buffer.substr(0, nl));
      m_buffer.erase(0, nl + 1);
    }
  }
  static void Write(const std::string& line) { std::fprintf(stderr, "%s\n", PlaybackLogLine(line).c_str()); }

  int m_fd;
  QSocketNotifier m_notifier;
  std::string m_buffer;
};

}  // namespace

std::string PlaybackLogLine(const std::string& line) {
  // The account is the page's alone, never the log's.
  if (line.find("\"LoginUserAccount\"") != std::string::npos) return "replon-host: {\"event\":\"LoginUserAccount\"}";
  return "replon-host: " + line;
}

bool LaunchPlaybackHost(const PlaybackRequest& r) {
  const std::string program = PlaybackProgram();
  if (program.empty() || r.address.empty()) return false;
  const int setting = clientkit::GetPlatformSettings().playbackPort;
  const int port = setting > 0 ? setting : r.livePort + 10;
  std::vector<std::string> args = {
      "--page",          r.page, "--param", "IP=" + r.address, "--param", "Port=" + std::to_string(port), "--param",
      "LoginFromParam=0"};
  if (!r.user.empty()) args.insert(args.end(), {"--param", "UserName=" + r.user});
  int output = -1;
  const int channel = clientkit::StartProgramWithInput(program, args, output);
  if (channel < 0) return false;
  new COutputLog(output);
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
