// What the live benchmarks share: the vigil daemon recording fake Vivotek
// cameras fed one clip by the GStreamer RTSP server, a viewer login to it,
// and ffmpeg decoding the same clip as the baseline.
//
// Threads: the benchmark's main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BenchProcess.h"
#include "BenchRecorder.h"
#include "clientkit/net/QVSPClient.h"
#include "clientkit/net/TextSessionLink.h"

namespace livebench {

// A login lasts as long as its connection: kept here as the text-session
// client would keep it.
class KeptSession : public clientkit::ITextSessionLink {
 public:
  ~KeptSession() override;
  bool IsRunning() const override { return false; }
  bool IsEnded() const override { return false; }
  void Close() override {}
  void Assign(clientkit::SOCKET s) override { socket = s; }
  void SetHasTextSession(int) override {}
  BOOL Create() override { return TRUE; }
  void LogoutAndClose() override {}
  clientkit::SOCKET socket = 0;
};

void SleepSeconds(double s);

class CLiveBenchRig {
 public:
  ~CLiveBenchRig() { Stop(); }
  // Feeds clip to cameras fake cameras, starts the daemon on a root under
  // work and logs "viewer" in; false (with a message) when any step fails.
  bool Start(const std::string& clip, int cameras, const std::string& work);
  void Stop();

  int livePort = 0;
  clientkit::SQvspLoginInfo info;
  int version[4] = {};

 private:
  CBenchCameras m_feed;
  CBenchProcess m_daemon;
  KeptSession m_text;
  bool m_started = false;
};

// ffmpeg -threads 1 decoding the clip n times in parallel at the clip's
// rate (-re) for seconds; processor seconds and frames of all runs.
void RunFfmpegBaseline(const std::string& clip, int n, int seconds, const std::string& work, CpuTimes& cpu,
                       long long& frames);

}  // namespace livebench
