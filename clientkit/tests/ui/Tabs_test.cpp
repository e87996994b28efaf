// Tab control and pages: which page shows, the veto of a failed check,
// focus kept per tab, page placement and keys that must not close.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "clientkit/tests/ui/UiTestSupport.h"
#include "clientkit/ui/TabCtrlEx.h"
#include "clientkit/ui/TabPageEx.h"

using namespace clientkit;

namespace {

// A page with two edit boxes that records its hooks in a shared log.
class LogPage : public CTabPageEx {
 public:
  LogPage(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {
    first = new QLineEdit(this);
    second = new QLineEdit(this);
    first->setGeometry(5, 5, 100, 20);
    second->setGeometry(5, 30, 100, 20);
  }
  void OnActivatePage() override { m_log->push_back("activate " + m_name); }
  void OnDeactivatePage() override { m_log->push_back("deactivate " + m_name); }
  void OnOK() override { m_log->push_back("ok " + m_name); }
  void OnCancel() override { m_log->push_back("cancel " + m_name); }
  BOOL UpdateData(BOOL save) override {
    if (save) m_log->push_back("check " + m_name);
    return valid;
  }

  QLineEdit* first;
  QLineEdit* second;
  bool valid = true;

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
};

// A host dialog with three pages in its tab control and an OK button
// that is the default button.
struct Host : uitest::QtAppFirst {
  QDialog dialog;
  CTabCtrlEx* tabs;
  QPushButton* ok;
  std::vector<std::string> log;
  LogPage* pages[3];

  Host() {
    clienttest::EnsureQtApp();
    dialog.resize(400, 300);
    tabs = new CTabCtrlEx(&dialog);
    tabs->setGeometry(10, 10, 380, 240);
    ok = new QPushButton("OK", &dialog);
    ok->setGeometry(300, 260, 80, 30);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    const char* names[] = {"general", "sound", "camera"};
    for (int i = 0; i < 3; ++i) {
      pages[i] = new LogPage(names[i], &log);
      pages[i]->Create(&dialog);
      EXPECT_EQ(tabs->AddTab(names[i], 100 + i, pages[i], TRUE), i);
    }
  }

  void ClickTab(int index) {
    QTest::mouseClick(tabs->TabBar(), Qt::LeftButton, Qt::NoModifier, tabs->TabBar()->tabRect(index).center());
  }
};

}  // namespace

TEST(TabCtrlEx, TheFirstPageShowsAndTheOthersWaitForTheirTab) {
  Host h;
  ASSERT_TRUE(uitest::ShowActive(h.dialog));
  EXPECT_EQ(h.tabs->GetPageCount(), 3);
  EXPECT_EQ(h.tabs->GetActiveTab(), 0);
  EXPECT_TRUE(h.pages[0]->isVisible());
  EXPECT_FALSE(h.pages[1]->isVisible());
  EXPECT_FALSE(h.pages[2]->isVisible());
  EXPECT_EQ(h.pages[1]->parentWidget(), h.tabs);

  EXPECT_EQ(h.tabs->AddTab("none", 0, nullptr), -1);
  EXPECT_EQ(h.tabs->GetPageCount(), 3);
  EXPECT_EQ(h.tabs->GetPage(3), nullptr);
  EXPECT_EQ(h.tabs->GetPage(-1), nullptr);
  EXPECT_EQ(h.tabs->GetPage(2), h.pages[2]);

  // SetActiveTab shows without asking or telling the pages.
  EXPECT_FALSE(h.tabs->SetActiveTab(3));
  EXPECT_FALSE(h.tabs->SetActiveTab(-1));
  EXPECT_TRUE(h.tabs->SetActiveTab(0));
  EXPECT_TRUE(h.tabs->SetActiveTab(2));
  EXPECT_TRUE(h.pages[2]->isVisible());
  EXPECT_FALSE(h.pages[0]->isVisible());
  EXPECT_TRUE(h.log.empty());
}

TEST(TabCtrlEx, AClickedTabChecksTheLeavingPageWhichMayKeepItsTab) {
  Host h;
  ASSERT_TRUE(uitest::ShowActive(h.dialog));
  h.pages[0]->second->setFocus();
  ASSERT_TRUE(uitest::WaitUntil([&] { return h.pages[0]->second->hasFocus(); }));

  h.pages[0]->valid = false;
  h.ClickTab(1);
  EXPECT_EQ(h.tabs->GetActiveTab(), 0);
  EXPECT_TRUE(h.pages[0]->isVisible());
  EXPECT_FALSE(h.pages[1]->isVisible());
  EXPECT_TRUE(h.pages[0]->second->hasFocus());
  EXPECT_EQ(h.log, std::vector<std::string>({"check general"}));

  h.log.clear();
  h.pages[0]->valid = true;
  h.ClickTab(1);
  EXPECT_EQ(h.tabs->GetActiveTab(), 1);
  EXPECT_FALSE(h.pages[0]->isVisible());
  EXPECT_TRUE(h.pages[1]->isVisible());
  EXPECT_EQ(h.log, std::vector<std::string>({"check general", "deactivate general", "activate sound"}));
  // A tab entered for the first time focuses its page's first control.
  EXPECT_TRUE(uitest::WaitUntil([&] { return h.pages[1]->first->hasFocus(); }));

  // Coming back, the control that had the focus gets it again.
  h.ClickTab(0);
  EXPECT_EQ(h.tabs->GetActiveTab(), 0);
  EXPECT_TRUE(uitest::WaitUntil([&] { return h.pages[0]->second->hasFocus(); }));
}

TEST(TabCtrlEx, EnterAndEscapeInAPageCloseNothing) {
  Host h;
  ASSERT_TRUE(uitest::ShowActive(h.dialog));
  QLineEdit* edit = h.pages[0]->first;
  edit->setFocus();
  ASSERT_TRUE(uitest::WaitUntil([&] { return edit->hasFocus(); }));
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    QTest::keyClick(edit, key);
    EXPECT_TRUE(h.dialog.isVisible()) << key;
    EXPECT_TRUE(h.pages[0]->isVisible()) << key;
    EXPECT_EQ(h.dialog.result(), 0) << key;
  }
  EXPECT_TRUE(h.log.empty());  // OnOK and OnCancel are the host's to call
  // Outside the pages the dialog's keys still work.
  h.ok->setFocus();
  QTest::keyClick(h.ok, Qt::Key_Return);
  EXPECT_FALSE(h.dialog.isVisible());
  EXPECT_EQ(h.dialog.result(), QDialog::Accepted);
}

TEST(TabCtrlEx, PagesSitFourPixelsInsideBesideTheTabs) {
  Host h;
  ASSERT_TRUE(uitest::ShowActive(h.dialog));
  const int cx = h.tabs->width(), cy = h.tabs->height();
  const struct {
    CTabCtrlEx::TabPlacement placement;
    const char* name;
  } rows[] = {{CTabCtrlEx::kTabsTop, "top"},
              {CTabCtrlEx::kTabsBottom, "bottom"},
              {CTabCtrlEx::kTabsLeft, "left"},
              {CTabCtrlEx::kTabsRight, "right"}};
  for (const auto& r : rows) {
    h.tabs->SetTabPlacement(r.placement);
    const QRect page = h.pages[0]->geometry();
    const QRect bar = h.tabs->TabBar()->geometry();
    const QRect item = h.tabs->TabBar()->tabRect(0);
    SCOPED_TRACE(r.name);
    switch (r.placement) {
      case CTabCtrlEx::kTabsTop:
        EXPECT_EQ(page, QRect(4, item.height() + 4, cx - 8, cy - item.height() - 8));
        EXPECT_EQ(bar.top(), 0);
        break;
      case CTabCtrlEx::kTabsBottom:
        EXPECT_EQ(page, QRect(4, 4, cx - 8, cy - item.height() - 8));
        EXPECT_EQ(bar.bottom(), cy - 1);
        EXPECT_LT(page.bottom(), bar.top());
        break;
      case CTabCtrlEx::kTabsLeft:
        EXPECT_EQ(page, QRect(item.width() + 4, 4, cx - item.width() - 8, cy - 8));
        EXPECT_EQ(bar.left(), 0);
        break;
      case CTabCtrlEx::kTabsRight:
        EXPECT_EQ(page, QRect(4, 4, cx - item.width() - 8, cy - 8));
        EXPECT_EQ(bar.right(), cx - 1);
        EXPECT_LT(page.right(), bar.left());
        break;
    }
  }
  // A new size moves the shown page with it.
  h.tabs->SetTabPlacement(CTabCtrlEx::kTabsBottom);
  h.tabs->resize(300, 200);
  EXPECT_EQ(h.pages[0]->geometry(), QRect(4, 4, 292, 200 - h.tabs->TabBar()->tabRect(0).height() - 8));
}

TEST(TabCtrlEx, PagesWithoutTheDeleteFlagOutliveTheControl) {
  clienttest::EnsureQtApp();
  std::vector<std::string> log;
  auto kept = std::make_unique<LogPage>("kept", &log);
  QPointer<LogPage> owned = new LogPage("owned", &log);
  {
    CTabCtrlEx tabs;
    tabs.resize(200, 100);
    EXPECT_EQ(tabs.AddTab("kept", 0, kept.get()), 0);
    EXPECT_EQ(tabs.AddTab("owned", 1, owned, TRUE), 1);
  }
  EXPECT_TRUE(owned.isNull());
  EXPECT_EQ(kept->parentWidget(), nullptr);
}
