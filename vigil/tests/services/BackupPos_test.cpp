// The POS part of a backup, in process, over day folders whose rows the POS
// writer made: the devices of the chosen cameras (active before deleted, an
// empty slot ending the search), every day of the range, the settings file
// read back, and the day folders that stop the backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "POS/PosRecord.h"
#include "formats/PosSetting.h"
#include "POS/VideoTagger.h"
#include "POS/VideoTaggerContainer.h"
#include "base/Globals.h"
#include "base/QvAssert.h"
#include "core/DbTestSupport.h"
#include "services/BackupPrepare.h"
#include "support/TestRoot.h"

namespace {

// The device ids of a "PosSetup.xml", in file order.
class IdReader : public PosSetupReader {
 public:
  std::vector<DWORD> ids;
  std::vector<std::string> names;

 protected:
  void Clear() override {
    ids.clear();
    names.clear();
  }
  void ServerValues(const QvString&, const QvString&, const QvString&) override {}
  EPOS_Setting* BeginDevice(bool) override {
    m_device = EPOS_Setting();
    return &m_device;
  }
  void EndDevice(bool) override {
    ids.push_back(m_device.PosId);
    names.push_back(m_device.Name);
  }

 private:
  EPOS_Setting m_device;
};

class BackupPosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_store = m_root.Path("/mnt/HD/HD_a2/VIDEODATA");
    m_work = m_root.Path("/work");
    vigiltest::MakeDirs(m_work);
    for (int j = 0; j < 9; ++j) {
      m_oldIds.push_back(g_CameraID.Get(j));
      g_CameraID.Set(j, std::to_string(10000 + j).c_str());
    }
    // Device 1 on each day; device 2 on the 4th and 6th; device 3 (to be
    // deleted) on the 5th. The first and the last row lie outside the range.
    Rows("20100304", {{8, 1, "before the range"}, {10, 1, "one on the 4th"}, {11, 2, "two on the 4th"}});
    Rows("20100305", {{9, 3, "three on the 5th"}, {12, 1, "one on the 5th"}});
    Rows("20100306", {{9, 2, "two on the 6th"}, {10, 1, "one on the 6th"}, {22, 1, "after the range"}});
  }
  void TearDown() override {
    g_pVideoTaggerContainer = nullptr;
    if (m_list) {
      // Empty slots are the test's own; the list releases only devices.
      auto& a = m_list->m_aVideoTagger;
      a.erase(std::remove(a.begin(), a.end(), nullptr), a.end());
      delete m_list;
    }
    for (int j = 0; j < static_cast<int>(m_oldIds.size()); ++j) g_CameraID.Set(j, m_oldIds[j].c_str());
  }
  struct Row {
    int hour;
    DWORD pos;
    const char* text;
  };
  void Rows(const std::string& day, const std::vector<Row>& rows) {
    const std::string folder = m_store + "/" + day;
    vigiltest::MakeDirs(folder);
    PosRecord w;
    ASSERT_TRUE(w.OpenConnection("PosRecord.db", folder.c_str()));
    const int d = atoi(day.c_str() + 6);
    for (const Row& r : rows) {
      ASSERT_TRUE(w.InsertPosRecord(CDateTime(2010, 3, d, r.hour, 0, 0), r.pos, r.text, 65001, "1000x"));
    }
  }
  static IVideoTagger* Device(DWORD id, const char* name, const std::vector<DWORD>& cameras) {
    IVideoTagger* t = VideoTagger_Create(nullptr, nullptr, nullptr, -1);
    t->m_Setting.PosId = id;
    t->m_Setting.Name = name;
    for (DWORD c : cameras) {
      ECamera_Association a;
      a.CameraId = c;
      t->m_Setting.vAssociation.push_back(a);
    }
    return t;
  }
  CVideoTaggerContainer* List() {
    if (!m_list) m_list = new CVideoTaggerContainer;
    g_pVideoTaggerContainer = m_list;
    return m_list;
  }
  // Runs the preparation into a fresh work folder; the rows of its
  // "PosRecord.db" as "PosId|Description" lines.
  BOOL Prepare(DWORD64 cameras, CBackupInfo& info, std::string* rows, int fromDay = 4, int toDay = 6) {
    vigiltest::RunCommand("rm -rf '" + m_work + "' && mkdir -p '" + m_work + "'");
    CDateTime start(2010, 3, fromDay, 9, 0, 0), end(2010, 3, toDay, 21, 0, 0);
    const BOOL ok = PreparePosRecord(info, m_work, start, end, cameras);
    *rows = dbtest::Sqlite(m_work + "/PosRecord.db", "SELECT PosId, Description FROM PosRecord ORDER BY Id;");
    return ok;
  }
  IdReader Settings() {
    IdReader r;
    r.Read((m_work + "/pos/PosSetup.xml").c_str());
    return r;
  }
  static int Asserts() {
    int n = 0;
    for (char c : vigiltest::ReadFile(QvAssertLogPath())) n += c == '\n';
    return n;
  }

  vigiltest::CTestRoot m_root;
  std::string m_store, m_work;
  std::vector<QvString> m_oldIds;
  CVideoTaggerContainer* m_list = nullptr;
};

TEST_F(BackupPosTest, WithoutDevicesEveryRowOfEveryDayInTheRange) {
  const std::string all =
      "1|one on the 4th\n2|two on the 4th\n3|three on the 5th\n1|one on the 5th\n2|two on the 6th\n1|one on the 6th\n";
  // No device list at all, then one whose devices show other cameras.
  for (bool withList : {false, true}) {
    SCOPED_TRACE(withList);
    if (withList) List()->m_aVideoTagger.push_back(Device(1, "Till one", {10007}));
    CBackupInfo info;
    info.m_uTotalSize = 5;
    std::string rows;
    ASSERT_TRUE(Prepare(5, info, &rows));
    EXPECT_EQ(all, rows);
    ASSERT_EQ(2u, info.m_vFileList.size());
    EXPECT_EQ("PosRecord.db", std::string(info.m_vFileList[0]));
    EXPECT_EQ("pos/PosSetup.xml", std::string(info.m_vFileList[1]));
    EXPECT_EQ(5u + 12u + 16u, info.m_uTotalSize);
    EXPECT_TRUE(vigiltest::FileExists(m_work + "/pos/PosSetup.xml"));
    EXPECT_TRUE(Settings().ids.empty());
  }
  // A range within one day reads that day only; one that ends before it
  // starts finds no row.
  CBackupInfo info;
  std::string rows;
  ASSERT_TRUE(Prepare(5, info, &rows, 5, 5));
  EXPECT_EQ("3|three on the 5th\n1|one on the 5th\n", rows);
  CBackupInfo reversed;
  ASSERT_TRUE(Prepare(5, reversed, &rows, 6, 4));
  EXPECT_EQ("", rows);
  EXPECT_EQ(2u, reversed.m_vFileList.size());
}

TEST_F(BackupPosTest, DevicesOfTheChosenCamerasActiveBeforeDeleted) {
  CVideoTaggerContainer* list = List();
  list->m_aVideoTagger.push_back(Device(2, "Till two", {10002, 10005}));
  list->m_aVideoTagger.push_back(Device(1, "Till one", {10000}));
  list->m_aDeletedVideoTagger.push_back(Device(3, "Old till", {10005, 10002}));
  struct Case {
    DWORD64 cameras;
    const char* rows;
    std::vector<DWORD> ids;
  };
  for (const Case& c : {Case{1u << 2, "2|two on the 4th\n3|three on the 5th\n2|two on the 6th\n", {2, 3}},
                        Case{(1u << 5) | 1u,
                             "1|one on the 4th\n2|two on the 4th\n3|three on the 5th\n1|one on the 5th\n"
                             "2|two on the 6th\n1|one on the 6th\n",
                             {2, 1, 3}},
                        Case{1u, "1|one on the 4th\n1|one on the 5th\n1|one on the 6th\n", {1}}}) {
    SCOPED_TRACE(c.cameras);
    CBackupInfo info;
    std::string rows;
    ASSERT_TRUE(Prepare(c.cameras, info, &rows));
    EXPECT_EQ(c.rows, rows);
    EXPECT_EQ(c.ids, Settings().ids);
  }
  const IdReader r = Settings();
  EXPECT_EQ("Till one", r.names[0]);
}

TEST_F(BackupPosTest, EmptySlotEndsTheSearch) {
  CVideoTaggerContainer* list = List();
  list->m_aVideoTagger.push_back(Device(1, "Till one", {10000}));
  list->m_aVideoTagger.push_back(nullptr);
  list->m_aVideoTagger.push_back(Device(2, "Till two", {10002}));
  list->m_aDeletedVideoTagger.push_back(Device(3, "Old till", {10002}));
  CBackupInfo info;
  std::string rows;
  // Camera 0's device lies before the slot; camera 2's devices after it:
  // none is found, so every row comes.
  ASSERT_TRUE(Prepare(1, info, &rows));
  EXPECT_EQ("1|one on the 4th\n1|one on the 5th\n1|one on the 6th\n", rows);
  EXPECT_EQ(std::vector<DWORD>{1}, Settings().ids);
  ASSERT_TRUE(Prepare(4, info, &rows));
  EXPECT_EQ(std::string::npos, rows.find("before the range"));
  EXPECT_NE(std::string::npos, rows.find("three on the 5th"));
  EXPECT_NE(std::string::npos, rows.find("one on the 6th"));
  EXPECT_TRUE(Settings().ids.empty());

  std::vector<DWORD> ids;
  std::vector<EPOS_Setting> settings;
  GetPosListFromSelectedCamera({10002}, ids, settings);
  EXPECT_TRUE(ids.empty() && settings.empty());
  GetPosListFromSelectedCamera({10000, 10000}, ids, settings);
  EXPECT_EQ(std::vector<DWORD>{1}, ids);
  ASSERT_EQ(1u, settings.size());
  EXPECT_EQ("Till one", std::string(settings[0].Name));
}

TEST_F(BackupPosTest, DayFoldersThatStopTheBackup) {
  // A day without a POS database gets an empty one and adds no row.
  vigiltest::MakeDirs(m_store + "/20100307");
  CBackupInfo info;
  std::string rows;
  ASSERT_TRUE(Prepare(1, info, &rows, 6, 7));
  EXPECT_EQ("2|two on the 6th\n1|one on the 6th\n1|after the range\n", rows);
  EXPECT_TRUE(vigiltest::FileExists(m_store + "/20100307/PosRecord.db"));

  // A POS database that is no database: FALSE, the names not added.
  vigiltest::MakeDirs(m_store + "/20100308");
  ASSERT_TRUE(vigiltest::WriteFile(m_store + "/20100308/PosRecord.db", std::string(100, 'x')));
  int before = Asserts();
  CBackupInfo bad;
  EXPECT_FALSE(Prepare(1, bad, &rows, 6, 8));
  EXPECT_LE(before + 2, Asserts());
  EXPECT_TRUE(bad.m_vFileList.empty());
  EXPECT_EQ(0u, bad.m_uTotalSize);
  EXPECT_EQ(std::string(100, 'x'), vigiltest::ReadFile(m_store + "/20100308/PosRecord.db"));

  // No day folder in the range.
  before = Asserts();
  CBackupInfo none;
  EXPECT_FALSE(Prepare(1, none, &rows, 10, 12));
  EXPECT_EQ(before + 1, Asserts());
  EXPECT_TRUE(none.m_vFileList.empty());
}

}  // namespace
