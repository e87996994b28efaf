#include "support/QvspTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace vigiltest {

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// One recv within what is left of the time; 0 on close, -1 on time-out or error.
ssize_t RecvSome(int fd, char* buf, size_t n, Clock::time_point deadline) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, MsLeft(deadline)) <= 0) {
    errno = ETIMEDOUT;
    return -1;
  }
  return recv(fd, buf, n, 0);
}

}  // namespace

std::string QvspReply::Header(const std::string& key) const {
  auto it = headers.find(key);
  return it == headers.end() ? std::string() : it->second;
}

CQvspClient::CQvspClient(int port) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(static_cast<uint16_t>(port));
  if (m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) Close();
}

CQvspClient::~CQvspClient() { Close(); }

void CQvspClient::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

bool CQvspClient::Send(const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool CQvspClient::ReadExact(void* buf, size_t n, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  char* out = static_cast<char*>(buf);
  size_t got = 0;
  while (got < n) {
    ssize_t r = RecvSome(m_fd, out + got, n - got, deadline);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

QvspReply CQvspClient::ReadReply(int ms) {
  QvspReply reply;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  std::string& raw = reply.raw;
  while (raw.find("\r\n\r\n") == std::string::npos) {
    char c;
    if (RecvSome(m_fd, &c, 1, deadline) != 1) return reply;
    raw += c;
  }
  const size_t headEnd = raw.find("\r\n\r\n");
  const std::string head = raw.substr(0, headEnd);
  size_t lineEnd = head.find("\r\n");
  const std::string status = head.substr(0, lineEnd);
  const size_t blank = status.find(' ');
  reply.version = status.substr(0, blank);
  if (blank != std::string::npos) reply.code = atoi(status.c_str() + blank + 1);
  while (lineEnd != std::string::npos && lineEnd < head.size()) {
    const size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value[0] == ' ') value.erase(0, 1);
    reply.headers.emplace(line.substr(0, colon), value);
  }
  const long length = reply.Number("Content-Length");
  if (length > 0) {
    reply.body.resize(static_cast<size_t>(length));
    if (!ReadExact(&reply.body[0], reply.body.size(), MsLeft(deadline))) return reply;
    raw += reply.body;
  }
  reply.ok = true;
  return reply;
}

bool CQvspClient::WaitClosed(int ms, std::string* extra) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    char buf[4096];
    ssize_t r = RecvSome(m_fd, buf, sizeof(buf), deadline);
    if (r == 0) return true;
    if (r < 0) return MsLeft(deadline) > 0 && errno == ECONNRESET;
    if (extra) extra->append(buf, static_cast<size_t>(r));
  }
}

bool CQvspClient::ReadMedia(bool v2, QvspMediaPacket& packet, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  uint32_t prefix = 0;
  if (!ReadExact(&prefix, 4, ms)) return false;
  uint32_t length = prefix;
  if (v2) {
    if (prefix != 28) return false;
    uint8_t rec[28];
    if (!ReadExact(rec, sizeof(rec), MsLeft(deadline))) return false;
    memcpy(&packet.recordRef, rec, 4);
    memcpy(&packet.nLength, rec + 4, 4);
    memcpy(&packet.timestamp, rec + 8, 8);
    packet.syncPoint = rec[16];
    packet.autoDelete = rec[17];
    memcpy(&packet.type, rec + 18, 2);
    memcpy(&packet.seq, rec + 20, 4);
    memcpy(&packet.recordingStatus, rec + 24, 4);
    length = packet.nLength;
  } else {
    packet.nLength = length;
  }
  packet.bytes.resize(length);
  return length == 0 || ReadExact(packet.bytes.data(), length, MsLeft(deadline));
}

bool CQvspClient::Answer(uint32_t value) { return Send(std::string(reinterpret_cast<const char*>(&value), 4)); }

std::string QvspRequestText(const std::string& method, const std::string& uri, const std::string& version, int cseq,
                            const std::string& extraHeaders) {
  return method + " " + uri + " " + version + "\r\nCSeq: " + std::to_string(cseq) + "\r\n" + extraHeaders + "\r\n";
}

QvspReply QvspRequest(int port, const std::string& request, int ms) {
  CQvspClient c(port);
  if (!c.Connected() || !c.Send(request)) return QvspReply();
  return c.ReadReply(ms);
}

QvspStream OpenQvspStream(int port, const std::string& version, const std::string& stream, unsigned long userSession,
                          const std::string& extraHeaders, bool play, int ms) {
  QvspStream s;
  s.media.reset(new CQvspClient(port));
  const std::string headers =
      "Transport: TCP\r\nUser-Session-No: " + std::to_string(userSession) + "\r\n" + extraHeaders;
  if (!s.media->Connected() ||
      !s.media->Send(QvspRequestText("SETUP", "qvsp://127.0.0.1/live#" + stream, version, 2, headers)))
    return s;
  s.setup = s.media->ReadReply(ms);
  if (s.setup.code != 200) return s;
  s.session = static_cast<unsigned long>(std::stoul(s.setup.Header("Session")));
  if (play) {
    s.play = QvspRequest(port,
                         QvspRequestText("PLAY", "qvsp://127.0.0.1/live#" + stream, version, 3,
                                         "Session: " + std::to_string(s.session) + "\r\n"),
                         ms);
  }
  return s;
}

}  // namespace vigiltest
