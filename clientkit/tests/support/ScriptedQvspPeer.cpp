#include "support/ScriptedQvspPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace clienttest {

namespace {

// Waits up to ms for fd to turn readable.
bool PeerReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

}  // namespace

CScriptedQvspPeer::CScriptedQvspPeer() {
  m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(m_fd, 16);
  socklen_t len = sizeof a;
  getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
  m_port = ntohs(a.sin_port);
  m_thread = std::thread([this] { Run(); });
}

CScriptedQvspPeer::~CScriptedQvspPeer() {
  m_stop = true;
  m_thread.join();
  close(m_fd);
}

std::string CScriptedQvspPeer::Url() const { return "qvsp://127.0.0.1/"; }

void CScriptedQvspPeer::Push(const ScriptedReply& reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_replies.push_back(reply);
}

std::vector<RecordedRequest> CScriptedQvspPeer::Wait(size_t n, int ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_requests.size() >= n; });
  return m_requests;
}

void CScriptedQvspPeer::Run() {
  while (!m_stop) {
    if (!PeerReadable(m_fd, 20)) continue;
    const int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    ScriptedReply reply;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_replies.empty()) {
        reply = m_replies.front();
        m_replies.pop_front();
      }
    }
    RecordedRequest rec;
    bool replied = false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.stall ? reply.holdMs : 5000);
    while (!m_stop && std::chrono::steady_clock::now() < deadline) {
      if (!PeerReadable(c, 10)) continue;
      char buf[4096];
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) {
        rec.closedByPeer = true;
        break;
      }
      rec.bytes.append(buf, static_cast<size_t>(n));
      if (!replied && rec.bytes.find("\r\n\r\n") != std::string::npos) {
        replied = true;
        if (reply.beforeReply) reply.beforeReply();
        if (!reply.bytes.empty()) send(c, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL);
      }
    }
    close(c);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(rec);
    m_cv.notify_all();
  }
}

std::string QvspReplyHead(const std::string& status, const std::vector<std::string>& lines) {
  std::string s = status + "\r\n";
  for (const std::string& l : lines) s += l + "\r\n";
  return s + "\r\n";
}

}  // namespace clienttest
