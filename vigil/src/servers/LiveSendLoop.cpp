#include "servers/LiveSendLoop.h"

#include <errno.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "base/EventSet_linux.h"
#include "base/ThreadName_linux.h"
#include "base/utils.h"
#include "servers/RTPSender.h"

namespace {

uint64_t RealMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

struct CLiveSendLoops::Loop {
  enum Kind { kAttach, kDetach, kServe };
  struct Command {
    Kind kind;
    CTCPLiveSender* sender;
  };

  ~Loop() {
    if (thread.joinable()) {
      quit = true;
      Wake();
      thread.join();
    }
    if (ev >= 0) close(ev);
  }

  bool Start() {
    if (thread.joinable()) return true;
    const bool opened = set.Open();
    if (ev < 0) ev = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!opened || ev < 0) return false;
    // Edge-triggered: every write wakes the loop once, so the counter is
    // never read (it cannot fill at one write per wake-up).
    if (!set.Add(ev, kQvEventReadable | kQvEventEdge, nullptr)) return false;
    thread = std::thread([this] { Run(); });
    // Named for profiles and for the tests that count its wake-ups.
    QvNameThread(thread, "live-send");
    return true;
  }

  void Wake() {
    const uint64_t one = 1;
    ssize_t n = write(ev, &one, sizeof(one));
    (void)n;  // a full counter wakes the loop just the same
  }

  // Returns the sequence number of the command.
  uint64_t Post(Kind kind, CTCPLiveSender* sender) {
    uint64_t seq;
    {
      std::lock_guard<std::mutex> lock(mx);
      commands.push_back({kind, sender});
      seq = ++posted;
    }
    Wake();
    return seq;
  }

  void WaitDone(uint64_t seq) {
    std::unique_lock<std::mutex> lock(mx);
    cv.wait(lock, [&] { return done >= seq; });
  }

  // Loop thread: (un)registers the sender's socket for what it waits on.
  void Arm(CTCPLiveSender* s, uint32_t events) {
    if (events == s->m_loopArmed) return;
    const int fd = static_cast<int>(s->GetSocket());
    bool ok;
    if (events == 0) {
      ok = set.Remove(fd);
    } else if (s->m_loopArmed == 0) {
      ok = set.Add(fd, events, s);
    } else {
      ok = set.Modify(fd, events, s);
    }
    // A socket already shut or closed cannot be watched; its sender's own
    // waits end the stream.
    s->m_loopArmed = ok ? events : 0;
  }

  void Run() {
    std::vector<CTCPLiveSender*> senders;
    std::vector<Command> taken;
    void* ready[64];
    uint64_t nextTick = RealMs() + kIdleTickMs;
    int timeout = -1;
    while (!quit) {
      const int n = set.Wait(ready, 64, timeout);
      LiveLoopNow now{RealMs(), GetMsCount()};
      // Events first: a sender they name is still attached, since only
      // the commands below detach one.
      for (int i = 0; i < n; ++i) {
        auto* s = static_cast<CTCPLiveSender*>(ready[i]);
        if (s != nullptr) Arm(s, s->ServeInLoop(now));
      }
      {
        std::lock_guard<std::mutex> lock(mx);
        taken.swap(commands);
      }
      bool acked = false;
      for (const Command& c : taken) {
        switch (c.kind) {
          case kAttach:
            c.sender->m_loopArmed = 0;
            senders.push_back(c.sender);
            Arm(c.sender, c.sender->ServeInLoop(now));
            break;
          case kDetach:
            Arm(c.sender, 0);
            senders.erase(std::remove(senders.begin(), senders.end(), c.sender), senders.end());
            break;
          case kServe:
            if (std::find(senders.begin(), senders.end(), c.sender) != senders.end()) {
              Arm(c.sender, c.sender->ServeInLoop(now));
            }
            break;
        }
      }
      if (!taken.empty()) {
        std::lock_guard<std::mutex> lock(mx);
        done += taken.size();
        count = senders.size();
        taken.clear();
        acked = true;
      }
      if (acked) cv.notify_all();
      if (dirty.exchange(false)) {
        for (CTCPLiveSender* s : senders) Arm(s, s->ServeInLoop(now));
      }
      if (now.realMs >= nextTick) {
        for (CTCPLiveSender* s : senders) Arm(s, s->TickInLoop(now));
        nextTick = now.realMs + kIdleTickMs;
      }
      // Sleep until the first wait of a sender ends; a frame or a command
      // wakes the loop before that anyway.
      if (senders.empty()) {
        timeout = -1;
        continue;
      }
      uint64_t due = nextTick;
      for (const CTCPLiveSender* s : senders) due = std::min(due, s->DueInLoop());
      if (due < nextTick) nextTick = due;
      // The turn's own time is far below a millisecond: its clock will do.
      timeout = nextTick > now.realMs ? static_cast<int>(nextTick - now.realMs) : 0;
    }
  }

  CQvEventSet set;
  int ev = -1;
  std::thread thread;
  std::atomic<bool> quit{false};
  // Set by a put; the loop then serves its senders.
  std::atomic<bool> dirty{false};
  // Senders attached, for the puts: a loop without any is not woken.
  std::atomic<size_t> count{0};

  std::mutex mx;
  std::condition_variable cv;
  std::vector<Command> commands;  // guarded by mx
  uint64_t posted = 0;            // guarded by mx
  uint64_t done = 0;              // guarded by mx
};

CLiveSendLoops::CLiveSendLoops() {
  for (auto& l : m_loops) l.reset(new Loop);
}

CLiveSendLoops::~CLiveSendLoops() = default;

int CLiveSendLoops::LoopOf(const CTCPLiveSender* sender) {
  const int port = sender->LoopPort();
  return IsCameraChannel(port) ? port % kLoops : 0;
}

bool CLiveSendLoops::Attach(CTCPLiveSender* sender) {
  Loop& l = *m_loops[LoopOf(sender)];
  {
    // Only attaching threads start a loop; they are the request threads.
    static std::mutex startLock;
    std::lock_guard<std::mutex> lock(startLock);
    if (!l.Start()) return false;
  }
  l.Post(Loop::kAttach, sender);
  return true;
}

void CLiveSendLoops::Detach(CTCPLiveSender* sender) {
  Loop& l = *m_loops[LoopOf(sender)];
  l.WaitDone(l.Post(Loop::kDetach, sender));
}

void CLiveSendLoops::Serve(CTCPLiveSender* sender) { m_loops[LoopOf(sender)]->Post(Loop::kServe, sender); }

void CLiveSendLoops::OnLivePut(int port) {
  m_puts[port % kLoops].fetch_add(1, std::memory_order_release);
  Loop& l = *m_loops[port % kLoops];
  if (l.count.load(std::memory_order_relaxed) == 0) return;
  if (!l.dirty.exchange(true)) l.Wake();
}
