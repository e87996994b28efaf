// The model's worker threads, idle, sleep on their work instead of polling:
// an idle viewer host must cost next to nothing. Each case counts the
// wake-ups (voluntary context switches) of the threads the worker started
// over a second; a thread polling every 10 ms would make about a hundred.
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "ModelTestSupport.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/TextSessionClient.h"

using namespace modeltest;

namespace {

// The process's threads' ids.
std::set<std::string> ThreadIds() {
  std::set<std::string> ids;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return ids;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') ids.insert(e->d_name);
  }
  closedir(dir);
  return ids;
}

// Threads not in before. Counted by id, not by number: a thread among
// before may end while the worker's starts.
size_t NewThreads(const std::set<std::string>& before) {
  size_t n = 0;
  for (const std::string& id : ThreadIds()) n += before.count(id) == 0 ? 1 : 0;
  return n;
}

// Wake-ups of the threads not in before: those the worker started (the
// runtime's own, such as a sanitizer's background thread, came before).
long WorkerWakeUps(const std::set<std::string>& before) {
  long sum = 0;
  for (const std::string& id : ThreadIds()) {
    if (before.count(id) != 0) continue;
    std::ifstream status("/proc/self/task/" + id + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sum += std::stol(line.substr(24));
    }
  }
  return sum;
}

TEST(IdleThreads, IdleWorkersWakeAFewTimesASecondAtMost) {
  EnsureTranslator();
  // ThreadSanitizer starts its own thread, which wakes ten times a second,
  // with the program's first: started here, it is among the threads before.
  std::thread([] {}).join();
  struct Case {
    const char* name;
    std::function<std::shared_ptr<void>(CScriptedTextPeer&)> make;
  };
  const Case cases[] = {
      {"a recorder's model with no queued login",
       [](CScriptedTextPeer&) { return std::make_shared<vistel::CRemoteServer>("127.0.0.1"); }},
      {"a text session with nothing pushed",
       [](CScriptedTextPeer& peer) {
         auto s = std::make_shared<vistel::CTextSessionClient>();
         s->Assign(peer.ClientEnd());
         s->SetHasTextSession(1);
         EXPECT_TRUE(s->Create());
         EXPECT_TRUE(WaitUntil([&] { return s->IsRunning(); }));
         return std::static_pointer_cast<void>(s);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CClockScope clock;
    CScriptedTextPeer peer;
    const std::set<std::string> others = ThreadIds();
    std::shared_ptr<void> worker = c.make(peer);
    ASSERT_TRUE(WaitUntil([&] { return NewThreads(others) > 0; })) << "the worker runs a thread";
    // Past its start-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long before = WorkerWakeUps(others);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long woken = WorkerWakeUps(others) - before;
    EXPECT_LE(woken, 15);
    worker.reset();
  }
}

}  // namespace
