// vivofake: fake Vivotek cameras of an RTSP series on 127.0.0.1, for a
// sandbox run and the benchmarks. Each camera is the camera-family tests'
// fake: it answers the HTTP pages the driver reads and names an RTSP server
// (the GStreamer test server, started beside it) as its RTSP side.
//
//   vivofake --rtsp-port PORT [--access NAME] [--model ID] [--user USER] [--password PASSWORD]
//            [--count N]
//
//   --rtsp-port   the RTSP server's port on 127.0.0.1 (required)
//   --access      every stream's access name, the server's mount without
//                 its "/" (default h264)
//   --model       what sysinfo.cgi reports as the model (default
//                 IP8161-VVTK-0100a)
//   --user, --password  the cameras' Basic login (default root / "pa ss")
//   --count       how many cameras (default 1), each on a free port of its own
//
// Prints "READY <http port>" per camera once it listens, then serves until
// SIGINT or SIGTERM. Exit status: 0 after a signal, 1 bad usage, 2 a camera
// could not listen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "IPCamNAS/Vivotek/VivoFakeCamera.h"
#include "base/Signals_linux.h"
#include "base/utils_text.h"
#include "ToolArgs.h"

namespace {

void Usage() {
  fprintf(stderr,
          "usage: vivofake --rtsp-port PORT [--access NAME] [--model ID]\n"
          "                [--user USER] [--password PASSWORD] [--count N]\n");
}

void OnQuit(int) {}

}  // namespace

int main(int argc, char** argv) {
  long rtspPort = 0, count = 1;
  std::string access = "h264", model = "IP8161-VVTK-0100a";
  std::string user = vivotest::kUser, password = vivotest::kPassword;
  for (int i = 1; i < argc; ++i) {
    const std::string k = argv[i];
    if (i + 1 >= argc) return Usage(), 1;
    const char* v = argv[++i];
    if (k == "--rtsp-port") {
      if (!ParseLong(v, 1, 65535, &rtspPort)) return Usage(), 1;
    } else if (k == "--count") {
      if (!ParseLong(v, 1, 64, &count)) return Usage(), 1;
    } else if (k == "--access") {
      access = v;
    } else if (k == "--model") {
      model = v;
    } else if (k == "--user") {
      user = v;
    } else if (k == "--password") {
      password = v;
    } else {
      return Usage(), 1;
    }
  }
  if (rtspPort == 0) return Usage(), 1;

  // Before any thread: the cameras' threads must never take the signals.
  if (!QvBlockTerminationSignals()) return 2;
  std::vector<std::unique_ptr<vivotest::CVivoFakeCamera>> cameras;
  for (long i = 0; i < count; ++i) {
    auto cam = std::make_unique<vivotest::CVivoFakeCamera>("", false);
    if (cam->Port() <= 0) {
      fprintf(stderr, "vivofake: camera %ld cannot listen\n", i + 1);
      return 2;
    }
    cam->RequireBasic(user, password);
    cam->UseRtspServer(model, static_cast<int>(rtspPort), access);
    for (const char* stream : {"s0", "s1", "s2"}) cam->Set(std::string("videoin_c0_") + stream + "_codectype", "h264");
    printf("READY %d\n", cam->Port());
    cameras.push_back(std::move(cam));
  }
  fflush(stdout);

  CQvSignalWatcher watcher;
  if (!watcher.Start(OnQuit)) return 2;
  while (!watcher.QuitSeen()) SleepMs(100);
  watcher.Stop();
  for (auto& cam : cameras) cam->Stop();
  return 0;
}
