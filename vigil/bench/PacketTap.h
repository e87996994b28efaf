// CPacketTap: watches the loopback interface for the packets that arrive at
// one local port (UDP datagrams or one TCP connection's segments) and keeps
// their payload bytes, in order, with the kernel's arrival time of each. A
// benchmark finds when the bytes of a frame arrived by searching for the
// frame's last bytes.
//
// Needs CAP_NET_RAW. The kernel filters the packets, so the tap costs little;
// its own thread's processor time is reported so callers can set it apart.
//
// Threads: Start and Stop from the owner; the capture runs on its own thread.
// The lookups after Stop.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

class CPacketTap {
 public:
  enum Kind { kUdp = 17, kTcp = 6 };
  // Bytes searched past searchFrom (a few frames of a fast stream).
  static constexpr long kSearchWindow = 4 << 20;

  ~CPacketTap() { Stop(); }

  // False (with the reason in error) when the capture cannot start.
  // fromPort: the packets sent from port (a server's streams to its
  // clients) in place of those sent to it.
  bool Start(Kind kind, unsigned short port, std::string& error, bool fromPort = false);
  void Stop();

  // The arrival time (wall clock, ns) of the packet that brought the last
  // byte of the first occurrence of tail at or after searchFrom; searchFrom
  // moves past it. False when not found.
  bool ArrivalOf(const unsigned char* tail, size_t len, size_t& searchFrom, long long& arrivalNs) const;
  double CaptureCpuSeconds() const { return m_cpu; }
  // The capture thread's id (0 until it runs), so its time can be set apart.
  int ThreadId() const { return m_tid; }
  size_t Packets() const { return m_ends.size(); }
  // Packet i's arrival (wall clock, ns), payload bytes (count and data) and
  // destination port.
  long long TimeOf(size_t i) const { return m_times[i]; }
  size_t BytesOf(size_t i) const { return m_ends[i] - (i == 0 ? 0 : m_ends[i - 1]); }
  const unsigned char* DataOf(size_t i) const { return m_bytes.data() + (i == 0 ? 0 : m_ends[i - 1]); }
  unsigned short ToPortOf(size_t i) const { return m_toPorts[i]; }

 private:
  void Run();

  // set by Start
  int m_fd = -1;
  Kind m_kind = kUdp;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_tid{0};
  // capture thread until Stop
  std::vector<unsigned char> m_bytes;
  std::vector<size_t> m_ends;      // end offset in m_bytes of each packet's payload
  std::vector<long long> m_times;  // its arrival
  std::vector<unsigned short> m_toPorts;
  std::map<unsigned short, unsigned> m_nextSeq;  // by destination port
  double m_cpu = 0;
};
