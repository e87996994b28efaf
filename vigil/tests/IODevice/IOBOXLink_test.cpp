// The I/O-box link and manager against the fake box: poll and output bytes,
// decoding, shared connections, connection-lost records, the command queue
// across reconnections, and stopping a worker that waits in a read.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "IODevice/IOBOXManager.h"
#include "IODevice/IOBOXTCPReceiver.h"
#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/QvClock.h"
#include "core/QvLogD.h"
#include "core/IPCamStatus.h"
#include "support/FakeIOBox.h"
#include "support/TestRoot.h"

using vigiltest::FakeIOBox;

namespace {

using Clock = std::chrono::steady_clock;

// Short real waits for tests that do not move the clock.
IOBOXLinkTiming Quick() {
  IOBOXLinkTiming t;
  t.retryMs = 100;
  t.cycleMs = 20;
  t.pauseMs = 1;
  t.recvTimeoutMs = 150;
  t.connectTimeoutMs = 1000;
  t.turnSleepMs = 1;
  t.stopWaitMs = 3000;
  return t;
}

struct Report {
  DWORD inputs, outputs, id;
  bool operator==(const Report& o) const { return inputs == o.inputs && outputs == o.outputs && id == o.id; }
};

class Reports {
 public:
  static void Callback(DWORD in, DWORD out, DWORD id, void* context) {
    auto* self = static_cast<Reports*>(context);
    std::lock_guard<std::mutex> g(self->m_mu);
    self->m_reports.push_back({in, out, id});
  }
  std::vector<Report> Get() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_reports;
  }

 private:
  std::mutex m_mu;
  std::vector<Report> m_reports;
};

unsigned unsigned_of(int v) { return static_cast<unsigned>(v); }

class Names : public IIOBoxNames {
 public:
  BOOL GetIOBOXName(DWORD id, QvString& name) override {
    if (id == 51000) name = "Gate";
    else if (id == 51001) name = "Door";
    else return FALSE;
    return TRUE;
  }
};

unsigned int PlentyOfSpace(const char*) { return 100000; }

// The system log "vorn.log" in a folder of the sandbox, with box names.
class SystemLog {
 public:
  explicit SystemLog(const vigiltest::CTestRoot& root) : m_log("vorn.log") {
    const tm now = QvLocalNow();
    char day[32];
    snprintf(day, sizeof(day), "%04d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    m_dir = root.Path("/mnt/HD/HD_a2/VIDEODATA/") + day;
    vigiltest::MakeDirs(m_dir);
    CQvLogD::SetFreeSpaceQuery(&PlentyOfSpace);
    m_log.SetIOBoxNames(&m_names);
    m_log.Start(m_dir.c_str());
    g_pSystemLogd = &m_log;
  }
  ~SystemLog() {
    g_pSystemLogd = nullptr;
    m_log.Stop();
    CQvLogD::SetFreeSpaceQuery(nullptr);
  }
  // The connection-lost texts written so far.
  std::vector<std::string> Lost() {
    m_log.FlushToFile();
    std::vector<std::string> lost;
    const std::string text = vigiltest::ReadFile(m_dir + "/vorn.log");
    size_t at = 0;
    while ((at = text.find("Connection lost: ", at)) != std::string::npos) {
      size_t end = text.find('\n', at);
      lost.push_back(text.substr(at, end - at));
      at = end;
    }
    return lost;
  }

 private:
  Names m_names;
  CQvLogD m_log;
  std::string m_dir;
};

template <typename F>
bool Eventually(F cond, int ms = 5000) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Moves the clock by poll cycles until the module was polled n more times.
// The clock may move before the link has set its cycle timer, so each
// poll may take more than one step.
bool PollCycles(CQvManualClock& clock, FakeIOBox& box, int module, int n) {
  for (int i = 0; i < n; ++i) {
    const int polls = box.Polls(module);
    bool polled = false;
    for (int step = 0; step < 50 && !polled; ++step) {
      clock.Advance(501);
      polled = box.WaitFor([&] { return box.Polls(module) > polls; }, 200);
    }
    if (!polled) return false;
  }
  return true;
}

class LinkTest : public ::testing::Test {
 protected:
  std::unique_ptr<CIOBOXTCPReceiver> Link(FakeIOBox& box, const IOBOXLinkTiming& t = Quick()) {
    auto link = std::make_unique<CIOBOXTCPReceiver>(box.Host().c_str(), box.Port(), t);
    link->RegisterIOStatusCallBack(&Reports::Callback, &m_reports);
    return link;
  }
  vigiltest::CTestRoot m_root;
  Reports m_reports;
};

TEST_F(LinkTest, PollRepliesAreDecodedByKind) {
  struct Case {
    const char* name;
    EIOType kind;
    int address;
    const char* reply;
    bool reported;
    DWORD inputs, outputs;
  } cases[] = {
      {"c28", EIOTRPC28, 1, "!0105FE\r", true, 1, 5},
      {"c26", EIOTRPC26, 1, "!01FFFE\r", true, 1, 0},
      {"c24", EIOTRPC24, 1, "!0100C1\r", true, 0, 193},
      {"seven bytes", EIOTRPC28, 1, "!0105FE", false, 0, 0},
      {"upper-case address", EIOTRPC28, 0xAB, "!AB05FE\r", true, 1, 5},
      {"another address", EIOTRPC28, 1, "!0205FE\r", false, 0, 0},
      {"no mark", EIOTRPC28, 1, "?0105FE\r", false, 0, 0},
      {"kind without protocol", EIO878DIO, 1, "!0105FE\r", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeIOBox box;
    box.AddModule(c.address, c.kind == EIOTRPC26 ? "c26" : c.kind == EIOTRPC24 ? "c24" : "c28");
    box.SetReply(c.address, c.reply);
    Reports reports;
    auto link = std::make_unique<CIOBOXTCPReceiver>(box.Host().c_str(), box.Port(), Quick());
    link->RegisterIOStatusCallBack(&Reports::Callback, &reports);
    link->AddNewIOBox(EIOBOXIndexAndID(c.kind, 51000, c.address));
    link->Create();
    ASSERT_TRUE(box.WaitFor([&] { return box.Polls(c.address) >= 3; }));
    char poll[8];
    snprintf(poll, sizeof(poll), "$%02x6", unsigned_of(c.address));
    EXPECT_EQ(box.Received()[0], poll);
    // Every reply counts as an answer: an output command is sent after it.
    link->SetOutput(51000, 2, TRUE);
    if (c.kind == EIOTRPC28) {
      EXPECT_TRUE(box.WaitFor([&] { return box.OutputCommands().size() == 1; }));
    }
    link.reset();
    const auto got = reports.Get();
    if (!c.reported) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], (Report{c.inputs, c.outputs, 51000}));
  }
}

TEST_F(LinkTest, OutputCommandBytes) {
  struct Case {
    EIOType kind;
    int pin;
    BOOL on;
    const char* bytes;
  } cases[] = {
      {EIOTRPC24, 10, TRUE, "#01B201"},
      {EIOTRPC24, 3, TRUE, "#011301"},
      {EIOTRPC24, 11, TRUE, "#01B301"},
      {EIOTRPC24, 0, FALSE, "#011000"},
      {EIOTRPC28, 2, TRUE, "#021201"},
      {EIOTRPC28, 3, FALSE, "#021300"},
      // The groups' edges: the last of group "1", the first and last of "B".
      {EIOTRPC24, 7, TRUE, "#011701"},
      {EIOTRPC24, 8, TRUE, "#01B001"},
      {EIOTRPC24, 15, TRUE, "#01B701"},
      {EIOTRPC24, 8, FALSE, "#01B000"},
  };
  FakeIOBox box;
  box.AddModule(1, "c24");
  box.AddModule(2, "c28");
  auto link = Link(box);
  link->AddNewIOBox(EIOBOXIndexAndID(EIOTRPC24, 51000, 1));
  link->AddNewIOBox(EIOBOXIndexAndID(EIOTRPC28, 51001, 2));
  link->Create();
  ASSERT_TRUE(box.WaitFor([&] { return box.Polls(2) >= 1; }));
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    link->SetOutput(c.kind == EIOTRPC24 ? 51000 : 51001, c.pin, c.on);
    expected.push_back(c.bytes);
    ASSERT_TRUE(box.WaitFor([&] { return box.OutputCommands().size() == expected.size(); })) << c.bytes;
  }
  EXPECT_EQ(box.OutputCommands(), expected);
  EXPECT_EQ(box.Outputs(1), 1u << 15 | 1u << 11 | 1u << 10 | 1u << 7 | 1u << 3);
  // Pin counts by kind; a kind without protocol or an unknown box has none.
  link->AddNewIOBox(EIOBOXIndexAndID(EIOVIVOTEK, 51002, 3));
  const std::tuple<DWORD, int, int> counts[] = {{51000, 0, 16}, {51001, 4, 4}, {51002, 0, 0}, {59999, 0, 0}};
  for (const auto& c : counts) {
    EXPECT_EQ(link->GetInputPinCount(std::get<0>(c)), std::get<1>(c)) << std::get<0>(c);
    EXPECT_EQ(link->GetOutputPinCount(std::get<0>(c)), std::get<2>(c)) << std::get<0>(c);
  }
}

// A change counts as taken only from the box's ">" to that very command:
// a "?", silence past the reply time, or a command the worker drops
// because the box went silent at a poll meanwhile, are not taken, and the
// caller waits no longer than the reply time.
TEST_F(LinkTest, AnOutputIsTakenOnlyWhenTheBoxAnswersIt) {
  enum class Turn { Answers, Refuses, Silent, SilentAtAPoll };
  struct Case {
    const char* name;
    Turn turn;
    BOOL taken;
    bool sent;
  } cases[] = {
      {"answers", Turn::Answers, TRUE, true},
      {"answers ?", Turn::Refuses, FALSE, true},
      {"silent", Turn::Silent, FALSE, true},
      {"dropped unsent", Turn::SilentAtAPoll, FALSE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQvManualClock clock;
    CQvClockOverride use(&clock);
    FakeIOBox box;
    box.AddModule(1, "c28");
    IOBOXLinkTiming t = Quick();
    t.cycleMs = 500;
    t.recvTimeoutMs = 300;
    Reports reports;
    auto link = std::make_unique<CIOBOXTCPReceiver>(box.Host().c_str(), box.Port(), t);
    link->RegisterIOStatusCallBack(&Reports::Callback, &reports);
    link->AddNewIOBox(EIOBOXIndexAndID(EIOTRPC28, 51000, 1));
    link->Create();
    ASSERT_TRUE(Eventually([&] { return link->GetStatus() == CIOBOXTCPReceiver::Connected; }));
    // One poll cycle: the clock moves again only while none has begun, so
    // no second cycle is due to meet the box's fault.
    for (int step = 0; step < 20 && box.Polls(1) == 0; ++step) {
      clock.Advance(501);
      box.WaitFor([&] { return box.Polls(1) > 0; }, 1000);
    }
    ASSERT_EQ(box.Polls(1), 1);
    // The callback follows the box's mark as answering.
    ASSERT_TRUE(Eventually([&] { return !reports.Get().empty(); }));
    if (c.turn == Turn::Refuses) box.SetFault(1, FakeIOBox::Fault::Refuses);
    if (c.turn == Turn::Silent || c.turn == Turn::SilentAtAPoll) box.SetFault(1, FakeIOBox::Fault::Silent);
    if (c.turn == Turn::SilentAtAPoll) {
      const int polls = box.Polls(1);
      clock.Advance(501);
      ASSERT_TRUE(box.WaitFor([&] { return box.Polls(1) > polls; }));  // the worker waits in its read
    }
    const auto start = Clock::now();
    EXPECT_EQ(link->SetOutput(51000, 1, TRUE), c.taken);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(t.recvTimeoutMs + 500));
    if (c.sent) EXPECT_EQ(box.OutputCommands(), std::vector<std::string>{"#011101"});
    else EXPECT_TRUE(box.OutputCommands().empty());
    EXPECT_EQ(box.Outputs(1), c.taken ? 2u : 0u);
  }
}

// The box's ">" to a command whose reply time has run out is no answer to
// the next one.
TEST_F(LinkTest, ALateAnswerIsNotTakenForTheNextCommand) {
  // The worker's giving up shows as an assertion line: every one is written.
  QvAssertSetRateMs(0);
  struct RateBack {
    ~RateBack() { QvAssertSetRateMs(-1); }
  } rateBack;
  CQvManualClock clock;
  CQvClockOverride use(&clock);
  FakeIOBox box;
  box.AddModule(1, "c28");
  IOBOXLinkTiming t = Quick();
  t.cycleMs = 500;
  auto link = Link(box, t);
  link->AddNewIOBox(EIOBOXIndexAndID(EIOTRPC28, 51000, 1));
  link->Create();
  ASSERT_TRUE(PollCycles(clock, box, 1, 1));
  ASSERT_TRUE(Eventually([&] { return !m_reports.Get().empty(); }));
  box.SetFault(1, FakeIOBox::Fault::Late);
  EXPECT_FALSE(link->SetOutput(51000, 1, TRUE));
  // The worker's own read of the reply gives up a little later.
  ASSERT_TRUE(Eventually([] {
    return vigiltest::ReadFile(QvAssertLogPath()).find("no reply to I/O box output command") != std::string::npos;
  }));
  box.SendLate();
  box.SetFault(1, FakeIOBox::Fault::Refuses);
  EXPECT_FALSE(link->SetOutput(51000, 2, TRUE));
  EXPECT_EQ(box.OutputCommands(), (std::vector<std::string>{"#011101", "#011201"}));
}

// The worker holds the box list only between pauses, sends and reads, so
// a silent box stalls no caller.
TEST_F(LinkTest, CallersNeverWaitForASilentBox) {
  FakeIOBox box;
  box.AddModule(1, "c28");
  box.SetFault(1, FakeIOBox::Fault::Silent);
  IOBOXLinkTiming t = Quick();
  t.recvTimeoutMs = 3000;
  auto link = Link(box, t);
  link->AddNewIOBox(EIOBOXIndexAndID(EIOTRPC28, 51000, 1));
  link->Create();
  ASSERT_TRUE(box.WaitFor([&] { return box.Polls(1) >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the worker is in its read
  const auto start = Clock::now();
  link->SetOutput(51000, 1, TRUE);
  link->AddNewIOBox(EIOBOXIndexAndID(EIOTRPC28, 51001, 2));
  EXPECT_EQ(link->GetInputPinCount(51001), 4);
  EXPECT_TRUE(link->IsIOBOXIDExisted(51000));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(LinkTest, ThreeBoxesShareOneConnectionAndReportTheirOwnState) {
  FakeIOBox box, other;
  for (int a = 1; a <= 3; ++a) {
    box.AddModule(a, "c28");
    box.SetInputs(a, unsigned_of(a));
  }
  other.AddModule(1, "c26");
  other.SetInputs(1, 0x8001);
  for (int i = 0; i < 4; ++i) g_statInfo.g_IOBOXDeviceID[i] = 51000 + i;
  CIOBOXManager manager;
  manager.SetLinkTiming(Quick());
  for (int a = 1; a <= 3; ++a) manager.AddIOBOX(EIOTRPC28, 51000 + a - 1, box.Host().c_str(), box.Port(), a);
  manager.AddIOBOX(EIOTRPC26, 51003, other.Host().c_str(), other.Port(), 1);
  ASSERT_TRUE(box.WaitFor([&] { return box.Polls(3) >= 2; }));
  ASSERT_TRUE(other.WaitFor([&] { return other.Polls(1) >= 1; }));
  EXPECT_EQ(box.Accepted(), 1);
  EXPECT_EQ(other.Accepted(), 1);
  const auto received = box.Received();
  EXPECT_EQ(std::vector<std::string>(received.begin(), received.begin() + 4),
            (std::vector<std::string>{"$016", "$026", "$036", "$016"}));
  // The status callback puts each box's inputs into its slot.
  ASSERT_TRUE(Eventually([] { return g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM + 3].load() == 0x8001; }));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM + i].load(), unsigned_of(i + 1)) << i;

  manager.SetOutput(51001, 3, TRUE);
  ASSERT_TRUE(box.WaitFor([&] { return box.OutputCommands() == std::vector<std::string>{"#021301"}; }));
  EXPECT_EQ(manager.GetInputPinCount(51003), 16);
  EXPECT_EQ(manager.GetOutputPinCount(51002), 4);
  EXPECT_EQ(manager.GetOutputPinCount(52000), 0);

  // Another text for the same address is another link.
  manager.AddIOBOX(EIOTRPC28, 51004, "127.1", box.Port(), 4);
  EXPECT_TRUE(box.WaitFor([&] { return box.Accepted() == 2; }));

  manager.ReleaseAllIOBOX();
  EXPECT_EQ(manager.GetInputPinCount(51000), 0);
  manager.SetOutput(51000, 1, TRUE);
  for (int i = 0; i < 4; ++i) {
    g_statInfo.g_IOBOXDeviceID[i] = 0;
    g_statInfo.g_dwDIAlert[MAX_NUM_OF_IPCAM + i] = 0;
  }
}

TEST_F(LinkTest, ConnectionLostOnceForTheLinkAndOncePerSilence) {
  CQvManualClock clock;
  CQvClockOverride use(&clock);
  SystemLog log(m_root);
  FakeIOBox box;
  box.AddModule(1, "c28");
  box.AddModule(2, "c28");
  box.Refuse();
  IOBOXLinkTiming t = Quick();
  t.retryMs = 10000;
  t.cycleMs = 500;
  auto link = Link(box, t);
  link->AddNewIOBox(EIOBOXIndexAndID(EIOTRPC28, 51000, 1));
  link->AddNewIOBox(EIOBOXIndexAndID(EIOTRPC28, 51001, 2));
  link->Create();
  const std::string both = "Connection lost: I/O Box 51000 (Gate), I/O Box 51001 (Door)";
  ASSERT_TRUE(Eventually([&] { return log.Lost().size() == 1; }));
  clock.Advance(10001);  // a second failed attempt
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  box.Listen();
  clock.Advance(5000);  // not yet the next attempt
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(box.Accepted(), 0);
  clock.Advance(5001);
  ASSERT_TRUE(box.WaitFor([&] { return box.Accepted() == 1; }));
  EXPECT_EQ(log.Lost(), std::vector<std::string>{both});

  // Box 2 never answers: one record at its first failed poll, none later;
  // answering and failing again gives another.
  box.SetFault(2, FakeIOBox::Fault::Silent);
  auto cycle = [&](int n) { ASSERT_TRUE(PollCycles(clock, box, 1, n)); };
  cycle(4);
  ASSERT_TRUE(Eventually([&] { return log.Lost().size() == 2; }));
  box.SetFault(2, FakeIOBox::Fault::None);
  cycle(3);
  box.SetFault(2, FakeIOBox::Fault::Silent);
  cycle(3);
  ASSERT_TRUE(Eventually([&] { return log.Lost().size() == 3; }));
  cycle(2);
  link.reset();
  EXPECT_EQ(log.Lost(), (std::vector<std::string>{both, "Connection lost: I/O Box 51001 (Door)",
                                                  "Connection lost: I/O Box 51001 (Door)"}));
}

TEST_F(LinkTest, LongAddressNeverConnectsAndIsRecordedOnce) {
  SystemLog log(m_root);
  const std::string address31 = "127.0.0.1" + std::string(22, ' ');
  const std::string address32 = address31 + " ";
  CIOBOXTCPReceiver fits(address31.c_str(), 1), longer(address32.c_str(), 1);
  EXPECT_EQ(std::string(fits.GetAddress()), address31);
  EXPECT_EQ(std::string(longer.GetAddress()), "");
  IOBOXLinkTiming t = Quick();
  auto link = std::make_unique<CIOBOXTCPReceiver>(address32.c_str(), 1, t);
  link->AddNewIOBox(EIOBOXIndexAndID(EIOTRPC28, 51000, 1));
  link->Create();
  ASSERT_TRUE(Eventually([&] { return log.Lost().size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(5 * t.retryMs));  // retries write nothing
  EXPECT_EQ(log.Lost(), std::vector<std::string>{"Connection lost: I/O Box 51000 (Gate)"});
}

TEST_F(LinkTest, QueuedCommandsGoOutAfterReconnectingOnlyForBoxesThatAnswered) {
  CQvManualClock clock;
  CQvClockOverride use(&clock);
  FakeIOBox box;
  box.AddModule(1, "c24");
  box.AddModule(2, "c24");
  box.SetFault(2, FakeIOBox::Fault::Silent);
  IOBOXLinkTiming t = Quick();
  t.retryMs = 10000;
  t.cycleMs = 500;
  auto link = Link(box, t);
  link->AddNewIOBox(EIOBOXIndexAndID(EIOTRPC24, 51000, 1));
  link->AddNewIOBox(EIOBOXIndexAndID(EIOTRPC24, 51001, 2));
  link->Create();
  ASSERT_TRUE(box.WaitFor([&] { return box.Accepted() == 1; }));
  ASSERT_TRUE(PollCycles(clock, box, 2, 1));
  // The box restarts: the next send fails and the link waits 10 s.
  box.Refuse();
  box.DropConnections();
  ASSERT_TRUE(Eventually([&] {
    clock.Advance(501);
    return link->GetStatus() == CIOBOXTCPReceiver::Disconnected;
  }));
  for (int i = 0; i < 299; ++i) link->SetOutput(51000, 0, FALSE);
  link->SetOutput(51001, 1, TRUE);   // never answered: dropped
  link->SetOutput(51000, 10, TRUE);  // the queue is full: the 150 oldest go
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(box.OutputCommands().empty());
  ASSERT_TRUE(box.Listen());
  clock.Advance(10001);
  ASSERT_TRUE(box.WaitFor([&] { return box.Accepted() == 2; })) << box.Accepted() << " " << box.Received().size();
  ASSERT_TRUE(box.WaitFor([&] { return box.OutputCommands().size() == 150; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto sent = box.OutputCommands();
  EXPECT_EQ(sent.size(), 150u);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "#011000"), 149);
  EXPECT_EQ(sent.back(), "#01B201");
}

TEST_F(LinkTest, StoppingAWorkerInAReadIsPrompt) {
  FakeIOBox box;
  box.AddModule(1, "c28");
  box.SetFault(1, FakeIOBox::Fault::Silent);
  IOBOXLinkTiming t = Quick();
  t.recvTimeoutMs = 60000;
  const int threadsBefore = ThreadCount();
  {
    auto link = Link(box, t);
    link->AddNewIOBox(EIOBOXIndexAndID(EIOTRPC28, 51000, 1));
    link->Create();
    ASSERT_TRUE(box.WaitFor([&] { return box.Polls(1) == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto start = Clock::now();
    link.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  }
  CIOBOXManager manager;
  manager.SetLinkTiming(t);
  manager.AddIOBOX(EIOTRPC28, 51000, box.Host().c_str(), box.Port(), 1);
  manager.AddIOBOX(EIOTRPC28, 51001, box.Host().c_str(), box.Port(), 2);
  ASSERT_TRUE(box.WaitFor([&] { return box.Polls(1) == 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const auto start = Clock::now();
  manager.ReleaseAllIOBOX();
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

}  // namespace
