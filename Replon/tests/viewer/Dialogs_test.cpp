// The post-processing, print setup and region dialogs driven offscreen by
// control id, and their mirroring for a right-to-left language.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Replon/viewer/DialogLayout.h"
#include "Replon/viewer/LoginDlg.h"
#include "Replon/viewer/PostProcDlg.h"
#include "Replon/viewer/PrintSetupDlg.h"
#include "Replon/viewer/RgnDefineDlg.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/tests/support/QtApp.h"
#include "clientkit/tests/support/TempFolder.h"

using namespace replon;
namespace ck = clientkit;

namespace {

typedef std::array<int, 10> Values;

void Click(QWidget* dlg, int id) {
  QWidget* w = DlgItem(dlg, id);
  ASSERT_NE(w, nullptr) << id;
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(4, w->height() / 2));
}

class PostProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clienttest::EnsureQtApp();
    m_pDlg = std::make_unique<CPostProcDlg>();
    m_pDlg->SetInstance(3);
    m_pDlg->SetEngineSink([this](int instance, const int* v, int count) {
      EXPECT_EQ(instance, 3);
      ASSERT_EQ(count, 10);
      Values got;
      std::copy(v, v + 10, got.begin());
      m_sent.push_back(got);
    });
    m_pDlg->show();
  }
  QSlider* Slider(int id) { return DlgItem<QSlider>(m_pDlg.get(), id); }

  std::unique_ptr<CPostProcDlg> m_pDlg;
  std::vector<Values> m_sent;
};

TEST_F(PostProcTest, SlidersWorkOnlyWhileTheirBoxIsTicked) {
  for (int id : {1002, 1003, 1006, 1008}) {
    EXPECT_FALSE(Slider(id)->isEnabled()) << id;
    EXPECT_EQ(Slider(id)->value(), 5) << id;
    EXPECT_EQ(Slider(id)->minimum(), 0);
    EXPECT_EQ(Slider(id)->maximum(), 10);
    EXPECT_EQ(Slider(id)->tickInterval(), 1);
  }
  // Dragging the unticked visibility slider moves nothing and sends nothing.
  QSlider* vis = Slider(1002);
  QTest::mouseClick(vis, Qt::LeftButton, Qt::NoModifier, QPoint(vis->width() - 2, vis->height() / 2));
  QTest::keyClick(vis, Qt::Key_End);
  EXPECT_EQ(vis->value(), 5);
  EXPECT_TRUE(m_sent.empty());

  Click(m_pDlg.get(), 1001);  // "Visibility"
  EXPECT_TRUE(vis->isEnabled());
  ASSERT_EQ(m_sent.size(), 1u);
  EXPECT_EQ(m_sent.back(), (Values{0, 1, 5, 0, 5, 0, 5, 0, 5, 0}));
  vis->setFocus();
  QTest::keyClick(vis, Qt::Key_Right);
  QTest::keyClick(vis, Qt::Key_Right);
  EXPECT_EQ(m_sent.size(), 3u);  // every step sends
  EXPECT_EQ(m_sent.back(), (Values{0, 1, 7, 0, 5, 0, 5, 0, 5, 0}));

  const struct {
    int box, slider;
    Values after;
  } rows[] = {
      {1004, 1003, {0, 1, 7, 1, 5, 0, 5, 0, 5, 0}},
      {1005, 1006, {0, 1, 7, 1, 5, 1, 5, 0, 5, 0}},
      {1007, 1008, {0, 1, 7, 1, 5, 1, 5, 1, 5, 0}},
  };
  for (const auto& r : rows) {
    Click(m_pDlg.get(), r.box);
    EXPECT_TRUE(Slider(r.slider)->isEnabled()) << r.box;
    EXPECT_EQ(m_sent.back(), r.after) << r.box;
  }
  Click(m_pDlg.get(), 1009);  // "Grey Scale" only sends
  EXPECT_EQ(m_sent.back(), (Values{0, 1, 7, 1, 5, 1, 5, 1, 5, 1}));
  Click(m_pDlg.get(), 1029);  // "Apply all channels"
  EXPECT_EQ(m_sent.back()[0], 1);
  Click(m_pDlg.get(), 1001);  // unticked again: its slider stops
  EXPECT_FALSE(vis->isEnabled());
  EXPECT_EQ(m_sent.back(), (Values{1, 0, 7, 1, 5, 1, 5, 1, 5, 1}));
}

TEST_F(PostProcTest, DefaultSendsApplyActiveFiltersOffLevelsFive) {
  Click(m_pDlg.get(), 1004);
  Click(m_pDlg.get(), 1029);
  Slider(1003)->setValue(9);
  Click(m_pDlg.get(), 1009);
  m_sent.clear();
  Click(m_pDlg.get(), 4);  // "Default"
  ASSERT_EQ(m_sent.size(), 1u);
  EXPECT_EQ(m_sent.back(), (Values{0, 0, 5, 0, 5, 0, 5, 0, 5, 0}));
  for (int id : {1002, 1003, 1006, 1008}) EXPECT_FALSE(Slider(id)->isEnabled()) << id;
  for (int id : {1001, 1004, 1005, 1007, 1009}) EXPECT_FALSE(DlgItem<QCheckBox>(m_pDlg.get(), id)->isChecked()) << id;
  EXPECT_TRUE(DlgItem<QRadioButton>(m_pDlg.get(), 1028)->isChecked());
  Click(m_pDlg.get(), 1);  // OK closes; the values stay with the engine
  EXPECT_FALSE(m_pDlg->isVisible());
  EXPECT_EQ(m_sent.size(), 1u);
}

TEST(PrintSetupDlg, PrintingAllChannelsKeepsTheDisabledPageChoices) {
  clienttest::EnsureQtApp();
  QWidget owner;
  owner.setGeometry(100, 100, 800, 600);
  CPrintSetupDlg dlg(&owner);
  dlg.show();
  auto* align = DlgItem<QComboBox>(&dlg, 1073);
  ASSERT_EQ(align->count(), 3);
  EXPECT_EQ(align->itemText(0), "Top");
  EXPECT_EQ(align->itemText(1), "Center");
  EXPECT_EQ(align->itemText(2), "Bottom");
  EXPECT_EQ(align->currentIndex(), 0);
  EXPECT_TRUE(DlgItem<QRadioButton>(&dlg, 1070)->isChecked());
  EXPECT_TRUE(DlgItem<QRadioButton>(&dlg, 1075)->isChecked());

  Click(&dlg, 1071);
  align->setCurrentIndex(2);
  Click(&dlg, 1076);  // all channels
  for (int id : {1138, 1070, 1071, 1140, 1073}) EXPECT_FALSE(DlgItem(&dlg, id)->isEnabled()) << id;
  Click(&dlg, 1075);
  for (int id : {1138, 1070, 1071, 1140, 1073}) EXPECT_TRUE(DlgItem(&dlg, id)->isEnabled()) << id;
  Click(&dlg, 1076);
  Click(&dlg, 1);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.m_nPrintContent, 1);
  EXPECT_EQ(dlg.m_nPageMode, 1);
  EXPECT_EQ(dlg.m_nAlignment, 2);

  CPrintSetupDlg cancelled(&owner);
  cancelled.show();
  Click(&cancelled, 1071);
  Click(&cancelled, 2);
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
  EXPECT_EQ(cancelled.m_nPageMode, 0);
}

TEST(RgnDefineDlg, OpensWithSelectOnThePointAndAnswers) {
  clienttest::EnsureQtApp();
  const struct {
    int button;
    int result;
    BOOL select;
  } rows[] = {{1005, QDialog::Accepted, TRUE}, {1006, QDialog::Accepted, FALSE}, {2, QDialog::Rejected, TRUE}};
  for (const auto& r : rows) {
    CRgnDefineDlg dlg;
    dlg.SetPoint(300, 200);
    dlg.show();
    QWidget* select = DlgItem(&dlg, 1005);
    EXPECT_EQ(select->mapToGlobal(select->rect().center()), QPoint(300, 200));
    EXPECT_EQ(dlg.size(), QSize(268, 46));
    Click(&dlg, r.button);
    EXPECT_EQ(dlg.result(), r.result) << r.button;
    EXPECT_EQ(dlg.m_bSelect, r.select) << r.button;
  }
}

// Every dialog follows the translator's language: mirrored for Farsi,
// never for English, whatever the application's default direction.
TEST(DialogLayout, MirroredForARightToLeftLanguageOnly) {
  clienttest::EnsureQtApp();
  clienttest::CTempFolder langs("lang");
  for (UINT id : {9u, 41u}) {
    const std::string code = ck::CQvTrans::LanguageRow(id).code;
    ASSERT_EQ(system(("mkdir -p " + langs.Path() + "/" + code).c_str()), 0);
    std::ofstream(langs.Path() + "/" + code + "/ReplonRes" + code + ".xml") << "<Language/>";
  }
  const std::vector<std::function<QWidget*()>> makers = {
      [] { return new CPostProcDlg(); },
      [] { return new CPrintSetupDlg(); },
      [] { return new CRgnDefineDlg(); },
      [] { return new CLoginDlg(0); },
  };
  std::string code;
  for (UINT id : {9u, 41u, 9u}) {
    ASSERT_TRUE(ck::QvTrans().LoadLanguage(static_cast<WORD>(id), "Replon", &code, langs.Path()));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);  // the default does not decide
    const Qt::LayoutDirection want = id == 41 ? Qt::RightToLeft : Qt::LeftToRight;
    for (size_t i = 0; i < makers.size(); ++i) {
      std::unique_ptr<QWidget> dlg(makers[i]());
      EXPECT_EQ(dlg->layoutDirection(), want) << "dialog " << i << " language " << id;
    }
  }
  QGuiApplication::setLayoutDirection(Qt::LeftToRight);
  EXPECT_FALSE(ck::QvTrans().IsRightToLeft());
}

}  // namespace
