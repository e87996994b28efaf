#include "HostBench.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BenchClip.h"
#include "BenchRecorder.h"

namespace fs = std::filesystem;

bool VirtualDisplay::Start(const std::string& work, const std::string& screen) {
  int n = 100 + getpid() % 800;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) ++n;
  name = ":" + std::to_string(n);
  if (!proc.Start({"/usr/bin/Xvfb", name, "-screen", "0", screen, "-nolisten", "tcp", "-ac"}, false, "/dev/null",
                  work + "/xvfb.err"))
    return false;
  for (int i = 0; i < 100; ++i) {
    if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void VirtualDisplay::Stop() {
  if (!proc.Running()) return;
  proc.Signal(SIGTERM);
  if (!proc.Wait(5000)) {
    proc.Signal(SIGKILL);
    proc.Wait(2000);
  }
}

void UseFreshHostHome(const std::string& work, const std::string& name) {
  const std::string home = work + "/" + name + "_home";
  std::error_code ec;
  fs::remove_all(home, ec);
  for (const char* sub : {"/config", "/data", "/cache", "/run"}) fs::create_directories(home + sub, ec);
  ::chmod((home + "/run").c_str(), 0700);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
}

bool AddViewerAccount(const std::string& root) {
  std::string hash = RunOutput("openssl passwd -6 -salt vigilsalt secret");
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  return !hash.empty() && WriteText(root + "/etc/nvr/access", "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;0;0\n") &&
         WriteText(root + "/etc/shadow", "viewer:" + hash + ":19000:0:99999:7:::\n");
}

bool ParseSize(const std::string& text, int* width, int* height) {
  return std::sscanf(text.c_str(), "%dx%d", width, height) == 2 && *width >= 16 && *height >= 16;
}

// The 1x1 pane shows its picture inside its two-pixel frame.
std::string VistelSizeFor(int width, int height) {
  return std::to_string(width + 4) + "x" + std::to_string(height + 4 + 2);
}

std::string ScreenFor(int width, int height) {
  return std::to_string(std::max(1920, width + 640)) + "x" + std::to_string(std::max(1080, height + 400)) + "x24";
}

void WindowSize(const std::string& display, const std::string& name, int* width, int* height) {
  *width = *height = 0;
  const std::string tree = RunOutput("xwininfo -display " + display + " -root -tree 2>/dev/null");
  const size_t at = tree.find("\"" + name + "\": (");
  if (at == std::string::npos) return;
  const size_t size = tree.find(")  ", at);
  if (size == std::string::npos || std::sscanf(tree.c_str() + size + 3, "%dx%d", width, height) != 2)
    *width = *height = 0;
}

void FramedPictureSize(const std::string& display, const std::string& path, int* width, int* height) {
  *width = *height = 0;
  if (std::system(("import -display " + display + " -window root '" + path + "' 2>/dev/null").c_str()) != 0) return;
  const std::string ppm = RunOutput("convert '" + path + "' ppm:- 2>/dev/null");
  int w = 0, h = 0, max = 0, used = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255) return;
  const size_t start = static_cast<size_t>(used) + 1;
  if (ppm.size() < start + static_cast<size_t>(w) * h * 3) return;
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (ppm.compare(start + (static_cast<size_t>(y) * w + x) * 3, 3, "\x32\x80\x32") == 0)
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  if (x1 - x0 < 16 || y1 - y0 < 16) return;
  *width = x1 - x0 + 1 - 4;
  *height = y1 - y0 + 1 - 4;
}

void SleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

int LinesWith(const std::string& path, const std::string& a, const std::string& b) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(a) != std::string::npos && (b.empty() || line.find(b) != std::string::npos)) ++n;
  }
  return n;
}

bool WaitLines(const std::string& path, int count, const std::string& a, const std::string& b, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (LinesWith(path, a, b) >= count) return true;
    SleepSeconds(0.1);
  }
  return false;
}

bool Host::Start(const std::string& program, const std::vector<std::string>& args, const std::string& work,
                 const std::vector<std::string>& prefix) {
  UseFreshHostHome(work, name);
  out = work + "/" + name + ".out";
  std::vector<std::string> argv = prefix;
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return proc.Start(argv, true, out, work + "/" + name + ".err");
}

bool Host::Call(const std::string& fields, int seconds) {
  const std::string id = "{\"id\":" + std::to_string(nextId++);
  if (!proc.WriteInput(id + "," + fields + "}\n")) return false;
  // Whole words only: the last line may be read half written.
  for (int i = 0; i < seconds * 10; ++i) {
    if (LinesWith(out, id + ",\"ok\":true") > 0) return true;
    if (LinesWith(out, id + ",\"ok\":false") > 0) return false;
    SleepSeconds(0.1);
  }
  return false;
}

void Host::Stop() {
  if (!proc.Running()) return;
  proc.CloseInput();  // the end of input leaves the page
  if (!proc.Wait(15000)) {
    proc.Signal(SIGKILL);
    proc.Wait(5000);
  }
}

std::string LargestRecordFile(const std::string& store, int channel) {
  char folder[16];
  std::snprintf(folder, sizeof folder, "C%05d", channel);
  std::string best;
  uintmax_t size = 0;
  std::error_code ec;
  // <day>/C00000/<hour>/*.dat
  for (fs::recursive_directory_iterator it(store, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".dat") continue;
    if (it->path().parent_path().parent_path().filename() != folder) continue;
    if (it->file_size(ec) > size) {
      size = it->file_size(ec);
      best = it->path().string();
    }
  }
  return best;
}

bool HostBenchRoot::Make(const std::string& sourceDir, const std::vector<int>& cameraPorts, const std::string& dir,
                         int maxConn, int keyBase) {
  root = MakeBenchRoot(sourceDir, dir, cameraPorts, 1);
  if (root.empty()) return false;
  livePort = FreeLoopbackPort();
  playPort = FreeLoopbackPort();
  while (playPort == livePort) playPort = FreeLoopbackPort();
  const std::string conn = std::to_string(maxConn);
  WriteText(root + "/etc/nvr/liveserver.ini",
            "[LiveServer]\nPort=" + std::to_string(livePort) + "\nMaxConn=" + conn + "\nMaxConnPerPeer=" + conn +
                "\n[PlaybackServer]\nPort=" + std::to_string(playPort) + "\nMaxUser=4\n");
  AddViewerAccount(root);
  store = root + "/mnt/HD/HD_a2/VIDEODATA";
  setenv("VIGIL_ROOT", root.c_str(), 1);
  setenv("VIGIL_IPC_KEY_BASE", std::to_string(keyBase + (getpid() % 0x100000) * 16).c_str(), 1);
  setenv("VIGIL_SYSTEM_FS", "/proc", 1);
  return true;
}

bool HostBenchRoot::StartDaemon(CBenchProcess& d, const std::string& path, const std::string& work,
                                const std::string& tag) const {
  const std::string cwd = fs::current_path().string();
  fs::current_path(root + "/mnt/HD/HD_a2");
  const bool ok = d.Start({path}, false, work + "/daemon_" + tag + ".log", work + "/daemon_" + tag + ".err");
  fs::current_path(cwd);
  return ok;
}

void StopDaemon(CBenchProcess& d) {
  d.Signal(SIGINT);
  if (!d.Wait(30000)) {
    d.Signal(SIGKILL);
    d.Wait(5000);
  }
}
