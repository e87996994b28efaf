// The e-map description file and the local store: reading the table with
// its bad counts and names, loading against the recorder's devices, saving
// and uploading against a scripted peer playing the recorder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EMapTestSupport.h"
#include "Vistel/emap/EMapFiles.h"
#include "Vistel/model/RemoteCamera.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "clientkit/platform/UserFolders.h"
#include "clientkit/res/InitialFile.h"
#include "support/ScriptedQvspPeer.h"
#include "support/TempFolder.h"

using namespace vistel;
using clienttest::CScriptedQvspPeer;
using clienttest::QvspReplyHead;

namespace {

// Writes small description files into a folder and checks what CEMapFiles makes of them, from the
// plain table reader up to saving and syncing with a recorder. AddServer puts a recorder into the
// manager, and a scripted peer answers in its place when network traffic is needed. The peer hands
// out its replies in the order they were pushed, so each test queues them before the call that
// uses them. Afterwards the tests compare the file on disk, the list in memory and the requests
// the peer received.
std::string Section(int i, const std::string& body) {
  char name[32];
  // The index is padded to four digits; the table test below shows that Indicator1 and
  // Indicator00001 are not read.
  snprintf(name, sizeof name, "[Indicator%04d]\n", i);
  return name + body;
}

// A recorder entry of the manager, logged in on the scripted peer when one
// is given, knowing the cameras listed.
void AddServer(CRemoteServerMgr& mgr, int id, const char* address, int port, CScriptedQvspPeer* peer,
               const std::vector<int>& cameras) {
  CRemoteServer record(address);
  record.m_nServerId = id;
  record.m_nPort = port;
  record.m_nEMap = 1;
  if (peer) {
    record.m_Client.SetPort(peer->Port());
    record.m_Client.SetSettings(clienttest::FastQvspSettings());
    record.m_strUrl = peer->Url().c_str();
    // Marks the record as logged in by hand, with a made-up session number, so no login has to be
    // scripted.
    record.m_bLoggedIn = 1;
    record.m_dwSessionNo = 5;
  }
  for (int c : cameras) {
    auto* cam = new CRemoteCamera;
    cam->m_nCameraId = c;
    cam->m_pServer = &record;
    record.m_Cameras.push_back(cam);
  }
  mgr.AddServer(record);
  record.m_bLoggedIn = 0;  // the copy's end sends no logout
  mgr.SetServerFlag(id, 0);
}

// Reduces a list to its device ids in order, so one comparison covers count, order and content. A
// record without a DeviceID shows as -1.
std::vector<int> Ids(const EMapIndicatorList& list) {
  std::vector<int> ids;
  for (const auto& r : list) ids.push_back(r->DeviceID);
  return ids;
}

}  // namespace

TEST(EMapFiles, TableReadsOnlyCountedSectionsTheFileHolds) {
  clienttest::CTempFolder dir("emap-table");
  const std::string five = Section(0, "DeviceID=1\nx=12.5\ny=3.25\ndirection=90\nsParentMapName=Map\n") +
                           Section(1, "x=7\n") + Section(2, "DeviceID=3\n") + Section(3, "DeviceID=4\n") +
                           Section(4, "DeviceID=5\n");
  // The count and the sections present both limit the result. Three announced of five held gives
  // the first three, and a count of 0, less or none gives nothing. A missing section is skipped
  // without ending the read: with 0 and 2 present and a count of 3, both are returned.
  struct Case {
    const char* name;
    std::string text;
    std::vector<int> ids;
  } cases[] = {
      {"three of five", "[EMap]\nIndicatorCount=3\n" + five, {1, -1, 3}},
      {"none announced", "[EMap]\n" + five, {}},
      {"negative", "[EMap]\nIndicatorCount=-5\n" + five, {}},
      {"two billion, five held", "[EMap]\nIndicatorCount=2000000000\n" + five, {1, -1, 3, 4, 5}},
      {"a gap", "[EMap]\nIndicatorCount=3\n" + Section(0, "DeviceID=1\n") + Section(2, "DeviceID=3\n"), {1, 3}},
      {"odd section names", "[EMap]\nIndicatorCount=3\n[Indicator1]\nDeviceID=8\n[Indicator00001]\nDeviceID=9\n", {}},
  };
  for (const Case& c : cases) {
    emaptest::WriteBytes(dir.Path() + "/EMap.ini", c.text);
    clientkit::CInitialFile file(dir.Path() + "/EMap.ini");
    EMapIndicatorList list;
    const auto start = std::chrono::steady_clock::now();
    CEMapFiles::ReadEMapIndicators(file, list);
    // A count of two billion must not make the reader loop or reserve memory for that many, which
    // this time limit would reveal.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
    EXPECT_EQ(Ids(list), c.ids) << c.name;
  }
  emaptest::WriteBytes(dir.Path() + "/EMap.ini", "[EMap]\nIndicatorCount=2\n" + five);
  clientkit::CInitialFile file(dir.Path() + "/EMap.ini");
  EMapIndicatorList list;
  CEMapFiles::ReadEMapIndicators(file, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FLOAT_EQ(list[0]->x, 12.5f);
  EXPECT_FLOAT_EQ(list[0]->y, 3.25f);
  EXPECT_EQ(list[0]->direction, 90);
  EXPECT_EQ(list[0]->sParentMapName, "Map");
  EXPECT_EQ(list[0]->state, 0);
  EXPECT_FLOAT_EQ(list[1]->x, 7.0f);
  EXPECT_FLOAT_EQ(list[1]->y, 0.0f) << "no y reads 0.0";
  EXPECT_EQ(list[1]->DeviceID, -1) << "no DeviceID reads -1";
}

TEST(EMapFiles, StoreFolderHostIsOneSafeComponent) {
  EXPECT_EQ(EMapHostComponent("127.0.0.1"), "127.0.0.1");
  // Separators become underscores, after which the dots are harmless as part of a longer name. A
  // bare ".." would still mean the parent folder, so it is replaced whole, and an empty host gets
  // a name so that the component is never empty.
  EXPECT_EQ(EMapHostComponent("../../etc"), ".._.._etc");
  EXPECT_EQ(EMapHostComponent("a\\b"), "a_b");
  EXPECT_EQ(EMapHostComponent(".."), "___");
  EXPECT_EQ(EMapHostComponent(""), "_");

  CRemoteServerMgr mgr;
  AddServer(mgr, 1, "127.0.0.1", 5150, nullptr, {});
  AddServer(mgr, 2, "../up", 80, nullptr, {});
  CEMapFiles files(mgr);
  const std::string data = clientkit::XdgDataHome();
  const std::string folder = files.StoreFolder(1);
  EXPECT_EQ(folder.substr(folder.size() - std::string("/Emap/127.0.0.1.5150/").size()), "/Emap/127.0.0.1.5150/");
  EXPECT_EQ(folder.compare(0, data.size(), data), 0) << folder;
  // Asking for the folder also creates it.
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  const std::string other = files.StoreFolder(2);
  // The paths end in a slash, so the first parent_path only strips that and the second goes up one
  // level. Both stores must share that level, so "../up" has not climbed out.
  EXPECT_EQ(std::filesystem::path(other).parent_path().parent_path(),
            std::filesystem::path(folder).parent_path().parent_path())
      << other;
  EXPECT_EQ(files.StoreFolder(3), "") << "unknown server";
}

TEST(EMapFiles, LoadDropsLostDevicesAndKeepsOnlyPictureNames) {
  CRemoteServerMgr mgr;
  AddServer(mgr, 1, "10.1.2.3", 5150, nullptr, {10001, 10002});
  CEMapFiles files(mgr);
  const std::string folder = files.StoreFolder(1);
  // The store folder depends only on address and port, so a file from an earlier run could still
  // be there.
  std::filesystem::remove(folder + "EMap.ini");
  EXPECT_FALSE(files.LoadEMap(1)) << "no file yet";
  EXPECT_TRUE(files.List().empty());
  emaptest::WriteBytes(
      folder + "EMap.ini",
      "[EMap]\nEMapVersion=4\nIndicatorCount=11\n" +
          Section(0, "DeviceID=-1\nbMap=1\nbMapRoot=1\nsMapName=Map\nsMapImageFileName=C:\\maps\\root.jpg\n") +
          Section(1, "DeviceID=10003\nsParentMapName=Map\n") + Section(2, "DeviceID=10001\nsParentMapName=Map\n") +
          Section(3, "DeviceID=70001\nbPOS=1\nsParentMapName=Map\n") +
          Section(4, "DeviceID=10003\nsParentMapName=Map\n") +
          Section(5, "DeviceID=-1\nbMap=1\nsMapName=a\nsMapImageFileName=../x.jpg\n") +
          Section(6, "DeviceID=-1\nbMap=1\nsMapName=b\nsMapImageFileName=a/b.jpg\n") +
          Section(7, "DeviceID=-1\nbMap=1\nsMapName=c\nsMapImageFileName=..\n") +
          Section(8, "DeviceID=-1\nbMap=1\nsMapName=d\nsMapImageFileName=\n") +
          Section(9, "DeviceID=-1\nbMap=1\nsMapName=e\nsMapImageFileName=" + std::string(300, 'p') + "\n") +
          Section(10, "DeviceID=50001\nbIO=1\n"));
  // The recorder knows cameras 10001 and 10002 only. Of the eleven sections, 1 and 4 name camera
  // 10003 and 10 names an unknown pin, which leaves eight.
  ASSERT_TRUE(files.LoadEMap(1));
  EXPECT_EQ(Ids(files.List()), (std::vector<int>{-1, 10001, 70001, -1, -1, -1, -1, -1}))
      << "camera 10003 and the unknown pin are gone, the unknown POS device stays";
  std::vector<std::string> pictures;
  for (const auto& r : files.List())
    if (r->bMap) pictures.push_back(r->sMapImageFileName);
  // Only the part after the last slash or backslash is kept and put behind the store folder, so
  // "../x.jpg" becomes x.jpg in the store. ".." and an empty name give no picture, while a long
  // name is kept in full.
  EXPECT_EQ(pictures, (std::vector<std::string>{folder + "root.jpg", folder + "x.jpg", folder + "b.jpg", "", "",
                                                folder + std::string(300, 'p')}));
  files.ClearEMap();
  EXPECT_TRUE(files.List().empty());
}

// Starts each save or sync test with a version 3 file of five sections on disk and two different
// records in memory, so the old and the new content can be told apart.
class EMapSave : public testing::Test {
 protected:
  void SetUp() override {
    AddServer(mgr, 1, "127.0.0.1", 5150, &peer, {10001});
    folder = files.StoreFolder(1);
    emaptest::WriteBytes(folder + "EMap.ini", "[EMap]\nEMapVersion=3\nIndicatorCount=5\n" + Section(0, "DeviceID=1\n") +
                                                  Section(1, "DeviceID=2\n") + Section(2, "DeviceID=3\n") +
                                                  Section(3, "DeviceID=4\n") + Section(4, "DeviceID=5\n"));
    for (int i = 0; i < 2; ++i) {
      files.List().emplace_back(new EMapIndicator);
      files.List().back()->DeviceID = 10001;
      files.List().back()->x = 10.0f * static_cast<float>(i + 1);
    }
    files.List()[0]->bMap = 1;
    files.List()[0]->sMapName = "Map";
  }

  // The order of members matters: files works on mgr, which must exist first, and the peer is
  // destroyed last, after the manager whose client talks to it.
  CScriptedQvspPeer peer;
  CRemoteServerMgr mgr;
  CEMapFiles files{mgr};
  std::string folder;
};

TEST_F(EMapSave, TwoOverFiveUploadsAndTakesTheNextVersion) {
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {}));
  ASSERT_TRUE(files.SaveEMapFile(1));
  const auto requests = peer.Wait(1);
  ASSERT_EQ(requests.size(), 1u);
  const std::string& sent = requests[0].bytes;
  EXPECT_NE(sent.find("EMAPSETFILE"), std::string::npos);
  EXPECT_NE(sent.find("DeleteFile: 0\r\nFile-Name: EMap.ini\r\n"), std::string::npos) << sent;
  // The file goes out with the old version 3, and only after the recorder accepts it does the
  // local copy move to 4.
  EXPECT_NE(sent.find("EMapVersion=3"), std::string::npos) << "the recorder raises the version itself";
  EXPECT_NE(sent.find(" DeviceID=10001\r\n x=10.000000\r\n y=0.000000\r\n direction=0\r\n"), std::string::npos)
      << "keys in the table's order: " << sent;

  clientkit::CInitialFile file(folder + "EMap.ini");
  EXPECT_EQ(file.GetIntValue("EMapVersion", "EMap", 0), 4);
  EXPECT_EQ(file.GetIntValue("IndicatorCount", "EMap", 0), 2);
  // Only IndicatorCount is lowered to 2. Sections 2 to 4 remain in the file, but the reader stops
  // at the count, as the check below shows.
  EXPECT_TRUE(file.SectionExists("Indicator0004")) << "stale sections stay";
  EMapIndicatorList back;
  CEMapFiles::ReadEMapIndicators(file, back);
  EXPECT_EQ(Ids(back), (std::vector<int>{10001, 10001}));
  EXPECT_EQ(back[0]->sMapName, "Map");
}

TEST_F(EMapSave, RefusedUploadRestoresTheFileByteForByte) {
  const std::string before = emaptest::ReadBytes(folder + "EMap.ini");
  peer.Push(QvspReplyHead("QVSP/1.0 500 Internal Server Error", {}));
  EXPECT_FALSE(files.SaveEMapFile(1));
  EXPECT_EQ(emaptest::ReadBytes(folder + "EMap.ini"), before);
  // The copy made before the save stays beside the file.
  EXPECT_EQ(emaptest::ReadBytes(folder + "EMap.ini.bak"), before);

  // A store that had no file is left without one.
  std::filesystem::remove(folder + "EMap.ini");
  peer.Push(QvspReplyHead("QVSP/1.0 500 Internal Server Error", {}));
  EXPECT_FALSE(files.SaveEMapFile(1));
  EXPECT_FALSE(std::filesystem::exists(folder + "EMap.ini"));
}

TEST_F(EMapSave, SyncRefusesOversizedAndBrokenDownloads) {
  const std::string before = emaptest::ReadBytes(folder + "EMap.ini");
  // Version 7 against the local 3: the description is fetched, and refused.
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {"EMap-Version: 7"}));
  // Only the header is scripted, with 17 MiB announced and no body, so the refusal has to come
  // from the announced length.
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {"Content-Length: " + std::to_string(17 * 1024 * 1024)}));
  EXPECT_TRUE(files.SyncEMap(1)) << "the old file stays usable";
  EXPECT_EQ(emaptest::ReadBytes(folder + "EMap.ini"), before);
  // A body cut short by the recorder.
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {"EMap-Version: 7"}));
  // 100 bytes are announced and 21 sent. What did arrive looks like a valid file of version 7, so
  // only the length tells that it is incomplete.
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {"Content-Length: 100"}) + "[EMap]\nEMapVersion=7\n");
  EXPECT_TRUE(files.SyncEMap(1));
  EXPECT_EQ(emaptest::ReadBytes(folder + "EMap.ini"), before);
  EXPECT_FALSE(std::filesystem::exists(folder + ".download")) << "no temporary left";
  // No e-map on the recorder.
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {"EMap-Version: 0"}));
  // Version 0 means the recorder has no map, so the sync reports failure although a local file
  // exists.
  EXPECT_FALSE(files.SyncEMap(1));
  // Three version queries and two downloads make five. The second sync asked for the file again
  // because the refused one left the local version at 3, and nothing was fetched after version 0.
  EXPECT_EQ(peer.Wait(5, 1000).size(), 5u);
}
