// The control's video tagger and device list: defaults, rule editing, the
// connection against the fake serial box (callbacks, zero bytes, markers,
// the waiting connect on the manual clock), identifiers and copies.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "PosTestSupport.h"
#include "Vistel/pos/VideoTagger.h"
#include "Vistel/pos/VideoTaggerContainer.h"
#include "support/FakeSerialBox.h"

using namespace postest;
using namespace vistel;

namespace {

// One object serves as the context of all three callbacks, so a test can compare what each of them
// received.
struct Outputs {
  CCollected raw, display, stream;
};

// The byte after the text must be readable and zero, so a callback may treat the text as a C
// string as well as use the length.
void OnRaw(char* text, int length, void* context) {
  EXPECT_EQ(text[length], '\0');
  static_cast<Outputs*>(context)->raw.Add(std::string(text, static_cast<size_t>(length)));
}

// A length is appended to a notice when it is not zero. "### CONNECTION ESTABLISHED ###" has 30
// characters and thus ends in "#30", while transaction notices carry no length. The text is copied
// and the record is not deleted here.
std::string Describe(const FilteredData* r) {
  if (r->bIsEventNotify)
    return "N:" + std::string(r->data) + (r->nDataLength ? "#" + std::to_string(r->nDataLength) : "");
  return (r->bIsCompleteTransaction ? "C:" : "I:") + std::string(r->data);
}

void OnDisplay(FilteredData* r, void* context, IVideoTagger*) {
  static_cast<Outputs*>(context)->display.Add(Describe(r));
}
void OnStream(FilteredData* r, void* context, IVideoTagger*) {
  static_cast<Outputs*>(context)->stream.Add(Describe(r));
}

TEST(PosTagger, DefaultsAndRuleEditing) {
  IVideoTagger* t = VideoTagger_Create(nullptr, nullptr, nullptr, 3);
  const EPOS_Setting& s = *t->GetSetting();
  EXPECT_EQ(s.Port, 4000);
  EXPECT_EQ(std::string(s.TagFilterName), "Default");
  EXPECT_EQ(std::string(s.SerialBoxType), "KVR-T52");
  EXPECT_EQ(std::string(s.Status), "OK");
  EXPECT_EQ(
      std::string(s.Baudrate) + s.DataBits + s.Parity + s.StopBits + s.FlowControl + s.FIFOStatus + s.DataSourceType,
      "96008None1NoneEnableSerialBox");
  EXPECT_EQ(s.bShowOSD + s.bRecord + s.ScrollDelayTime, 3);
  EXPECT_EQ(s.DisplayTimeout, 10);
  EXPECT_EQ(s.bActive + s.bDisplayTimeout + s.PosId, 0u);
  EXPECT_TRUE(t->CheckConnectionLost()) << "before any connection";
  EXPECT_EQ(t->OnDisconnect(), 0) << "no source";

  EXPECT_EQ(t->ModifyFilterRule("x", "y"), 0) << "empty table";
  // The index says where to insert: -1, the current count and anything beyond it append, and 0
  // puts the rule in front. The table grows as b, then b c, then a b c, then a b c d.
  t->AddFilterRule("b", "B", -1);
  t->AddFilterRule("c", "C", t->GetFilterRuleCount());
  t->AddFilterRule("a", "A", 0);
  t->AddFilterRule("d", "B", 99);
  ASSERT_EQ(t->GetFilterRuleCount(), 4);
  std::string order;
  for (int i = 0; i < 4; ++i) {
    QvString *o = nullptr, *r = nullptr;
    t->GetFilterAtIndex(i, &o, &r);
    order += std::string(*o) + std::string(*r);
  }
  EXPECT_EQ(order, "aAbBcCdB");
  // The rule is found by its replacement text and gets the new original text. Both "b" and "d" are
  // replaced by "B", so the search has two candidates.
  EXPECT_EQ(t->ModifyFilterRule("z", "B"), 1);
  QvString *o = nullptr, *r = nullptr;
  t->GetFilterAtIndex(1, &o, &r);
  EXPECT_EQ(std::string(*o), "z");
  t->GetFilterAtIndex(3, &o, &r);
  EXPECT_EQ(std::string(*o), "d") << "only the first match changes";
  // Both pointers still hold the values of the previous call, so this shows that an index past the
  // end sets them to null.
  t->GetFilterAtIndex(4, &o, &r);
  EXPECT_TRUE(o == nullptr && r == nullptr);
  // The valid indexes are 0 to 3 here. The first two calls change nothing and the third removes
  // "a".
  t->DeleteFilterRule(-1);
  t->DeleteFilterRule(4);
  t->DeleteFilterRule(0);
  EXPECT_EQ(t->GetFilterRuleCount(), 3);
  t->SetCodePage(936);
  EXPECT_EQ(t->GetCodePage(), 936);
  t->ClearAllFilters();
  EXPECT_EQ(t->GetFilterRuleCount(), 0);
  VideoTagger_Release(t);
  // Releasing null is allowed.
  VideoTagger_Release(nullptr);
}

TEST(PosTagger, CallbacksGetWhatTheFilterMadeWithoutZeroBytes) {
  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  Outputs out;
  IVideoTagger* t = VideoTagger_Create(&OnDisplay, &OnStream, &out, 0);
  t->SetSaveFolderForNAS(1);
  t->AddFilterRule("START", POS_TAG_START, -1);
  t->AddFilterRule("END", POS_TAG_END, -1);
  // The rules go through a file because a load is what turns the two tags into the start and end
  // texts of the filter.
  ASSERT_EQ(t->SaveFilterRule("Shop", kRuleVersion, 0), 1);
  ASSERT_EQ(t->BuildFilterRule("Shop", kRuleVersion, 0), 1);
  t->GetSetting()->IP = box.Address().c_str();
  t->GetSetting()->Port = box.Port();
  // The last argument 1 makes the call wait for the outcome. The raw callback and its context are
  // given here, whereas the other two were given at creation.
  ASSERT_EQ(t->PosConnect(&OnRaw, &out, 1), 1);
  ASSERT_TRUE(WaitUntil([&] { return out.stream.Count("N:### CONNECTION ESTABLISHED ####30") == 1; }));
  EXPECT_FALSE(t->CheckConnectionLost());

  // The length is passed because the text contains zero bytes and would otherwise end after "xx".
  // It counts 19 characters, and without its two zero bytes 17 reach the raw callback.
  ASSERT_TRUE(box.Say(std::string("xx\0START a\0b END yy", 19)));
  ASSERT_TRUE(WaitUntil([&] { return out.stream.Items().size() == 4; }));
  EXPECT_EQ(out.raw.Items(), std::vector<std::string>{"xxSTART ab END yy"});
  EXPECT_EQ(out.display.Items(), std::vector<std::string>{"C: ab "});
  EXPECT_EQ(out.stream.Items(),
            (std::vector<std::string>{"N:### CONNECTION ESTABLISHED ####30", "N:<Transaction Start> ab ", "C: ab ",
                                      "N:<Transaction End> ab "}));
  // A block that is empty once its zero bytes are gone still reaches the raw callback, with length
  // 0, but gives no stream record.
  ASSERT_TRUE(box.Say(std::string(8, '\0')));  // only zero bytes
  ASSERT_TRUE(WaitUntil([&] { return out.raw.Items().size() == 2; }));
  EXPECT_EQ(out.raw.Items()[1], "");
  EXPECT_EQ(out.stream.Items().size(), 4u);

  // A loss reaches the stream callback and ends the pending text as a pause.
  ASSERT_TRUE(box.Close("DATA"));
  ASSERT_TRUE(WaitUntil([&] { return out.stream.Count("N:### CONNECTION LOST ####23") == 1; }));
  // The second notice arrives without another PosConnect: the tagger connects again by itself
  // after a loss.
  ASSERT_TRUE(WaitUntil([&] { return out.stream.Count("N:### CONNECTION ESTABLISHED ####30") == 2; }));
  EXPECT_EQ(out.raw.Items().size(), 3u);
  EXPECT_EQ(out.raw.Items()[2], "") << "the loss's marker never reaches the raw text";
  // Returns 1 because there is a source to end; before any connection the same call gives 0.
  EXPECT_EQ(t->OnDisconnect(), 1);
  // The tagger goes before the collectors do, since its callbacks write through a pointer to them.
  VideoTagger_Release(t);
}

TEST(PosTagger, WaitingConnectToAnUnreachableBoxGivesUpAfterFiveSeconds) {
  CClockScope clock;
  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  ASSERT_TRUE(box.Stop("DATA"));
  CVideoTagger t(nullptr, nullptr, nullptr);
  t.GetSetting()->IP = box.Address().c_str();
  t.GetSetting()->Port = box.Port();
  EXPECT_EQ(t.TestConnection(), 0);
  const uint64_t start = clock.clock.MonotonicMs();
  // The value -1 means that the call has not returned yet. It is atomic because the other thread
  // writes it while this one polls.
  std::atomic<int> result{-1};
  // The waiting connect needs its own thread: it waits on the manual clock, which moves only when
  // the loop below advances it.
  std::thread connect([&] { result = t.PosConnect(nullptr, nullptr, 1); });
  while (result == -1) {
    // The short real pause lets the connecting thread run between steps. At 20 ms of manual time a
    // step, five seconds take about 250 rounds.
    SleepMs(3);
    clock.clock.Advance(20);
  }
  connect.join();
  const uint64_t took = clock.clock.MonotonicMs() - start;
  EXPECT_EQ(result, 0);
  EXPECT_GT(took, 5000u);
  // The 300 ms above the limit leave room for 15 steps of the clock before the other thread
  // notices and returns.
  EXPECT_LE(took, 5300u);
  EXPECT_FALSE(t.HasSource());

  ASSERT_TRUE(box.Start("DATA"));
  EXPECT_EQ(t.TestConnection(), 1);
  EXPECT_FALSE(t.HasSource()) << "the test's source goes at once";
  t.GetSetting()->IP = std::string(40, '1').c_str();
  EXPECT_EQ(t.TestConnection(), 0) << "a 40-character address is refused, not cut";
  t.GetSetting()->IP = box.Address().c_str();
  // For these types no connection is made. The waiting call reports that with 0, while the call
  // that does not wait returns 1 all the same, and neither leaves a source behind.
  for (const char* type : {"KVR-T52_A", "TCP Client", "KTX-R47", ""}) {
    t.GetSetting()->SerialBoxType = type;
    EXPECT_EQ(t.TestConnection(), 0) << type;
    EXPECT_EQ(t.PosConnect(nullptr, nullptr, 1), 0) << type;
    EXPECT_EQ(t.PosConnect(nullptr, nullptr, 0), 1) << type;
    EXPECT_FALSE(t.HasSource());
  }
}

TEST(PosTaggerContainer, IdentifiersIndexesDeletionAndCopies) {
  CVideoTaggerContainer c;
  EXPECT_EQ(std::string(c.m_sServerIP) + c.m_sServerType + c.m_sServerVersion, "127.0.0.1SenTrio2.8.0");
  for (int i = 0; i < 3; ++i) c.AddVideoTagger(VideoTagger_Create(nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(c.GetVideoTaggerCount(), 3);
  // The container gives out identifiers from 70000 upwards in the order of adding. An index
  // outside the list gives 0, which no device has.
  EXPECT_EQ(c.GetIdByIndex(0), 70000u);
  EXPECT_EQ(c.GetIdByIndex(1), 70001u);
  EXPECT_EQ(c.GetIdByIndex(2), 70002u);
  EXPECT_EQ(c.GetIdByIndex(3), 0u);
  EXPECT_EQ(c.GetIVideoTagger(-1), nullptr);
  EXPECT_EQ(c.GetIVideoTagger(3), nullptr);

  // The arguments are the index, the active flag and whether to connect. Indexes outside the list
  // change nothing.
  c.EnableVideoTagger(1, 1, 0);
  c.EnableVideoTagger(-1, 1, 0);
  c.EnableVideoTagger(7, 1, 0);
  EXPECT_EQ(c.GetIVideoTagger(0)->GetSetting()->bActive, 0);
  EXPECT_EQ(c.GetIVideoTagger(1)->GetSetting()->bActive, 1);

  // Copies are deep: the copy keeps its own cameras and its own rules.
  IVideoTagger* a = c.GetIVideoTagger(0);
  IVideoTagger* b = c.GetIVideoTagger(1);
  ECamera_Association cam;
  cam.CameraId = 10002;
  a->GetSetting()->vAssociation.push_back(cam);
  a->GetSetting()->Name = "Till 1";
  b->MakeCopy(a);
  // Changing the source after the copy is what proves the copy deep; with shared storage the copy
  // would show 10005.
  a->GetSetting()->vAssociation[0].CameraId = 10005;
  a->GetSetting()->Name = "changed";
  EXPECT_EQ(std::string(b->GetSetting()->Name), "Till 1");
  ASSERT_EQ(b->GetSetting()->vAssociation.size(), 1u);
  EXPECT_EQ(b->GetSetting()->vAssociation[0].CameraId, 10002u);
  a->AddFilterRule("x", "y", -1);
  // The rule was added to the source after copying, so a shared table would give 1 here.
  EXPECT_EQ(b->GetFilterRuleCount(), 0);

  // The first text belongs to camera 10005, which the device at index 0 now has, and the second to
  // a camera that no device has.
  ETextDataForDraw shown;
  shown.dwCameraID = 10005;
  shown.sData = "TOTAL";
  ETextDataForDraw other = shown;
  other.dwCameraID = 10009;
  {
    // The lock guards the list of drawn texts. The block releases it before the deletion, which
    // changes that same list.
    clientkit::CCritSecLock lock(c.m_csPosOSD);
    c.m_vDrawTextData = {shown, other};
  }
  c.DeleteVideoTagger(64 + 1);
  c.DeleteVideoTagger(0);
  EXPECT_EQ(c.GetVideoTaggerCount(), 2);
  {
    clientkit::CCritSecLock lock(c.m_csPosOSD);
    // The entry is blanked and not erased, so the list keeps its size and the other text stays at
    // index 1.
    EXPECT_EQ(c.m_vDrawTextData[0].dwCameraID, 0u) << "the deleted device's camera text is reset";
    EXPECT_EQ(std::string(c.m_vDrawTextData[1].sData), "TOTAL");
  }
  // MakeCopy gave the second device the identifier 70000 in place of 70001. After the deletion it
  // stands at index 0.
  EXPECT_EQ(c.GetIdByIndex(0), 70000u) << "the copy took the whole record, identifier included";
  EXPECT_EQ(c.GetIdByIndex(1), 70002u);

  // Devices marked as deleted are kept in a list with its own count, and ReleaseAllVideoTagger
  // empties both lists.
  c.m_aDeletedVideoTagger.push_back(VideoTagger_Create(nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(c.GetDeletedVideoTaggerCount(), 1);
  c.ReleaseAllVideoTagger();
  EXPECT_EQ(c.GetVideoTaggerCount() + c.GetDeletedVideoTaggerCount(), 0);
  c.AddVideoTagger(VideoTagger_Create(nullptr, nullptr, nullptr, 0));
  // Three identifiers had been given out, so the next is 70003 even though the list is empty
  // again. The device put straight into the deleted list used up none.
  EXPECT_EQ(c.GetIdByIndex(0), 70003u) << "identifiers are never reused";
}

TEST(PosTaggerContainer, EnablingWithConnectLoadsTheRuleSetAndConnects) {
  vigiltest::CFakeSerialBox box;
  ASSERT_TRUE(box.Ok());
  CVideoTaggerContainer c;
  IVideoTagger* t = VideoTagger_Create(nullptr, nullptr, nullptr, 0);
  t->SetSaveFolderForNAS(1);
  t->AddFilterRule("A", "B", -1);
  ASSERT_EQ(t->SaveFilterRule("Till", kRuleVersion, 0), 1);
  // With the table emptied, the one rule found after enabling can only come from the file named in
  // TagFilterName.
  t->ClearAllFilters();
  t->GetSetting()->TagFilterName = "Till";
  t->GetSetting()->IP = box.Address().c_str();
  t->GetSetting()->Port = box.Port();
  c.AddVideoTagger(t);
  c.EnableVideoTagger(0, 1, 1);
  EXPECT_EQ(t->GetFilterRuleCount(), 1);
  // Enabling opens two connections to the box, one for the data and one for the heartbeat channel
  // "BEAT".
  EXPECT_TRUE(box.WaitAccepted("DATA", 1));
  EXPECT_TRUE(box.WaitAccepted("BEAT", 1));
}

}  // namespace
