// A scripted RTSP server on 127.0.0.1 for the RTSP client tests: it plays
// a camera's part byte by byte (odd line ends, trickling or missing
// replies, interleaved packets, the HTTP tunnel) and keeps every request it
// read, so tests can compare them with the exact texts expected.
//
// The script runs on a thread of its own; the test thread drives the
// client. Everything the script keeps is read after Join().
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "RTSPClient/liveMedia/RTSPCommon.h"
#include "base/Base64Utils.h"

namespace rtspfake {

inline int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One accepted connection.
// An interleaved frame: "$", channel, 16-bit length, payload.
inline std::string Interleaved(unsigned char channel, const std::string& payload) {
  std::string frame = "$";
  frame += static_cast<char>(channel);
  frame += static_cast<char>(payload.size() >> 8);
  frame += static_cast<char>(payload.size() & 0xFF);
  return frame + payload;
}

class Conn {
 public:
  explicit Conn(int fd = -1) : m_fd(fd) {}
  ~Conn() { Close(); }
  Conn(Conn&& o) noexcept : m_fd(o.m_fd), m_buf(std::move(o.m_buf)) { o.m_fd = -1; }
  Conn& operator=(Conn&& o) noexcept {
    Close();
    m_fd = o.m_fd;
    m_buf = std::move(o.m_buf);
    o.m_fd = -1;
    return *this;
  }
  bool ok() const { return m_fd >= 0; }
  void Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

  bool Send(const std::string& data) {
    size_t sent = 0;
    while (m_fd >= 0 && sent < data.size()) {
      ssize_t n = ::send(m_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return sent == data.size();
  }
  // The bytes one at a time, pauseMs apart.
  bool SendSlowly(const std::string& data, int pauseMs) {
    for (char c : data) {
      if (!Send(std::string(1, c))) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return true;
  }
  // One interleaved packet.
  bool SendPacket(unsigned char channel, const std::string& payload) { return Send(Interleaved(channel, payload)); }

  // Reads until the text read so far ends with an empty line (CR LF CR LF)
  // and then the body its Content-Length names; "" on time-out or close.
  std::string ReadRequest(int timeoutMs = 5000) {
    int64_t end = NowMs() + timeoutMs;
    size_t header;
    while ((header = m_buf.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill(end)) return std::string();
    }
    header += 4;
    long body = contentLengthOf(m_buf.substr(0, header).c_str());
    if (body < 0) body = 0;
    while (m_buf.size() < header + static_cast<size_t>(body)) {
      if (!Fill(end)) return std::string();
    }
    std::string request = m_buf.substr(0, header + static_cast<size_t>(body));
    m_buf.erase(0, request.size());
    return request;
  }
  // Reads up to and including the first empty line, nothing more (the
  // header of a tunnel's POST, whose body never ends).
  std::string ReadHeader(int timeoutMs = 5000) {
    int64_t end = NowMs() + timeoutMs;
    size_t header;
    while ((header = m_buf.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill(end)) return std::string();
    }
    std::string out = m_buf.substr(0, header + 4);
    m_buf.erase(0, out.size());
    return out;
  }
  // Exactly n bytes (or fewer on time-out or close).
  std::string ReadBytes(size_t n, int timeoutMs = 5000) {
    int64_t end = NowMs() + timeoutMs;
    while (m_buf.size() < n && Fill(end)) {
    }
    std::string out = m_buf.substr(0, n);
    m_buf.erase(0, out.size());
    return out;
  }
  // Reads base-64 text until it decodes to one whole request (a tunnel's
  // POST side); "" on time-out.
  std::string ReadBase64Request(int timeoutMs = 5000) {
    int64_t end = NowMs() + timeoutMs;
    for (;;) {
      // Each request is encoded on its own, so its padding ends it.
      std::string decoded = Decode(m_buf);
      size_t header = decoded.find("\r\n\r\n");
      if (header != std::string::npos) {
        long body = contentLengthOf(decoded.substr(0, header + 4).c_str());
        size_t whole = header + 4 + static_cast<size_t>(body > 0 ? body : 0);
        if (decoded.size() >= whole) {
          m_buf.erase(0, (whole + 2) / 3 * 4);
          return decoded.substr(0, whole);
        }
      }
      if (!Fill(end)) return std::string();
    }
  }
  // True when the peer closed within timeoutMs (all data read before is dropped).
  bool WaitClosed(int timeoutMs) {
    int64_t end = NowMs() + timeoutMs;
    while (Fill(end)) m_buf.clear();
    return m_closed;
  }
  // Everything buffered so far.
  const std::string& Buffered() const { return m_buf; }

  static std::string Decode(const std::string& text) {
    if (text.empty()) return std::string();
    CBase64Utils b64;
    int size = static_cast<int>(text.size());
    char* bytes = b64.Decode(const_cast<char*>(text.data()), &size);
    std::string out(bytes ? bytes : "", bytes ? static_cast<size_t>(size) : 0);
    free(bytes);
    return out;
  }

 private:
  bool Fill(int64_t end) {
    if (m_fd < 0) return false;
    int64_t left = end - NowMs();
    if (left <= 0) return false;
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[4096];
    ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), 0);
    if (n <= 0) {
      m_closed = true;
      return false;
    }
    m_buf.append(chunk, static_cast<size_t>(n));
    return true;
  }

  int m_fd;
  std::string m_buf;
  bool m_closed = false;
};

// The header value of name in a request or reply text ("" when absent).
inline std::string Header(const std::string& text, const char* name) {
  std::string value;
  findHeader(text.c_str(), name, value);
  return value;
}

// A listening socket on 127.0.0.1 and the script's thread.
class Server {
 public:
  Server() {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(m_fd, 16) == 0) {
      socklen_t len = sizeof(addr);
      getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
      m_port = ntohs(addr.sin_port);
    }
  }
  ~Server() {
    Join();
    if (m_fd >= 0) ::close(m_fd);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t Port() const { return m_port; }
  std::string Url(const std::string& path = "/stream") const {
    return "rtsp://127.0.0.1:" + std::to_string(m_port) + path;
  }

  // The next connection within timeoutMs (not ok() when none came).
  Conn Accept(int timeoutMs = 5000) {
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return Conn();
    return Conn(accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
  }

  void Run(std::function<void(Server&)> script) {
    m_thread = std::thread([this, script] { script(*this); });
  }
  void Join() {
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
  std::thread m_thread;
};

// A reply with CSeq of request, extra header lines (each ending CR LF) and a body.
inline std::string Reply(const std::string& request, const std::string& status = "200 OK",
                         const std::string& headers = "", const std::string& body = "") {
  std::string text = "RTSP/1.0 " + status + "\r\nCSeq: " + Header(request, "CSeq") + "\r\n" + headers;
  if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

}  // namespace rtspfake
