/*
 * Simulates a box of I/O modules that speaks a text protocol over TCP, each command ended by a
 * carriage return. One thread in Run owns the connections, cuts the bytes into commands and has
 * Answer work out each reply from the module's state, which the test's calls change under m_mu. A
 * byte in the m_wake pipe brings Run out of poll at once, and m_cv tells waiting callers that
 * something happened. Listen and Refuse switch the port between listening and merely being held.
 */
#include "support/FakeIOBox.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace vigiltest {

namespace {

// Reads n hex digits at position at: "10" gives 16. Text that is too short gives -1.
int HexDigits(const std::string& s, size_t at, size_t n) {
  if (s.size() < at + n) return -1;
  return static_cast<int>(strtol(s.substr(at, n).c_str(), nullptr, 16));
}

std::string Format(const char* fmt, unsigned a, unsigned b) {
  char text[64];
  snprintf(text, sizeof(text), fmt, a, b);
  return text;
}

}  // namespace

FakeIOBox::FakeIOBox(const std::string& host) : m_host(host) {
  // Non-blocking at both ends: Run can drain the pipe until it is empty, and a caller never hangs
  // on a full one.
  if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // Before the thread starts, so the port is already chosen when the constructor returns.
  Listen();
  m_thread = std::thread([this] { Run(); });
}

FakeIOBox::~FakeIOBox() {
  {
    CMutexLock g(m_mu);
    m_stop = true;
  }
  if (m_wake[1] >= 0 && write(m_wake[1], "x", 1) < 0) {
  }
  // The thread uses all the descriptors closed below, so it must have ended first.
  if (m_thread.joinable()) m_thread.join();
  if (m_listenFd >= 0) close(m_listenFd);
  if (m_holdFd >= 0) close(m_holdFd);
  for (int fd : m_wake)
    if (fd >= 0) close(fd);
}

namespace {

// A socket on the box's address that shares its port with the box's other
// sockets (and with no one else's).
int PortSocket(const std::string& host, int port) {
  // Port 0 lets the system choose a free one. Both options have to be set before bind to take
  // effect on it.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof(one));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// While the box refuses, a bound socket that does not listen holds the
// port (connects are refused), so no other test takes it meanwhile.
bool FakeIOBox::Listen() {
  CMutexLock g(m_mu);
  if (m_listenFd >= 0) return true;
  // Only without a held socket is a new port chosen. After Refuse the held one keeps m_port, so
  // clients find the box at the same address again.
  if (m_holdFd < 0) {
    m_holdFd = PortSocket(m_host, 0);
    if (m_holdFd < 0) return false;
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(m_holdFd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
  }
  int fd = PortSocket(m_host, m_port);
  if (fd < 0 || listen(fd, 8) != 0) {
    if (fd >= 0) close(fd);
    return false;
  }
  m_listenFd = fd;
  // Let go only once the new socket listens, so the port is never without an owner.
  close(m_holdFd);
  m_holdFd = -1;
  // Run may be waiting in a poll that does not yet include the new socket.
  if (m_wake[1] >= 0 && write(m_wake[1], "x", 1) < 0) {
  }
  return true;
}

void FakeIOBox::Refuse() {
  CMutexLock g(m_mu);
  if (m_listenFd < 0) return;
  // Bound before the listening socket closes, again so that the port stays taken.
  m_holdFd = PortSocket(m_host, m_port);
  // Stop listening at once: the serving thread may still be polling the
  // socket, which keeps it alive (and listening) past the close.
  shutdown(m_listenFd, SHUT_RD);
  close(m_listenFd);
  m_listenFd = -1;
}

// Has Run send the answers held back by Fault::Late, and returns when it has cleared the flag, or
// after 5 seconds. The lock is given up in between because Run needs it to see the flag.
void FakeIOBox::SendLate() {
  {
    CMutexLock g(m_mu);
    m_sendLate = true;
  }
  if (write(m_wake[1], "x", 1) < 0) {
  }
  CMutexLock g(m_mu);
  m_cv.wait_for(m_mu, std::chrono::seconds(5), [this]() REQUIRES(m_mu) { return !m_sendLate; });
}

// Works like SendLate: on return Run has normally closed every connection it had.
void FakeIOBox::DropConnections() {
  {
    CMutexLock g(m_mu);
    m_drop = true;
  }
  if (write(m_wake[1], "x", 1) < 0) {
  }
  CMutexLock g(m_mu);
  m_cv.wait_for(m_mu, std::chrono::seconds(5), [this]() REQUIRES(m_mu) { return !m_drop; });
}

void FakeIOBox::AddModule(int address, const std::string& kind) {
  CMutexLock g(m_mu);
  // The first use of an address creates its module. One made by SetInputs or SetFault alone has no
  // kind, and Answer stays silent for it until AddModule names one.
  m_modules[address].kind = kind;
}

void FakeIOBox::SetInputs(int address, unsigned bits) {
  CMutexLock g(m_mu);
  m_modules[address].inputs = bits;
}

unsigned FakeIOBox::Outputs(int address) {
  CMutexLock g(m_mu);
  return m_modules[address].outputs;
}

void FakeIOBox::SetFault(int address, Fault fault) {
  CMutexLock g(m_mu);
  m_modules[address].fault = fault;
}

void FakeIOBox::SetReply(int address, const std::string& reply) {
  CMutexLock g(m_mu);
  m_modules[address].reply = reply;
}

std::vector<std::string> FakeIOBox::Received() {
  CMutexLock g(m_mu);
  return m_received;
}

std::vector<std::string> FakeIOBox::OutputCommands() {
  std::vector<std::string> out;
  // Works on the copy Received returns, so no lock is held here.
  for (const std::string& c : Received())
    if (!c.empty() && c[0] == '#') out.push_back(c);
  return out;
}

int FakeIOBox::Polls(int address) {
  CMutexLock g(m_mu);
  auto it = m_modules.find(address);
  return it == m_modules.end() ? 0 : it->second.polls;
}

int FakeIOBox::Accepted() {
  CMutexLock g(m_mu);
  return m_accepted;
}

bool FakeIOBox::WaitFor(const std::function<bool()>& cond, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // cond runs without m_mu, since it will typically call methods that lock it. A change between
  // this check and the wait can thus miss its notification; the 20 ms limit on each wait bounds
  // that delay.
  while (!cond()) {
    bool late;
    {
      CMutexLock g(m_mu);
      late = m_cv.wait_until(m_mu, std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) ==
                 std::cv_status::timeout &&
             std::chrono::steady_clock::now() >= end;
    }
    if (late) return cond();
  }
  return true;
}

// Called with m_mu held, with command already stripped of its carriage return. Of the flags,
// silent means send nothing, closeIt close the connection, and held keep the answer until
// SendLate.
std::string FakeIOBox::Answer(const std::string& command, bool& closeIt, bool& silent, bool& held) {
  closeIt = silent = held = false;
  m_received.push_back(command);
  // "$016" gives address 1. A command too short for an address gives -1.
  const int address = HexDigits(command, 1, 2);
  auto it = m_modules.find(address);
  if (it == m_modules.end() || it->second.kind.empty()) {
    silent = true;
    return "";
  }
  Module& m = it->second;
  if (command[0] == '$' && command.size() == 4 && command[3] == '6') {
    ++m.polls;
    switch (m.fault) {
      case Fault::Silent: silent = true; return "";
      case Fault::Close: closeIt = true; return "";
      // For address 1 this is "!0100FF" without the closing carriage return, so the reader never
      // sees the reply end.
      case Fault::Short: return Format("!%02X%02X", static_cast<unsigned>(address), 0).substr(0, 5) + "FF";
      case Fault::Foreign: return Format("!%02X%04X\r", static_cast<unsigned>(address + 1), 0);
      case Fault::None:
      // These two faults concern output commands; polls are answered as usual.
      case Fault::Refuses:
      case Fault::Late: break;
    }
    // Sent exactly as set, so the text must bring its own carriage return.
    if (!m.reply.empty()) return m.reply;
    // Inputs are reported inverted. With address 1, outputs 5 and inputs 1, c28 answers "!0105FE"
    // and c26 "!01FFFE".
    if (m.kind == "c28") return Format("!%02X", address, 0) + Format("%02X%02X\r", m.outputs & 0xF, ~m.inputs & 0xFF);
    if (m.kind == "c26") return Format("!%02X%04X\r", address, ~m.inputs & 0xFFFF);
    return Format("!%02X%04X\r", address, m.outputs & 0xFFFF);
  }
  if (command[0] == '#' && m.fault == Fault::Refuses) return "?\r";
  if (command[0] == '#' && m.fault != Fault::Silent) {
    int pin = -1, on = 0;
    if (m.kind == "c28" && command.size() == 7) {
      // "#010301" switches pin 3 on.
      pin = command[4] - '0';
      on = command[6] - '0';
    } else if (m.kind == "c24" && command.size() == 7) {
      // 'B' selects the upper eight pins: "#01B201" switches pin 2 + 8 = 10 on.
      pin = (command[3] == 'B' ? 8 : 0) + (command[4] - '0');
      on = HexDigits(command, 5, 2);
    }
    // The range check keeps the shift valid; a pin outside it changes nothing but is still
    // acknowledged.
    if (pin >= 0 && pin < 32) m.outputs = on ? (m.outputs | (1u << pin)) : (m.outputs & ~(1u << pin));
    // The output has already switched; only the acknowledgement is late.
    held = m.fault == Fault::Late;
    return ">\r";
  }
  silent = true;
  return "";
}

void FakeIOBox::Run() {
  struct Conn {
    int fd;
    // Bytes received after the last carriage return: the start of a command whose rest is still to
    // come.
    std::string pending;
  };
  std::vector<Conn> conns;
  for (;;) {
    std::vector<pollfd> fds;
    fds.push_back({m_wake[0], POLLIN, 0});
    int listenFd;
    {
      CMutexLock g(m_mu);
      if (m_stop) break;
      if (m_drop) {
        // Reset, not an orderly close: the peer's next send fails.
        for (const Conn& c : conns) {
          linger hard{1, 0};
          setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
          close(c.fd);
        }
        conns.clear();
        m_drop = false;
        m_cv.notify_all();
      }
      if (m_sendLate) {
        // MSG_NOSIGNAL, because a peer that has gone must not end the test process with SIGPIPE.
        for (const auto& late : m_late) send(late.first, late.second.data(), late.second.size(), MSG_NOSIGNAL);
        m_late.clear();
        m_sendLate = false;
        m_cv.notify_all();
      }
      // Copied so that poll runs without the lock and the test's calls are not held up.
      listenFd = m_listenFd;
    }
    if (listenFd >= 0) fds.push_back({listenFd, POLLIN, 0});
    // Entries from here on match conns by index; the listening socket before them is there only
    // some of the time.
    const size_t first = fds.size();
    for (const Conn& c : conns) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), 50) < 0) continue;
    char drain[16];
    // Callers set their flag before writing the byte, so a byte drained here has its flag seen at
    // the top of the next round.
    while (read(m_wake[0], drain, sizeof(drain)) > 0) {
    }
    if (listenFd >= 0 && (fds[1].revents & POLLIN)) {
      CMutexLock g(m_mu);
      // Refuse may have stopped the listening meanwhile.
      if (m_listenFd == listenFd) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          conns.push_back({fd, ""});
          ++m_accepted;
          m_cv.notify_all();
        }
      }
    }
    std::vector<Conn> kept;
    for (size_t i = 0; i < conns.size(); ++i) {
      Conn& c = conns[i];
      bool alive = true;
      // A connection accepted in this round has no entry in fds yet.
      if (first + i < fds.size() && fds[first + i].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[512];
        ssize_t n = recv(c.fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n <= 0) {
          alive = false;
        } else {
          c.pending.append(buf, static_cast<size_t>(n));
          size_t cr;
          // One read may bring several commands: "$016\r$026\r" is answered twice, in order, while
          // a lone "$01" waits in pending.
          while (alive && (cr = c.pending.find('\r')) != std::string::npos) {
            const std::string command = c.pending.substr(0, cr);
            c.pending.erase(0, cr + 1);
            bool closeIt, silent, held;
            std::string answer;
            {
              CMutexLock g(m_mu);
              answer = Answer(command, closeIt, silent, held);
              if (held) m_late.emplace_back(c.fd, answer);
              // Wakes WaitFor, whose condition may depend on the command just recorded.
              m_cv.notify_all();
            }
            if (held) continue;
            if (closeIt) alive = false;
            else if (!silent) send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
          }
        }
      }
      if (alive) kept.push_back(c);
      else close(c.fd);
    }
    conns.swap(kept);
  }
  for (const Conn& c : conns) close(c.fd);
}

}  // namespace vigiltest
