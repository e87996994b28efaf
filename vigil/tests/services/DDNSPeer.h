// The dynamic-DNS services of the updater and worker tests: the check
// service and both update interfaces in one Python server
// (tools/fake_ddns_server.py) on 127.0.0.2, with each request it received
// (request line and header lines in order) read back; and the worker process
// itself. The web-command tests use both.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/ScriptPeer.h"
#include "support/TestRoot.h"

extern char** environ;

namespace ddnstest {

// The address the check service reports, and a host name that differs.
constexpr const char* kPublicIp = "10.99.0.9";
constexpr const char* kCheckBody = "<html><body>Current IP Address: 10.99.0.9</body></html>";
constexpr const char* kHost = "127.0.0.3";

struct Request {
  std::string line;                  // "GET /... HTTP/1.0"
  std::vector<std::string> headers;  // "Name: value", in the order sent
};

// The update each provider must receive for kHost, user "user" and password
// "pass", from a server on 127.0.0.2:port.
struct ExpectedUpdate {
  const char* provider;
  Request request;
};
inline std::vector<ExpectedUpdate> ExpectedUpdates(int port) {
  const std::string host = "Host: 127.0.0.2:" + std::to_string(port);
  return {
      {"DynDns",
       {"GET /nic/update?system=dyndns&hostname=127.0.0.3 HTTP/1.0",
        {host, "Authorization: Basic dXNlcjpwYXNz", "User-Agent: ZYLO DDNS Updater/1.0.0"}}},
      {"DtDNS", {"GET /api/autodns.cfm?id=127.0.0.3&pw=pass HTTP/1.0", {host}}},
  };
}

class CDDNSPeer {
 public:
  explicit CDDNSPeer(const std::vector<std::string>& extra = {}) : m_peer(Script(), Args(extra)) {
    if (!m_peer.WaitReady()) return;
    m_port = std::stoi(m_peer.Lines("READY ")[0].substr(6));
  }

  int Port() const { return m_port; }
  bool Ok() const { return m_port > 0; }

  // Every request read so far. Sync first when the client has finished: the
  // server writes a request out before it answers.
  std::vector<Request> Requests() {
    std::vector<Request> out;
    for (const std::string& l : m_peer.Lines()) {
      if (l.compare(0, 8, "REQUEST ") == 0) {
        out.push_back({l.substr(8), {}});
      } else if (l.compare(0, 7, "HEADER ") == 0 && !out.empty()) {
        out.back().headers.push_back(l.substr(7));
      }
    }
    return out;
  }
  // Requests whose line starts with "GET " + pathPrefix.
  std::vector<Request> RequestsTo(const std::string& pathPrefix) {
    std::vector<Request> out;
    for (const Request& r : Requests()) {
      if (r.line.compare(0, 4 + pathPrefix.size(), "GET " + pathPrefix) == 0) out.push_back(r);
    }
    return out;
  }
  size_t Checks() { return RequestsTo("/ ").size(); }
  size_t Updates() { return RequestsTo("/nic/update").size() + RequestsTo("/api/autodns.cfm").size(); }
  size_t Accepted() { return m_peer.Count("ACCEPTED"); }

  // Waits until every line the server wrote before this call has been read.
  bool Sync() { return Command("SYNC", ""); }
  bool SetCheckBody(const std::string& body) { return Command("CHECK", body); }
  bool SetUpdateReply(const std::string& body) { return Command("REPLY", body); }

  // Waits up to ms for count(); true when it reached want.
  template <typename Count>
  static bool WaitUntil(Count count, size_t want, int ms) {
    for (int waited = 0;; waited += 20) {
      if (count() >= want) return true;
      if (waited >= ms) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // "ddns.ini" of root: the settings section (its lines as given, none when
  // empty) and the three services pointed at this server.
  void WriteSettings(const vigiltest::CTestRoot& root, const std::string& settingsLines) const {
    std::string text;
    if (!settingsLines.empty()) text += "[DDNSSettings]\n" + settingsLines;
    const std::string port = std::to_string(m_port);
    text += "[DDNSServers]\nCheckHost=127.0.0.2\nCheckPort=" + port + "\nDynDnsHost=127.0.0.2\nDynDnsPort=" + port +
            "\nDtDNSHost=127.0.0.2\nDtDNSPort=" + port + "\n";
    vigiltest::WriteFile(root.Path("/etc/nvr/ddns.ini"), text);
  }

 private:
  // By its full path: the web-command tests use it too.
  static std::string Script() {
    std::string dir = VIGIL_TEST_DATA_DIR;  // <tests>/<folder>/data
    dir = dir.substr(0, dir.rfind('/'));
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/services/tools/fake_ddns_server.py";
  }
  static std::vector<std::string> Args(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--bind", "127.0.0.2", "--check-body", kCheckBody};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  bool Command(const std::string& word, const std::string& text) {
    const size_t before = m_peer.Count("SET " + word);
    if (!m_peer.Send(word + " " + text + "\n")) return false;
    return WaitUntil([&] { return m_peer.Count("SET " + word); }, before + 1, 10000);
  }

  vigiltest::ScriptPeer m_peer;
  int m_port = 0;
};

// "vigil ddns_worker" on the root, output appended to "/worker.out" of it;
// killed by the destructor when still running. turnMs and minuteMs (when
// above 0) shorten its turn and its minute.
class CWorker {
 public:
  CWorker(const vigiltest::CTestRoot& root, int turnMs, int minuteMs) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    if (turnMs > 0) env.push_back("VIGIL_TEST_DDNS_TURN_MS=" + std::to_string(turnMs));
    if (minuteMs > 0) env.push_back("VIGIL_TEST_DDNS_MINUTE_MS=" + std::to_string(minuteMs));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string binary = VIGIL_BINARY, role = "ddns_worker";
    char* argv[] = {&binary[0], &role[0], nullptr};
    const std::string out = root.Path("/worker.out");
    m_pid = fork();
    if (m_pid == 0) {
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
      }
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
  }
  ~CWorker() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  CWorker(const CWorker&) = delete;
  CWorker& operator=(const CWorker&) = delete;

  // Sends SIGINT; the exit status, or -1 when it has not ended within ms
  // (*tookMs gets the time it took).
  int Interrupt(int ms, long* tookMs) {
    const auto start = std::chrono::steady_clock::now();
    kill(m_pid, SIGINT);
    for (;;) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        *tookMs = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

 private:
  pid_t m_pid = -1;
};

}  // namespace ddnstest
