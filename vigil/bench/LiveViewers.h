// CLiveViewers: the viewers of a live benchmark, many streams in one
// process: QVSP 2.0 viewers that answer every packet as the live-view client
// does, or RTSP clients over interleaved TCP. Each viewer notes, for every
// frame it receives whole, the frame's stamp (FrameStamp) and when its last
// byte arrived.
//
// Threads: Start, WaitOpened, Stop and Summarise belong to one owner
// thread. Start runs `threads` worker threads; each opens its share of the
// viewers (blocking, in turn) and then reads them all through one epoll set.
// A viewer's state belongs to its worker; the owner reads it only after Stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CLiveViewers {
 public:
  enum Protocol { kQvsp, kRtsp };
  struct Options {
    Protocol protocol = kQvsp;
    int port = 0;                   // on 127.0.0.1
    unsigned long userSession = 0;  // QVSP: the login SETUP names
    int cameras = 9;
    int viewersPerCamera = 64;
    int threads = 4;
  };

  explicit CLiveViewers(const Options& o);
  ~CLiveViewers();
  CLiveViewers(const CLiveViewers&) = delete;
  CLiveViewers& operator=(const CLiveViewers&) = delete;

  void Start();
  // Waits until every worker tried to open its viewers; the number that
  // could not be opened.
  int WaitOpened();
  void Stop();

  struct Summary {
    long long frames = 0;                    // frames received, all viewers
    double p50Ms = 0, p99Ms = 0, maxMs = 0;  // lag over all those frames
    int worstViewer = -1;                    // the viewer with the highest p99
    double worstP99Ms = 0, worstMaxMs = 0;
    long long worstFrames = 0;
    std::vector<long long> perCamera;  // frames received by the camera's viewers
    int failed = 0;                    // viewers not opened
    int dropped = 0;                   // viewers whose connection ended early
  };
  // Over the frames fed within [fromNs, toNs).
  Summary Summarise(long long fromNs, long long toNs) const;

  struct Viewer;

 private:
  void Worker(int index);

  Options m_o;
  std::vector<std::unique_ptr<Viewer>> m_viewers;
  std::vector<std::thread> m_threads;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_opening{0};
  std::atomic<int> m_failed{0};
};
