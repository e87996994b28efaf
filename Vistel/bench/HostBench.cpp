#include "HostBench.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "BenchClip.h"
#include "BenchRecorder.h"

namespace fs = std::filesystem;

bool VirtualDisplay::Start(const std::string& work) {
  int n = 100 + getpid() % 800;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) ++n;
  name = ":" + std::to_string(n);
  if (!proc.Start({"/usr/bin/Xvfb", name, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-ac"}, false,
                  "/dev/null", work + "/xvfb.err"))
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
