#include "support/ScriptedLivePeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace clienttest {

namespace {

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string Word(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

CScriptedLivePeer::CScriptedLivePeer() {
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(m_fd, 64);
  socklen_t len = sizeof a;
  getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
  m_port = ntohs(a.sin_port);
  m_acceptor = std::thread([this] { Accept(); });
}

CScriptedLivePeer::~CScriptedLivePeer() {
  m_stop = true;
  m_acceptor.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> g(m_mu);
    workers.swap(m_workers);
  }
  for (auto& t : workers) t.join();
  CloseStreams();
  for (auto& s : m_streams) {
    if (s->reader.joinable()) s->reader.join();
    close(s->fd);
  }
  close(m_fd);
}

std::string CScriptedLivePeer::Url(const std::string& name) { return "qvsp://127.0.0.1/live#" + name; }

void CScriptedLivePeer::SetCamera(const std::string& name, const LiveCamera& camera) {
  std::lock_guard<std::mutex> g(m_mu);
  m_cameras[name] = camera;
}

std::vector<std::string> CScriptedLivePeer::Requests() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_requests;
}

size_t CScriptedLivePeer::Count(const std::string& method) {
  std::lock_guard<std::mutex> g(m_mu);
  size_t n = 0;
  for (const std::string& r : m_requests)
    if (r.compare(0, method.size() + 1, method + " ") == 0) ++n;
  return n;
}

bool CScriptedLivePeer::WaitFor(const std::string& method, size_t count, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (Count(method) < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void CScriptedLivePeer::Accept() {
  while (!m_stop) {
    if (!Readable(m_fd, 20)) continue;
    const int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    std::lock_guard<std::mutex> g(m_mu);
    m_workers.emplace_back([this, c] { Serve(c); });
  }
}

void CScriptedLivePeer::Serve(int fd) {
  std::string head;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (head.find("\r\n\r\n") == std::string::npos && !m_stop && std::chrono::steady_clock::now() < end) {
    if (!Readable(fd, 10)) continue;
    char buf[2048];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  if (head.find("\r\n\r\n") == std::string::npos) {
    close(fd);
    return;
  }
  const std::string method = head.substr(0, head.find(' '));
  const std::string version = head.find("QVSP/2.0") != std::string::npos ? "QVSP/2.0" : "QVSP/1.0";
  const size_t hash = head.find('#');
  const std::string name = hash == std::string::npos ? "" : head.substr(hash + 1, head.find(' ', hash) - hash - 1);
  LiveCamera cam;
  uint32_t session;
  {
    std::lock_guard<std::mutex> g(m_mu);
    m_requests.push_back(head);
    auto it = m_cameras.find(name);
    if (it != m_cameras.end()) cam = it->second;
    session = cam.session != 0 ? cam.session : m_nextSession++;
  }
  std::string reply;
  if (method == "DESCRIBE") {
    const int length = cam.contentLength >= 0 ? cam.contentLength : static_cast<int>(cam.header.size());
    reply = version + " " + std::to_string(cam.describeStatus) + " OK\r\nContent-Length: " + std::to_string(length) +
            "\r\n\r\n";
    if (cam.describeStatus == 200) reply += cam.header;
  } else if (method == "SETUP") {
    if (cam.closeDuringSetup) {
      close(fd);
      return;
    }
    reply = version + " " + std::to_string(cam.setupStatus) + " OK\r\nSession: " + std::to_string(session) +
            "\r\nTotal-Time: " + std::to_string(cam.totalTime) + "\r\n\r\n";
    if (cam.setupStatus == 200) {
      SendAll(fd, reply);
      auto s = std::make_unique<Stream>();
      s->fd = fd;
      Stream* raw = s.get();
      raw->reader = std::thread([this, raw] {
        char buf[4096];
        size_t have = 0;
        while (!m_stop) {
          if (!Readable(raw->fd, 10)) continue;
          const ssize_t n = recv(raw->fd, buf, sizeof buf, 0);
          if (n <= 0) {
            raw->ended = true;
            break;
          }
          for (ssize_t i = 0; i < n; ++i) {
            if (static_cast<uint8_t>(buf[i]) == 0xFF && ++have == 4) {
              ++raw->acks;
              have = 0;
            } else if (static_cast<uint8_t>(buf[i]) != 0xFF) {
              have = 0;
            }
          }
        }
      });
      std::lock_guard<std::mutex> g(m_mu);
      m_streams.push_back(std::move(s));
      m_cv.notify_all();
      return;
    }
  } else {
    reply = version + " 200 OK\r\n\r\n";
  }
  SendAll(fd, reply);
  // The client closes after reading the reply.
  const auto closeBy = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!m_stop && std::chrono::steady_clock::now() < closeBy) {
    if (!Readable(fd, 10)) continue;
    char c;
    if (recv(fd, &c, 1, 0) <= 0) break;
  }
  close(fd);
}

bool CScriptedLivePeer::WaitStreams(size_t n, int ms) {
  std::unique_lock<std::mutex> g(m_mu);
  return m_cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_streams.size() >= n; });
}

bool CScriptedLivePeer::SendRaw(size_t stream, const std::string& bytes) {
  int fd;
  {
    std::lock_guard<std::mutex> g(m_mu);
    if (stream >= m_streams.size() || m_streams[stream]->closed) return false;
    fd = m_streams[stream]->fd;
  }
  return SendAll(fd, bytes);
}

bool CScriptedLivePeer::SendFrame(size_t stream, const std::string& frame) {
  return SendRaw(stream, Word(static_cast<uint32_t>(frame.size())) + frame);
}

bool CScriptedLivePeer::SendPacket(size_t stream, uint16_t type, const std::string& payload) {
  std::string rec(28, '\0');
  const uint32_t len = static_cast<uint32_t>(payload.size());
  std::memcpy(&rec[4], &len, 4);
  std::memcpy(&rec[18], &type, 2);
  return SendRaw(stream, Word(28) + rec + payload);
}

void CScriptedLivePeer::CloseStream(size_t stream) {
  std::lock_guard<std::mutex> g(m_mu);
  if (stream >= m_streams.size() || m_streams[stream]->closed.exchange(true)) return;
  shutdown(m_streams[stream]->fd, SHUT_RDWR);
}

void CScriptedLivePeer::CloseStreams() {
  size_t n;
  {
    std::lock_guard<std::mutex> g(m_mu);
    n = m_streams.size();
  }
  for (size_t i = 0; i < n; ++i) CloseStream(i);
}

int CScriptedLivePeer::Acks(size_t stream) {
  std::lock_guard<std::mutex> g(m_mu);
  return stream < m_streams.size() ? m_streams[stream]->acks.load() : 0;
}

}  // namespace clienttest

namespace clienttest {

bool CScriptedLivePeer::WaitEnded(size_t stream, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    {
      std::lock_guard<std::mutex> g(m_mu);
      if (stream < m_streams.size() && m_streams[stream]->ended) return true;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

size_t CScriptedLivePeer::StreamCount() {
  std::lock_guard<std::mutex> g(m_mu);
  return m_streams.size();
}

}  // namespace clienttest
