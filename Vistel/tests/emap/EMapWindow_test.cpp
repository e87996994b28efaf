// The e-map window and its editing through QTest: the default root map,
// placing a camera twice and its alarm, picture names in the store, map
// deletion, rotation, the map limit, the map dialog's checks and leaving
// edit mode with unsaved changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <fstream>

#include "clientkit/res/InitialFile.h"
#include "support/TempFolder.h"

#include "EMapTestSupport.h"
#include "Vistel/emap/EMapDeviceTree.h"
#include "Vistel/model/ModelText.h"

using namespace emaptest;
using namespace vistel;
using clienttest::CScriptedQvspPeer;
using clienttest::QvspReplyHead;

namespace {

// A success reply with no headers and no body, enough for a request whose answer is judged by its
// status alone. The scripted peer hands out pushed replies, so a test pushes one for each request
// it expects to succeed.
const std::string kOk = QvspReplyHead("QVSP/1.0 200 OK", {});

}  // namespace

// The fixture has no peer and its list starts empty, so the root found after Open was made by the
// window itself. Making it counts as a change: m_bModified is set and Upload is enabled before the
// user has edited anything.
TEST(EMapWindow, EmptyEMapCreatesTheRootMap) {
  CEMapWindowFixture f;
  f.Open();
  ASSERT_EQ(f.List().size(), 1u);
  const EMapIndicator& root = *f.List()[0];
  EXPECT_TRUE(root.bMap && root.bMapRoot);
  EXPECT_EQ(root.sMapName, "Map");
  EXPECT_EQ(root.sMapImageFileName, f.folder + "emap.jpg");
  EXPECT_EQ(root.DeviceID, -1);
  EXPECT_TRUE(f.dlg->m_bModified);
  EXPECT_TRUE(f.dlg->Button("Upload")->isEnabled());
  EXPECT_EQ(f.dlg->Tree()->topLevelItem(0)->text(0), "Map");
  EXPECT_EQ(f.dlg->m_pCurMap, f.List()[0].get());
}

TEST(EMapWindow, MissingIconsCostOneLogLineAndUpIsFetched) {
  CScriptedQvspPeer peer;
  CEMapWindowFixture f(&peer);
  // Read before the file is removed, because these bytes serve twice: as the body of the peer's
  // reply and as the expected content of the fetched file.
  const std::string up = ReadBytes(f.folder + "indicator8.tif");
  std::filesystem::remove(f.folder + "indicator3.tif");
  std::filesystem::remove(f.folder + "indicator8.tif");
  std::filesystem::remove(f.folder + "indicator10.tif");
  // Queued before Open, since the window asks for the missing icon while it opens. Content-Length
  // has to match the body that follows the head.
  peer.Push(QvspReplyHead("QVSP/1.0 200 OK", {"Content-Length: " + std::to_string(up.size())}) + up);
  testing::internal::CaptureStderr();
  f.Open();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(f.ui.Calls().empty()) << "no box: " << testing::PrintToString(f.ui.Calls());
  size_t lines = 0;
  // Counts each "e-map:" prefix rather than line ends, so two separate messages would give 2. The
  // search resumes at at + 1, which keeps it from finding the same place again.
  for (size_t at = log.find("e-map:"); at != std::string::npos; at = log.find("e-map:", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << log;
  // Both absent icons share one message, in number order. indicator8.tif was missing too but is
  // not named, because the recorder supplied it.
  EXPECT_NE(log.find("e-map: indicator3.tif, indicator10.tif not found in " + f.folder + "; not drawn\n"),
            std::string::npos)
      << log;
  // One request is expected although three icons were missing: numbers 3 and 10 are reported in
  // the log and not asked for.
  const auto sent = peer.Wait(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].bytes.find("EMap-FileName: indicator8.tif\r\n"), std::string::npos);
  EXPECT_FALSE(f.dlg->Icon(8).isNull()) << "the \"Up\" icon is fetched from the recorder";
  EXPECT_EQ(ReadBytes(f.folder + "indicator8.tif"), up);
  EXPECT_TRUE(f.dlg->Icon(3).isNull());
}

// Follows one camera with two indicators from the drag in the tree to the alarm. Both records must
// take the state, while the selection goes to the first of them in list order. Camera 10002 is
// known to the recorder but never placed, so it checks that HasIndicator looks at the records and
// not at the cameras.
TEST(EMapWindow, CameraPlacedTwiceAlarmActivatesBothAndJumps) {
  CEMapWindowFixture f(nullptr, {10001, 10002});
  AddMap(f.List(), "Map", "", WritePicture(f.folder + "root.jpg", 774, 281));
  EMapIndicator* floor = AddMap(f.List(), "Floor2", "Map", WritePicture(f.folder + "floor2.jpg", 400, 300));
  f.Open();
  // One pixel inside the corner of ModeRect is enough to hit the mode switch. The window opens in
  // browse mode, and the drags below need edit mode.
  f.Click(QPoint(f.Canvas().ModeRect().left + 1, f.Canvas().ModeRect().top + 1));
  ASSERT_TRUE(f.dlg->m_bEditMode);
  // The drop files its record under the map shown at that moment, so Floor2 must be current before
  // the drags. The item is read from the record after Open, when the tree has been filled.
  f.dlg->ChooseItem(static_cast<QTreeWidgetItem*>(floor->hTreeItem));
  ASSERT_EQ(f.dlg->m_pCurMap, floor);
  DragDevice(*f.dlg, 10001, QPoint(100, 100));
  DragDevice(*f.dlg, 10001, QPoint(200, 150));
  DragDevice(*f.dlg, 10001, QPoint(200, 5));  // above the picture: nothing
  // Plain pointers into the list, which keeps ownership. They are gathered in list order, and the
  // check on m_pSelected further down relies on placed[0] being the earlier record.
  std::vector<EMapIndicator*> placed;
  for (const auto& r : f.List())
    if (r->DeviceID == 10001) placed.push_back(r.get());
  ASSERT_EQ(placed.size(), 2u);
  for (EMapIndicator* r : placed) EXPECT_EQ(r->sParentMapName, "Floor2");
  EXPECT_NE(placed[0]->x, placed[1]->x);

  std::vector<std::pair<int, int>> previews;
  f.dlg->m_fnPreview = [&](int server, int device) { previews.push_back({server, device}); };
  // BoxOf gives the place of the icon box, and the camera icon is 16 pixels wide and high, so
  // adding 8 to both coordinates clicks its middle.
  f.Click(f.BoxOf(placed[1]) + QPoint(8, 8));
  ASSERT_FALSE(previews.empty());
  EXPECT_EQ(previews.back(), std::make_pair(1, 10001)) << "the preview is told the selected camera";
  // The callback holds a reference to the local previews, which is destroyed before the fixture
  // and its window. Clearing it here also keeps the alarm's selection below from being recorded.
  f.dlg->m_fnPreview = nullptr;
  // Moves back to the root first, so that finding Floor2 current after the alarm proves a jump and
  // not just the map left from before.
  f.dlg->GoUp();
  ASSERT_EQ(f.dlg->m_pCurMap, f.List()[0].get());
  f.dlg->m_bJumpToAlarm = 1;
  f.dlg->OnDeviceStateChanged(10001, 1);
  EXPECT_EQ(placed[0]->state, 1);
  EXPECT_EQ(placed[1]->state, 1);
  EXPECT_EQ(f.dlg->m_pCurMap, floor) << "the alarm jumps to their map";
  EXPECT_EQ(f.dlg->m_pSelected, placed[0]);
  f.dlg->OnDeviceStateChanged(10001, 0);
  EXPECT_EQ(placed[1]->state, 0);
  EXPECT_TRUE(f.dlg->HasIndicator(10001));
  EXPECT_FALSE(f.dlg->HasIndicator(10002));
}

TEST(EMapWindow, ImportedPictureNames) {
  CScriptedQvspPeer peer;
  CEMapWindowFixture f(&peer);
  AddMap(f.List(), "Map", "", WritePicture(f.folder + "root.jpg", 387, 281));
  f.Open();
  clienttest::CTempFolder pictures("emap-pictures");
  // The cases share one store folder and depend on their order. "my floor.jpg" contains a space
  // and gets a name of digits. "plain_1(a)-<b>.jpg" is kept the first time; the second time that
  // name is already in the store, so a 1 is put in front.
  struct Case {
    const char* chosen;
    std::string stored;  // "" : the millisecond clock's digits and the extension
  } cases[] = {
      {"my floor.jpg", ""},
      {"plain_1(a)-<b>.jpg", "plain_1(a)-<b>.jpg"},
      {"plain_1(a)-<b>.jpg", "1plain_1(a)-<b>.jpg"},
      {"NoExtension", "NoExtension"},
  };
  int uploads = 0;
  for (const Case& c : cases) {
    // WritePicture names the JPEG format itself, so the file without an extension is still written
    // as a picture.
    const std::string source = WritePicture(pictures.Path() + "/" + c.chosen, 10, 10);
    peer.Push(kOk);
    EMapIndicator r;
    r.bMap = 1;
    r.sMapImageFileName = source;
    f.dlg->ImportMapImage(&r);
    ++uploads;
    // The stored path begins with the folder, whose text ends in its separator, so cutting that
    // many characters leaves the bare file name.
    const std::string name = r.sMapImageFileName.substr(f.folder.size());
    // The exact digits depend on the clock, so only the form is checked. A name longer than 4
    // characters guarantees at least one digit before ".jpg" and keeps size() - 4 from wrapping
    // below zero.
    if (c.stored.empty()) {
      EXPECT_EQ(name.size() > 4 && name.substr(name.size() - 4) == ".jpg" &&
                    name.substr(0, name.size() - 4).find_first_not_of("0123456789") == std::string::npos,
                true)
          << name;
    } else {
      EXPECT_EQ(name, c.stored);
    }
    EXPECT_TRUE(std::filesystem::exists(r.sMapImageFileName));
    // Each copy is noted for removal at the moment it is made, so discarding the edit can take it
    // out of the store again.
    EXPECT_EQ(f.dlg->m_vDeleteOnDiscard.back(), r.sMapImageFileName);
  }
  const auto sent = peer.Wait(uploads);
  ASSERT_EQ(sent.size(), static_cast<size_t>(uploads));
  // Requests arrive in the order of the cases, so sent[1] belongs to the first "plain_1" import.
  // The header carries the bare name, without the store folder.
  EXPECT_NE(sent[1].bytes.find("File-Name: plain_1(a)-<b>.jpg\r\n"), std::string::npos);
  EXPECT_FALSE(Called(f.ui, "Fail to upload"));

  // Discarding removes the copies again.
  ASSERT_TRUE(std::filesystem::exists(f.folder + "1plain_1(a)-<b>.jpg"));
  // The stream is a temporary, so the file is closed and its text written out at the end of this
  // statement, before ReloadEMap runs.
  std::ofstream(f.folder + "EMap.ini") << "[EMap]\nIndicatorCount=0\n";
  f.dlg->ReloadEMap();
  EXPECT_FALSE(std::filesystem::exists(f.folder + "1plain_1(a)-<b>.jpg"));
}

// The maps form a chain, Map over A over B, with the same camera placed once on each. Deleting A
// must therefore reach B through its parent name and take the camera records on both, but leave
// the one on the root.
TEST(EMapWindow, DeletingAMapTakesItsSubMapsAndRotationWraps) {
  CEMapWindowFixture f;
  EMapIndicator* root = AddMap(f.List(), "Map", "", WritePicture(f.folder + "root.jpg", 387, 281));
  EMapIndicator* a = AddMap(f.List(), "A", "Map", WritePicture(f.folder + "a.jpg", 387, 281));
  EMapIndicator* b = AddMap(f.List(), "B", "A", WritePicture(f.folder + "b.jpg", 387, 281));
  AddRecord(f.List(), 10001, "B", 50, 50);
  EMapIndicator* cam = AddRecord(f.List(), 10001, "Map", 60, 60);
  AddRecord(f.List(), 10001, "A", 70, 70);
  f.Open();
  f.Click(QPoint(f.Canvas().ModeRect().left + 1, f.Canvas().ModeRect().top + 1));
  ASSERT_TRUE(f.dlg->m_bEditMode);

  f.dlg->SelectIndicator(cam);
  QPushButton* rotate = f.dlg->Button("Rotate");
  ASSERT_TRUE(rotate->isEnabled());
  QTest::mouseClick(rotate, Qt::LeftButton);
  EXPECT_EQ(cam->direction, 45);
  // Seven more turns after the first make eight: 8 x 45 = 360, which must be stored as 0 and not
  // as 360.
  for (int i = 0; i < 7; ++i) QTest::mouseClick(rotate, Qt::LeftButton);
  EXPECT_EQ(cam->direction, 0) << "eight turns come round";
  f.dlg->SelectIndicator(a);
  EXPECT_FALSE(rotate->isEnabled()) << "maps do not turn";

  // Shows B while A is the selected record, so the delete removes the map on view as well, though
  // it was not the one selected. The window then has to find another current map, or m_pCurMap
  // would point at a freed record.
  f.dlg->ChooseItem(static_cast<QTreeWidgetItem*>(b->hTreeItem));
  ASSERT_EQ(f.dlg->m_pCurMap, b);
  f.dlg->SelectIndicator(a);
  QTest::mouseClick(f.dlg->Button("Delete"), Qt::LeftButton);
  std::vector<std::string> left;
  for (const auto& r : f.List()) left.push_back(r->bMap ? r->sMapName : std::to_string(r->DeviceID));
  EXPECT_EQ(left, (std::vector<std::string>{"Map", "10001"}));
  EXPECT_EQ(f.dlg->m_pCurMap, root) << "the shown sub-map went: its parent shows";
  // The order shows that sub-maps are taken before their parent: b.jpg comes ahead of a.jpg.
  EXPECT_EQ(f.dlg->m_vDeleteOnCommit, (std::vector<std::string>{f.folder + "b.jpg", f.folder + "a.jpg"}));
  EXPECT_EQ(f.dlg->Tree()->topLevelItem(0)->childCount(), 0);
}

// Parents are linked by name, so a map called "Map" whose parent is "Map" looks like its own
// child, and its twin looks like a child too. A delete that followed names without regard to
// records already visited would not end. Both sub-maps go, and the root stays because its parent
// name is empty.
TEST(EMapWindow, MapsOfOneNameDoNotLoop) {
  CEMapWindowFixture f;
  AddMap(f.List(), "Map", "", WritePicture(f.folder + "root.jpg", 387, 281));
  AddMap(f.List(), "Map", "Map", "");
  AddMap(f.List(), "Map", "Map", "");
  f.Open();
  f.Click(QPoint(f.Canvas().ModeRect().left + 1, f.Canvas().ModeRect().top + 1));
  f.dlg->SelectIndicator(f.List()[1].get());
  f.dlg->OnDelete();
  EXPECT_EQ(f.List().size(), 1u);
}

TEST(EMapWindow, TenMapsDisableAddMap) {
  CEMapWindowFixture f;
  AddMap(f.List(), "Map", "", WritePicture(f.folder + "root.jpg", 387, 281));
  // Eight sub-maps, M1 to M8, and the root make nine, one below the number at which AddMap is
  // switched off.
  for (int i = 1; i < 9; ++i) AddMap(f.List(), "M" + std::to_string(i), "Map", "");
  f.Open();
  f.Click(QPoint(f.Canvas().ModeRect().left + 1, f.Canvas().ModeRect().top + 1));
  f.dlg->SelectIndicator(f.List()[0].get());
  EXPECT_TRUE(f.dlg->Button("AddMap")->isEnabled()) << "nine maps";
  AddMap(f.List(), "M9", "Map", "");
  // M9 was put straight into the list, which does not tell the window. Selecting the root again
  // makes it work out the button states with ten maps.
  f.dlg->SelectIndicator(f.List()[0].get());
  EXPECT_FALSE(f.dlg->Button("AddMap")->isEnabled()) << "ten maps";
}

TEST(EMapWindow, MapDialogChecks) {
  CScriptedQvspPeer peer;
  CEMapWindowFixture f(&peer);
  AddMap(f.List(), "Map", "", WritePicture(f.folder + "root.jpg", 387, 281));
  AddMap(f.List(), "Taken", "Map", "");
  f.Open();
  f.Click(QPoint(f.Canvas().ModeRect().left + 1, f.Canvas().ModeRect().top + 1));
  f.dlg->SelectIndicator(f.List()[0].get());
  clienttest::CTempFolder dir("emap-dialog");
  const std::string good = WritePicture(dir.Path() + "/good.jpg", 20, 20);
  const std::string big = dir.Path() + "/big.jpg";
  // One byte over the limit: 500 x 1024 = 512000. The edge file below has exactly 512000 bytes and
  // must pass. Both hold only the letter x, so the dialog's check concerns the size and not
  // whether the file is a picture.
  std::ofstream(big, std::ios::binary) << std::string(512001, 'x');
  const std::string edge = dir.Path() + "/edge.jpg";
  std::ofstream(edge, std::ios::binary) << std::string(512000, 'x');
  struct Case {
    std::string picture, name, message;  // message "": none, and the dialog stays
    bool accepted;
  } cases[] = {
      {"", "New", "Map Image File and Map Name can't be empty.", false},
      {good, "", "Map Image File and Map Name can't be empty.", false},
      {dir.Path() + "/none.jpg", "New", "Open Image File: " + dir.Path() + "/none.jpg failed.", false},
      {big, "New", "Maximum file size is 500KB.", false},
      {good, "Taken", "", false},
      {edge, "Edge", "", true},
  };
  // Each case gets a new dialog that is never executed. OnInitDialog and accept are called
  // directly, so no nested event loop runs, and a refused accept leaves result() at its initial
  // Rejected.
  for (const Case& c : cases) {
    CEMapAddMap dlg(f.List());
    dlg.OnInitDialog();
    dlg.m_pImageEdit->setText(QString::fromStdString(c.picture));
    dlg.m_pNameEdit->setText(QString::fromStdString(c.name));
    // The recorded calls pile up over the cases, so the count before accept is what shows whether
    // this case added a message box.
    const size_t before = f.ui.Calls().size();
    dlg.accept();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted) << c.name;
    const auto calls = f.ui.Calls();
    if (c.message.empty()) {
      EXPECT_EQ(calls.size(), before) << c.name;
    } else {
      ASSERT_EQ(calls.size(), before + 1) << c.name;
      EXPECT_NE(calls.back().find("|Error|" + c.message + "|"), std::string::npos) << calls.back();
    }
  }

  // "Add Map" through the dialog: the new map is current, its picture in
  // the store and on the recorder.
  peer.Push(kOk);
  // Has to be set up before the click on AddMap. That click does not return until the dialog
  // closes, so the fields are filled and OK is pressed by a timer that fires inside the dialog's
  // own loop.
  OnMapDialog([&](CEMapAddMap& d) {
    d.m_pImageEdit->setText(QString::fromStdString(good));
    d.m_pNameEdit->setText("Floor3");
    QTest::mouseClick(d.findChild<QPushButton*>("OK"), Qt::LeftButton);
  });
  QTest::mouseClick(f.dlg->Button("AddMap"), Qt::LeftButton);
  ASSERT_NE(f.dlg->m_pCurMap, nullptr);
  EXPECT_EQ(f.dlg->m_pCurMap->sMapName, "Floor3");
  EXPECT_EQ(f.dlg->m_pCurMap->sParentMapName, "Map");
  // No file called good.jpg was in the store yet, so the copy keeps its name. The record points at
  // the copy and not at the picture the user chose.
  EXPECT_EQ(f.dlg->m_pCurMap->sMapImageFileName, f.folder + "good.jpg");
  EXPECT_EQ(peer.Wait(1).size(), 1u);
}

// Tries the three ways out in turn with the same unsaved rotation: Cancel, Yes with an upload that
// fails, and Yes with one that succeeds. The first two must leave edit mode and the change as they
// were, since the next step depends on them.
TEST(EMapWindow, LeavingEditModeAsksAndCancelKeepsTheChanges) {
  CScriptedQvspPeer peer;
  CEMapWindowFixture f(&peer);
  AddMap(f.List(), "Map", "", WritePicture(f.folder + "root.jpg", 387, 281));
  EMapIndicator* cam = AddRecord(f.List(), 10001, "Map", 60, 60);
  f.Open();
  const QPoint mode(f.Canvas().ModeRect().left + 1, f.Canvas().ModeRect().top + 1);
  f.Click(mode);
  f.dlg->SelectIndicator(cam);
  f.dlg->OnRotate();
  ASSERT_TRUE(f.dlg->m_bModified);

  // The answer is queued before the click because the question is asked and answered while the
  // click is being handled.
  f.ui.AnswerMessageBox(clientkit::IDCANCEL);
  f.Click(mode);
  EXPECT_TRUE(f.dlg->m_bEditMode);
  EXPECT_TRUE(f.dlg->m_bModified);
  EXPECT_EQ(cam->direction, 45);
  EXPECT_TRUE(Called(f.ui, "The configuration has changed.\nDo you want to save the changes?"));

  // Yes with a recorder that refuses: the error, and still edit mode.
  peer.Push(QvspReplyHead("QVSP/1.0 500 Internal Server Error", {}));
  f.ui.AnswerMessageBox(clientkit::IDYES);
  f.Click(mode);
  EXPECT_TRUE(f.dlg->m_bEditMode);
  EXPECT_TRUE(Called(f.ui, "|Error|Fail to upload E-map files, please try again.|"));

  peer.Push(kOk);
  f.ui.AnswerMessageBox(clientkit::IDYES);
  f.Click(mode);
  EXPECT_FALSE(f.dlg->m_bEditMode);
  EXPECT_FALSE(f.dlg->m_bModified);
  EXPECT_FALSE(f.dlg->Button("Upload")->isEnabled());
  clientkit::CInitialFile ini(f.folder + "EMap.ini");
  // The root map and the camera make two records. Sections are numbered from 0 in list order, so
  // the camera, added second, is Indicator0001.
  EXPECT_EQ(ini.GetIntValue("IndicatorCount", "EMap", 0), 2);
  EXPECT_EQ(ini.GetValue("direction", "Indicator0001"), "45");
}

TEST(EMapWindow, InfoTextByKindAndLogout) {
  CScriptedQvspPeer peer;
  CEMapWindowFixture f(&peer, {10001}, true,
                       "DeviceCount: 1\r\nDeviceName_0: Box\r\nInputPinCount_0: 1\r\nInputPinID_0_0: 50001\r\n"
                       "InputPinName_0_0: Door\r\n");
  AddMap(f.List(), "Map", "", WritePicture(f.folder + "root.jpg", 387, 281));
  // The pin poller's rounds are answered at once.
  for (int i = 0; i < 50; ++i) peer.Push(QvspReplyHead("QVSP/1.0 500 Internal Server Error", {}));
  f.Open();
  CEMapDeviceTree& tree = *f.dlg->Tree();
  // Reads the text anew at each call, so it reflects the item chosen just before.
  auto info = [&] { return f.dlg->InfoEdit()->toPlainText().toStdString(); };
  f.dlg->ChooseItem(tree.topLevelItem(0));
  EXPECT_EQ(info(), "Map (Map)");
  f.dlg->ChooseItem(tree.topLevelItem(1));
  EXPECT_EQ(info(), "Device (Device)");
  // Device items are looked up by number under the "Device" branch, so the test does not depend on
  // the order in which cameras and pins are inserted.
  f.dlg->ChooseItem(DeviceItem(tree, 10001));
  EXPECT_EQ(info(), "Cam10001 (Camera)\nstate: disconnect");
  f.dlg->ChooseItem(DeviceItem(tree, 50001));
  // The name joins the I/O box and its pin, "Box" and "Door" from the device text given to the
  // fixture.
  EXPECT_EQ(info(), "Box-Door (I/O)\nstate:OFF");

  // The shown recorder logs out and no other is logged in: the window closes.
  f.dlg->OnServerLogout(2);
  EXPECT_TRUE(f.dlg->isVisible()) << "another server";
  // After this call the records are gone, so pointers taken from the list earlier must not be
  // used. The window is hidden but still exists, with -1 as its server.
  f.dlg->OnServerLogout(1);
  EXPECT_FALSE(f.dlg->isVisible());
  EXPECT_EQ(f.dlg->m_nServer, -1);
  EXPECT_TRUE(f.List().empty());
}

TEST(EMapWindow, ContextMenusByPlaceAndMode) {
  CEMapWindowFixture f;
  EMapIndicator* root = AddMap(f.List(), "Map", "", WritePicture(f.folder + "root.jpg", 387, 281));
  EMapIndicator* cam = AddRecord(f.List(), 10001, "Map", 60, 60);
  f.Open();
  // Turns a menu into one string: each action's object name, then + if it is enabled or - if not.
  // A null menu gives "none", so having no menu differs from having an empty one. The menu belongs
  // to the lambda and is destroyed on return, without being shown.
  auto states = [&](QWidget* over, QPoint at) {
    std::string out;
    std::unique_ptr<QMenu> menu = f.dlg->ContextMenu(over, at);
    if (!menu) return std::string("none");
    for (QAction* a : menu->actions()) out += a->objectName().toStdString() + (a->isEnabled() ? "+ " : "- ");
    return out;
  };
  const QPoint onCam = f.BoxOf(cam) + QPoint(8, 8);
  // In browse mode the indicator's menu still appears, but with both actions disabled.
  EXPECT_EQ(states(&f.Canvas(), onCam), "Rotate Indicator- Delete Indicator- ") << "browse mode";
  f.Click(QPoint(f.Canvas().ModeRect().left + 1, f.Canvas().ModeRect().top + 1));
  f.Click(onCam);
  ASSERT_EQ(f.dlg->m_pSelected, cam);
  EXPECT_EQ(states(&f.Canvas(), onCam), "Rotate Indicator+ Delete Indicator+ ");
  f.dlg->SelectIndicator(root);
  // The point is away from the camera icon, so the map's own menu comes. Up and Delete Map are off
  // because the current map is the root. The tree's menu for the same map, checked below, has no
  // Up entry.
  EXPECT_EQ(states(&f.Canvas(), QPoint(200, 200)), "Up- Add Map+ Edit Map+ Delete Map- ");
  CEMapDeviceTree& tree = *f.dlg->Tree();
  const QPoint deviceRoot = tree.visualItemRect(tree.topLevelItem(1)).center();
  EXPECT_EQ(states(tree.viewport(), deviceRoot), "none") << "the \"Device\" item has no menu";
  const QPoint mapItem = tree.visualItemRect(tree.topLevelItem(0)).center();
  EXPECT_EQ(states(tree.viewport(), mapItem), "Add Map+ Edit Map+ Delete Map- ");

  f.dlg->SelectIndicator(cam);
  std::unique_ptr<QMenu> menu = f.dlg->ContextMenu(&f.Canvas(), onCam);
  // The first action is Rotate Indicator. Triggering it directly runs its handler without opening
  // the menu, which would wait for input.
  menu->actions().front()->trigger();
  EXPECT_EQ(cam->direction, 45);
}

TEST(EMapWindow, ArrowsHideAndShowTheSidePanels) {
  CEMapWindowFixture f;
  AddMap(f.List(), "Map", "", WritePicture(f.folder + "root.jpg", 387, 281));
  f.Open();
  f.dlg->move(10, 10);  // inside the offscreen screen of 800 x 600
  // The layout must be settled before the positions are taken, or a late resize would be mistaken
  // for the effect of an arrow.
  f.dlg->layout()->activate();
  QApplication::processEvents();
  const QRect before = f.dlg->geometry();
  // Measured in screen coordinates, because the window's left edge moves when the tree is hidden;
  // a position relative to the window would not show whether the canvas stayed put.
  const int canvasX = f.Canvas().mapToGlobal(QPoint(0, 0)).x();
  auto arrow = [&](const char* name) { return f.dlg->findChild<QToolButton*>(name); };
  QTest::mouseClick(arrow("Arrow1934"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(f.dlg->Tree()->isVisible());
  EXPECT_TRUE(arrow("Arrow1935")->isVisible());
  EXPECT_FALSE(arrow("Arrow1934")->isVisible());
  EXPECT_LT(f.dlg->geometry().width(), before.width());
  EXPECT_EQ(f.dlg->geometry().right(), before.right()) << "the left edge gives the room";
  EXPECT_NEAR(f.Canvas().mapToGlobal(QPoint(0, 0)).x(), canvasX, 12) << "the canvas stays in place";
  QTest::mouseClick(arrow("Arrow1935"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(f.dlg->Tree()->isVisible());
  EXPECT_EQ(f.dlg->geometry().left(), before.left());
  EXPECT_GE(f.dlg->geometry().width(), before.width());

  // A new starting point for the right side: after the tree returns, the window may be wider than
  // it was at first, as the check above allows.
  const QRect shown = f.dlg->geometry();
  QTest::mouseClick(arrow("Arrow1936"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(f.dlg->InfoEdit()->isVisible());
  EXPECT_EQ(f.dlg->geometry().left(), shown.left()) << "the right edge gives the room";
  EXPECT_LT(f.dlg->geometry().width(), shown.width());
  QTest::mouseClick(arrow("Arrow1937"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(f.dlg->InfoEdit()->isVisible());
  EXPECT_TRUE(arrow("Arrow1936")->isVisible());
}

TEST(EMapWindow, PendingDeviceAndAlarmsWithoutTheJump) {
  CEMapWindowFixture f(nullptr, {10001, 10002});
  EMapIndicator* root = AddMap(f.List(), "Map", "", WritePicture(f.folder + "root.jpg", 387, 281));
  AddMap(f.List(), "Sub", "Map", WritePicture(f.folder + "sub.jpg", 387, 281));
  EMapIndicator* onSub = AddRecord(f.List(), 10002, "Sub", 30, 30);
  // The window is not shown here, so the tree's choice must come from filling the tree alone. The
  // device asked for sits on Sub, not on the root.
  f.dlg->SetServer(1, 10002);
  EXPECT_EQ(f.dlg->Tree()->GetCurDevice(), 10002) << "the asked device's item is chosen as it is inserted";
  EXPECT_EQ(f.dlg->m_pSelected, nullptr) << "showing a recorder ends with no selection";
  // Shows the same recorder again with no device asked for, which puts the root on view as the
  // starting point for the alarm.
  f.dlg->SetServer(1, -1);
  EXPECT_EQ(f.dlg->m_pCurMap, root);
  f.dlg->m_bJumpToAlarm = 0;
  f.dlg->OnDeviceStateChanged(10002, 1);
  // The record takes the alarm state even with the jump off and its map not shown; only the change
  // of map depends on m_bJumpToAlarm.
  EXPECT_EQ(onSub->state, 1);
  EXPECT_EQ(f.dlg->m_pCurMap, root) << "no jump unless asked";
  f.dlg->OnDeviceStateChanged(77777, 1);  // no record: nothing
  EXPECT_EQ(f.dlg->m_pCurMap, root);
}

namespace {

// One camera, device 10001 on channel 3, 640 x 480 of grey.
class COneCamera : public IPreviewSource {
 public:
  // The device number doubles as the camera number; -1 means that the device is not a camera of
  // this source.
  int CameraOfDevice(int, int deviceId) override { return deviceId == 10001 ? deviceId : -1; }
  bool IsCameraConnected(int, int) override { return true; }
  int CameraChannel(int, int) override { return 3; }
  int VideoWidth(int) override { return 640; }
  int VideoHeight(int) override { return 480; }
  // Fills the size the caller passes in and leaves it unchanged. The buffer must hold width x
  // height x 3 bytes, which is 921600 for 640 x 480.
  bool Snapshot(int, BYTE* buffer, int& width, int& height) override {
    ++snapshots;
    std::fill(buffer, buffer + width * height * 3, BYTE{0x80});
    return true;
  }
  // Atomic, so the test can read the count whichever thread takes the pictures.
  std::atomic<int> snapshots{0};  // pictures the preview took
};

}  // namespace

// Timer 2 feeds the window's own preview from the source the viewer sets:
// the selected camera's picture, black for a map or with no source.
TEST(EMapWindow, PreviewShowsTheSelectedCameraFromItsSource) {
  CEMapWindowFixture f(nullptr, {10001});
  AddMap(f.List(), "Map", "", WritePicture(f.folder + "root.jpg", 400, 300));
  EMapIndicator* cam = AddRecord(f.List(), 10001, "Map", 0.5f, 0.5f);
  f.Open();
  CEMapVideoPreviewWnd* preview = f.dlg->PreviewWindow();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->parentWidget(), f.dlg->PreviewArea());
  f.dlg->SelectIndicator(cam);
  f.dlg->UpdatePreview();
  EXPECT_EQ(preview->SurfaceWidth(), 0) << "no source yet";

  COneCamera source;
  f.dlg->SetPreviewSource(&source);
  f.dlg->UpdatePreview();
  ASSERT_EQ(preview->SurfaceWidth(), 640);
  // The mask drops the alpha byte. With 0x80 in all three colour bytes the result is 0x808080
  // whichever order the channels are in.
  EXPECT_EQ(preview->Surface().pixel(10, 10) & 0xFFFFFF, 0x808080u);
  f.dlg->SelectIndicator(f.List()[0].get());
  f.dlg->UpdatePreview();
  EXPECT_EQ(preview->SurfaceWidth(), CEMapPreviewFeed::kBlankWidth);
  EXPECT_EQ(preview->Surface().pixel(10, 10) & 0xFFFFFF, 0u) << "a map shows black";
  // source is declared after the fixture and so destroyed before it. The window has to let go of
  // the pointer while the object still exists.
  f.dlg->SetPreviewSource(nullptr);
}

// A camera chosen in the device tree shows in the preview also while it
// has no indicator on the map shown.
TEST(EMapWindow, PreviewShowsTheCameraChosenInTheTreeWithoutAnIndicator) {
  CEMapWindowFixture f(nullptr, {10001});
  AddMap(f.List(), "Map", "", WritePicture(f.folder + "root.jpg", 400, 300));
  f.Open();
  COneCamera source;
  f.dlg->SetPreviewSource(&source);
  QTreeWidgetItem* camera = nullptr;
  for (QTreeWidgetItemIterator it(f.dlg->Tree()); *it != nullptr && camera == nullptr; ++it)
    if (CEMapDeviceTree::ItemDevice(*it) == 10001) camera = *it;
  ASSERT_NE(camera, nullptr);
  f.dlg->ChooseItem(camera);
  f.dlg->UpdatePreview();
  ASSERT_EQ(f.dlg->PreviewWindow()->SurfaceWidth(), 640);
  EXPECT_EQ(f.dlg->PreviewWindow()->Surface().pixel(10, 10) & 0xFFFFFF, 0x808080u);
  f.dlg->SetPreviewSource(nullptr);
}

namespace {

// Wake-ups of the thread's event loop over ms: each return from its wait.
int EventLoopWakes(int ms) {
  QEventLoop loop;
  int wakes = 0;
  // The lambda counts into a local variable, so the connection is dropped before the function
  // returns; the dispatcher lives on and would otherwise call it with a dead reference.
  const QMetaObject::Connection c =
      QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++wakes; });
  // The timer that ends the wait wakes the loop itself, so even an idle thread does not give 0.
  // The callers therefore compare with a small limit.
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(c);
  return wakes;
}

}  // namespace

// Hidden, the window's timers have nothing to do and do not wake the
// thread; shown, timer 2 feeds the preview every 33 ms again.
TEST(EMapWindow, HiddenItsTimersLeaveTheThreadAsleep) {
  CEMapWindowFixture f(nullptr, {10001});
  AddMap(f.List(), "Map", "", WritePicture(f.folder + "root.jpg", 400, 300));
  EMapIndicator* cam = AddRecord(f.List(), 10001, "Map", 0.5f, 0.5f);
  // The source is set while the window has not been shown yet, so a timer that ran regardless
  // would have a camera to take pictures from.
  COneCamera source;
  f.dlg->SetPreviewSource(&source);
  QApplication::processEvents();
  // A 33 ms timer alone would wake it fifteen times in half a second.
  EXPECT_LT(EventLoopWakes(500), 5) << "hidden";
  EXPECT_EQ(source.snapshots.load(), 0) << "hidden";

  // Shown, timer 2 feeds the preview again: pictures keep coming (how many
  // a second depends on the machine's load, so they are waited for).
  f.Open();
  f.dlg->SelectIndicator(cam);
  CEMapVideoPreviewWnd* preview = f.dlg->PreviewWindow();
  ASSERT_NE(preview, nullptr);
  // Waits in steps of 100 ms and stops at eight pictures or after about 10 seconds. Each step runs
  // the event loop, without which the window's timer could not fire.
  for (int waited = 0; source.snapshots.load() < 8 && waited < 10000; waited += 100) EventLoopWakes(100);
  EXPECT_GE(source.snapshots.load(), 8) << "shown";
  // UpdatePreview is not called in this test, so a surface of the camera's width can only come
  // from the window's timer.
  EXPECT_EQ(preview->SurfaceWidth(), 640) << "fed by timer 2 alone";

  f.dlg->hide();
  // Lets events already waiting be handled before the count is taken, so a picture still due from
  // the shown state is not charged to the hidden one.
  QApplication::processEvents();
  const int taken = source.snapshots.load();
  EXPECT_LT(EventLoopWakes(500), 5) << "hidden again";
  EXPECT_EQ(source.snapshots.load(), taken) << "hidden again";
  f.dlg->SetPreviewSource(nullptr);
}
