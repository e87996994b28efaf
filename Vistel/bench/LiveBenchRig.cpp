#include "LiveBenchRig.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "BenchClip.h"
#include "clientkit/net/ServerInfo.h"

namespace fs = std::filesystem;
namespace ck = clientkit;

namespace livebench {

namespace {

int FreePort() {
  for (int port = 20000 + getpid() % 20000;; ++port) {
    std::string probe = RunOutput("ss -ltn 'sport = :" + std::to_string(port) + "' | tail -n +2");
    if (probe.empty()) return port;
  }
}

}  // namespace

KeptSession::~KeptSession() {
  if (socket > 0) ::close(socket);
}

void SleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

bool CLiveBenchRig::Start(const std::string& clip, int cameras, const std::string& work) {
  if (!m_feed.Start(VIGIL_SOURCE_DIR, VIGIL_VIVOFAKE, clip, cameras, work)) return false;
  m_started = true;
  const std::string root = MakeBenchRoot(VIGIL_SOURCE_DIR, work + "/fanin_root", m_feed.ports, 1);
  if (root.empty()) return false;
  livePort = FreePort();
  WriteText(root + "/etc/nvr/liveserver.ini", "[LiveServer]\nPort=" + std::to_string(livePort) +
                                                  "\nMaxConn=128\nMaxConnPerPeer=128\n[PlaybackServer]\nPort=" +
                                                  std::to_string(FreePort() + 1) + "\nMaxUser=4\n");
  WriteText(root + "/etc/nvr/access", "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;0;0\n");
  std::string hash = RunOutput("openssl passwd -6 -salt vigilsalt secret");
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  WriteText(root + "/etc/shadow", "viewer:" + hash + ":19000:0:99999:7:::\n");
  setenv("VIGIL_ROOT", root.c_str(), 1);
  setenv("VIGIL_IPC_KEY_BASE", std::to_string(0x58000000 + (getpid() % 0x100000) * 16).c_str(), 1);
  setenv("VIGIL_SYSTEM_FS", "/proc", 1);
  const std::string cwd = fs::current_path().string();
  fs::current_path(root + "/mnt/HD/HD_a2");
  const bool started = m_daemon.Start({VIGIL_DAEMON}, false, work + "/fanin_daemon.log", work + "/fanin_daemon.err");
  fs::current_path(cwd);
  if (!started) return false;

  ck::CQVSPClient login;
  login.SetPort(livePort);
  int rc = -1;
  for (int i = 0; i < 100 && rc != 0; ++i) {
    SleepSeconds(0.2);
    info = ck::SQvspLoginInfo();
    rc = login.UserLogin("qvsp://127.0.0.1/", "viewer", "secret", info, &m_text);
  }
  if (rc != 0 || static_cast<int>(info.vCameraIDs.size()) < cameras) {
    std::fprintf(stderr, "no login (%d) or too few cameras\n", rc);
    return false;
  }
  ck::CServerInfo server;
  server.SetServerInfo(info.szServerType.c_str(), info.szVersion.c_str());
  for (int i = 0; i < 4; ++i) version[i] = server.Number(i);
  // The cameras' streams must be up before the first phase.
  SleepSeconds(8);
  return true;
}

void CLiveBenchRig::Stop() {
  if (m_daemon.Running()) {
    m_daemon.Signal(SIGINT);
    m_daemon.Wait(30000);
  }
  if (m_started) m_feed.Stop();
  m_started = false;
}

void RunFfmpegBaseline(const std::string& clip, int n, int seconds, const std::string& work, CpuTimes& cpu,
                       long long& frames) {
  std::vector<std::unique_ptr<CBenchProcess>> runs;
  const std::string dir = work + "/ffmpeg_null";
  fs::create_directories(dir);
  auto logOf = [&](int i) { return dir + "/run_" + std::to_string(n) + "_" + std::to_string(i) + ".log"; };
  for (int i = 0; i < n; ++i) {
    runs.emplace_back(new CBenchProcess);
    runs.back()->Start({"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-threads", "1", "-re", "-i", clip, "-threads",
                        "1", "-t", std::to_string(seconds), "-f", "null", "-"},
                       false, "/dev/null", logOf(i));
  }
  // Whole runs: processor time and frames of each, once ended.
  for (int i = 0; i < n; ++i) {
    runs[static_cast<size_t>(i)]->Wait((seconds + 60) * 1000);
    cpu = cpu + CpuTimes{runs[static_cast<size_t>(i)]->Cpu(), 0};
    frames += std::max(0, LastFfmpegFrameCount(logOf(i)));
  }
}

}  // namespace livebench
