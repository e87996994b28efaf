// The intelligent search tool over recordings of made-up scenes: which
// controls each detector offers, the short window of "Stop when found",
// each detector keeping its own settings, the errors of a search without
// its zone or object size, and hits listed, one double-clicked mid-search.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>

#include "Replon/search/InteSearchDlg.h"
#include "Replon/tests/export/RecordedClip.h"
#include "clientkit/tests/support/QtApp.h"
#include "clientkit/tests/support/RecordingUiServices.h"

namespace {

using replon::CInteSearchDlg;
using replon::DetectRect;

// The viewer's video window as the tool sees it: 320 x 240, its regions
// kept as given.
class CCanvas : public replon::IInteSearchCanvas {
 public:
  // Only records the request, so a test can read from drawing whether the tool currently lets the
  // user draw.
  void SetRegionDrawing(int draw, int kind) override {
    drawing = draw;
    this->kind = kind;
  }
  // Hands out the zones a test placed directly in the member, as if the user had drawn them, and
  // returns their count.
  int GetRegionRects(std::vector<DetectRect>& out) const override {
    out = zones;
    return static_cast<int>(zones.size());
  }
  void SetRegionRects(const std::vector<DetectRect>& rects) override { zones = rects; }
  void GetDrawRect(DetectRect& rect) const override { rect = object; }
  void SetDrawRect(const DetectRect& rect) override { object = rect; }
  void ClearRegion() override { zones.clear(); }
  void ClearDrawRect() override { object = DetectRect(); }
  void EnableRegionEditing(bool on) override { editing = on; }
  bool RegionEditingEnabled() const override { return editing; }
  // The client size equals the search picture size set in the fixture, so zone coordinates mean
  // the same in both.
  int ClientWidth() const override { return 320; }
  int ClientHeight() const override { return 240; }
  void Repaint() override {}

  int drawing = 0, kind = 0;
  bool editing = false;
  std::vector<DetectRect> zones;
  DetectRect object;
};

template <class T>
T* Control(QWidget& dlg, int id) {
  // The dialog's controls carry their numeric id as object name. A wrong id or a wrong widget type
  // gives null, which the callers dereference unchecked.
  return dlg.findChild<T*>(QString::number(id));
}

class InteSearchTest : public playertest::PlayerTest {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    m_player->SetSearchPictureSize(320, 240);
    m_dlg.reset(new CInteSearchDlg);
    m_dlg->SetEngine(m_player.get());
    m_dlg->SetCanvas(&m_canvas);
    // Mirrors what the viewer would be told about the start and end of a search.
    m_dlg->m_onSearching = [this](bool on) { m_viewerSearching = on; };
    m_dlg->show();
    m_dlg->SetActive(true);
  }
  // An 8 s scene on channel 0 in search mode; a black picture from 4 s on.
  void OpenOcclusionScene() {
    const auto packets = exporttest::RecordedClip(
        m_root.Dir(), "testsrc2=s=320x240:r=25,drawbox=color=black:t=fill:enable='gte(t,4)'", 8);
    // Eight seconds at 25 pictures a second is 200 pictures; a much shorter clip means the
    // recording failed, and the test stops here.
    ASSERT_GT(packets.size(), 190u);
    // The detectors judge picture content, so the clip needs the real decoder.
    m_player->SetDecoderFactory(replon::CH264Player::CreateDecoder);
    Attach(0, WriteFile("scene.264", packets), 8000);
    // Leaves the player paused in search mode with the recording opened. Play and Pause each get a
    // Tick, so the engine handles one before the other is requested.
    m_player->SetPlayMode(1);
    m_player->Play();
    Tick();
    m_player->Pause();
    Tick();
  }
  // Looks the detector up by its stored type, since its position depends on which detectors are
  // allowed. An unlisted type gives -1, which clears the selection.
  void Select(int type) { m_dlg->Detectors()->setCurrentIndex(m_dlg->Detectors()->findData(type)); }

  clienttest::CRecordingUiServices m_ui;
  CCanvas m_canvas;
  std::unique_ptr<CInteSearchDlg> m_dlg;
  bool m_viewerSearching = true;
};

// The motion, foreign object and missing object detectors work on zones; focus loss and occlusion
// take the whole picture, so the zone controls and region editing go off for them.
TEST_F(InteSearchTest, EachDetectorOffersItsControls) {
  EXPECT_EQ(5, m_dlg->Detectors()->count());
  EXPECT_EQ("General Motion", m_dlg->Detectors()->itemText(0).toStdString());
  const struct {
    int type;
    bool zones, drawRegion;
  } cases[] = {{replon::kEventMotion, true, true},
               {replon::kEventForeign, true, true},
               {replon::kEventMissing, true, true},
               {replon::kEventFocusLost, false, false},
               {replon::kEventOcclusion, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Select(c.type);
    EXPECT_EQ(c.zones, Control<QPushButton>(*m_dlg, CInteSearchDlg::kIdClearRegions)->isEnabled());
    EXPECT_EQ(c.zones, Control<QPushButton>(*m_dlg, CInteSearchDlg::kIdAll)->isEnabled());
    EXPECT_EQ(c.zones, Control<QRadioButton>(*m_dlg, CInteSearchDlg::kIdZoneKind)->isEnabled());
    EXPECT_EQ(c.zones, Control<QRadioButton>(*m_dlg, CInteSearchDlg::kIdObjectKind)->isEnabled());
    EXPECT_EQ(c.zones, m_canvas.editing);
    EXPECT_EQ(c.drawRegion, m_dlg->DrawRegion()->isEnabled());
    EXPECT_TRUE(m_dlg->Sensitivity()->isEnabled());
    // No search is running, so there is nothing to stop.
    EXPECT_FALSE(Control<QPushButton>(*m_dlg, CInteSearchDlg::kIdStop)->isEnabled());
  }
  // A detector the instance does not allow is not listed.
  CInteSearchDlg other;
  other.SetEngine(m_player.get());
  // 0x1F has one bit for each of the five detectors; clearing one leaves four in the list.
  other.SetAllowedDetectors(0x1F & ~(1u << replon::kEventForeign));
  other.show();
  EXPECT_EQ(4, other.Detectors()->count());
  EXPECT_EQ(-1, other.Detectors()->findData(replon::kEventForeign));
}

TEST_F(InteSearchTest, StopWhenFoundShrinksTheWindow) {
  // The option is on at the start, so the window opens short. Clearing it gives the full height,
  // and setting it again must return to exactly the short one.
  ASSERT_TRUE(m_dlg->StopWhenFound()->isChecked());
  ASSERT_LT(m_dlg->ShortHeight(), m_dlg->FullHeight());
  EXPECT_EQ(m_dlg->ShortHeight(), m_dlg->height());
  m_dlg->StopWhenFound()->click();
  EXPECT_EQ(m_dlg->FullHeight(), m_dlg->height());
  m_dlg->StopWhenFound()->click();
  EXPECT_EQ(m_dlg->ShortHeight(), m_dlg->height());
}

TEST_F(InteSearchTest, SwitchingDetectorsKeepsEachOnesSettings) {
  OpenOcclusionScene();
  Select(replon::kEventMotion);
  // Zones and object size live on the canvas, not in the dialog, so switching detectors has to
  // save them from there and load the next detector's in their place.
  m_canvas.zones = {{20, 20, 120, 100}, {200, 40, 300, 200}};
  m_canvas.object = {10, 10, 40, 50};
  m_dlg->Sensitivity()->setValue(4);
  m_dlg->Interval()->setValue(1);
  Select(replon::kEventMissing);
  EXPECT_TRUE(m_canvas.zones.empty());  // the missing-object detector's own: none yet
  EXPECT_TRUE(m_canvas.object.Empty());
  // Both sliders start at 2, so the motion detector's 4 and 1 have not leaked into this one.
  EXPECT_EQ(2, m_dlg->Sensitivity()->value());
  EXPECT_EQ(2, m_dlg->Interval()->value());
  m_canvas.zones = {{0, 0, 160, 120}};
  m_dlg->Sensitivity()->setValue(0);
  Select(replon::kEventMotion);
  EXPECT_EQ((std::vector<DetectRect>{{20, 20, 120, 100}, {200, 40, 300, 200}}), m_canvas.zones);
  EXPECT_EQ((DetectRect{10, 10, 40, 50}), m_canvas.object);
  EXPECT_EQ(4, m_dlg->Sensitivity()->value());
  EXPECT_EQ(1, m_dlg->Interval()->value());
  Select(replon::kEventMissing);
  EXPECT_EQ((std::vector<DetectRect>{{0, 0, 160, 120}}), m_canvas.zones);
  EXPECT_EQ(0, m_dlg->Sensitivity()->value());
  // A new recording puts every detector back.
  m_dlg->ResetDetectors();
  Select(replon::kEventMotion);
  EXPECT_TRUE(m_canvas.zones.empty());
  EXPECT_EQ(2, m_dlg->Sensitivity()->value());
}

TEST_F(InteSearchTest, ASearchWithoutItsZoneOrObjectSizeShowsItsError) {
  OpenOcclusionScene();
  Select(replon::kEventMotion);
  // Zone and object size are both missing, but only the zone is reported, so it is checked first.
  // The second search has a zone and gets as far as the object size.
  m_dlg->OnSearch();
  m_canvas.zones = {{0, 0, 160, 120}};
  m_dlg->OnSearch();
  Tick();
  EXPECT_FALSE(m_player->IsFastSearching());
  EXPECT_FALSE(m_dlg->Searching());
  EXPECT_EQ((std::vector<std::string>{
                "MessageBox|Error|No alarm region is defined. Fast search operation is not allowed.|16",
                "MessageBox|Error|Object size is not defined. Fast search operation is not allowed.|16"}),
            m_ui.Calls());
  // A detector without zones searches the whole picture.
  Select(replon::kEventOcclusion);
  m_canvas.zones.clear();
  m_dlg->OnSearch();
  Tick();
  EXPECT_TRUE(m_player->IsFastSearching());
  // Still the two boxes from before: this search started without a complaint.
  EXPECT_EQ(2u, m_ui.Calls().size());
}

TEST_F(InteSearchTest, HitsAreListedAndADoubleClickStopsAndSeeks) {
  OpenOcclusionScene();
  Select(replon::kEventOcclusion);
  // With the option on, the search would end at the first hit, and there would be none left
  // running to double-click into.
  m_dlg->StopWhenFound()->click();  // keep searching after a hit
  m_dlg->OnSearch();
  Tick();
  EXPECT_TRUE(m_dlg->Searching());
  EXPECT_TRUE(m_viewerSearching);
  EXPECT_EQ(0, m_canvas.drawing);  // no drawing while searching
  EXPECT_FALSE(m_dlg->Detectors()->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*m_dlg, CInteSearchDlg::kIdStop)->isEnabled());
  // Runs until three hits are listed or the search ends. The limit of 5000 turns a stuck search
  // into a failed assertion instead of an endless loop, and processEvents lets the dialog handle
  // its queued events.
  for (int i = 0; i < 5000 && m_dlg->Results()->topLevelItemCount() < 3 && m_player->IsFastSearching(); ++i) {
    Tick();
    QApplication::processEvents();
  }
  ASSERT_GE(m_dlg->Results()->topLevelItemCount(), 3);
  // The double click below must interrupt a search, so one that has already ended would prove
  // nothing.
  ASSERT_TRUE(m_player->IsFastSearching());
  // The row keeps its time in milliseconds as user data, separate from the displayed text.
  const int hit = m_dlg->Results()->topLevelItem(0)->data(0, Qt::UserRole).toInt();
  EXPECT_GE(hit, 2000);  // listed 2 s before the picture at 4 s
  // The black picture starts at 4000 ms. Less the two seconds of lead that is 2000, and the upper
  // bound allows one second for the detector to react.
  EXPECT_LE(hit, 3000);
  EXPECT_EQ(20u, m_dlg->Results()->topLevelItem(0)->text(0).toStdString().size());

  m_dlg->OnResultDoubleClick(0);
  Tick();
  EXPECT_FALSE(m_player->IsFastSearching());
  EXPECT_FALSE(m_dlg->Searching());
  EXPECT_FALSE(m_viewerSearching);
  EXPECT_TRUE(m_dlg->Detectors()->isEnabled());
  // Drawing stays off after a double click, unlike after a search that the engine ended itself.
  EXPECT_EQ(0, m_canvas.drawing);
  // The seek lands near the listed time, not necessarily on it, so 100 ms of difference are
  // accepted.
  EXPECT_NEAR(hit, m_player->GetPlayTime(), 100);
  // The timer sees no change it did not make.
  m_dlg->OnTimer();
  EXPECT_FALSE(m_dlg->Searching());
  m_dlg->OnClearResults();
  EXPECT_EQ(0, m_dlg->Results()->topLevelItemCount());
}

TEST_F(InteSearchTest, TheTimerFollowsASearchTheEngineEnds) {
  OpenOcclusionScene();
  Select(replon::kEventOcclusion);
  ASSERT_TRUE(m_dlg->StopWhenFound()->isChecked());
  m_dlg->OnSearch();
  Tick();
  for (int i = 0; i < 5000 && m_player->IsFastSearching(); ++i) Tick();
  ASSERT_FALSE(m_player->IsFastSearching());
  // The engine has stopped, but the dialog learns of it only by polling, so it still counts as
  // searching until OnTimer runs.
  EXPECT_TRUE(m_dlg->Searching());
  m_dlg->OnTimer();
  EXPECT_FALSE(m_dlg->Searching());
  EXPECT_EQ(1, m_canvas.drawing);  // drawing comes back, as it was before
  // Closing during a search stops it and hands the viewer back.
  int closed = 0;
  m_dlg->m_onClose = [&] { ++closed; };
  // Goes back to the start, so the new search has the four seconds before the black picture ahead
  // of it and is still running when the window closes.
  m_player->Seek(0, TRUE);
  m_dlg->OnSearch();
  Tick();
  ASSERT_TRUE(m_player->IsFastSearching());
  // Closing has to stop the engine's search, hide the window and report the close exactly once.
  m_dlg->close();
  Tick();
  EXPECT_FALSE(m_player->IsFastSearching());
  EXPECT_FALSE(m_dlg->isVisible());
  EXPECT_EQ(1, closed);
  m_dlg->OnTimer();  // inactive: the engine's state is no longer followed
  EXPECT_FALSE(m_dlg->Searching());
}

}  // namespace
