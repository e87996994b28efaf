// What the end-to-end tests of the viewing clients share: a loopback relay
// in front of the recorder's live port that keeps each connection's bytes
// both ways, the live media packets read back from those bytes, a host
// started with its error output kept in a file, and the lines of a host's
// channel.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/HostProcess.h"

namespace e2etest {

// One connection through the relay: what the client sent, what it got.
struct Conversation {
  std::string sent, received;
};

class CConnRelay {
 public:
  explicit CConnRelay(int target) : m_target(target) {
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m_listen, 64);
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_accept = std::thread([this] { AcceptLoop(); });
  }
  ~CConnRelay() {
    m_stop = true;
    m_accept.join();
    for (std::thread& t : m_pumps) t.join();
    close(m_listen);
  }
  CConnRelay(const CConnRelay&) = delete;
  CConnRelay& operator=(const CConnRelay&) = delete;

  int Port() const { return m_port; }
  std::vector<Conversation> Conversations() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Conversation> out;
    for (const auto& c : m_conversations) out.push_back(*c);
    return out;
  }

 private:
  void AcceptLoop() {
    while (!m_stop) {
      pollfd p{m_listen, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int in = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (in < 0) continue;
      const int out = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(m_target));
      if (connect(out, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(in);
        close(out);
        continue;
      }
      Conversation* c;
      {
        std::lock_guard<std::mutex> lock(m_lock);
        m_conversations.emplace_back(new Conversation);
        c = m_conversations.back().get();
      }
      m_pumps.emplace_back([this, in, out, c] { Pump(in, out, c); });
    }
  }
  void Pump(int client, int server, Conversation* c) {
    char buf[16384];
    while (!m_stop) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(p, 2, 50) <= 0) continue;
      bool ended = false;
      for (int i = 0; i < 2 && !ended; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = read(p[i].fd, buf, sizeof buf);
        if (n <= 0) {
          ended = true;
          break;
        }
        {
          std::lock_guard<std::mutex> lock(m_lock);
          (i == 0 ? c->sent : c->received).append(buf, static_cast<size_t>(n));
        }
        const int to = i == 0 ? server : client;
        ssize_t done = 0;
        while (done < n) {
          const ssize_t w = write(to, buf + done, static_cast<size_t>(n - done));
          if (w <= 0) {
            ended = true;
            break;
          }
          done += w;
        }
      }
      if (ended) break;
    }
    close(client);
    close(server);
  }

  int m_target;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_accept;
  std::vector<std::thread> m_pumps;  // touched by the accept thread only until it ends
  std::mutex m_lock;                 // guards the conversations' texts and the list
  std::vector<std::unique_ptr<Conversation>> m_conversations;
};

// A live stream as the relay saw it: the stream named in its SETUP and the
// media packets that followed the answer, each with its status tag byte
// cleared (as the recorder's rig keeps them). Empty stream: not a SETUP of
// live video.
struct LiveStream {
  std::string stream;
  std::vector<std::string> packets;
};

inline LiveStream ReadLiveStream(const Conversation& c) {
  LiveStream s;
  const size_t at = c.sent.find("SETUP ");
  if (at != 0) return s;
  const size_t end = c.sent.find("\r\n");
  const std::string line = c.sent.substr(0, end);
  const size_t hash = line.find("live#");
  if (hash == std::string::npos) return s;
  const size_t space = line.find(' ', hash);
  s.stream = line.substr(hash + 5, space - hash - 5);
  const bool v2 = line.find("QVSP/2.0") != std::string::npos;
  const std::string& r = c.received;
  size_t pos = 0;
  for (;;) {
    // Answers come as text; media as length-prefixed packets.
    if (r.compare(pos, 5, "QVSP/") == 0) {
      const size_t head = r.find("\r\n\r\n", pos);
      if (head == std::string::npos) break;
      size_t body = 0;
      const size_t cl = r.find("Content-Length:", pos);
      if (cl != std::string::npos && cl < head) body = static_cast<size_t>(atol(r.c_str() + cl + 15));
      pos = head + 4 + body;
      continue;
    }
    if (pos + 4 > r.size()) break;
    uint32_t prefix = 0;
    memcpy(&prefix, r.data() + pos, 4);
    size_t length = prefix, skip = 4;
    if (v2) {
      if (prefix != 28 || pos + 32 > r.size()) break;
      uint32_t n = 0;
      memcpy(&n, r.data() + pos + 8, 4);
      length = n;
      skip = 32;
    }
    if (pos + skip + length > r.size()) break;
    std::string packet = r.substr(pos + skip, length);
    if (packet.size() >= 2) packet[1] = 0;
    s.packets.push_back(std::move(packet));
    pos += skip + length;
  }
  return s;
}

// How many of the live packets are, in order, the recorded ones (status
// tags cleared on both sides): the stream's first packets may be its
// header, which the store does not keep, so up to two of them are passed
// over (and counted) before the first recorded one. 0: none is recorded.
inline size_t MatchedRun(const std::vector<std::string>& live, std::vector<std::string> recorded) {
  for (std::string& p : recorded)
    if (p.size() >= 2) p[1] = 0;
  for (size_t skip = 0; skip < live.size() && skip < 3; ++skip) {
    const auto it = std::find(recorded.begin(), recorded.end(), live[skip]);
    if (it == recorded.end()) continue;
    size_t at = static_cast<size_t>(it - recorded.begin()), i = skip;
    while (i < live.size() && at < recorded.size() && live[i] == recorded[at]) ++i, ++at;
    return i;
  }
  return 0;
}

// A host program on a root of its own (VIGIL_ROOT; the XDG folders are
// the test's at the start), its error output (where its message boxes go
// without windows) kept in a file. env: more "NAME=value" for it alone.
class CLoggedHost : public clienttest::CHostProcess {
 public:
  CLoggedHost(const char* program, std::string root)
      : clienttest::CHostProcess("/bin/sh"), m_program(program), m_root(std::move(root)) {}
  bool StartLogged(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = {
        "-c", "r=$1; shift; mkdir -p \"$r\" || exit 127; exec env \"VIGIL_ROOT=$r\" \"$@\" 2>>\"$r/host.err\"", "sh",
        m_root};
    all.insert(all.end(), env.begin(), env.end());
    all.push_back(m_program);
    all.insert(all.end(), args.begin(), args.end());
    return Start(all);
  }
  // What it wrote to its error output so far.
  std::string Errors() const {
    std::string text;
    if (FILE* f = fopen((m_root + "/host.err").c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      fclose(f);
    }
    return text;
  }

 private:
  std::string m_program, m_root;
};

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

inline bool Seen(const std::vector<std::string>& lines, const std::string& want) {
  return std::find(lines.begin(), lines.end(), want) != lines.end();
}

}  // namespace e2etest
