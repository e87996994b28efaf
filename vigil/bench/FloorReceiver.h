// The cheapest receiver of one RTSP stream the benchmark can compare with:
// it sets the stream up with plain RTSP requests, then only waits and reads,
// as the stream sources do (one readiness wait per wake-up, UDP read in
// batches with the same short hold while a frame is open, TCP in 64 KiB
// reads) and looks at nothing but each packet's marker bit. What it costs is
// the machine's price of waking up and taking the packets in, below which
// no receiver built on one readiness wait per wake-up can go.
//
// Threads: one receiving thread per receiver; the counters may be read from
// any thread.
#pragma once

#include <atomic>
#include <string>
#include <thread>

class CFloorReceiver {
 public:
  CFloorReceiver() = default;
  ~CFloorReceiver();
  CFloorReceiver(const CFloorReceiver&) = delete;
  CFloorReceiver& operator=(const CFloorReceiver&) = delete;

  // Sets up and plays the stream's first medium (url "rtsp://127.0.0.1:port/path")
  // over UDP or interleaved TCP, then starts the receiving thread; false
  // with the reason in error.
  bool Start(const std::string& url, bool tcp, std::string& error);
  void Stop();

  long long Packets() const { return m_packets.load(std::memory_order_relaxed); }
  // Packets with the marker bit: the frames, for a video stream.
  int Frames() const { return m_frames.load(std::memory_order_relaxed); }

 private:
  void RunUdp();
  void RunTcp();
  void Count(const unsigned char* rtp, unsigned size);

  int m_control = -1;  // the RTSP connection; the packets' too over TCP
  int m_rtp = -1, m_rtcp = -1;
  int m_stop = -1;  // eventfd
  bool m_tcp = false;
  std::string m_leftover;  // bytes read past the PLAY reply
  std::thread m_thread;
  std::atomic<long long> m_packets{0};
  std::atomic<int> m_frames{0};
  bool m_lastEndsMidFrame = false;  // the receiving thread's
};
