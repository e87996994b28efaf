// The model's worker threads, idle, sleep on their work instead of polling:
// an idle viewer host must cost next to nothing. Each case counts the
// wake-ups (voluntary context switches) of the process's other threads
// over a second; a thread polling every 10 ms would make about a hundred.
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ModelTestSupport.h"
#include "Vistel/model/RemoteServer.h"
#include "Vistel/model/TextSessionClient.h"

using namespace modeltest;

namespace {

// Wake-ups of every thread of the process but the calling one.
long OtherThreadsWakeUps() {
  const std::string self = std::to_string(static_cast<long>(syscall(SYS_gettid)));
  long sum = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.' || self == e->d_name) continue;
    std::ifstream status(std::string("/proc/self/task/") + e->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sum += std::stol(line.substr(24));
    }
  }
  closedir(dir);
  return sum;
}

TEST(IdleThreads, IdleWorkersWakeAFewTimesASecondAtMost) {
  EnsureTranslator();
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
    std::shared_ptr<void> worker = c.make(peer);
    // Past its start-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long before = OtherThreadsWakeUps();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long woken = OtherThreadsWakeUps() - before;
    EXPECT_LE(woken, 15);
    worker.reset();
  }
}

}  // namespace
