// The script host's loop sleeps on its work: with nothing to do its thread
// does not wake at all; a line, a message posted from another thread and a
// window timer each wake it when they come, the timer on time. A window
// that is modal to the page but runs no loop of its own (a progress
// window) leaves the page's requests served. The host
// runs in a child process (it owns the process's application object) with
// a small control of its own, driven over pipes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDialog>
#include <QWidget>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clientkit/platform/MessageBus.h"
#include "clientkit/script/ScriptHost.h"

namespace ck = clientkit;

namespace {

constexpr UINT kPostedMsg = ck::WM_USER + 1;
constexpr ck::UINT_PTR kTickTimer = 1;
constexpr int kTickMs = 250;

const std::vector<ck::DispMember> kMembers = {
    {1, "LeavePage", ck::MemberKind::kMethod, "", 0},
    {2, "StartTicks", ck::MemberKind::kMethod, "", 0},
    {3, "PostLater", ck::MemberKind::kMethod, "", 0},
    {4, "ShowProgress", ck::MemberKind::kMethod, "", 0},
};

// A window on the host's bus: a timer on request, and a message posted to
// it from a thread of its own; each comes back as an event.
class CLoopControl : public ck::IScriptControl {
 public:
  ~CLoopControl() override {
    if (m_poster.joinable()) m_poster.join();
    if (m_hwnd != 0) ck::DestroyMessageWindow(m_hwnd);
  }
  void SetEventSink(EventSink sink, void* ctx) override {
    m_sink = sink;
    m_ctx = ctx;
  }
  void SetPageUrl(const std::string&) override {}
  bool SetObjectParam(const std::string&, const std::string&) override { return false; }
  int CreateControlWindow(int, int) override {
    m_hwnd = ck::CreateMessageWindow(*ck::CMessageLoop::Current(), [this](ck::HWND, UINT msg, ck::WPARAM, ck::LPARAM) {
      if (msg == ck::WM_TIMER) m_sink(10, "Tick", {}, m_ctx);
      if (msg == kPostedMsg) m_sink(11, "Posted", {}, m_ctx);
      return ck::LRESULT(0);
    });
    return 0;
  }
  bool Invoke(const ck::DispMember& member, bool, const std::vector<ck::CtlValue>&, ck::CtlValue&,
              std::string&) override {
    if (member.dispid == 2) ck::SetTimer(m_hwnd, kTickTimer, kTickMs);
    if (member.dispid == 4 && m_progress == nullptr) {
      // As the desktop services show one: owned by the page, window-modal,
      // shown and left to run.
      m_page = std::make_unique<QWidget>();
      m_page->show();
      m_progress = new QDialog(m_page.get());
      m_progress->setWindowModality(Qt::WindowModal);
      m_progress->show();
    }
    if (member.dispid == 3 && !m_poster.joinable()) {
      const ck::HWND hwnd = m_hwnd;
      m_poster = std::thread([hwnd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ck::PostMessage(hwnd, kPostedMsg, 0, 0);
      });
    }
    return true;
  }
  bool DoVerb(const std::string& verb, std::string& error) override {
    error = verb + ": unknown verb";
    return false;
  }

 private:
  EventSink m_sink = nullptr;
  void* m_ctx = nullptr;
  ck::HWND m_hwnd = 0;
  std::thread m_poster;
  std::unique_ptr<QWidget> m_page;
  QDialog* m_progress = nullptr;  // the page's child
};

// The host in a child process, its channel on two pipes.
class CChildHost {
 public:
  CChildHost() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ck::ScriptHostSpec spec;
      spec.program = "loop-host";
      spec.defaultProgId = "Loop.Control";
      spec.members = &kMembers;
      spec.leavePageDispid = 1;
      spec.create = [](const std::string&, std::string&) { return std::make_unique<CLoopControl>(); };
      char name[] = "loop-host";
      char* argv[] = {name, nullptr};
      ::_exit(ck::RunScriptHost(spec, 1, argv));
    }
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }
  ~CChildHost() {
    if (m_in >= 0) ::close(m_in);
    if (m_pid > 0 && !WaitExit(20000)) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) ::close(m_out);
  }
  bool Started() const { return m_pid > 0 && m_in >= 0; }
  bool Send(const std::string& line) {
    const std::string data = line + "\n";
    return ::write(m_in, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  }
  // The next line, "" when none came within ms.
  std::string ReadLine(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const size_t nl = m_buffer.find('\n');
      if (nl != std::string::npos) {
        std::string line = m_buffer.substr(0, nl);
        m_buffer.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{m_out, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(m_out, chunk, sizeof chunk);
      if (n <= 0) return "";
      m_buffer.append(chunk, static_cast<size_t>(n));
    }
  }
  // Voluntary context switches of the host's thread: its wake-ups.
  long WakeUps() const {
    const std::string p = std::to_string(static_cast<long>(m_pid));
    std::ifstream status("/proc/" + p + "/task/" + p + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    }
    return -1;
  }
  bool WaitExit(int ms, int* code = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        if (code != nullptr) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  pid_t m_pid = -1;
  int m_in = -1, m_out = -1;
  std::string m_buffer;
};

// Wake-ups of the host over an idle second, once it answered a first line.
long IdleSecondWakeUps(CChildHost& host) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long before = host.WakeUps();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  return host.WakeUps() - before;
}

TEST(ScriptHostLoop, WithNothingToDoTheLoopDoesNotWake) {
  CChildHost host;
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(host.Send(R"({"id":1,"member":"PostLater"})"));
  EXPECT_EQ(host.ReadLine(60000), R"({"id":1,"ok":true,"result":null})");
  // A message posted from another thread wakes it at once.
  EXPECT_EQ(host.ReadLine(5000), R"({"event":"Posted","dispid":11,"args":[]})");
  // A loop polling every 20 ms would wake fifty times.
  EXPECT_LE(IdleSecondWakeUps(host), 5);
  // And a line wakes it.
  ASSERT_TRUE(host.Send(R"({"id":2,"member":"LeavePage"})"));
  EXPECT_EQ(host.ReadLine(5000), R"({"id":2,"ok":true,"result":null})");
  int code = -1;
  EXPECT_TRUE(host.WaitExit(20000, &code));
  EXPECT_EQ(code, 0);
}

TEST(ScriptHostLoop, AWindowTimerWakesItOnTimeAndNothingElseDoes) {
  CChildHost host;
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(host.Send(R"({"id":1,"member":"StartTicks"})"));
  EXPECT_EQ(host.ReadLine(60000), R"({"id":1,"ok":true,"result":null})");
  const auto start = std::chrono::steady_clock::now();
  int ticks = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kTickMs * 4 + kTickMs / 2)) {
    if (host.ReadLine(50) == R"({"event":"Tick","dispid":10,"args":[]})") ++ticks;
  }
  // Four periods in four and a half: none late by half a period, none extra.
  EXPECT_EQ(ticks, 4);
  // Four ticks a second, each a wake-up or two, and no more.
  EXPECT_LE(IdleSecondWakeUps(host), 12);
  ASSERT_TRUE(host.Send(R"({"id":2,"member":"LeavePage"})"));
  int code = -1;
  EXPECT_TRUE(host.WaitExit(20000, &code));
  EXPECT_EQ(code, 0);
}

TEST(ScriptHostLoop, AProgressWindowModalToThePageLeavesItsRequestsServed) {
  CChildHost host;
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(host.Send(R"({"id":1,"member":"ShowProgress"})"));
  EXPECT_EQ(host.ReadLine(60000), R"({"id":1,"ok":true,"result":null})");
  // Before, the window counted as a dialog's loop: "a dialog is open".
  ASSERT_TRUE(host.Send(R"({"id":2,"member":"PostLater"})"));
  EXPECT_EQ(host.ReadLine(5000), R"({"id":2,"ok":true,"result":null})");
  EXPECT_EQ(host.ReadLine(5000), R"({"event":"Posted","dispid":11,"args":[]})");
  ASSERT_TRUE(host.Send(R"({"id":3,"member":"LeavePage"})"));
  EXPECT_EQ(host.ReadLine(5000), R"({"id":3,"ok":true,"result":null})");
  int code = -1;
  EXPECT_TRUE(host.WaitExit(20000, &code));
  EXPECT_EQ(code, 0);
}

}  // namespace
