// hardening_soak_bench: the vigil daemon recording N cameras (as
// recorder_bench feeds them: fake Vivotek cameras in front of the GStreamer
// RTSP server, RTSP over TCP) twice for the clip's length: once left alone,
// once while clients misbehave all at once:
//   - password bodies trickled one byte per 100 ms, four connections each on
//     the live and the playback server, reconnecting when cut;
//   - a viewer logging in with text sessions every 200 ms, keeping every
//     one it gets (past the cap it is refused);
//   - two playback sessions asking for streams every 200 ms and never
//     reading them, keeping every one they get;
//   - 40 idle connections on each server, dropped and made again each second.
// Each kind of client comes from a loopback address of its own, as from a
// host of its own (the servers cap the connections of one address).
// Meanwhile the administrator logs in (from another address) on the live and the playback server
// every two seconds. Reported per phase: frames recorded of those sent, the
// administrator's login times (median and worst), the daemon's RSS at the
// end and at its peak, and how much the assertion log grew.
//
// Usage: hardening_soak_bench [--streams N] [--window S] [--bitrate 8M]
//                             [--size 1920x1080] [--fps 30] [--clip FILE]
//                             [--work DIR]
// --window is each phase's length (the clip is made that long); build
// without the sanitizers (a Release build) for figures that mean something.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchClip.h"
#include "BenchProcess.h"
#include "BenchRecorder.h"
#include "BenchSocket.h"
#include "base/QvAssert.h"
#include "core/UserAccount.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPassword = "secret";

using Clock = std::chrono::steady_clock;

std::string Scrambled(const std::string& password) {
  std::string s = password;
  CUserAccount::Crypt(&s[0], static_cast<DWORD>(s.size()), nullptr, 0);
  return s;
}

std::string LoginRequest(bool live, const std::string& user, bool text) {
  return std::string("USERLOGIN ") + (live ? "qvsp://127.0.0.1/ QVSP/1.0" : "qvpp://127.0.0.1/ QVPP/1.0") +
         "\r\nCSeq: 1\r\nUsername: " + user + "\r\nPassword-Length: 6\r\n" +
         (live ? std::string("HasTextSession: ") + (text ? "1" : "0") + "\r\n" : "QVPP-Client-Version: 2.0\r\n") +
         "\r\n" + Scrambled(kPassword);
}

// One login: the connection (kept by callers that hold a session), the code
// and the session number.
struct Login {
  int fd = -1;
  int code = 0;
  unsigned long session = 0;
};
// A connection to 127.0.0.1:port from the loopback address from (each kind
// of client has its own, as distinct hosts would: the servers cap the
// connections of one address); -1 when it cannot connect.
int Connect(int port, const char* from) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, from, &a.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

constexpr const char* kAdminFrom = "127.0.0.2";
constexpr const char* kTrickleFrom = "127.0.0.3";
constexpr const char* kTextFrom = "127.0.0.4";
constexpr const char* kStreamFrom = "127.0.0.5";
constexpr const char* kFloodFrom = "127.0.0.6";

Login LogIn(int port, bool live, const std::string& user, const char* from, bool text = false) {
  Login l;
  l.fd = Connect(port, from);
  std::string reply, rest;
  if (l.fd >= 0 && SendAll(l.fd, LoginRequest(live, user, text)) && ReadReply(l.fd, &reply, &rest)) {
    l.code = ReplyCode(reply);
    l.session = std::strtoul(HeaderValue(reply, "User-Session-No").c_str(), nullptr, 10);
  }
  return l;
}

bool WaitClosed(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  char buf[256];
  return recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0;
}

// "2010/3/4;10:00:00" of now + seconds, local time.
std::string PlaybackTime(int seconds) {
  const time_t t = time(nullptr) + seconds;
  struct tm tm;
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d/%d/%d;%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return buf;
}

// The attackers: threads that run until Stop, each counting what it did.
class CAttack {
 public:
  CAttack(int livePort, int playbackPort, int cameras)
      : m_live(livePort), m_playback(playbackPort), m_cameras(cameras) {}
  ~CAttack() { Stop(); }

  void Start() {
    for (int i = 0; i < 4; ++i) {
      m_threads.emplace_back([this] { Trickle(m_live, true); });
      m_threads.emplace_back([this] { Trickle(m_playback, false); });
    }
    m_threads.emplace_back([this] { TextSessions(); });
    m_threads.emplace_back([this] { Streams(); });
    m_threads.emplace_back([this] { Flood(m_live); });
    m_threads.emplace_back([this] { Flood(m_playback); });
  }
  void Stop() {
    m_stop = true;
    for (auto& t : m_threads) t.join();
    m_threads.clear();
  }
  std::string Summary() const {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "trickled logins cut %ld (longest %ld ms), refused at accept %ld, text sessions held %ld refused %ld "
                  "(603: %ld), "
                  "streams held %ld refused %ld (603: %ld), flood connections %ld",
                  m_trickles.load(), m_longestTrickleMs.load(), m_trickleRefused.load(), m_textHeld.load(),
                  m_textRefused.load(), m_text603.load(), m_streamsHeld.load(), m_streamsRefused.load(),
                  m_streams603.load(), m_floodConnections.load());
    return buf;
  }

 private:
  void Pause(int ms) {
    for (int waited = 0; waited < ms && !m_stop; waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  void Trickle(int port, bool live) {
    while (!m_stop) {
      const int fd = Connect(port, kTrickleFrom);
      if (fd < 0) {
        Pause(200);
        continue;
      }
      const std::string head = LoginRequest(live, "viewer", false);
      SendAll(fd, head.substr(0, head.size() - 6).replace(head.find("Length: 6"), 9, "Length: 255"));
      const auto begin = Clock::now();
      bool closed = false;
      for (int i = 0; i < 255 && !closed && !m_stop; ++i) {
        closed = !SendAll(fd, "x", 1) || WaitClosed(fd, 100);
      }
      if (closed && Clock::now() - begin < std::chrono::milliseconds(500)) {
        ++m_trickleRefused;  // at accept: the address's connections are capped
        Pause(100);
      } else if (closed) {
        ++m_trickles;
        const long ms =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count());
        long was = m_longestTrickleMs.load();
        while (ms > was && !m_longestTrickleMs.compare_exchange_weak(was, ms)) {
        }
      }
      close(fd);
    }
  }
  void TextSessions() {
    std::vector<int> held;
    while (!m_stop) {
      Login l = LogIn(m_live, true, "viewer", kTextFrom, true);
      if (l.code == 200) {
        held.push_back(l.fd);
        ++m_textHeld;
      } else {
        ++m_textRefused;
        if (l.code == 603) ++m_text603;
        if (l.fd >= 0) close(l.fd);
      }
      Pause(200);
    }
    for (int fd : held) close(fd);
  }
  void Streams() {
    std::vector<int> held;
    unsigned long sessions[2] = {0, 0};
    for (unsigned long& s : sessions) {
      Login l = LogIn(m_playback, false, "viewer", kStreamFrom);
      s = l.session;
      if (l.fd >= 0) close(l.fd);
    }
    for (int i = 0; !m_stop; ++i) {
      const int fd = Connect(m_playback, kStreamFrom);
      std::string reply, rest;
      const std::string request =
          "SETUPFILEINFO qvpp://127.0.0.1/ QVPP/1.0\r\nCSeq: 3\r\nUser-Session-No: " + std::to_string(sessions[i % 2]) +
          "\r\nCamera-Index: " + std::to_string(i % m_cameras) + "\r\nStart-Date-Time: " + PlaybackTime(-3600) +
          "\r\nEnd-Date-Time: " + PlaybackTime(3600) + "\r\n\r\n";
      const int code = fd >= 0 && SendAll(fd, request) && ReadReply(fd, &reply, &rest) ? ReplyCode(reply) : 0;
      if (code == 200) {
        held.push_back(fd);
        ++m_streamsHeld;
      } else {
        ++m_streamsRefused;
        if (code == 603) ++m_streams603;
        if (fd >= 0) close(fd);
      }
      Pause(200);
    }
    for (int fd : held) close(fd);
  }
  void Flood(int port) {
    while (!m_stop) {
      std::vector<int> fds;
      for (int i = 0; i < 40; ++i) {
        const int fd = Connect(port, kFloodFrom);
        if (fd >= 0) fds.push_back(fd);
      }
      m_floodConnections += static_cast<long>(fds.size());
      Pause(1000);
      for (int fd : fds) close(fd);
    }
  }

  const int m_live, m_playback, m_cameras;
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
  std::atomic<long> m_trickles{0}, m_trickleRefused{0}, m_longestTrickleMs{0}, m_textHeld{0}, m_textRefused{0},
      m_text603{0}, m_streamsHeld{0}, m_streamsRefused{0}, m_streams603{0}, m_floodConnections{0};
};

struct PhaseResult {
  std::string name;
  long long recorded = 0, sent = 0, extra = 0;
  std::vector<double> liveLoginMs, playbackLoginMs;
  int failedLogins = 0;
  long long rssKb = 0, peakRssKb = 0;
  long long assertBytes = 0;
  std::string attack;
  bool exitedCleanly = false;
};

long long BytesOf(const std::string& dir) {
  long long total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) total += static_cast<long long>(it->file_size(ec));
  }
  return total;
}

double Elapsed(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

PhaseResult RunPhase(const RtspBenchOptions& o, const CBenchCameras& feed, int clipFrames, bool attacked) {
  PhaseResult r;
  r.name = attacked ? "attacked" : "quiet";
  std::printf("%s: the daemon with %d cameras for %d s...\n", r.name.c_str(), o.streams, o.window + 25);
  std::fflush(stdout);
  const std::string root = MakeBenchRoot(VIGIL_SOURCE_DIR, o.work + "/soak_root_" + r.name, feed.ports, 1);
  if (root.empty()) {
    std::fprintf(stderr, "cannot make the sandbox root in %s\n", o.work.c_str());
    return r;
  }
  const std::string hash = RunOutput("openssl passwd -6 -salt vigilsoak " + std::string(kPassword));
  const std::string h = hash.substr(0, hash.find('\n'));
  WriteText(root + "/etc/shadow", "admin:" + h + ":19000:0:99999:7:::\nviewer:" + h + ":19000:0:99999:7:::\n");
  WriteText(root + "/etc/nvr/access", "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;0;0\n");
  const int livePort = FreeLoopbackPort();
  int playbackPort = FreeLoopbackPort();
  while (playbackPort == livePort) playbackPort = FreeLoopbackPort();
  WriteText(root + "/etc/nvr/liveserver.ini",
            "[LiveServer]\nPort=" + std::to_string(livePort) +
                "\nMaxConn=16\n[PlaybackServer]\nPort=" + std::to_string(playbackPort) + "\nMaxUser=4\nLogAccess=1\n");
  setenv("VIGIL_ROOT", root.c_str(), 1);
  setenv("VIGIL_IPC_KEY_BASE", std::to_string(0x58000000 + (getpid() % 0x100000) * 16).c_str(), 1);
  setenv("VIGIL_SYSTEM_FS", "/proc", 1);
  const std::string assertDir = fs::path(QvAssertLogPath()).parent_path().string();

  const std::string cwd = fs::current_path().string();
  std::error_code ec;
  fs::current_path(root + "/mnt/HD/HD_a2", ec);
  CBenchProcess daemon;
  const bool started = daemon.Start({VIGIL_DAEMON}, false, o.work + "/soak_daemon_" + r.name + ".log",
                                    o.work + "/soak_daemon_" + r.name + ".err");
  fs::current_path(cwd, ec);
  if (!started) {
    std::fprintf(stderr, "the daemon did not start\n");
    return r;
  }
  const auto start = Clock::now();
  for (int i = 0; i < 300 && LogIn(livePort, true, "admin", kAdminFrom).code != 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const long long assert0 = BytesOf(assertDir);
  CAttack attack(livePort, playbackPort, o.streams);
  if (attacked) attack.Start();
  // The clip's length and time to connect.
  const auto end = start + std::chrono::seconds(o.window + 10 + 15);
  while (Clock::now() < end) {
    auto t = Clock::now();
    Login live = LogIn(livePort, true, "admin", kAdminFrom);
    const double liveMs = Elapsed(t);
    if (live.fd >= 0) close(live.fd);
    t = Clock::now();
    Login playback = LogIn(playbackPort, false, "admin", kAdminFrom);
    const double playbackMs = Elapsed(t);
    if (playback.fd >= 0) close(playback.fd);
    if (playback.session != 0) {
      // Out again on a connection of its own, so that its sessions do not
      // fill the playback server's users.
      playback.fd = Connect(playbackPort, kAdminFrom);
      std::string reply, rest;
      SendAll(playback.fd, "USERLOGOUT qvpp://127.0.0.1/ QVPP/1.0\r\nCSeq: 2\r\nUser-Session-No: " +
                               std::to_string(playback.session) + "\r\n\r\n");
      ReadReply(playback.fd, &reply, &rest);
      close(playback.fd);
    }
    if (live.code == 200) r.liveLoginMs.push_back(liveMs);
    if (playback.code == 200) r.playbackLoginMs.push_back(playbackMs);
    r.failedLogins += (live.code != 200) + (playback.code != 200);
    std::this_thread::sleep_until(t + std::chrono::seconds(2));
  }
  r.rssKb = ProcessStatusKb(daemon.Pid(), "VmRSS");
  r.peakRssKb = ProcessStatusKb(daemon.Pid(), "VmHWM");
  if (attacked) {
    attack.Stop();
    r.attack = attack.Summary();
  }
  r.assertBytes = BytesOf(assertDir) - assert0;
  daemon.Signal(SIGINT);
  r.exitedCleanly = daemon.Wait(30000);
  if (!r.exitedCleanly) {
    daemon.Signal(SIGKILL);
    daemon.Wait(5000);
  }
  const std::map<int, int> frames = RecordedFrames(root + "/mnt/HD/HD_a2/VIDEODATA");
  for (int ch = 0; ch < o.streams; ++ch) {
    auto it = frames.find(ch);
    const int got = it == frames.end() ? 0 : it->second;
    r.sent += clipFrames;
    r.recorded += std::min(got, clipFrames);
    r.extra += std::max(0, got - clipFrames);
  }
  return r;
}

void PrintTimes(const char* what, std::vector<double> ms) {
  if (ms.empty()) {
    std::printf(" | %s login: none", what);
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf(" | %s login median %.1f ms, worst %.1f ms (%zu)", what, ms[ms.size() / 2], ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  RtspBenchOptions o;
  o.warmup = 0;
  o.window = 180;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!o.Take(argv[i], argv[i + 1])) {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (o.streams < 1 || o.streams > 9 || o.window < 10 || o.fps < 1) {
    std::fprintf(stderr, "streams must be 1-9, window at least 10 s, fps positive\n");
    return 2;
  }
  std::error_code ec;
  fs::create_directories(o.work, ec);
  o.work = fs::absolute(o.work).lexically_normal().string();
  if (!o.PrepareClip()) return 1;
  const int clipFrames = ClipVideoFrames(o.clip);
  std::printf("clip: %s, %d frames, %.1f Mbit/s\n", o.clip.c_str(), clipFrames, ClipBitRate(o.clip) / 1e6);
  if (clipFrames <= 0) return 1;
  CBenchCameras feed;
  if (!feed.Start(VIGIL_SOURCE_DIR, VIGIL_VIVOFAKE, o.clip, o.streams, o.work)) return 1;

  std::vector<PhaseResult> results;
  results.push_back(RunPhase(o, feed, clipFrames, false));
  results.push_back(RunPhase(o, feed, clipFrames, true));
  feed.Stop();

  std::printf("\n%d cameras, %d frames each\n", o.streams, clipFrames);
  for (const PhaseResult& r : results) {
    std::printf("%-8s | frames %lld of %lld (extra %lld)", r.name.c_str(), r.recorded, r.sent, r.extra);
    PrintTimes("live", r.liveLoginMs);
    PrintTimes("playback", r.playbackLoginMs);
    std::printf(" | failed logins %d | RSS %.1f MiB, peak %.1f MiB | assertion log +%lld bytes | %s\n", r.failedLogins,
                r.rssKb / 1024.0, r.peakRssKb / 1024.0, r.assertBytes, r.exitedCleanly ? "ended on SIGINT" : "killed");
    if (!r.attack.empty()) std::printf("         | %s\n", r.attack.c_str());
  }
  if (results.size() == 2 && results[0].rssKb > 0) {
    std::printf("RSS attacked/quiet %.2f\n", static_cast<double>(results[1].rssKb) / results[0].rssKb);
  }
  return 0;
}
