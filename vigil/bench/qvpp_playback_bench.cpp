// Playback throughput: a QVPP client's NEXTFRAME loop over loopback, one
// stream and nine at once, over record files the real store wrote (H.264 at
// about 8 Mbit/s per channel), against a raw sequential read of the same
// files ("dd bs=1M") in the same run. Each read runs cold (the files' pages
// evicted from this system's cache first; the virtual disk's host may still
// hold them, so a first unmeasured pass gives both sides the same start)
// and then warm.
//
//   qvpp_playback_bench [work folder] [seconds of video per channel]
//
// The store records on /dev/shm (a file system of its own, as a recording
// disk must be); the files are then copied into the work folder, on the disk
// the figures are about, and played from there.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/Globals.h"
#include "base/PathConst.h"
#include "base/QvClock.h"
#include "base/utils.h"
#include "core/IPCamConstLite.h"
#include "core/UserList.h"
#include "formats/ZyloHeader.h"
#include "record/RecordFileManager.h"
#include "record/RecordingHelper.h"
#include "servers/QVPPServer.h"

namespace {

typedef std::chrono::steady_clock Clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

int Run(const std::string& command) { return system(command.c_str()); }

// The store's files of every channel, in play order.
std::vector<std::string> StoreFiles(const std::string& root, int channel) {
  std::vector<std::string> out;
  for (const std::string& rel : ListChannelRecordFiles(root.c_str(), channel, false)) out.push_back(root + "/" + rel);
  return out;
}

void Evict(const std::vector<std::string>& files) {
  for (const std::string& f : files) {
    int fd = open(f.c_str(), O_RDONLY);
    if (fd < 0) continue;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
}

long long TotalBytes(const std::vector<std::string>& files) {
  long long n = 0;
  for (const std::string& f : files) {
    FILE* fp = fopen(f.c_str(), "rb");
    if (!fp) continue;
    fseeko(fp, 0, SEEK_END);
    n += ftello(fp);
    fclose(fp);
  }
  return n;
}

// One dd per file, one after the other.
double RawRead(const std::vector<std::string>& files) {
  const auto t0 = Clock::now();
  for (const std::string& f : files) Run("dd if='" + f + "' of=/dev/null bs=1M status=none");
  return Seconds(t0, Clock::now());
}

// A blocking client connection with a buffered reader.
class Client {
 public:
  explicit Client(int port) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
      close(m_fd);
      m_fd = -1;
    }
    int one = 1;
    if (m_fd >= 0) setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  }
  ~Client() {
    if (m_fd >= 0) close(m_fd);
  }
  bool Send(const std::string& s) { return write(m_fd, s.data(), s.size()) == static_cast<ssize_t>(s.size()); }
  // The head up to its empty line.
  bool Head(std::string& head) {
    for (;;) {
      const size_t end = m_buf.find("\r\n\r\n", m_pos);
      if (end != std::string::npos) {
        head = m_buf.substr(m_pos, end + 4 - m_pos);
        m_pos = end + 4;
        return true;
      }
      if (!Fill()) return false;
    }
  }
  bool Skip(size_t n) {
    while (m_buf.size() - m_pos < n) {
      n -= m_buf.size() - m_pos;
      m_pos = m_buf.size();
      if (!Fill()) return false;
    }
    m_pos += n;
    return true;
  }
  bool Read(void* out, size_t n) {
    while (m_buf.size() - m_pos < n) {
      if (!Fill()) return false;
    }
    memcpy(out, m_buf.data() + m_pos, n);
    m_pos += n;
    return true;
  }

 private:
  bool Fill() {
    if (m_pos > 0) {
      m_buf.erase(0, m_pos);
      m_pos = 0;
    }
    char chunk[1 << 16];
    const ssize_t n = read(m_fd, chunk, sizeof(chunk));
    if (n <= 0) return false;
    m_buf.append(chunk, static_cast<size_t>(n));
    return true;
  }
  int m_fd;
  std::string m_buf;
  size_t m_pos = 0;
};

long Number(const std::string& head, const char* key) {
  const size_t at = head.find(key);
  return at == std::string::npos ? 0 : atol(head.c_str() + at + strlen(key));
}

struct PlayResult {
  long long bytes = 0;
  long frames = 0;
};

// SETUPFILEINFO of the camera's whole day, then NEXTFRAME to the end.
PlayResult Play(int port, DWORD session, int camera) {
  PlayResult r;
  Client c(port);
  char req[512];
  snprintf(req, sizeof(req),
           "SETUPFILEINFO qvpp://127.0.0.1/ QVPP/1.0\r\nCSeq: 1\r\nUser-Session-No: %u\r\nCamera-Index: %d\r\n"
           "Start-Date-Time: 2010/3/4;11:59:00\r\nEnd-Date-Time: 2010/3/4;23:00:00\r\n\r\n",
           session, camera);
  std::string head;
  if (!c.Send(req) || !c.Head(head)) return r;
  const long files = Number(head, "File-Count:");
  for (long i = 0; i < files; ++i) {
    uint32_t length = 0;
    c.Read(&length, 4);
    c.Skip(length);
  }
  uint32_t h = 0, flag = 0;
  c.Read(&h, 4);
  c.Skip(h);
  c.Read(&flag, 4);
  snprintf(req, sizeof(req), "NEXTFRAME qvpp://127.0.0.1/ QVPP/1.0\r\nCSeq: 2\r\nUser-Session-No: %u\r\n\r\n", session);
  const std::string next = req;
  for (;;) {
    if (!c.Send(next) || !c.Head(head)) break;
    const long length = Number(head, "Frame-Length:");
    const long count = Number(head, "Frame-Count:");
    const long header = head.find("Header-Length:") != std::string::npos ? Number(head, "Header-Length:") : 0;
    c.Skip(static_cast<size_t>(length + 12 + 4 * count + header));
    if (length == 0) break;
    r.bytes += length;
    r.frames += count;
  }
  return r;
}

// Writes seconds of 25 fps H.264-sized packets (an I-frame each second) on
// nine channels through the store.
void Record(CQvManualClock& clock, int seconds) {
  CRecordFileManager store;
  ZyloFileHeaderExt header = ZyloDefaultFileHeader();
  memcpy(header.tag, "H264", 4);
  std::vector<BYTE> payload(200000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<BYTE>(i * 131 + (i >> 9));
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    store.Start(ch, kSCHEDULE_OPERATION_RECORD_ONLY, TRUE);
    store.SetFileHeader(ch, reinterpret_cast<BYTE*>(&header), 64);
  }
  // 1 MB per second: a 120 KB I-frame and 24 P-frames of 36,6 KB.
  for (int f = 0; f < seconds * 25; ++f) {
    const bool iframe = f % 25 == 0;
    const DWORD size = iframe ? 120000 : 36666;
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      ZyloPacketHeader h{ZYLO_PACKET_TAG, static_cast<WORD>(iframe ? kPACKET_TYPE_I : kPACKET_TYPE_P), f ? 40u : 0u,
                         size};
      store.HandlePacket(ch, reinterpret_cast<BYTE*>(&h), 12, payload.data() + (f % 7) * 1000, static_cast<int>(size),
                         iframe ? kPACKET_TYPE_I : kPACKET_TYPE_P, FALSE, 0);
    }
    clock.Advance(40);
  }
  store.StopAll();
}

void Report(const char* what, long long bytes, long frames, double seconds, double rawSeconds) {
  const double mbs = bytes / 1e6 / seconds;
  const double raw = bytes / 1e6 / rawSeconds;
  printf("%-28s %8.1f MB/s %9.0f frames/s   raw %8.1f MB/s   ratio %5.1f%%\n", what, mbs, frames / seconds, raw,
         100.0 * mbs / raw);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string work = argc > 1 ? argv[1] : "qvpp-bench";
  const int seconds = argc > 2 ? atoi(argv[2]) : 40;
  const std::string root = work + "/root";
  const std::string shm = "/dev/shm/vigil-qvpp-bench";
  Run("rm -rf '" + work + "' '" + shm + "'");
  Run("mkdir -p '" + root + "/etc/nvr' '" + root + "/mnt/HD/HD_a2' '" + root + "/tmp' '" + shm + "'");
  setenv("VIGIL_ROOT", root.c_str(), 1);
  const std::string volume = QvRootPath(VIDEODATA_PATH[0]);
  Run("ln -s '" + shm + "' '" + volume + "'");

  CQvManualClock clock(QvClock().MonotonicMs(), 0);
  CQvClockOverride installed(&clock);
  GetMsCount();
  clock.SetWallSeconds(static_cast<int64_t>(RecordTimeToTimeT(RecordTime{2010, 3, 4, 12, 0, 0, 0})));
  Record(clock, seconds);
  // Onto the disk.
  Run("rm -f '" + volume + "' && cp -a '" + shm + "' '" + volume + "' && rm -rf '" + shm + "'");

  FILE* access = fopen((root + "/etc/nvr/access").c_str(), "w");
  fputs("bench;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;0;0\n", access);
  fclose(access);
  g_UserList.LoadSetting("access");
  CQVPPServer server;
  server.SetMaxUser(16);
  int port = 0;
  for (int p = 25160; p < 25260 && !port; ++p) {
    server.SetPort(p);
    if (server.Start()) port = p;
  }
  if (!port) {
    printf("no port to listen on\n");
    return 1;
  }
  const DWORD session = server.CreateUserSession("bench", "127.0.0.1", 2.0f);

  std::vector<std::string> one = StoreFiles(volume, 0), all;
  for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
    for (const std::string& f : StoreFiles(volume, ch)) all.push_back(f);
  }
  printf("%d s of video per channel: %zu files of camera 0 (%.1f MB), %zu files in all (%.1f MB)\n", seconds,
         one.size(), TotalBytes(one) / 1e6, all.size(), TotalBytes(all) / 1e6);
  for (const char* state : {"cold", "warm"}) {
    const bool cold = strcmp(state, "cold") == 0;
    // A first cold pass moves the files into the host's cache under a
    // virtual disk; both measured passes then start from the same place.
    if (cold) Evict(one), RawRead(one), Evict(one);
    const double rawOne = RawRead(one);
    if (cold) Evict(one);
    auto t0 = Clock::now();
    const PlayResult single = Play(port, session, 0);
    const double playOne = Seconds(t0, Clock::now());
    Report((std::string("one stream, ") + state).c_str(), single.bytes, single.frames, playOne, rawOne);

    if (cold) Evict(all), RawRead(all), Evict(all);
    const double rawAll = RawRead(all);
    if (cold) Evict(all);
    std::vector<PlayResult> results(MAX_NUM_OF_IPCAM);
    std::vector<std::thread> threads;
    t0 = Clock::now();
    for (int ch = 0; ch < MAX_NUM_OF_IPCAM; ++ch) {
      threads.emplace_back([&, ch] { results[ch] = Play(port, session, ch); });
    }
    for (std::thread& t : threads) t.join();
    const double playAll = Seconds(t0, Clock::now());
    PlayResult sum;
    for (const PlayResult& r : results) {
      sum.bytes += r.bytes;
      sum.frames += r.frames;
    }
    Report((std::string("nine streams, ") + state).c_str(), sum.bytes, sum.frames, playAll, rawAll);
  }
  server.RemoveAllUserSession();
  server.SayBye();
  Run("rm -rf '" + work + "'");
  return 0;
}
