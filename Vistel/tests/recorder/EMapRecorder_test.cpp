// The e-map against the real vigil daemon, whose working folder lies on a
// second file system so that its e-map folder "./EMap" exists: the local
// store is synchronised, a new e-map is uploaded and reaches a second host
// byte for byte, a recorder that went away leaves the store as it was, and
// a recorder with only the sandbox's default pictures gives a first e-map
// that opens without a box and takes a map and a camera.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QLineEdit>
#include <QPushButton>

#include "../emap/EMapTestSupport.h"
#include "Vistel/emap/EMapFiles.h"
#include "Vistel/model/InstanceLinks.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "clientkit/res/InitialFile.h"
#include "support/TempFolder.h"
#include "recorder/RecorderRig.h"

using rectest::CRecorderRig;
using rectest::Transport;
using namespace vistel;

namespace {

std::string Icon(int i) { return "indicator" + std::to_string(i) + ".tif"; }

// The recorder with one camera, "viewer" allowed to edit the e-map, and an
// e-map folder holding version 1 and the ten icons (FillEMap).
class EMapRecorder : public testing::Test {
 protected:
  virtual void FillEMap() {
    emaptest::WriteBytes(emap + "EMap.ini", "[EMap]\nEMapVersion=1\nIndicatorCount=0\n");
    emaptest::WriteIcons(emap);
  }

  void SetUp() override {
    if (!rig.Ready()) GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg here";
    rig.AddCamera(1, Transport::kTcp, rig.AddServer());
    rig.WriteConfig();
    ASSERT_TRUE(vigiltest::WriteFile(rig.root.Path("/etc/nvr/access"),
                                     "viewer;1,2,3,4,5,6,7,8,9;1,2,3,4,5,6,7,8,9;0;0;1;0;1\n"));
    const std::string work = rig.root.MakeVolume();
    ASSERT_FALSE(work.empty()) << "no second file system";
    rig.daemon.workDir = work;
    emap = work + "/EMap/";
    ASSERT_TRUE(std::filesystem::create_directory(emap));
    FillEMap();
    ASSERT_TRUE(rig.daemon.StartServing()) << rig.daemon.Output();
    ASSERT_TRUE(rectest::WaitConnected(rig.daemon, {0})) << rig.daemon.Output();
  }

  void Login(CRemoteServerMgr& mgr, const char* address) {
    CRemoteServer record(address);
    record.m_nServerId = 1;
    record.m_nPort = rig.daemon.livePort;
    mgr.AddServer(record);
    int result = -1;
    ASSERT_TRUE(mgr.LoginServer(1, "viewer", "secret", result));
    ASSERT_EQ(result, 0) << rig.daemon.Output();
    ASSERT_TRUE(mgr.HasEditEMapRight(1));
  }

  CRecorderRig rig{60};
  std::string emap;  // the daemon's e-map folder
};

}  // namespace

TEST_F(EMapRecorder, SyncUploadAndASecondHost) {
  CRemoteServerMgr mgr;
  Login(mgr, "127.0.0.1");
  CEMapFiles files(mgr);
  ASSERT_TRUE(files.SyncEMap(1));
  const std::string store = files.StoreFolder(1);
  const std::string tail = "/Emap/127.0.0.1." + std::to_string(rig.daemon.livePort) + "/";
  ASSERT_EQ(store.substr(store.size() - tail.size()), tail);
  {
    clientkit::CInitialFile ini(store + kEMapIniName);
    EXPECT_EQ(ini.GetIntValue("EMapVersion", "EMap", 0), 1);
  }
  for (int i = 1; i <= kEMapIconCount; ++i)
    EXPECT_EQ(emaptest::ReadBytes(store + Icon(i)), emaptest::ReadBytes(emap + Icon(i))) << Icon(i);

  // Nothing changed on the recorder: nothing is fetched again.
  struct stat before {};
  ASSERT_EQ(stat((store + kEMapIniName).c_str(), &before), 0);
  std::filesystem::remove(store + Icon(3));
  ASSERT_TRUE(files.SyncEMap(1));
  struct stat after {};
  ASSERT_EQ(stat((store + kEMapIniName).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "EMap.ini was downloaded again";
  EXPECT_FALSE(std::filesystem::exists(store + Icon(3))) << "an icon was downloaded again";

  // A root map with its picture and a camera on it.
  ASSERT_TRUE(files.LoadEMap(1));
  EXPECT_TRUE(files.List().empty());
  std::vector<int> cameras;
  ASSERT_TRUE(mgr.GetCameraIds(1, cameras));
  ASSERT_FALSE(cameras.empty());
  const std::string picture(5000, '\x5A');
  emaptest::WriteBytes(store + "floor1.jpg", picture);
  auto* root = new EMapIndicator;
  root->bMap = root->bMapRoot = 1;
  root->sMapName = "Map";
  root->sMapImageFileName = store + "floor1.jpg";
  files.List().emplace_back(root);
  auto* camera = new EMapIndicator;
  camera->DeviceID = cameras[0];
  camera->x = 40.0f;
  camera->y = 50.0f;
  camera->direction = 45;
  camera->sParentMapName = "Map";
  files.List().emplace_back(camera);
  ASSERT_TRUE(files.UploadEMapFile(1, store + "floor1.jpg"));
  ASSERT_TRUE(files.SaveEMapFile(1));
  int version = 0;
  ASSERT_TRUE(mgr.GetEMapVersion(1, version));
  EXPECT_EQ(version, 2);
  EXPECT_EQ(emaptest::ReadBytes(emap + "floor1.jpg"), picture);
  {
    clientkit::CInitialFile ini(store + kEMapIniName);
    EXPECT_EQ(ini.GetIntValue("EMapVersion", "EMap", 0), 2) << "the local version follows the recorder's";
  }

  // A second host fetches the same files.
  CRemoteServerMgr other;
  Login(other, "localhost");
  CEMapFiles second(other);
  ASSERT_TRUE(second.SyncEMap(1));
  const std::string store2 = second.StoreFolder(1);
  ASSERT_NE(store2, store);
  EXPECT_EQ(emaptest::ReadBytes(store2 + kEMapIniName), emaptest::ReadBytes(emap + "EMap.ini"));
  EXPECT_EQ(emaptest::ReadBytes(store2 + "floor1.jpg"), picture);
  ASSERT_TRUE(second.LoadEMap(1));
  ASSERT_EQ(second.List().size(), 2u);
  EXPECT_EQ(second.List()[0]->sMapImageFileName, store2 + "floor1.jpg");
  EXPECT_EQ(second.List()[1]->DeviceID, cameras[0]);
  EXPECT_FLOAT_EQ(second.List()[1]->x, 40.0f);
  EXPECT_EQ(second.List()[1]->direction, 45);

  // The recorder goes away: the save fails and leaves the file as it was.
  rig.daemon.Signal(SIGINT);
  EXPECT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
  const std::string saved = emaptest::ReadBytes(store + kEMapIniName);
  files.List()[1]->x = 99.0f;
  EXPECT_FALSE(files.SaveEMapFile(1));
  EXPECT_EQ(emaptest::ReadBytes(store + kEMapIniName), saved);
}

// The same through the window: the default map gets a picture, a camera is
// dragged onto it and "Upload" sends the whole; a recorder that went away
// shows the upload error and leaves the store and edit mode as they were.
TEST_F(EMapRecorder, WindowUploadsAndReportsTheLostRecorder) {
  clienttest::EnsureQtApp();
  clienttest::CRecordingUiServices ui;
  CRemoteServerMgr mgr;
  Login(mgr, "127.0.0.1");
  mgr.SetInstance(43);
  SetInstanceServerMgr(43, &mgr);
  CEMapFiles files(mgr);
  ASSERT_TRUE(files.SyncEMap(1));
  ASSERT_TRUE(files.LoadEMap(1));
  std::vector<int> cameras;
  ASSERT_TRUE(mgr.GetCameraIds(1, cameras));
  ASSERT_FALSE(cameras.empty());
  clienttest::CTempFolder fixtures("emap-fixture");
  const std::string picture = emaptest::WritePicture(fixtures.Path() + "/floor_1.jpg", 774, 281, 0xFF3080C0);
  {
    CEMapDlg dlg(files);
    dlg.SetInstance(43);
    dlg.SetServer(1, -1);
    dlg.show();
    dlg.Canvas()->setFixedSize(kEMapRefWidth, kEMapRefHeight);
    QApplication::processEvents();
    ASSERT_EQ(files.List().size(), 1u) << "the default map";
    EXPECT_FALSE(emaptest::Called(ui, " not found!"));
    const EMapRect mode = dlg.Canvas()->ModeRect();
    QTest::mouseClick(dlg.Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(mode.left + 1, mode.top + 1));
    ASSERT_TRUE(dlg.m_bEditMode);
    QTest::mouseClick(dlg.Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    ASSERT_EQ(dlg.m_pSelected, dlg.m_pCurMap);
    emaptest::OnMapDialog([&](CEMapAddMap& d) {
      d.m_pImageEdit->setText(QString::fromStdString(picture));
      QTest::mouseClick(d.findChild<QPushButton*>("OK"), Qt::LeftButton);
    });
    QTest::mouseClick(dlg.Button("EditMap"), Qt::LeftButton);
    const std::string store = files.StoreFolder(1);
    EXPECT_EQ(files.List()[0]->sMapImageFileName, store + "floor_1.jpg");
    EXPECT_EQ(emaptest::ReadBytes(emap + "floor_1.jpg"), emaptest::ReadBytes(picture)) << "the picture went up at once";
    emaptest::DragDevice(dlg, cameras[0], QPoint(200, 140));
    ASSERT_EQ(files.List().size(), 2u);
    QTest::mouseClick(dlg.Button("Upload"), Qt::LeftButton);
    EXPECT_FALSE(emaptest::Called(ui, "Fail to upload"));
    EXPECT_FALSE(dlg.m_bEditMode);
    int version = 0;
    ASSERT_TRUE(mgr.GetEMapVersion(1, version));
    EXPECT_EQ(version, 2);

    CRemoteServerMgr other;
    Login(other, "localhost");
    CEMapFiles second(other);
    ASSERT_TRUE(second.SyncEMap(1));
    const std::string store2 = second.StoreFolder(1);
    EXPECT_EQ(emaptest::ReadBytes(store2 + kEMapIniName), emaptest::ReadBytes(emap + "EMap.ini"));
    EXPECT_EQ(emaptest::ReadBytes(store2 + "floor_1.jpg"), emaptest::ReadBytes(picture));
    ASSERT_TRUE(second.LoadEMap(1));
    ASSERT_EQ(second.List().size(), 2u);
    EXPECT_EQ(second.List()[1]->DeviceID, cameras[0]);

    // The recorder goes away.
    rig.daemon.Signal(SIGINT);
    EXPECT_EQ(0, rig.daemon.WaitExit()) << rig.daemon.Output();
    const std::string saved = emaptest::ReadBytes(store + kEMapIniName);
    QTest::mouseClick(dlg.Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(mode.left + 1, mode.top + 1));
    ASSERT_TRUE(dlg.m_bEditMode);
    dlg.SelectIndicator(files.List()[1].get());
    QTest::mouseClick(dlg.Button("Rotate"), Qt::LeftButton);
    QTest::mouseClick(dlg.Button("Upload"), Qt::LeftButton);
    EXPECT_TRUE(emaptest::Called(ui, "|Error|Fail to upload E-map files, please try again.|"));
    EXPECT_EQ(emaptest::ReadBytes(store + kEMapIniName), saved);
    EXPECT_TRUE(dlg.m_bEditMode);
    EXPECT_TRUE(dlg.m_bModified);
    EXPECT_TRUE(dlg.Button("Upload")->isEnabled());
    dlg.SetServer(-1, -1);
  }
  SetInstanceServerMgr(43, nullptr);
}

namespace {

// A recorder as the sandbox ships it: its e-map folder holds the default
// pictures and nothing else; the recorder makes "EMap.ini" itself.
class EMapSandboxRecorder : public EMapRecorder {
 protected:
  void FillEMap() override {
    const std::filesystem::path shipped = std::string(VIGIL_SANDBOX_DIR) + "/mnt/HD/HD_a2/EMap";
    for (const auto& entry : std::filesystem::directory_iterator(shipped))
      std::filesystem::copy_file(entry.path(), emap + entry.path().filename().string());
  }
};

}  // namespace

TEST_F(EMapSandboxRecorder, FirstOpenShowsTheDefaultMapAndTakesAMapAndACamera) {
  clienttest::EnsureQtApp();
  clienttest::CRecordingUiServices ui;
  CRemoteServerMgr mgr;
  Login(mgr, "127.0.0.1");
  mgr.SetInstance(44);
  SetInstanceServerMgr(44, &mgr);
  CEMapFiles files(mgr);
  const std::string store = files.StoreFolder(1);
  // Nobody made an e-map yet: the recorder's "EMap.ini" is empty and no
  // description comes, but the default pictures do.
  EXPECT_FALSE(files.SyncEMap(1));
  for (const char* name : {"emap.jpg", "indicator1.tif", "indicator9.tif", "indicator10.tif"})
    EXPECT_EQ(emaptest::ReadBytes(store + name), emaptest::ReadBytes(emap + name)) << name;
  EXPECT_FALSE(files.LoadEMap(1));
  std::vector<int> cameras;
  ASSERT_TRUE(mgr.GetCameraIds(1, cameras));
  ASSERT_FALSE(cameras.empty());
  clienttest::CTempFolder fixtures("emap-sandbox");
  const std::string picture = emaptest::WritePicture(fixtures.Path() + "/hall.jpg", 400, 300, 0xFF30A050);
  {
    CEMapDlg dlg(files);
    dlg.SetInstance(44);
    testing::internal::CaptureStderr();
    dlg.SetServer(1, -1);
    const std::string log = testing::internal::GetCapturedStderr();
    dlg.show();
    dlg.Canvas()->setFixedSize(kEMapRefWidth, kEMapRefHeight);
    QApplication::processEvents();
    EXPECT_TRUE(ui.Calls().empty()) << testing::PrintToString(ui.Calls());
    EXPECT_EQ(log.find("e-map:"), std::string::npos) << log;
    for (int i = 1; i <= kEMapIconCount; ++i) EXPECT_FALSE(dlg.Icon(i).isNull()) << Icon(i);
    // The default root map shows the recorder's floor plan.
    ASSERT_EQ(files.List().size(), 1u);
    EXPECT_EQ(files.List()[0]->sMapImageFileName, store + "emap.jpg");
    EXPECT_FALSE(dlg.MapPicture().isNull());

    // Edit mode through the mode icon, then "Add Map" with a picture of
    // the user's; the new map is shown at once.
    const EMapRect mode = dlg.Canvas()->ModeRect();
    ASSERT_GT(mode.Width(), 0) << "the mode icon is drawn";
    QTest::mouseClick(dlg.Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(mode.left + 2, mode.top + 2));
    ASSERT_TRUE(dlg.m_bEditMode);
    QTest::mouseClick(dlg.Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    ASSERT_EQ(dlg.m_pSelected, files.List()[0].get());
    ASSERT_TRUE(dlg.Button("AddMap")->isEnabled());
    emaptest::OnMapDialog([&](CEMapAddMap& d) {
      d.m_pImageEdit->setText(QString::fromStdString(picture));
      d.m_pNameEdit->setText("Hall");
      QTest::mouseClick(d.findChild<QPushButton*>("OK"), Qt::LeftButton);
    });
    QTest::mouseClick(dlg.Button("AddMap"), Qt::LeftButton);
    ASSERT_EQ(files.List().size(), 2u);
    EMapIndicator* hall = files.List()[1].get();
    EXPECT_EQ(hall->sMapName, "Hall");
    EXPECT_EQ(dlg.m_pCurMap, hall);
    EXPECT_EQ(emaptest::ReadBytes(emap + "hall.jpg"), emaptest::ReadBytes(picture)) << "the picture went up";

    // A camera dragged onto it with the mouse, drawn with the camera icon
    // where it was dropped.
    QApplication::processEvents();  // the new map shown
    emaptest::DragDevice(dlg, cameras[0], QPoint(200, 140));
    ASSERT_EQ(files.List().size(), 3u);
    EMapIndicator* camera = files.List()[2].get();
    EXPECT_EQ(camera->DeviceID, cameras[0]);
    EXPECT_EQ(camera->sParentMapName, "Hall");
    const QImage shown = dlg.Canvas()->grab().toImage();
    int x = static_cast<int>(camera->x), y = static_cast<int>(camera->y);
    dlg.Canvas()->MapToCanvas(x, y);
    EXPECT_NEAR(x, 200 - dlg.Icon(1).width() / 2, 1);
    EXPECT_NEAR(y, 140 - dlg.Icon(1).height() / 2, 1);
    const QImage icon = dlg.Icon(1).convertToFormat(QImage::Format_ARGB32);
    const QPoint body(9, 11);  // inside the camera's body
    ASSERT_EQ(qAlpha(icon.pixel(body)), 255);
    EXPECT_TRUE(emaptest::Near(shown.pixel(x + body.x(), y + body.y()), icon.pixel(body)))
        << std::hex << shown.pixel(x + body.x(), y + body.y()) << " for " << icon.pixel(body);

    QTest::mouseClick(dlg.Button("Upload"), Qt::LeftButton);
    EXPECT_FALSE(dlg.m_bEditMode);
    EXPECT_TRUE(ui.Calls().empty()) << testing::PrintToString(ui.Calls());
    dlg.SetServer(-1, -1);
  }
  SetInstanceServerMgr(44, nullptr);

  // Another viewer finds both maps and the camera; the default pictures
  // stay on the recorder.
  CRemoteServerMgr other;
  Login(other, "localhost");
  CEMapFiles second(other);
  ASSERT_TRUE(second.SyncEMap(1));
  ASSERT_TRUE(second.LoadEMap(1));
  ASSERT_EQ(second.List().size(), 3u);
  EXPECT_EQ(second.List()[0]->sMapImageFileName, second.StoreFolder(1) + "emap.jpg");
  EXPECT_EQ(second.List()[2]->DeviceID, cameras[0]);
  EXPECT_EQ(second.List()[2]->sParentMapName, "Hall");
  EXPECT_EQ(emaptest::ReadBytes(second.StoreFolder(1) + "hall.jpg"), emaptest::ReadBytes(picture));
  for (int i = 1; i <= kEMapIconCount; ++i) EXPECT_TRUE(std::filesystem::exists(emap + Icon(i))) << Icon(i);
  std::error_code ec;
  std::filesystem::remove_all(store, ec);
  std::filesystem::remove_all(second.StoreFolder(1), ec);
}
