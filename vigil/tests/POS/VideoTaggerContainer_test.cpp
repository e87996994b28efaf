// The POS device list: loading more devices than it keeps active,
// identifiers, starting, enabling and deleting devices against fake serial
// boxes, and what its two callbacks hand to the registered handlers.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "formats/PosSetting.h"
#include "POS/PosTestSupport.h"
#include "POS/VideoTaggerContainer.h"
#include "support/FakeSerialBox.h"

namespace postest {
namespace {

// Checks CVideoTaggerContainer, which keeps an active and a deleted list of POS devices. The first
// tests write a settings file, load it and query the lists. The next one starts devices against
// fake serial boxes and counts the requests each box accepted. The last two skip the network: they
// call the static callbacks directly with hand-made records and compare what the registered
// handlers noted. Fixed pauses serve to show that something does not happen; expected requests are
// waited for.
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// By default a device is inactive, so loading it makes no connection. The address is not set here;
// a test that needs one adds it.
EPOS_Setting Device(DWORD id, const char* status = "OK", BOOL active = FALSE) {
  EPOS_Setting s;
  s.PosId = id;
  s.Status = status;
  s.Name = ("Till " + std::to_string(id)).c_str();
  s.bActive = active;
  return s;
}

// The shortened waits are a member, so they apply before a test body creates its container and are
// restored after that container is gone.
class DeviceListTest : public PosFolderTest {
 protected:
  // Replaces the whole settings file that GetPosSettingFromXML reads, so a test can call it again
  // to set up its next step.
  void Write(const std::vector<EPOS_Setting>& list) { CQvPosSettingXML::FlushPosSettingToXML(list, nullptr); }
  ShortPosTimings m_waits;
};

// The first 64 devices in file order, 70000 to 70063, stay active. The other six are marked
// "Deleted" and placed ahead of the device the file already had as deleted, which makes 6 + 1 = 7.
TEST_F(DeviceListTest, SeventyActiveDevicesKeepSixtyFour) {
  std::vector<EPOS_Setting> list;
  for (DWORD i = 0; i < 70; ++i) list.push_back(Device(70000 + i));
  list.push_back(Device(60000, "Deleted"));
  Write(list);
  CVideoTaggerContainer devices;
  ASSERT_TRUE(devices.GetPosSettingFromXML());
  ASSERT_EQ(64, devices.GetVideoTaggerCount());
  ASSERT_EQ(7, devices.GetDeletedVideoTaggerCount());
  EXPECT_EQ(70063u, devices.GetIdByIndex(63));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(70064u + static_cast<DWORD>(i), devices.GetIVideoTagger_Deleted(i)->GetSetting()->PosId);
    EXPECT_EQ("Deleted", std::string(devices.GetIVideoTagger_Deleted(i)->GetSetting()->Status));
  }
  EXPECT_EQ(60000u, devices.GetIVideoTagger_Deleted(6)->GetSetting()->PosId);
  // Devices moved to the deleted list still count: the highest identifier is 70069, so 70070 is
  // next and no number is given twice.
  EXPECT_EQ(70070u, devices.GetNextPosID());
  // The file was written again: the next load finds them where they are now.
  std::vector<EPOS_Setting> again;
  QvString ip, type, version;
  ASSERT_TRUE(CQvPosSettingXML::GetPosSettingFromXML(again, ip, type, version));
  // 64 active and 7 deleted devices; none was lost when the file was rewritten.
  ASSERT_EQ(71u, again.size());
  int deleted = 0;
  for (const EPOS_Setting& s : again) deleted += s.Status == "Deleted";
  EXPECT_EQ(7, deleted);
  // A second load finds just 64 devices to activate, so nothing more is moved.
  CVideoTaggerContainer reloaded;
  ASSERT_TRUE(reloaded.GetPosSettingFromXML());
  EXPECT_EQ(64, reloaded.GetVideoTaggerCount());
  EXPECT_EQ(7, reloaded.GetDeletedVideoTaggerCount());
}

TEST_F(DeviceListTest, IdentifiersAndQueries) {
  // The higher identifier comes first in the file; index 1 for 70000 below thus shows that the
  // list keeps file order and is not sorted.
  Write({Device(70007), Device(70000), Device(69000, "Deleted")});
  CVideoTaggerContainer devices;
  ASSERT_TRUE(devices.GetPosSettingFromXML());
  EXPECT_EQ(70008u, devices.GetNextPosID());
  EXPECT_EQ(1, devices.GetIndexByID(70000));
  EXPECT_EQ(-1, devices.GetIndexByID(69000));  // deleted devices are not looked up
  EXPECT_EQ(devices.GetIVideoTagger(0), devices.GetIVideoTaggerByDeviceID(70007));
  EXPECT_EQ(nullptr, devices.GetIVideoTaggerByDeviceID(1));
  EXPECT_EQ(0u, devices.GetIdByIndex(2));  // equal to the count
  EXPECT_EQ(0u, devices.GetIdByIndex(-1));
  EXPECT_EQ(nullptr, devices.GetIVideoTagger(2));
  EXPECT_EQ(nullptr, devices.GetIVideoTagger_Deleted(1));
  // The container takes over the new tagger and gives it the next identifier, 70008, which moves
  // the following one to 70009.
  devices.AddVideoTagger(VideoTagger_Create(nullptr, nullptr, nullptr, -1));
  EXPECT_EQ(70008u, devices.GetIdByIndex(2));
  EXPECT_EQ(70009u, devices.GetNextPosID());
  // Identifiers all below the first give the first.
  Write({Device(5), Device(6)});
  // Loading into a container already in use replaces its lists and works the next identifier out
  // afresh; the earlier 70009 has no effect.
  ASSERT_TRUE(devices.GetPosSettingFromXML());
  EXPECT_EQ(70000u, devices.GetNextPosID());

  // A copy has the settings of both lists and the next identifier.
  Write({Device(70001), Device(70004, "Deleted")});
  ASSERT_TRUE(devices.GetPosSettingFromXML());
  CVideoTaggerContainer copy;
  copy = devices;
  ASSERT_EQ(1, copy.GetVideoTaggerCount());
  ASSERT_EQ(1, copy.GetDeletedVideoTaggerCount());
  EXPECT_EQ(70004u, copy.GetIVideoTagger_Deleted(0)->GetSetting()->PosId);
  // The deleted 70004 is the highest identifier, so the copy goes on with 70005.
  EXPECT_EQ(70005u, copy.GetNextPosID());
  // The copy holds taggers of its own, so neither container depends on the lifetime of the
  // other's.
  EXPECT_NE(devices.GetIVideoTagger(0), copy.GetIVideoTagger(0));
}

TEST_F(DeviceListTest, StartsEnablesAndDeletesDevicesOfTheFile) {
  // Declared before the container, so the boxes outlive it and its devices never face a box that
  // is already destroyed.
  vigiltest::CFakeSerialBox on, off, gone;
  ASSERT_TRUE(on.Ok() && off.Ok() && gone.Ok());
  // Takes the setting by value and returns the altered copy with the box's address and port.
  auto aimed = [](EPOS_Setting s, const vigiltest::CFakeSerialBox& box) {
    s.IP = box.Address().c_str();
    s.Port = static_cast<DWORD>(box.Port());
    return s;
  };
  Write({aimed(Device(70000, "OK", TRUE), on), aimed(Device(70001, "OK", FALSE), off),
         aimed(Device(70002, "Deleted", TRUE), gone)});
  CVideoTaggerContainer devices;
  devices.Initialize();
  ASSERT_TRUE(on.WaitAccepted("BEAT", 1));
  // The enabled device has already sent its heartbeat, so the others would have had time to
  // connect by the end of this pause.
  Sleep(300);
  EXPECT_EQ(0u, off.Accepted("DATA")) << "not enabled";
  EXPECT_EQ(0u, gone.Accepted("DATA")) << "deleted";

  const std::string before = Asserts();
  // The third device of the file went to the deleted list, so the active indices are 0 and 1.
  // Neither 2 nor -1 names a device, and the calls change nothing but the assertion log.
  devices.EnableVideoTagger(2, TRUE, TRUE);
  devices.DeleteVideoTagger(-1);
  EXPECT_NE(before, Asserts());
  devices.EnableVideoTagger(1, TRUE, FALSE);  // enabled, not connected
  Sleep(300);
  EXPECT_EQ(0u, off.Accepted("DATA"));
  // The device is already enabled; it is the last argument that makes it connect now.
  devices.EnableVideoTagger(1, TRUE, TRUE);
  EXPECT_TRUE(off.WaitAccepted("DATA", 1));

  // Deleting only marks the setting. The device keeps its index, so indices held by callers stay
  // valid until the next load.
  devices.DeleteVideoTagger(0);
  EXPECT_EQ(2, devices.GetVideoTaggerCount()) << "moved at the next load only";
  EXPECT_EQ("Deleted", std::string(devices.GetIVideoTagger(0)->GetSetting()->Status));
  // Written as they stand now (the enable too), then restarted from the file.
  devices.FlushPosSettingToXML();
  // Restart reads the file, so the flush has to come first: without it 70000 would come back as
  // active and 70001 as not enabled.
  devices.Restart();
  ASSERT_EQ(1, devices.GetVideoTaggerCount());
  EXPECT_EQ(70001u, devices.GetIdByIndex(0));
  ASSERT_EQ(2, devices.GetDeletedVideoTaggerCount());
  EXPECT_EQ(70000u, devices.GetIVideoTagger_Deleted(0)->GetSetting()->PosId);
  // The box counts across the restart: one request from enabling the device, the second from the
  // restarted list.
  EXPECT_TRUE(off.WaitAccepted("DATA", 2));
  // Gives the deleted devices time to connect; the counts below must then be exact, with no
  // further request to the box of 70000.
  Sleep(500);
  EXPECT_EQ(1u, on.Accepted("DATA"));
  EXPECT_EQ(2u, off.Accepted("DATA"));
  EXPECT_EQ(0u, gone.Accepted("DATA"));
}

// What the registered handlers were given.
struct Handlers {
  std::mutex lock;
  std::vector<std::string> records, streams, texts;
  static void Insert(CDateTime time, DWORD posId, DWORD codepage, LPCTSTR data, LPCTSTR cameras, LPVOID context) {
    // The handlers are static, so the object arrives through the pointer that was registered along
    // with the function.
    Handlers* h = static_cast<Handlers*>(context);
    std::lock_guard<std::mutex> g(h->lock);
    // Written as identifier/code page/text/cameras, with "@" added when the record came with a
    // valid time.
    h->records.push_back(std::to_string(posId) + "/" + std::to_string(codepage) + "/" + data + "/" + cameras +
                         (time.GetStatus() == CDateTime::valid ? "@" : ""));
  }
  static void Stream(DWORD posId, QvString& text, LPVOID context) {
    Handlers* h = static_cast<Handlers*>(context);
    std::lock_guard<std::mutex> g(h->lock);
    h->streams.push_back(std::to_string(posId) + "/" + std::string(text));
  }
  static void Text(DWORD posId, DWORD cameraId, LPCTSTR data, int timeout, BOOL isNew, BOOL complete, BOOL useDefault,
                   int top, int bottom, int left, int right, DWORD codepage, LPVOID context) {
    Handlers* h = static_cast<Handlers*>(context);
    char line[256];
    snprintf(line, sizeof(line), "%u cam %u %s t%d new%d done%d def%d %d,%d,%d,%d cp%u", posId, cameraId, data, timeout,
             isNew, complete, useDefault, top, bottom, left, right, codepage);
    h->texts.push_back(line);
  }
};

// The log time is valid here, which is what puts the "@" on the records Insert notes.
FilteredData Text(const char* data, BOOL complete, BOOL notice = FALSE) {
  FilteredData d;
  d.data = data;
  d.bIsCompleteTransaction = complete;
  d.bIsEventNotify = notice;
  d.logTime = CDateTime::GetPresentTime();
  return d;
}

TEST_F(DeviceListTest, StreamCallbackGivesRecordsWithTheirCameraList) {
  CVideoTaggerContainer devices;
  Handlers h;
  devices.RegisterInsertRecordHandler(&Handlers::Insert, &h);
  devices.RegisterStreamHandler(&Handlers::Stream, &h);
  IVideoTagger* till = VideoTagger_Create(nullptr, nullptr, nullptr, 0);
  // A reference into the live settings: the changes to s further down take effect at the next
  // callback without registering anything again.
  EPOS_Setting& s = *till->GetSetting();
  s.PosId = 70003;
  s.vAssociation.resize(2);
  s.vAssociation[0].CameraId = 10003;
  s.vAssociation[1].CameraId = 7;
  // Camera identifiers are padded to five places, which is where the blanks before the 7 come
  // from.
  EXPECT_EQ("10003:3,    7:7", std::string(CVideoTaggerContainer::CameraListText(s)));
  devices.AddDeletedVideoTagger(till);  // owned by the list; a deleted device still reports

  FilteredData record = Text("SALE 1", TRUE);
  FilteredData notice = Text("### CONNECTION LOST ###", TRUE, TRUE);
  // Four calls reach the stream handler, but only two become records: the notice is not inserted,
  // nor is the text while bRecord is FALSE. A device without cameras is still recorded, with an
  // empty camera list.
  CVideoTaggerContainer::StreamHandlerDataCallback(&record, &devices, till);
  CVideoTaggerContainer::StreamHandlerDataCallback(&notice, &devices, till);
  s.bRecord = FALSE;
  CVideoTaggerContainer::StreamHandlerDataCallback(&record, &devices, till);
  s.vAssociation.clear();
  s.bRecord = TRUE;
  CVideoTaggerContainer::StreamHandlerDataCallback(&record, &devices, till);
  EXPECT_EQ((std::vector<std::string>{"70003/0/SALE 1/10003:3,    7:7@", "70003/0/SALE 1/@"}), h.records);
  EXPECT_EQ((std::vector<std::string>{"70003/SALE 1", "70003/### CONNECTION LOST ###", "70003/SALE 1", "70003/SALE 1"}),
            h.streams);

  // No handlers: nothing called. No device or list: dropped with an assertion line.
  CVideoTaggerContainer bare;
  CVideoTaggerContainer::StreamHandlerDataCallback(&record, &bare, till);
  const std::string before = Asserts();
  CVideoTaggerContainer::StreamHandlerDataCallback(&record, nullptr, till);
  CVideoTaggerContainer::DisplayDataCallback(&record, &devices, nullptr);
  EXPECT_NE(before, Asserts());
  // Still four: neither the list without handlers nor the calls with a null argument reached this
  // object.
  EXPECT_EQ(4u, h.streams.size());
}

TEST_F(DeviceListTest, DisplayCallbackKeepsOneOverlayEntryPerCamera) {
  CVideoTaggerContainer devices;
  Handlers h;
  devices.RegisterTextSessiondHandler(&Handlers::Text, &h);
  // Each device gets distinct values, and top repeats the camera identifier, so a line in the
  // expected output can be traced to its association. The container owns the tagger; the pointer
  // returned is for calling the callback.
  auto make = [&](DWORD id, std::vector<DWORD> cams) {
    IVideoTagger* t = VideoTagger_Create(nullptr, nullptr, nullptr, 0);
    EPOS_Setting& s = *t->GetSetting();
    s.PosId = id;
    s.bActive = TRUE;
    s.bDisplayTimeout = TRUE;
    s.DisplayTimeout = 12;
    s.ScrollDelayTime = 3;
    for (DWORD c : cams) {
      ECamera_Association a;
      a.CameraId = c;
      a.bUseDefault = c == 9 ? FALSE : TRUE;
      a.top = c;
      s.vAssociation.push_back(a);
    }
    devices.AddDeletedVideoTagger(t);
    return t;
  };
  IVideoTagger* a = make(1, {5, 9});
  IVideoTagger* b = make(2, {5});
  IVideoTagger* hidden = make(3, {11});
  // Text of this device must give neither a handler call nor an entry for camera 11.
  hidden->GetSetting()->bShowOSD = FALSE;

  FilteredData growing = Text("ab", FALSE), done = Text("abc", TRUE), next = Text("x", FALSE);
  // Entries belong to cameras, not devices. On camera 5 the texts "ab" and "abc" of the first
  // device are followed by "x" of the second, which counts as new because "abc" was complete. The
  // notice sent last gives no sixth line.
  CVideoTaggerContainer::DisplayDataCallback(&growing, &devices, a);
  CVideoTaggerContainer::DisplayDataCallback(&done, &devices, a);
  CVideoTaggerContainer::DisplayDataCallback(&next, &devices, b);
  CVideoTaggerContainer::DisplayDataCallback(&next, &devices, hidden);
  FilteredData notice = Text("<Transaction Start>x", TRUE, TRUE);
  CVideoTaggerContainer::DisplayDataCallback(&notice, &devices, a);
  const std::vector<std::string> expected = {
      "1 cam 5 ab t12 new0 done0 def1 5,0,0,0 cp0",  "1 cam 9 ab t12 new0 done0 def0 9,0,0,0 cp0",
      "1 cam 5 abc t12 new0 done1 def1 5,0,0,0 cp0", "1 cam 9 abc t12 new0 done1 def0 9,0,0,0 cp0",
      "2 cam 5 x t12 new1 done0 def1 5,0,0,0 cp0",  // the first text after a complete transaction is new
  };
  EXPECT_EQ(expected, h.texts);
  {
    // Cameras 5 and 9 share the list; the hidden device made no entry.
    CQvAutoLock lock(&devices.m_csPosOSD);
    ASSERT_EQ(2u, devices.m_vDrawTextData.size());
    EXPECT_EQ(5u, devices.m_vDrawTextData[0].dwCameraID);
    EXPECT_EQ("x", std::string(devices.m_vDrawTextData[0].sData));
    EXPECT_FALSE(devices.m_vDrawTextData[0].bComplete);
    EXPECT_EQ(9u, devices.m_vDrawTextData[1].dwCameraID);
    // Camera 9 belongs to the first device only, so it still holds the complete "abc" while camera
    // 5 has moved on to "x".
    EXPECT_TRUE(devices.m_vDrawTextData[1].bComplete);
    EXPECT_EQ(3, devices.m_vDrawTextData[1].iScrollDelayTime);
  }

  // Without a display time-out 0 is handed on.
  a->GetSetting()->bDisplayTimeout = FALSE;
  CVideoTaggerContainer::DisplayDataCallback(&next, &devices, a);
  // The entry of camera 5 was incomplete, so this text continues it (new0); that of camera 9 was
  // complete, so the same text starts afresh there (new1).
  EXPECT_EQ("1 cam 5 x t0 new0 done0 def1 5,0,0,0 cp0", h.texts[5]);
  EXPECT_EQ("1 cam 9 x t0 new1 done0 def0 9,0,0,0 cp0", h.texts[6]);

  // Deleting an active device resets the entries of its cameras only.
  IVideoTagger* active = VideoTagger_Create(nullptr, nullptr, nullptr, 0);
  ECamera_Association nine;
  nine.CameraId = 9;
  active->GetSetting()->vAssociation.push_back(nine);
  devices.AddVideoTagger(active);
  // Index 0 is the tagger just added, the only one in the active list; the others sit in the
  // deleted list.
  devices.DeleteVideoTagger(0);
  EXPECT_EQ("Deleted", std::string(active->GetSetting()->Status));
  EXPECT_EQ(1, devices.GetVideoTaggerCount());
  {
    CQvAutoLock lock(&devices.m_csPosOSD);
    EXPECT_EQ(5u, devices.m_vDrawTextData[0].dwCameraID);
    // The entry is blanked in place, with camera 0 and no text, and not removed, so the entry of
    // camera 5 keeps its position.
    EXPECT_EQ(0u, devices.m_vDrawTextData[1].dwCameraID);
    EXPECT_TRUE(devices.m_vDrawTextData[1].sData.empty());
  }
  // Unlike the deletion above, this empties the list itself, not just the contents of its entries.
  devices.ClearAllTransactionData();
  CQvAutoLock lock(&devices.m_csPosOSD);
  EXPECT_TRUE(devices.m_vDrawTextData.empty());
}

}  // namespace
}  // namespace postest
