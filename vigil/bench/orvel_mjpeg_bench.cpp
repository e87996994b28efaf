// Orvel MJPEG benchmark: nine COrvelMjpegReceiver objects (part headers,
// "IO_" field, byte-wise search for the 24-byte separator, one copy into
// the picture buffer) take "/mjpeg.cgi" streams at full rate from a
// loopback server process; the baseline in the same run is a plain read
// loop (nine threads, recv into a 64 KiB buffer) of the same bytes from the
// same server. Reports processor time per MB of stream bytes for both and
// their ratio. The server runs in a child process, so this process's
// processor time is the receiving side's alone.
//
//   orvel_mjpeg_bench [seconds per side, default 5] [picture bytes, default 30000]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "BenchSocket.h"
#include "IPCamNAS/Orvel/OrvelHttpReceivers.h"
#include "daemon/IPCamInfoFamily.h"

namespace {

constexpr int kChannels = 9;
const char kSeparator[] = "\r\n\r\n--video boundary--\r\n";

// One part as the cameras send it: header, picture, separator. The picture
// bytes are a fixed pseudo-random pattern without the separator in it.
std::string MakePart(size_t pictureBytes) {
  std::string part =
      "Content-Type: image/jpeg\r\nIO_MD=0\r\nContent-Length: " + std::to_string(pictureBytes) + "\r\n\r\n";
  uint32_t x = 2463534242u;
  std::string picture(pictureBytes, '\0');
  for (size_t i = 0; i < pictureBytes; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    picture[i] = static_cast<char>(x);
  }
  picture[0] = static_cast<char>(0xFF);
  picture[1] = static_cast<char>(0xD8);
  return part + picture + kSeparator;
}

// Child process: every connection gets the answer head, then parts until
// the peer goes.
[[noreturn]] void Serve(int listenFd, const std::string& part) {
  std::string block;
  while (block.size() < 256 * 1024) block += part;  // fewer, larger sends
  for (;;) {
    const int fd = accept(listenFd, nullptr, nullptr);
    if (fd < 0) continue;
    std::thread([fd, &block] {
      char req[4096];
      std::string head;
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, req, sizeof(req), 0);
        if (n <= 0) break;
        head.append(req, static_cast<size_t>(n));
      }
      const std::string answer = "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace\r\n\r\n";
      if (SendAll(fd, answer.data(), answer.size())) {
        while (SendAll(fd, block.data(), block.size())) {
        }
      }
      close(fd);
    }).detach();
  }
}

std::atomic<long long> g_pictures{0};
void CountPicture(BYTE*, int, BOOL, DWORD, LPVOID) { ++g_pictures; }

struct Side {
  double cpu = 0;
  double seconds = 0;
  double megabytes = 0;
  double CpuMsPerMB() const { return megabytes > 0 ? cpu * 1000.0 / megabytes : 0; }
};

Side RunReceivers(int port, int seconds, size_t partBytes) {
  std::vector<COrvelMjpegReceiver*> receivers;
  g_pictures = 0;
  const double cpu0 = ProcessCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  for (int ch = 0; ch < kChannels; ++ch) {
    auto* r = new COrvelMjpegReceiver;
    if (!r->Connect(0, "127.0.0.1", "", port, ch + 1, 1048576, CountPicture, nullptr)) {
      fprintf(stderr, "receiver %d did not start\n", ch);
    }
    receivers.push_back(r);
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const long long pictures = g_pictures.load();
  const double cpu1 = ProcessCpuSeconds();
  const auto t1 = std::chrono::steady_clock::now();
  for (COrvelMjpegReceiver* r : receivers) {
    r->Disconnect();
    delete r;
  }
  Side s;
  s.cpu = cpu1 - cpu0;
  s.seconds = std::chrono::duration<double>(t1 - t0).count();
  s.megabytes = static_cast<double>(pictures) * static_cast<double>(partBytes) / 1e6;
  return s;
}

Side RunPlainReads(int port, int seconds) {
  std::atomic<bool> stop{false};
  std::atomic<long long> bytes{0};
  std::vector<std::thread> threads;
  const double cpu0 = ProcessCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  for (int ch = 0; ch < kChannels; ++ch) {
    threads.emplace_back([&] {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        return;
      }
      const std::string request = "GET /mjpeg.cgi HTTP/1.0\r\n\r\n";
      SendAll(fd, request.data(), request.size());
      std::vector<char> buf(65536);
      long long mine = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        mine += n;
      }
      bytes += mine;
      close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (std::thread& t : threads) t.join();
  Side s;
  s.cpu = ProcessCpuSeconds() - cpu0;
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  s.megabytes = static_cast<double>(bytes.load()) / 1e6;
  return s;
}

void Print(const char* name, const Side& s) {
  printf("%-26s %8.1f MB in %5.2f s (%7.1f MB/s)  cpu %6.2f s  %7.3f cpu-ms/MB\n", name, s.megabytes, s.seconds,
         s.megabytes / s.seconds, s.cpu, s.CpuMsPerMB());
}

}  // namespace

int main(int argc, char** argv) {
  // As every role of vigil does at its start.
  InstallShippedFamilies();
  const int seconds = argc > 1 ? atoi(argv[1]) : 5;
  const size_t pictureBytes = argc > 2 ? static_cast<size_t>(atol(argv[2])) : 30000;
  const std::string part = MakePart(pictureBytes);

  const int listenFd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  if (bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(listenFd, 64) != 0 ||
      getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    fprintf(stderr, "no loopback listener\n");
    return 1;
  }
  const int port = ntohs(a.sin_port);
  const pid_t server = fork();
  if (server == 0) Serve(listenFd, part);
  close(listenFd);

  printf("orvel_mjpeg_bench: %d streams, %zu-byte pictures (%zu-byte parts), %d s per side\n", kChannels, pictureBytes,
         part.size(), seconds);
  const Side receivers = RunReceivers(port, seconds, part.size());
  const Side plain = RunPlainReads(port, seconds);
  Print("nine MJPEG receivers", receivers);
  Print("plain read loop", plain);
  if (plain.CpuMsPerMB() > 0) printf("ratio (receivers / plain) %.2f\n", receivers.CpuMsPerMB() / plain.CpuMsPerMB());
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  return 0;
}
