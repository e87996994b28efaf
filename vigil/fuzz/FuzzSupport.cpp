#include "FuzzSupport.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

#include "base/QvAssert.h"
#include "base/SocketHelper_linux.h"

namespace vigilfuzz {

namespace {

std::string g_root;

void RemoveRoot() {
  std::error_code ec;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ec);
}

}  // namespace

const std::string& SandboxRoot() {
  if (!g_root.empty()) return g_root;
  std::random_device rd;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    std::filesystem::path dir = base / ("vigil-fuzz-" + std::to_string(rd()));
    std::error_code ec;
    if (std::filesystem::create_directory(dir, ec)) {
      g_root = dir.string();
      break;
    }
  }
  for (const char* sub : {"/tmp", "/etc/nvr", "/var/run", "/var/zylo", "/mnt/HD/HD_a2", "/mnt/HD_a2"}) {
    std::filesystem::create_directories(g_root + sub);
  }
  setenv("VIGIL_ROOT", g_root.c_str(), 1);
  // Far from the default key base, so no running recorder is reached.
  setenv("VIGIL_IPC_KEY_BASE", std::to_string(100000 + rd() % 1000000).c_str(), 1);
  atexit(RemoveRoot);
  return g_root;
}

uint8_t CFuzzInput::Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

uint16_t CFuzzInput::U16() {
  uint16_t hi = Byte();
  return static_cast<uint16_t>((hi << 8) | Byte());
}

uint32_t CFuzzInput::U32() {
  uint32_t hi = U16();
  return (hi << 16) | U16();
}

std::string CFuzzInput::Bytes(size_t n) {
  if (n > Left()) n = Left();
  std::string out(reinterpret_cast<const char*>(m_data + m_pos), n);
  m_pos += n;
  return out;
}

std::string CFuzzInput::Chunk(size_t max) {
  size_t n = U16();
  return Bytes(n < max ? n : max);
}

std::string CFuzzInput::UntilNul() {
  const void* nul = memchr(m_data + m_pos, 0, Left());
  size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - (m_data + m_pos)) : Left();
  std::string out = Bytes(n);
  if (nul) ++m_pos;
  return out;
}

}  // namespace vigilfuzz

namespace vigilfuzz {

CReplySocket::CReplySocket(const std::string& reply) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
  m_ours = fds[0];
  m_peer = fds[1];
  // Room for the whole reply, so writing it here never blocks.
  int room = static_cast<int>(reply.size()) + 65536;
  setsockopt(m_peer, SOL_SOCKET, SO_SNDBUF, &room, sizeof(room));
  setsockopt(m_ours, SOL_SOCKET, SO_RCVBUF, &room, sizeof(room));
  size_t sent = 0;
  while (sent < reply.size()) {
    ssize_t n = send(m_peer, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;  // what did not fit is cut; the reader sees a shorter reply
    sent += static_cast<size_t>(n);
  }
  shutdown(m_peer, SHUT_WR);
}

CReplySocket::~CReplySocket() {
  if (m_ours >= 0) close(m_ours);
  if (m_peer >= 0) close(m_peer);
}

int CReplySocket::Take() {
  int s = m_ours;
  m_ours = -1;
  return s;
}

bool CReplySocket::GiveTo(CSocketHelper& sock, unsigned recvTimeoutMs) {
  const int s = Take();
  if (s < 0) return false;
  sock.Assign(static_cast<SOCKET>(s));
  sock.SetRecvTimeout(recvTimeoutMs);
  return sock.IsOk();
}

}  // namespace vigilfuzz

namespace vigilfuzz {

bool WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace vigilfuzz

namespace vigilfuzz {

namespace {

size_t CountLines(const std::string& path) {
  std::string text = ReadWholeFile(path);
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace

CAssertLogBudget::CAssertLogBudget(size_t inputSize, size_t bytesPerLine)
    : m_allowed(16 + inputSize / bytesPerLine), m_before(CountLines(QvAssertLogPath())) {}

CAssertLogBudget::~CAssertLogBudget() {
  size_t written = CountLines(QvAssertLogPath()) - m_before;
  if (written > m_allowed) {
    fprintf(stderr, "assertion log flooded: %zu lines for this input (at most %zu)\n", written, m_allowed);
    abort();
  }
  // Keeps the log from growing over a long run.
  if (written > 0) WriteWholeFile(QvAssertLogPath(), "");
}

}  // namespace vigilfuzz

namespace vigilfuzz {

// One thread for the server's life: AddressSanitizer keeps a record of
// every thread that ever ran, so a thread per input grew a fuzz run by
// some 200 bytes an input, without end.
struct CLoopbackServer::Worker {
  std::mutex mutex;
  std::condition_variable cv;
  std::string reply;
  bool pending = false;  // a reply to serve was handed over
  bool busy = false;     // from Serve until that connection is done
  bool quit = false;
  std::thread thread;
};

namespace {

// Takes the next connection, sends reply, ends the sending side, and reads
// until the client closes.
void ServeOne(int listener, const std::string& reply) {
  // A client that never connects (it failed before) must not hold us.
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, 2000) <= 0) return;
  int s = accept(listener, nullptr, nullptr);
  if (s < 0) return;
  size_t sent = 0;
  while (sent < reply.size()) {
    ssize_t n = send(s, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  shutdown(s, SHUT_WR);
  char sink[4096];
  pollfd q{s, POLLIN, 0};
  while (poll(&q, 1, 2000) > 0 && recv(s, sink, sizeof(sink), 0) > 0) {
  }
  close(s);
}

}  // namespace

CLoopbackServer::CLoopbackServer() {
  m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(sa);
  if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || listen(m_listen, 4) != 0 ||
      getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    abort();
  }
  m_port = ntohs(sa.sin_port);
}

CLoopbackServer::~CLoopbackServer() {
  Wait();
  if (m_worker != nullptr) {
    {
      std::lock_guard<std::mutex> lock(m_worker->mutex);
      m_worker->quit = true;
    }
    m_worker->cv.notify_all();
    m_worker->thread.join();
    delete m_worker;
  }
  close(m_listen);
}

void CLoopbackServer::Serve(const std::string& reply) {
  Wait();
  if (m_worker == nullptr) {
    m_worker = new Worker;
    Worker* w = m_worker;
    const int listener = m_listen;
    w->thread = std::thread([w, listener] {
      std::unique_lock<std::mutex> lock(w->mutex);
      for (;;) {
        w->cv.wait(lock, [w] { return w->pending || w->quit; });
        if (w->quit) return;
        const std::string reply = std::move(w->reply);
        w->pending = false;
        lock.unlock();
        ServeOne(listener, reply);
        lock.lock();
        w->busy = false;
        w->cv.notify_all();
      }
    });
  }
  {
    std::lock_guard<std::mutex> lock(m_worker->mutex);
    m_worker->reply = reply;
    m_worker->pending = true;
    m_worker->busy = true;
  }
  m_worker->cv.notify_all();
}

void CLoopbackServer::Wait() {
  if (m_worker == nullptr) return;
  std::unique_lock<std::mutex> lock(m_worker->mutex);
  m_worker->cv.wait(lock, [this] { return !m_worker->busy; });
}

}  // namespace vigilfuzz

namespace vigilfuzz {

unsigned short FreeLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(sa);
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    abort();
  }
  close(s);
  return ntohs(sa.sin_port);
}

namespace {

// A connection to the server on loopback. One that need not wait (a nudge)
// is left to finish on its own: while the server's accept queue is full a
// waiting connect sits out the kernel's SYN retries, seconds at a time.
int ConnectLoopback(unsigned short port, bool wait = true) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
  if (s < 0) return -1;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 && (wait || errno != EINPROGRESS)) {
    close(s);
    return -1;
  }
  return s;
}

// The last nudge of the previous call. A responder whose client closed
// unwinds an exception at once; one still doing so when the fuzzer checks
// for leaks shows as a leak. So the last nudge stays open until the next
// call, when its responder has all the time it needs.
int g_heldNudge = -1;

void Nudge(unsigned short port) {
  if (g_heldNudge >= 0) close(g_heldNudge);
  g_heldNudge = ConnectLoopback(port, false);
}

}  // namespace

std::string TalkTo(unsigned short port, const std::string& request, int idleMs, int totalMs) {
  if (g_heldNudge >= 0) {
    close(g_heldNudge);
    g_heldNudge = -1;
  }
  const int s = ConnectLoopback(port);
  if (s < 0) return std::string();
  // A server that stops reading must not hold the sender.
  timeval wait{static_cast<time_t>(totalMs / 1000), static_cast<suseconds_t>(totalMs % 1000) * 1000};
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  shutdown(s, SHUT_WR);
  std::string reply;
  auto last = std::chrono::steady_clock::now();
  const auto end = last + std::chrono::milliseconds(totalMs);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end || (!reply.empty() && now - last >= std::chrono::milliseconds(idleMs))) break;
    pollfd p{s, POLLIN, 0};
    const int ready = poll(&p, 1, 20);
    if (ready < 0) break;
    if (ready == 0) {
      Nudge(port);
      continue;
    }
    last = std::chrono::steady_clock::now();
    char buf[4096];
    ssize_t n = recv(s, buf, sizeof(buf), 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  close(s);
  return reply;
}

}  // namespace vigilfuzz
