// The OSD page: the size entry of a stored size, "Auto", the enable rules,
// the colour dialog and the transparency slider, and Apply reaching the
// panes and the file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "Vistel/tests/setup/SetupTestSupport.h"
#include "clientkit/ui/QvColorButton.h"
#include "clientkit/ui/QvFontComboBox.h"

using namespace vistel;
using setuptest::CViewerRig;

namespace {

// The caller owns the page. Each test declares it after the rig, so it is destroyed before the
// viewer it was given as owner. The owner is set before Create, and the page is shown so that the
// tests can click it.
std::unique_ptr<COsdDlg> MakeOsdPage(CViewerRig& r) {
  auto page = std::make_unique<COsdDlg>();
  page->SetOwner(&r.viewer);
  page->Create(nullptr);
  page->show();
  return page;
}

// QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal is
// sent by hand after the index is set. A missing entry fails the assertion, which ends this helper
// but not the test that called it.
void ChooseOsdSize(COsdDlg& page, const char* text) {
  QComboBox* box = page.Look().m_pSize;
  const int at = box->findText(text);
  ASSERT_GE(at, 0) << text;
  box->setCurrentIndex(at);
  emit box->activated(at);
}

}  // namespace

TEST(OsdPage, StoredSizesSelectTheirEntryAndAutoKeepsTheNumber) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  // A stored size need not match the entry shown: 13 shows as 12, 40 comes down to 32 and 5 comes
  // up to 8, while 9 and 32 show as themselves. With autoSize 1 the entry is "Auto" whatever the
  // number.
  const struct {
    int size, autoSize;
    const char* entry;
  } cases[] = {{13, 0, "12"}, {40, 0, "32"}, {5, 0, "8"}, {32, 0, "32"}, {9, 0, "9"}, {14, 1, "Auto"}};
  for (const auto& c : cases) {
    r.viewer.Model().m_osd.fontSize = c.size;
    r.viewer.Model().m_osd.autoFontSize = c.autoSize;
    // A new page for each case, made after the model is written, so the entry comes from the
    // stored values and not from an earlier selection.
    auto page = MakeOsdPage(r);
    EXPECT_EQ(page->Look().m_pSize->currentText().toStdString(), c.entry) << c.size;
  }
  r.viewer.Model().m_osd.fontSize = 14;
  r.viewer.Model().m_osd.autoFontSize = 0;
  auto page = MakeOsdPage(r);
  ChooseOsdSize(*page, "Auto");
  // Applying "Auto" sets the flag alone and the stored 14 survives; applying "20" below clears the
  // flag and replaces the number.
  QTest::mouseClick(page->ApplyButton(), Qt::LeftButton);
  EXPECT_EQ(r.viewer.GetOsdSettings().autoFontSize, 1);
  EXPECT_EQ(r.viewer.GetOsdSettings().fontSize, 14);
  ChooseOsdSize(*page, "20");
  QTest::mouseClick(page->ApplyButton(), Qt::LeftButton);
  EXPECT_EQ(r.viewer.GetOsdSettings().autoFontSize, 0);
  EXPECT_EQ(r.viewer.GetOsdSettings().fontSize, 20);
}

TEST(OsdPage, EnableRulesAndTheApplyButton) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  r.viewer.Model().m_osd.enable = 1;
  r.viewer.Model().m_osd.showDate = r.viewer.Model().m_osd.showTime = 1;
  auto page = MakeOsdPage(r);
  EXPECT_FALSE(page->ApplyButton()->isEnabled());
  EXPECT_TRUE(page->DateFormatBox()->isEnabled());
  // The box starts checked, so this click turns the OSD off. The date and time boxes keep their
  // checks while the controls that depend on them are disabled, which lets the second click bring
  // the date format back.
  page->EnableBox()->click();
  EXPECT_TRUE(page->DateBox()->isChecked() && page->TimeBox()->isChecked());
  EXPECT_FALSE(page->DateFormatBox()->isEnabled());
  EXPECT_FALSE(page->TimeFormatBox()->isEnabled());
  EXPECT_FALSE(page->Look().m_pFont->isEnabled());
  EXPECT_FALSE(page->Look().m_pSlider->isEnabled());
  EXPECT_TRUE(page->ApplyButton()->isEnabled());
  page->EnableBox()->click();
  EXPECT_TRUE(page->DateFormatBox()->isEnabled());
  // Each format list follows its own box: with the date off, the time format stays enabled.
  page->DateBox()->click();
  EXPECT_FALSE(page->DateFormatBox()->isEnabled());
  EXPECT_TRUE(page->TimeFormatBox()->isEnabled());
}

TEST(OsdPage, ColourDialogAndTransparencySlider) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  r.viewer.Model().m_osd.fontColor = 0x00FFFF;
  auto page = MakeOsdPage(r);
  clientkit::CQvColorButton* fore = page->Look().m_pFontColor;
  clientkit::CQvColorButton* back = page->Look().m_pBackColor;
  // The answer is set before the click that opens the dialog; -1 stands for a cancelled one.
  r.ui.AnswerColorDialog(-1);
  QTest::mouseClick(fore, Qt::LeftButton);
  // The dialog is opened with the button's current colour, logged in decimal: 0x00FFFF is 65535.
  EXPECT_EQ(r.ui.Calls().back(), "ColorDialog|65535");
  EXPECT_EQ(fore->m_color, 0x00FFFFu) << "a cancelled dialog leaves the colour";
  EXPECT_TRUE(page->ApplyButton()->isEnabled()) << "and still enables Apply";
  r.ui.AnswerColorDialog(0x123456);
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(back->m_color, 0x123456u);

  QSlider* slider = page->Look().m_pSlider;
  QLabel* value = page->Look().m_pValue;
  slider->setFocus();
  // The steps build on each other. Right at 255 and Left at 0 stay at the ends; from 0, Right
  // gives 5 and PageUp adds 20 to make 25.
  const struct {
    Qt::Key key;
    int expect;
  } steps[] = {{Qt::Key_End, 255}, {Qt::Key_Right, 255}, {Qt::Key_Home, 0},
               {Qt::Key_Left, 0},  {Qt::Key_Right, 5},   {Qt::Key_PageUp, 25}};
  for (const auto& s : steps) {
    QTest::keyClick(slider, s.key);
    EXPECT_EQ(slider->value(), s.expect) << s.key;
    EXPECT_EQ(value->text().toInt(), s.expect);
  }
  // The slider's last value, 25, is stored as it stands, and the text colour is still the one from
  // before the cancelled dialog.
  QTest::mouseClick(page->ApplyButton(), Qt::LeftButton);
  EXPECT_EQ(r.viewer.GetOsdSettings().backColor, 0x123456u);
  EXPECT_EQ(r.viewer.GetOsdSettings().fontColor, 0x00FFFFu);
  EXPECT_EQ(r.viewer.GetOsdSettings().backOpacity, 25);
}

// Apply: the panes draw the new OSD from the next frame and the file's
// "OSD" section holds it; Default then Apply gives the built-in look.
TEST(OsdPage, ApplyReachesThePanesAndTheFile) {
  CViewerRig r;
  ASSERT_TRUE(r.created);
  r.viewer.Model().m_osd.enable = 1;
  r.viewer.Model().m_osd.showCameraName = 1;
  r.viewer.Model().m_osd.fontColor = 0xFFFFFF;
  // The clock would tick between the draws compared below.
  r.viewer.Model().m_osd.showDate = 0;
  r.viewer.Model().m_osd.showTime = 0;
  // Brings the panes in line with the model first, so that the count taken next is a true
  // baseline.
  r.viewer.ApplyOsdSettings(r.viewer.Model().m_osd);
  CQvScreenModel& pane = r.viewer.GetScreenWnd()->Model();
  const RECT p = r.rig.Pane(0);
  // Three pixels are left out on each side, so that what is drawn along the pane's edge does not
  // count.
  const RECT inside{p.left + 3, p.top + 3, p.right - 3, p.bottom - 3};
  const int shown = viewertest::CRig::Lit(r.rig.DrawScene(pane.BuildScene(0)), inside);
  auto page = MakeOsdPage(r);
  page->EnableBox()->click();
  const int beforeApply = viewertest::CRig::Lit(r.rig.DrawScene(pane.BuildScene(0)), inside);
  EXPECT_EQ(beforeApply, shown) << "nothing changes before Apply";
  QTest::mouseClick(page->ApplyButton(), Qt::LeftButton);
  const int hidden = viewertest::CRig::Lit(r.rig.DrawScene(pane.BuildScene(0)), inside);
  EXPECT_GT(shown, hidden + 20) << shown << " " << hidden;
  // The full-screen pane has a model of its own, which Apply must reach as well.
  EXPECT_EQ(r.viewer.GetFullScreenPaneWnd()->Model().m_osdEnable, 0);
  OsdSettings osd;
  // A new reader on the same file, so the value checked is the saved one and not one held by the
  // viewer.
  ASSERT_TRUE(r.Reread()->LoadOSD(osd));
  EXPECT_EQ(osd.enable, 0);

  // Default is followed by Apply because the viewer is compared only after both. It must also undo
  // the disabled state applied above.
  QTest::mouseClick(page->DefaultButton(), Qt::LeftButton);
  QTest::mouseClick(page->ApplyButton(), Qt::LeftButton);
  const ViewerOsd d = COsdDlg::DefaultValues();
  const ViewerOsd now = r.viewer.GetOsdSettings();
  EXPECT_EQ(now.enable, 1);
  EXPECT_EQ(now.fontSize, d.fontSize);
  EXPECT_EQ(now.autoFontSize, 0);
  EXPECT_EQ(now.fontColor, d.fontColor);
  EXPECT_EQ(now.backOpacity, d.backOpacity);
  EXPECT_GT(viewertest::CRig::Lit(r.rig.DrawScene(pane.BuildScene(0)), inside), hidden + 20);
}
