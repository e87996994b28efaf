#include "clientkit/ui/TabCtrlEx.h"

#include <QApplication>
#include <QTabBar>

#include <algorithm>
#include <vector>

#include "clientkit/ui/TabPageEx.h"

namespace clientkit {

namespace {

QWidget* FirstChildControl(QWidget* page) {
  for (QObject* o : page->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w != nullptr && !w->isWindow()) return w;
  }
  return nullptr;
}

}  // namespace

CTabCtrlEx::CTabCtrlEx(QWidget* parent) : QWidget(parent), m_pTabBar(new QTabBar(this)) {
  m_pTabBar->setDrawBase(false);
  m_pTabBar->setExpanding(false);
  setFocusPolicy(Qt::TabFocus);
  connect(m_pTabBar, &QTabBar::currentChanged, this, &CTabCtrlEx::OnCurrentChanged);
  connect(qApp, &QApplication::focusChanged, this, &CTabCtrlEx::OnFocusChanged);
}

CTabCtrlEx::~CTabCtrlEx() {
  // Children die after this body; their focus changes must not reach us.
  disconnect(qApp, nullptr, this, nullptr);
  disconnect(m_pTabBar, nullptr, this, nullptr);
  DestroyTabs();
}

void CTabCtrlEx::SetTabPlacement(TabPlacement placement) {
  m_placement = placement;
  static const QTabBar::Shape kShapes[] = {QTabBar::RoundedNorth, QTabBar::RoundedSouth, QTabBar::RoundedWest,
                                           QTabBar::RoundedEast};
  m_pTabBar->setShape(kShapes[placement]);
  LayoutTabBar();
  PositionPage(m_nShown);
}

int CTabCtrlEx::AddTab(const std::string& label, LPARAM param, CTabPageEx* page, BOOL deleteOnDestroy) {
  if (page == nullptr) return -1;
  const int index = static_cast<int>(m_tabs.size());
  m_tabs.push_back(Tab{page, deleteOnDestroy, nullptr, param});
  const bool wasHidden = !page->isVisible();
  page->setParent(this, Qt::Widget);
  if (wasHidden) page->hide();
  // The bar selects its first tab itself; the page is shown below.
  m_pTabBar->blockSignals(true);
  m_pTabBar->addTab(QString::fromStdString(label));
  m_pTabBar->blockSignals(false);
  LayoutTabBar();
  updateGeometry();
  if (width() > 0 && height() > 0) PositionPage(index);
  m_tabs[index].focus = OnAddTab(index, param) ? FirstChildControl(page) : QApplication::focusWidget();
  if (index == 0) {
    m_nShown = 0;
    page->show();
  } else {
    page->hide();
  }
  return index;
}

BOOL CTabCtrlEx::SetActiveTab(int index) {
  if (index < 0 || index >= GetPageCount()) return FALSE;
  if (index == GetActiveTab()) return TRUE;
  if (m_nShown >= 0 && m_tabs[m_nShown].page) m_tabs[m_nShown].page->hide();
  m_pTabBar->blockSignals(true);
  m_pTabBar->setCurrentIndex(index);
  m_pTabBar->blockSignals(false);
  EnterPage(index);
  return TRUE;
}

int CTabCtrlEx::GetPageCount() const { return m_pTabBar->count(); }

int CTabCtrlEx::GetActiveTab() const { return m_pTabBar->currentIndex(); }

CTabPageEx* CTabCtrlEx::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_tabs[index].page.data() : nullptr;
}

void CTabCtrlEx::DestroyTabs() {
  for (int i = static_cast<int>(m_tabs.size()) - 1; i >= 0; --i) {
    OnTabRemoved(i, m_tabs[i].param);
    CTabPageEx* page = m_tabs[i].page;
    if (page == nullptr) continue;
    if (m_tabs[i].deleteOnDestroy) {
      delete page;
    } else {
      page->hide();
      page->setParent(nullptr);
    }
  }
  m_tabs.clear();
  m_nShown = -1;
  m_pTabBar->blockSignals(true);
  while (m_pTabBar->count() > 0) m_pTabBar->removeTab(m_pTabBar->count() - 1);
  m_pTabBar->blockSignals(false);
}

BOOL CTabCtrlEx::OnAddTab(int, LPARAM) { return TRUE; }

void CTabCtrlEx::OnTabActivated(int index, LPARAM) {
  if (CTabPageEx* page = GetPage(index)) page->OnActivatePage();
}

void CTabCtrlEx::OnTabDeactivating(int index, LPARAM) {
  if (CTabPageEx* page = GetPage(index)) page->OnDeactivatePage();
}

void CTabCtrlEx::OnTabRemoved(int, LPARAM) {}

void CTabCtrlEx::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutTabBar();
  PositionPage(m_nShown);
}

void CTabCtrlEx::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  const int cur = GetActiveTab();
  if (cur >= 0 && m_tabs[cur].focus) m_tabs[cur].focus->setFocus(Qt::OtherFocusReason);
}

void CTabCtrlEx::OnCurrentChanged(int index) {
  const int old = m_nShown;
  if (old == index) return;
  if (old >= 0 && m_tabs[old].page) {
    if (!m_tabs[old].page->UpdateData(TRUE)) {
      // The page has said why; it stays, with its focus.
      m_pTabBar->blockSignals(true);
      m_pTabBar->setCurrentIndex(old);
      m_pTabBar->blockSignals(false);
      return;
    }
    LeavePage(old);
  }
  if (index < 0) {
    m_nShown = -1;
    return;
  }
  EnterPage(index);
  OnTabActivated(index, m_tabs[index].param);
}

void CTabCtrlEx::OnFocusChanged(QWidget*, QWidget* now) {
  // The control of the shown page that last had the focus gets it back
  // when the tab is entered again.
  if (now == nullptr || m_nShown < 0) return;
  CTabPageEx* page = m_tabs[m_nShown].page;
  if (page != nullptr && page->isAncestorOf(now)) m_tabs[m_nShown].focus = now;
}

void CTabCtrlEx::LayoutTabBar() {
  const QSize hint = m_pTabBar->sizeHint();
  switch (m_placement) {
    case kTabsTop: m_pTabBar->setGeometry(0, 0, width(), hint.height()); break;
    case kTabsBottom: m_pTabBar->setGeometry(0, height() - hint.height(), width(), hint.height()); break;
    case kTabsLeft: m_pTabBar->setGeometry(0, 0, hint.width(), height()); break;
    case kTabsRight: m_pTabBar->setGeometry(width() - hint.width(), 0, hint.width(), height()); break;
  }
}

void CTabCtrlEx::PositionPage(int index) {
  CTabPageEx* page = GetPage(index);
  if (page == nullptr) return;
  // One row of tabs: the page keeps 4 pixels to every edge and to the tabs.
  const QRect item = m_pTabBar->tabRect(index);
  const int cx = width(), cy = height();
  if (m_placement == kTabsLeft || m_placement == kTabsRight) {
    const int h = item.width();
    page->setGeometry(m_placement == kTabsRight ? 4 : h + 4, 4, cx - h - 8, cy - 8);
  } else {
    const int h = item.height();
    page->setGeometry(4, m_placement == kTabsBottom ? 4 : h + 4, cx - 8, cy - h - 8);
  }
}

namespace {

// The pages' extent (each as hint gives it) beside or below the bar's.
template <typename Hint>
QSize Around(const QTabBar* bar, bool sideways, const std::vector<QSize>& pages, Hint hint) {
  QSize page(0, 0);
  for (const QSize& p : pages) page = page.expandedTo(p);
  const QSize tabs = hint(bar);
  // The page keeps 4 pixels to every edge and to the tabs.
  if (sideways) return QSize(tabs.width() + page.width() + 8, std::max(tabs.height(), page.height() + 8));
  return QSize(std::max(tabs.width(), page.width() + 8), tabs.height() + page.height() + 8);
}

}  // namespace

QSize CTabCtrlEx::sizeHint() const {
  std::vector<QSize> pages;
  for (const Tab& t : m_tabs)
    if (t.page) pages.push_back(t.page->sizeHint());
  return Around(m_pTabBar, m_placement == kTabsLeft || m_placement == kTabsRight, pages,
                [](const QTabBar* b) { return b->sizeHint(); });
}

QSize CTabCtrlEx::minimumSizeHint() const {
  std::vector<QSize> pages;
  for (const Tab& t : m_tabs)
    if (t.page) pages.push_back(t.page->minimumSizeHint());
  return Around(m_pTabBar, m_placement == kTabsLeft || m_placement == kTabsRight, pages,
                [](const QTabBar* b) { return b->minimumSizeHint(); });
}

void CTabCtrlEx::LeavePage(int index) {
  OnTabDeactivating(index, m_tabs[index].param);
  if (m_tabs[index].page) m_tabs[index].page->hide();
  m_nShown = -1;
}

void CTabCtrlEx::EnterPage(int index) {
  m_nShown = index;
  CTabPageEx* page = m_tabs[index].page;
  if (page == nullptr) return;
  PositionPage(index);
  page->show();
  if (m_tabs[index].focus) m_tabs[index].focus->setFocus(Qt::OtherFocusReason);
}

}  // namespace clientkit
