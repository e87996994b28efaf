// slow_disk_bench: the vigil daemon recording N cameras (by default nine
// 1080p30 H.264 streams of 4 Mbit/s, four slices a picture, over RTSP on
// UDP) onto a volume of its own whose writes are throttled, to see what a
// slow disk does to the recording: what is lost and whether the store says
// so, the memory the queues take, whether a core spins, and how soon every
// channel records at full rate again once the disk is fast.
//
// Needs root. The volume is a file-backed loop device with an ext4 file
// system, mounted at the sandbox root's record location (mnt/HD/HD_a2). Its
// writes are limited with the cgroup v1 throttle
// (blkio.throttle.write_bps_device), in a group that holds the daemon and,
// since in cgroup v1 the kernel's flusher threads write the page cache back
// from the root group, in the root group for that one device too; its dirty
// page cache is held small (the device's own BDI: strict_limit, max_bytes),
// so a limit shows within seconds. Only the loop device is throttled;
// everything changed is put back at the end, and on SIGINT or SIGTERM.
//
// Phases (--phases slow,cut):
//   slow  --runs times: --before s at full speed, the disk at --slow-rate
//         bytes/s for --slow-seconds, then --after s at full speed.
//   cut   the disk at --cut-rate bytes/s from the start, past every
//         channel's first five-minute cut (about 330 s).
// Per run: pictures the store's files hold against the pictures the holes in
// them stand for (each video packet carries the milliseconds since the one
// before, a drop's time going to the first picture kept after it), the
// pictures the system log says were dropped, where each hole lies against
// the limit and the log's drop lines, the peak RSS over the RSS the limit
// began with, the busiest thread of the daemon over any second, the
// datagrams the kernel dropped, and the checker's findings.
//
// Usage: slow_disk_bench [--streams 9] [--bitrate 4M] [--slices 4]
//          [--size 1920x1080] [--fps 30] [--transport udp|tcp]
//          [--phases slow,cut] [--runs 4] [--slow-rate 1048576]
//          [--slow-seconds 74] [--before 15] [--after 20]
//          [--cut-rate 8388608] [--dirty-kb 2048] [--image-mb 6144]
//          [--work DIR] [--daemon PATH]
// Build without the sanitizers (a Release build).
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchClip.h"
#include "BenchProcess.h"
#include "BenchRecorder.h"
#include "core/IPCamConstLite.h"
#include "formats/H264SliceStart.h"
#include "formats/RecordFileReader.h"
#include "record/RecordStoreCheck.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  int streams = 9;
  std::string bitrate = "4M";
  int slices = 4;
  std::string size = "1920x1080";
  int fps = 30;
  std::string transport = "udp";
  std::vector<std::string> phases{"slow", "cut"};
  int runs = 4;
  long long slowRate = 1048576;
  int slowSeconds = 74;
  int before = 15;
  int after = 20;
  long long cutRate = 8388608;
  int cutSeconds = 335;
  long long dirtyKb = 2048;
  long long imageMb = 6144;
  std::string work = ".";
  std::string daemon = VIGIL_DAEMON;
};

// ----- what is changed on the machine, and put back ---------------------

bool WriteSys(const std::string& path, const std::string& value) {
  std::ofstream out(path);
  out << value;
  out.flush();
  return static_cast<bool>(out);
}

std::string ReadSys(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

const char* kBlkio = "/sys/fs/cgroup/blkio";

// The loop volume, its limits and its group; Tear puts everything back.
struct SlowVolume {
  std::string image, device, majMin, mountPoint, group;
  std::string oldStrict, oldMaxRatio;
  bool mounted = false;

  bool Make(const Options& o, const std::string& at) {
    image = o.work + "/slow_disk.img";
    std::error_code ec;
    fs::remove(image, ec);
    if (RunOutput("truncate -s " + std::to_string(o.imageMb) + "M '" + image + "' && echo ok").find("ok") ==
        std::string::npos) {
      return false;
    }
    device = RunOutput("losetup -f --show '" + image + "'");
    device.erase(device.find_last_not_of(" \n") + 1);
    if (device.empty()) return false;
    if (RunOutput("mkfs.ext4 -q -F '" + device + "' && echo ok").find("ok") == std::string::npos) return false;
    majMin = RunOutput("lsblk -dno MAJ:MIN '" + device + "'");
    majMin.erase(std::remove_if(majMin.begin(), majMin.end(), [](char c) { return c == ' ' || c == '\n'; }),
                 majMin.end());
    mountPoint = at;
    fs::create_directories(at, ec);
    if (mount(device.c_str(), at.c_str(), "ext4", 0, nullptr) != 0) {
      std::perror("mount");
      return false;
    }
    mounted = true;
    const std::string bdi = "/sys/class/bdi/" + majMin;
    oldStrict = ReadSys(bdi + "/strict_limit");
    oldMaxRatio = ReadSys(bdi + "/max_ratio");
    WriteSys(bdi + "/strict_limit", "1");
    WriteSys(bdi + "/max_bytes", std::to_string(o.dirtyKb * 1024));
    group = std::string(kBlkio) + "/vigil_slow_disk_" + std::to_string(getpid());
    fs::create_directories(group, ec);
    return !ec;
  }
  // 0: no limit.
  void Limit(long long bytesPerSecond) {
    const std::string line = majMin + " " + std::to_string(bytesPerSecond);
    WriteSys(group + "/blkio.throttle.write_bps_device", line);
    WriteSys(std::string(kBlkio) + "/blkio.throttle.write_bps_device", line);
  }
  void Join(int pid) { WriteSys(group + "/cgroup.procs", std::to_string(pid)); }
  void Tear() {
    if (majMin.empty()) return;
    Limit(0);
    const std::string bdi = "/sys/class/bdi/" + majMin;
    if (!oldStrict.empty()) WriteSys(bdi + "/strict_limit", oldStrict);
    if (!oldMaxRatio.empty()) WriteSys(bdi + "/max_ratio", oldMaxRatio);
    // What is left in the group goes back to the root group first.
    std::ifstream procs(group + "/cgroup.procs");
    for (std::string pid; std::getline(procs, pid);) WriteSys(std::string(kBlkio) + "/cgroup.procs", pid);
    rmdir(group.c_str());
    if (mounted) umount2(mountPoint.c_str(), 0);
    mounted = false;
    RunOutput("losetup -d '" + device + "'");
    std::error_code ec;
    fs::remove(image, ec);
    majMin.clear();
  }
};

SlowVolume* g_volume = nullptr;
CBenchProcess* g_daemon = nullptr;

void OnSignal(int) {
  if (g_daemon && g_daemon->Pid() > 0) kill(g_daemon->Pid(), SIGKILL);
  if (g_volume) {
    usleep(300000);
    g_volume->Tear();
  }
  _exit(3);
}

// ----- what the daemon does meanwhile -------------------------------------

double WallNow() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

std::map<int, long long> ThreadTicks(int pid) {
  std::map<int, long long> ticks;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::ifstream in(it->path() / "stat");
    std::string s;
    std::getline(in, s);
    const size_t close = s.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::atoll(field.c_str());
      if (i == 15) stime = std::atoll(field.c_str());
    }
    ticks[std::atoi(it->path().filename().c_str())] = utime + stime;
  }
  return ticks;
}

// Samples the daemon each second: its processor time, its busiest thread
// and its RSS; beside that, STATUS in a loop of its own (each channel's
// picture rate and disk-behind mark, and how long the reply took: the
// command loop answers from the channels' state).
struct Sample {
  double wall;
  double cores;    // the whole process over the second
  double busiest;  // its busiest thread over the second, in cores
  long long rssKb;
};
struct StatusSample {
  double wall;
  double replySeconds;  // -1: no reply within 60 s
  int behind;           // channels marked disk behind
  double leastFps;      // the slowest channel's picture rate
  double turnAge;       // seconds since the housekeeping turn's heartbeat file was written
  int fileBehind;       // channels the status file the web pages read marks "disk-behind"
};

class CSampler {
 public:
  // trace: every STATUS reply is appended there, with its time.
  void Start(int pid, const std::string& vigilctl, int streams, const std::string& trace, const std::string& root) {
    m_root = root;
    m_trace = std::fopen(trace.c_str(), "w");
    m_pid = pid;
    m_vigilctl = vigilctl;
    m_streams = streams;
    m_thread = std::thread([this] { Run(); });
    m_statusThread = std::thread([this] { RunStatus(); });
  }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_statusThread.joinable()) m_statusThread.join();
    if (m_trace) std::fclose(m_trace);
    m_trace = nullptr;
  }
  std::vector<Sample> Samples() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_samples;
  }
  std::vector<StatusSample> StatusSamples() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
  }

 private:
  void Run() {
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::map<int, long long> last = ThreadTicks(m_pid);
    double lastWall = WallNow();
    auto next = std::chrono::steady_clock::now();
    while (!m_stop) {
      next += std::chrono::seconds(1);
      std::this_thread::sleep_until(next);
      std::map<int, long long> now = ThreadTicks(m_pid);
      if (now.empty()) break;
      Sample s{};
      s.wall = WallNow();
      long long total = 0, most = 0;
      for (const auto& t : now) {
        auto it = last.find(t.first);
        const long long d = t.second - (it == last.end() ? 0 : it->second);
        total += d;
        most = std::max(most, d);
      }
      last = now;
      const double span = std::max(0.001, s.wall - lastWall);
      lastWall = s.wall;
      s.cores = total / tick / span;
      s.busiest = most / tick / span;
      s.rssKb = ProcessStatusKb(m_pid, "VmRSS");
      std::lock_guard<std::mutex> lock(m_mutex);
      m_samples.push_back(s);
    }
  }
  void RunStatus() {
    auto next = std::chrono::steady_clock::now();
    while (!m_stop) {
      next += std::chrono::seconds(1);
      std::this_thread::sleep_until(next);
      StatusSample s{};
      const double asked = WallNow();
      // A reply later than the wait would be taken by the next ask, so the
      // wait is long.
      const std::string status = RunOutput("'" + m_vigilctl + "' -w 60000 STATUS 2>&1");
      s.wall = WallNow();
      s.replySeconds = status.find("no reply") != std::string::npos ? -1 : s.wall - asked;
      if (m_trace) std::fprintf(m_trace, "%.1f (%.3f s)\n%s", s.wall, s.wall - asked, status.c_str());
      s.leastFps = 1e9;
      std::istringstream lines(status);
      int seen = 0;
      for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 8, "channel ") != 0 || line.find(" fps") == std::string::npos) continue;
        if (++seen > m_streams) break;
        if (line.find("disk behind") != std::string::npos) ++s.behind;
        const size_t fps = line.rfind(" fps");
        const size_t from = line.rfind(", ", fps);
        if (from != std::string::npos) s.leastFps = std::min(s.leastFps, std::atof(line.c_str() + from + 2));
      }
      if (seen == 0) s.leastFps = -1;
      struct stat beat;
      s.turnAge = stat((m_root + "/var/zylo/timer1.alive").c_str(), &beat) == 0
                      ? s.wall - (beat.st_mtim.tv_sec + beat.st_mtim.tv_nsec / 1e9)
                      : -1;
      std::ifstream file(m_root + "/var/zylo/vornstatus");
      for (std::string line; std::getline(file, line);) s.fileBehind += line.find("disk-behind") != std::string::npos;
      std::lock_guard<std::mutex> lock(m_mutex);
      m_status.push_back(s);
    }
  }

  int m_pid = -1;
  std::string m_root;
  std::string m_vigilctl;
  int m_streams = 0;
  FILE* m_trace = nullptr;
  std::atomic<bool> m_stop{false};
  std::thread m_thread, m_statusThread;
  std::mutex m_mutex;
  std::vector<Sample> m_samples;
  std::vector<StatusSample> m_status;
};

// ----- what the store holds afterwards ------------------------------------

struct Hole {
  double start, end;  // wall times of the picture before it and of the one ending it
};

struct ChannelRecord {
  long long pictures = 0;
  std::vector<Hole> holes;     // gaps over the hole bound between two pictures
  long long holePictures = 0;  // pictures the holes stand for
  int files = 0;
  double first = 0, last = 0;
};

// A record file's name: C%05dA<YYYYMMDDhhmmssmmm>.dat, local time.
double FileStart(const std::string& name) {
  const size_t a = name.find('A');
  if (a == std::string::npos || name.size() < a + 18) return 0;
  const std::string d = name.substr(a + 1, 17);
  std::tm tm{};
  tm.tm_year = std::stoi(d.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(d.substr(4, 2)) - 1;
  tm.tm_mday = std::stoi(d.substr(6, 2));
  tm.tm_hour = std::stoi(d.substr(8, 2));
  tm.tm_min = std::stoi(d.substr(10, 2));
  tm.tm_sec = std::stoi(d.substr(12, 2));
  tm.tm_isdst = -1;
  return static_cast<double>(mktime(&tm)) + std::stoi(d.substr(14, 3)) / 1000.0;
}

// Each channel's pictures (packets that begin one) and the gaps between
// pictures longer than boundMs, within a file (a packet's time) and across
// a cut (the next file's start against the last picture before it).
std::map<int, ChannelRecord> ReadChannels(const std::string& store, double boundMs, double periodMs) {
  std::map<int, std::vector<std::string>> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".dat") continue;
    const std::string channel = it->path().parent_path().parent_path().filename().string();
    if (channel.size() != 6 || channel[0] != 'C') continue;
    files[std::atoi(channel.c_str() + 1)].push_back(it->path().string());
  }
  std::map<int, ChannelRecord> out;
  for (auto& f : files) {
    std::sort(f.second.begin(), f.second.end(), [](const std::string& a, const std::string& b) {
      return fs::path(a).filename() < fs::path(b).filename();
    });
    ChannelRecord& c = out[f.first];
    double lastPicture = 0;
    for (const std::string& path : f.second) {
      RecordFileScan scan;
      if (!ScanRecordFile(path.c_str(), scan)) continue;
      ++c.files;
      FILE* file = fopen(path.c_str(), "rb");
      if (!file) continue;
      double t = FileStart(fs::path(path).filename().string());
      bool firstInFile = true;
      for (const RecordPacketInfo& p : scan.packets) {
        if (p.type == kPACKET_TYPE_HEADER || !IsVideoPacketType(p.type)) continue;
        if (!firstInFile) t += p.time_stamp / 1000.0;
        std::vector<BYTE> bytes;
        if (!ReadRecordPacket(file, p, bytes) || bytes.size() <= p.headerSize) continue;
        const bool begins =
            H264BeginsPicture(bytes.data() + p.headerSize, static_cast<int>(bytes.size() - p.headerSize));
        if (!begins && !firstInFile) continue;
        firstInFile = false;
        ++c.pictures;
        if (lastPicture > 0 && (t - lastPicture) * 1000 > boundMs) {
          c.holes.push_back({lastPicture, t});
          c.holePictures += static_cast<long long>((t - lastPicture) * 1000 / periodMs + 0.5) - 1;
        }
        if (c.first == 0) c.first = t;
        lastPicture = t;
      }
      fclose(file);
    }
    c.last = lastPicture;
  }
  return out;
}

struct DropLines {
  std::map<int, int> began;          // channel (0-based) -> lines
  std::map<int, long long> dropped;  // channel -> pictures the "caught up" lines count
  std::map<int, std::vector<double>> beganAt, endedAt;
};

double LogLineTime(const std::string& line) {
  static const std::regex re("([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})");
  std::smatch m;
  if (!std::regex_search(line, m, re)) return 0;
  std::tm tm{};
  tm.tm_year = std::stoi(m[1]) - 1900;
  tm.tm_mon = std::stoi(m[2]) - 1;
  tm.tm_mday = std::stoi(m[3]);
  tm.tm_hour = std::stoi(m[4]);
  tm.tm_min = std::stoi(m[5]);
  tm.tm_sec = std::stoi(m[6]);
  tm.tm_isdst = -1;
  return static_cast<double>(mktime(&tm));
}

DropLines ReadDropLines(const std::string& store) {
  DropLines d;
  static const std::regex began("Record store: channel ([0-9]+): the disk is behind");
  static const std::regex ended("Record store: channel ([0-9]+): the disk caught up, ([0-9]+) pictures");
  std::error_code ec;
  for (fs::directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream in(it->path() / "vorn.log");
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_search(line, m, began)) {
        const int ch = std::stoi(m[1]) - 1;
        ++d.began[ch];
        d.beganAt[ch].push_back(LogLineTime(line));
      } else if (std::regex_search(line, m, ended)) {
        const int ch = std::stoi(m[1]) - 1;
        d.dropped[ch] += std::stoll(m[2]);
        d.endedAt[ch].push_back(LogLineTime(line));
      }
    }
  }
  return d;
}

// ----- one run ------------------------------------------------------------

struct RunResult {
  std::string name;
  bool ok = false;
  double limitFrom = 0, limitTo = 0;
  long long rssAtLimitKb = 0, peakRssKb = 0;
  double busiest = 0;  // the busiest thread, any second of the run, in cores
  double coresBefore = 0, coresLimited = 0, coresAfter = 0;
  long long kernelDrops = 0;
  size_t findings = 0;
  std::string firstFinding;
  std::map<int, ChannelRecord> channels;
  DropLines lines;
  int behindSeen = 0;           // most channels STATUS marked behind at once
  double statusBackAfter = -1;  // seconds after the limit's end until STATUS read every channel >= 29 fps
  double statusSlowest = 0;     // the slowest STATUS reply from the limit on
  int statusUnanswered = 0;
  int fileBehindSeen = 0;  // most channels the web pages' status file marked at once
  double oldestTurn =
      0;  // the housekeeping heartbeat's greatest age, s    // STATUS asks unanswered within 60 s from the limit on
};

double Mean(const std::vector<Sample>& s, double from, double to, double Sample::*field) {
  double sum = 0;
  int n = 0;
  for (const Sample& x : s) {
    if (x.wall > from && x.wall <= to) {
      sum += x.*field;
      ++n;
    }
  }
  return n ? sum / n : 0;
}

RunResult RunOnce(const Options& o, const CBenchCameras& feed, const std::string& name, long long rate, double before,
                  double limited, double after) {
  RunResult r;
  r.name = name;
  const std::string root =
      MakeBenchRoot(VIGIL_SOURCE_DIR, o.work + "/slow_disk_root", feed.ports, o.transport == "tcp" ? 1 : 2);
  if (root.empty()) {
    std::fprintf(stderr, "cannot make the sandbox root in %s\n", o.work.c_str());
    return r;
  }
  const std::string volume = root + "/mnt/HD/HD_a2";
  const std::string kept = root + "/HD_a2.sandbox";
  std::error_code ec;
  fs::rename(volume, kept, ec);
  SlowVolume v;
  g_volume = &v;
  if (!v.Make(o, volume)) {
    std::fprintf(stderr, "cannot make the loop volume (root, losetup, mkfs.ext4, %s)\n", kBlkio);
    v.Tear();
    g_volume = nullptr;
    return r;
  }
  fs::copy(kept, volume, fs::copy_options::recursive, ec);
  const std::string store = volume + "/VIDEODATA";
  setenv("VIGIL_ROOT", root.c_str(), 1);
  setenv("VIGIL_IPC_KEY_BASE", std::to_string(0x58000000 + (getpid() % 0x100000) * 16).c_str(), 1);
  unsetenv("VIGIL_SYSTEM_FS");  // the volume is a device of its own, as on an appliance

  const std::string cwd = fs::current_path().string();
  fs::current_path(volume, ec);
  CBenchProcess daemon;
  g_daemon = &daemon;
  const bool started =
      daemon.Start({o.daemon}, false, o.work + "/slow_disk_daemon.log", o.work + "/slow_disk_daemon.err");
  fs::current_path(cwd, ec);
  if (!started) {
    std::fprintf(stderr, "the daemon did not start\n");
    v.Tear();
    g_volume = nullptr;
    g_daemon = nullptr;
    return r;
  }
  v.Join(daemon.Pid());
  const std::string vigilctl = (fs::path(o.daemon).parent_path().parent_path() / "tools" / "vigilctl").string();
  CSampler sampler;
  sampler.Start(daemon.Pid(), vigilctl, o.streams, o.work + "/slow_disk_status.txt", root);

  // Recording begins once every channel's first file is there.
  const auto t0 = std::chrono::steady_clock::now();
  for (;;) {
    int channels = 0;
    for (int ch = 0; ch < o.streams; ++ch) {
      char dir[16];
      std::snprintf(dir, sizeof(dir), "C%05d", ch);
      bool any = false;
      for (fs::recursive_directory_iterator it(store, ec), end; !ec && it != end && !any; it.increment(ec)) {
        any = it->path().extension() == ".dat" &&
              it->path().string().find(std::string("/") + dir + "/") != std::string::npos;
      }
      channels += any;
    }
    if (channels == o.streams || std::chrono::steady_clock::now() - t0 > std::chrono::seconds(40)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(before * 1000)));
  r.rssAtLimitKb = ProcessStatusKb(daemon.Pid(), "VmRSS");
  r.limitFrom = WallNow();
  std::printf("  %s: disk at %lld bytes/s for %.0f s\n", name.c_str(), rate, limited);
  std::fflush(stdout);
  v.Limit(rate);
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(limited * 1000)));
  v.Limit(0);
  r.limitTo = WallNow();
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(after * 1000)));
  sampler.Stop();
  r.peakRssKb = ProcessStatusKb(daemon.Pid(), "VmHWM");
  r.kernelDrops = UdpDropsOf(daemon.Pid());
  daemon.Signal(SIGINT);
  if (!daemon.Wait(60000)) {
    daemon.Signal(SIGKILL);
    daemon.Wait(5000);
  }
  g_daemon = nullptr;

  const std::vector<Sample> samples = sampler.Samples();
  for (const Sample& s : samples) {
    if (s.wall > r.limitFrom - before) r.busiest = std::max(r.busiest, s.busiest);
  }
  const std::vector<StatusSample> status = sampler.StatusSamples();
  for (const StatusSample& s : status) {
    r.behindSeen = std::max(r.behindSeen, s.behind);
    r.fileBehindSeen = std::max(r.fileBehindSeen, s.fileBehind);
    r.oldestTurn = std::max(r.oldestTurn, s.turnAge);
    if (s.wall < r.limitFrom) continue;
    if (s.replySeconds < 0) ++r.statusUnanswered;
    r.statusSlowest = std::max(r.statusSlowest, s.replySeconds);
  }
  r.coresBefore = Mean(samples, r.limitFrom - before, r.limitFrom, &Sample::cores);
  r.coresLimited = Mean(samples, r.limitFrom, r.limitTo, &Sample::cores);
  r.coresAfter = Mean(samples, r.limitTo + 5, r.limitTo + after, &Sample::cores);
  for (const StatusSample& s : status) {
    if (s.wall <= r.limitTo) continue;
    const bool full = s.leastFps >= o.fps - 1 && s.behind == 0;
    if (full && r.statusBackAfter < 0) r.statusBackAfter = s.wall - r.limitTo;
    if (!full) r.statusBackAfter = -1;
  }
  r.channels = ReadChannels(store, 100, 1000.0 / o.fps);
  r.lines = ReadDropLines(store);
  std::vector<std::string> findings;
  CheckRecordStore(store.c_str(), RecordCheckOptions(), findings);
  r.findings = findings.size();
  if (!findings.empty()) r.firstFinding = findings[0];
  // The store is kept for a look until the next run.
  RunOutput("rm -rf '" + o.work + "/slow_disk_store' && cp -a '" + store + "' '" + o.work + "/slow_disk_store'");
  v.Tear();
  g_volume = nullptr;
  r.ok = true;
  return r;
}

void Print(const Options& o, const RunResult& r) {
  if (!r.ok) {
    std::printf("%s: did not run\n", r.name.c_str());
    return;
  }
  std::printf("\n%s: limit %.0f s; RSS %.1f MiB at the limit, peak %.1f MiB (+%.1f; the queues' bound %d x 8 MiB)\n",
              r.name.c_str(), r.limitTo - r.limitFrom, r.rssAtLimitKb / 1024.0, r.peakRssKb / 1024.0,
              (r.peakRssKb - r.rssAtLimitKb) / 1024.0, o.streams);
  std::printf(
      "  cores: before %.3f, limited %.3f, after %.3f; busiest thread in any second %.2f cores; "
      "kernel drops %lld; checker findings %zu%s%s\n",
      r.coresBefore, r.coresLimited, r.coresAfter, r.busiest, r.kernelDrops, r.findings,
      r.firstFinding.empty() ? "" : ": ", r.firstFinding.c_str());
  std::printf(
      "  STATUS: at most %d channels marked disk behind at once; every channel >= %d fps and none "
      "behind from %.0f s after the limit's end on; slowest reply from the limit on %.2f s, %d unanswered "
      "within 60 s\n",
      r.behindSeen, o.fps - 1, r.statusBackAfter, r.statusSlowest, r.statusUnanswered);
  std::printf(
      "  status file: at most %d channels marked disk-behind at once; housekeeping heartbeat at most %.1f s "
      "old\n",
      r.fileBehindSeen, r.oldestTurn);
  std::printf(
      "  ch | pictures | files | holes >100ms | pictures in holes | said dropped | drop lines | "
      "holes outside the limit+5s | last hole ends after the limit's end | longest hole\n");
  long long allPictures = 0, allHoles = 0, allSaid = 0;
  for (int ch = 0; ch < o.streams; ++ch) {
    auto it = r.channels.find(ch);
    const ChannelRecord c = it == r.channels.end() ? ChannelRecord() : it->second;
    int outside = 0;
    double lastEnd = -1e9, longest = 0;
    for (const Hole& h : c.holes) {
      if (h.start < r.limitFrom - 1 || h.end > r.limitTo + 5) ++outside;
      lastEnd = std::max(lastEnd, h.end - r.limitTo);
      longest = std::max(longest, h.end - h.start);
    }
    const long long said = r.lines.dropped.count(ch) ? r.lines.dropped.at(ch) : 0;
    const int began = r.lines.began.count(ch) ? r.lines.began.at(ch) : 0;
    const int ended = r.lines.endedAt.count(ch) ? static_cast<int>(r.lines.endedAt.at(ch).size()) : 0;
    allPictures += c.pictures;
    allHoles += c.holePictures;
    allSaid += said;
    char lastText[32] = "-";
    if (!c.holes.empty()) std::snprintf(lastText, sizeof(lastText), "%+.1f s", lastEnd);
    std::printf("  %2d | %8lld | %5d | %12zu | %17lld | %12lld | %4d / %-4d | %26d | %36s | %.2f s\n", ch + 1,
                c.pictures, c.files, c.holes.size(), c.holePictures, said, began, ended, outside, lastText, longest);
  }
  std::printf("  all: %lld pictures recorded, %lld in holes, %lld said dropped in vorn.log\n", allPictures, allHoles,
              allSaid);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--streams") o.streams = std::stoi(v);
    else if (k == "--bitrate") o.bitrate = v;
    else if (k == "--slices") o.slices = std::stoi(v);
    else if (k == "--size") o.size = v;
    else if (k == "--fps") o.fps = std::stoi(v);
    else if (k == "--transport") o.transport = v;
    else if (k == "--runs") o.runs = std::stoi(v);
    else if (k == "--slow-rate") o.slowRate = std::stoll(v);
    else if (k == "--slow-seconds") o.slowSeconds = std::stoi(v);
    else if (k == "--before") o.before = std::stoi(v);
    else if (k == "--after") o.after = std::stoi(v);
    else if (k == "--cut-rate") o.cutRate = std::stoll(v);
    else if (k == "--cut-seconds") o.cutSeconds = std::stoi(v);
    else if (k == "--dirty-kb") o.dirtyKb = std::stoll(v);
    else if (k == "--image-mb") o.imageMb = std::stoll(v);
    else if (k == "--work") o.work = v;
    else if (k == "--daemon") o.daemon = v;
    else if (k == "--phases") {
      o.phases.clear();
      std::stringstream list(v);
      for (std::string p; std::getline(list, p, ',');) o.phases.push_back(p);
    } else {
      std::fprintf(stderr, "unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (geteuid() != 0 || access((std::string(kBlkio) + "/blkio.throttle.write_bps_device").c_str(), W_OK) != 0) {
    std::fprintf(stderr, "slow_disk_bench needs root and the cgroup v1 blkio controller at %s\n", kBlkio);
    return 2;
  }
  if (o.streams < 1 || o.streams > 9) {
    std::fprintf(stderr, "streams must be 1-9\n");
    return 2;
  }
  std::error_code ec;
  fs::create_directories(o.work, ec);
  o.work = fs::absolute(o.work).lexically_normal().string();
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);

  const bool cut = std::find(o.phases.begin(), o.phases.end(), "cut") != o.phases.end();
  const bool slow = std::find(o.phases.begin(), o.phases.end(), "slow") != o.phases.end();
  BenchClipSpec spec;
  spec.size = o.size;
  spec.bitrate = o.bitrate;
  spec.fps = o.fps;
  spec.slices = o.slices;
  // One clip serves both phases, so a run of either reuses it.
  spec.seconds = std::max(o.cutSeconds + 60, o.before + o.slowSeconds + o.after + 60);
  const std::string clip = spec.PathIn(o.work);
  if (!MakeBenchClip(spec, clip)) {
    std::fprintf(stderr, "cannot make the clip (ffmpeg with libx264 needed)\n");
    return 1;
  }
  std::printf("clip: %s, %d frames, %.1f Mbit/s, %d slices a picture; %d cameras over RTSP/%s\n", clip.c_str(),
              ClipVideoFrames(clip), ClipBitRate(clip) / 1e6, o.slices, o.streams, o.transport.c_str());
  std::fflush(stdout);

  CBenchCameras feed;
  if (!feed.Start(VIGIL_SOURCE_DIR, VIGIL_VIVOFAKE, clip, o.streams, o.work)) return 1;
  std::vector<RunResult> results;
  if (slow) {
    for (int i = 0; i < o.runs; ++i) {
      results.push_back(
          RunOnce(o, feed, "slow " + std::to_string(i + 1), o.slowRate, o.before, o.slowSeconds, o.after));
      Print(o, results.back());
    }
  }
  if (cut) {
    // The limit from the start, past the first five-minute cut.
    results.push_back(RunOnce(o, feed, "cut", o.cutRate, 0, o.cutSeconds, 5));
    Print(o, results.back());
  }
  feed.Stop();
  std::printf(
      "\n(pictures: packets beginning a picture in the record files; holes: two pictures more than 100 ms "
      "apart by the files' times, across a cut by the next file's name; pictures in holes: what their "
      "lengths stand for at %d a second; said dropped: the sum of vorn.log's \"the disk caught up, K "
      "pictures were dropped\"; drop lines: \"the disk is behind\" / \"caught up\" lines)\n",
      o.fps);
  return 0;
}
