// A video tagger against a fake serial box: the raw text of a viewer's
// connection, the records and notices of a device, box types, synchronous
// connects, and the rule table operations.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "POS/DataReceiver.h"
#include "POS/PosTestSupport.h"
#include "POS/VideoTagger.h"
#include "support/FakeSerialBox.h"

namespace postest {
namespace {

void TaggerSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Everything a tagger hands over: raw calls and stream records, in order.
class Sink {
 public:
  static void Raw(BYTE* data, int length, LPVOID context) {
    Sink* self = static_cast<Sink*>(context);
    std::lock_guard<std::mutex> g(self->m_lock);
    self->m_raw.emplace_back(reinterpret_cast<char*>(data), static_cast<size_t>(length));
    if (data[length] != 0) self->m_unterminated = true;
  }
  static void Stream(FilteredData* d, LPVOID context, LPVOID tagger) {
    Sink* self = static_cast<Sink*>(context);
    std::lock_guard<std::mutex> g(self->m_lock);
    std::string line = d->bIsEventNotify ? "N:" : "R:";
    line += std::string(d->data);
    if (d->bIsEventNotify && d->nDataLength) line += "#" + std::to_string(d->nDataLength);
    self->m_stream.push_back(line);
    self->m_tagger = tagger;
  }
  static void Display(FilteredData* d, LPVOID context, LPVOID) {
    Sink* self = static_cast<Sink*>(context);
    std::lock_guard<std::mutex> g(self->m_lock);
    self->m_display.push_back((d->bIsCompleteTransaction ? "C:" : "I:") + std::string(d->data));
  }
  std::vector<std::string> RawCalls() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_raw;
  }
  std::string RawText() {
    std::string all;
    for (const std::string& r : RawCalls()) all += r;
    return all;
  }
  std::vector<std::string> StreamLines() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_stream;
  }
  std::vector<std::string> DisplayLines() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_display;
  }
  bool WaitStream(size_t n, int ms = 10000) {
    for (int w = 0; w <= ms && StreamLines().size() < n; w += 5) TaggerSleep(5);
    return StreamLines().size() >= n;
  }
  bool WaitRaw(const std::string& text, int ms = 10000) {
    for (int w = 0; w <= ms && RawText() != text; w += 5) TaggerSleep(5);
    return RawText() == text;
  }
  bool Unterminated() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_unterminated;
  }
  LPVOID Tagger() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_tagger;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_raw, m_stream, m_display;
  bool m_unterminated = false;
  LPVOID m_tagger = nullptr;
};

// Released at the end of the scope, before the sink it feeds (declare it after).
struct Tagger {
  explicit Tagger(IVideoTagger* t) : t(t) {}
  ~Tagger() { VideoTagger_Release(t); }
  IVideoTagger* operator->() const { return t; }
  IVideoTagger* t;
};

IVideoTagger* TaggerFor(const vigiltest::CFakeSerialBox& box, Sink* records = nullptr, const char* type = "KTX-R47") {
  IVideoTagger* t = records ? VideoTagger_Create(&Sink::Display, &Sink::Stream, records, 0)
                            : VideoTagger_Create(nullptr, nullptr, nullptr, -1);
  EPOS_Setting* s = t->GetSetting();
  s->IP = box.Address().c_str();
  s->Port = static_cast<DWORD>(box.Port());
  s->SerialBoxType = type;
  return t;
}

bool WaitNotLost(IVideoTagger* t, int ms = 10000) {
  for (int w = 0; w <= ms && t->CheckConnectionLost(); w += 5) TaggerSleep(5);
  return !t->CheckConnectionLost();
}

class TaggerTest : public PosFolderTest {
 protected:
  ShortPosTimings m_waits;
};

TEST_F(TaggerTest, RawTextOfAViewerConnection) {
  // One second of silence ends a transaction for this device's rules.
  ASSERT_TRUE(vigiltest::WriteFile(Settings("Default.ini"),
                                   "[INFORMATION]\nRULE_VERSION=3.3.0\n"
                                   "[TagFilter]\nRuleCount=0\nMaxWaitTime=1\n"));
  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  Sink raw;
  Tagger t(TaggerFor(box));
  ASSERT_TRUE(t->BuildFilterRule("Default", "3.3.0", FALSE));
  EXPECT_TRUE(t->CheckConnectionLost());
  ASSERT_TRUE(t->PosConnect(&Sink::Raw, &raw, TRUE));
  // The connect returns once the receiver's status says connected; the lost
  // state follows its established marker, which its thread hands just after.
  EXPECT_TRUE(WaitNotLost(t.t));
  ASSERT_TRUE(
      box.Say(std::string("12\0"
                          "34\0\0",
                          7)));
  ASSERT_TRUE(box.Say(std::string(3, '\0')));
  ASSERT_TRUE(box.Say("5\r\n"));
  ASSERT_TRUE(
      raw.WaitRaw("1234"
                  "5\r\n"));
  // After the silence: a raw call of length 0 for the no-data marker.
  for (int w = 0; w < 10000 && (raw.RawCalls().empty() || !raw.RawCalls().back().empty()); w += 10) TaggerSleep(10);
  ASSERT_FALSE(raw.RawCalls().empty());
  EXPECT_EQ("", raw.RawCalls().back());
  EXPECT_EQ(
      "1234"
      "5\r\n",
      raw.RawText())
      << "no marker text ever";
  EXPECT_FALSE(raw.Unterminated());
  // Closing the box's data port: no marker reaches the raw text either.
  ASSERT_TRUE(box.Close("DATA"));
  TaggerSleep(500);
  EXPECT_EQ(
      "1234"
      "5\r\n",
      raw.RawText());
  EXPECT_TRUE(t->OnDisconnect());
  EXPECT_FALSE(t->OnDisconnect());
  VideoTagger_Release(nullptr);
}

TEST_F(TaggerTest, DeviceRecordsAndALostConnectionEndingATransaction) {
  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  Sink records;
  Tagger t(TaggerFor(box, &records));
  ASSERT_TRUE(t->PosConnect(nullptr, nullptr, FALSE));
  ASSERT_TRUE(records.WaitStream(1));
  ASSERT_TRUE(box.Say(std::string("ab\0c", 4)));
  ASSERT_TRUE(box.Stop("DATA"));  // gone for good: one lost notice
  ASSERT_TRUE(records.WaitStream(5));
  TaggerSleep(300);
  const std::vector<std::string> expected = {
      "N:### CONNECTION ESTABLISHED ####30",
      "N:### CONNECTION LOST ####23",
      "N:<Transaction Start>abc",
      "R:abc",
      "N:<Transaction End>abc",
  };
  EXPECT_EQ(expected, records.StreamLines());
  EXPECT_EQ(t.t, records.Tagger());
  const std::vector<std::string> display = records.DisplayLines();
  ASSERT_FALSE(display.empty());
  EXPECT_EQ("C:abc", display.back());
}

TEST_F(TaggerTest, OnlyTheTwoBoxTypesHaveAReceiver) {
  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  struct Case {
    const char* type;
    bool receiver;
  } cases[] = {{"KTX-R47", true},  {"KTX-R47_A", true}, {"TCP Client", false},
               {"ktx-r47", false}, {"KTX-R47 ", false}, {"", false}};
  size_t accepted = 0;
  for (const Case& c : cases) {
    IVideoTagger* t = TaggerFor(box, nullptr, c.type);
    EXPECT_EQ(c.receiver, t->TestConnection() == TRUE) << c.type;
    EXPECT_FALSE(t->OnDisconnect()) << "a test leaves no receiver: " << c.type;
    EXPECT_TRUE(t->PosConnect(nullptr, nullptr, FALSE)) << c.type;  // asynchronous: TRUE either way
    EXPECT_EQ(c.receiver, t->OnDisconnect() == TRUE) << c.type;
    EXPECT_EQ(c.receiver, t->PosConnect(nullptr, nullptr, TRUE) == TRUE) << c.type;
    accepted += c.receiver ? 3 : 0;
    VideoTagger_Release(t);
  }
  EXPECT_TRUE(box.WaitAccepted("DATA", accepted));
  TaggerSleep(200);
  EXPECT_EQ(accepted, box.Accepted("DATA"));
}

TEST_F(TaggerTest, SynchronousConnectToABoxThatDoesNotAnswer) {
  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  ASSERT_TRUE(box.Stop("BEAT"));  // the data port answers, the heartbeat does not
  Tagger t(TaggerFor(box));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t->PosConnect(nullptr, nullptr, TRUE));
  const long long took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(took, 2000);  // the synchronous wait of the test timings
  EXPECT_LT(took, 8000);
  EXPECT_FALSE(t->OnDisconnect()) << "left without a receiver";
  EXPECT_TRUE(t->TestConnection()) << "the data port alone answers the test";
}

TEST_F(TaggerTest, AFloodingBoxIsCutIntoWholeTransactions) {
  // A heartbeat byte every 10 ms: each pass of the receiver waits for one.
  // A slow machine must not lose the connection half-way.
  ShortPosTimings patient(10000, 1500);
  vigiltest::CFakeSerialBox box(10);
  ASSERT_TRUE(box.Ok());
  Sink records;
  Tagger t(TaggerFor(box, &records));
  ASSERT_TRUE(t->PosConnect(&Sink::Raw, &records, TRUE));
  ASSERT_TRUE(box.Flood(200, 1000));
  ASSERT_TRUE(records.WaitRaw(std::string(200000, 'F'), 60000))
      << records.RawText().size() << " " << box.Log().substr(0, 2000);
  size_t recorded = 0;
  for (const std::string& line : records.StreamLines()) {
    if (line.compare(0, 2, "R:") != 0) continue;
    EXPECT_GT(line.size() - 2, CTagFilterBase::kPendingLimit);
    EXPECT_LE(line.size() - 2, CTagFilterBase::kPendingLimit + CTrpReceiver::kReadMax);
    recorded += line.size() - 2;
  }
  EXPECT_GT(recorded, 200000u - 2 * CTagFilterBase::kPendingLimit);
}

TEST(TaggerRules, TableOperations) {
  IVideoTagger* t = VideoTagger_Create(nullptr, nullptr, nullptr, -1);
  t->AddFilterRule("b", "B", -1);
  t->AddFilterRule("c", "C", 1);  // equal to the count: appended
  t->AddFilterRule("a", "A", 0);
  t->AddFilterRule("z", "Z", 7);
  QvString *o = nullptr, *r = nullptr;
  std::string order;
  for (int i = 0; i < t->GetFilterRuleCount(); ++i) {
    t->GetFilterAtIndex(i, &o, &r);
    order += std::string(*o) + std::string(*r);
  }
  EXPECT_EQ("aAbBcCzZ", order);
  EXPECT_TRUE(t->ModifyFilterRule("bb", "B"));
  EXPECT_FALSE(t->ModifyFilterRule("x", "nothing"));
  t->GetFilterAtIndex(1, &o, &r);
  EXPECT_EQ("bb", std::string(*o));
  t->DeleteFilterRule(4);
  t->DeleteFilterRule(-1);
  EXPECT_EQ(4, t->GetFilterRuleCount());
  t->DeleteFilterRule(0);
  t->GetFilterAtIndex(0, &o, &r);
  EXPECT_EQ("bb", std::string(*o));
  t->GetFilterAtIndex(3, &o, &r);
  EXPECT_EQ(nullptr, o);
  EXPECT_EQ(nullptr, r);
  t->ClearAllFilters();
  EXPECT_EQ(0, t->GetFilterRuleCount());
  EXPECT_EQ(0u, t->GetCodePage());
  // The settings start from their reset values.
  EXPECT_EQ("Default", std::string(t->GetSetting()->TagFilterName));
  EXPECT_EQ(4000u, t->GetSetting()->Port);
  VideoTagger_Release(t);
}

}  // namespace
}  // namespace postest
