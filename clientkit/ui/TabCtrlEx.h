// CTabCtrlEx: a tab control that owns its pages: it parents, positions,
// shows and hides them and remembers, per tab, which of the page's
// controls had the keyboard focus. Leaving a tab asks the page to check
// its values (UpdateData(TRUE)); a failed check keeps the tab.
//
// The host creates each page (CTabPageEx::Create) and then adds the tabs
// in order; the first tab added is shown at once, the others stay hidden
// until selected.
//
// GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

#include "base/Types.h"
#include "clientkit/platform/WinTypes.h"

class QTabBar;

namespace clientkit {

class CTabPageEx;

class CTabCtrlEx : public QWidget {
  Q_OBJECT

 public:
  // Where the tabs sit; the pages take the rest.
  enum TabPlacement { kTabsTop, kTabsBottom, kTabsLeft, kTabsRight };

  explicit CTabCtrlEx(QWidget* parent = nullptr);
  ~CTabCtrlEx() override;

  void SetTabPlacement(TabPlacement placement);
  TabPlacement GetTabPlacement() const { return m_placement; }

  // The new tab's index, or -1 (and no tab) for a null page. A page added
  // with deleteOnDestroy is deleted with the control; the others are
  // handed back to no parent for their owner to delete.
  int AddTab(const std::string& label, LPARAM param, CTabPageEx* page, BOOL deleteOnDestroy = FALSE);
  // Shows the tab without asking or telling the pages (no check, no
  // activation hooks). FALSE for an index outside the tabs.
  BOOL SetActiveTab(int index);
  int GetPageCount() const;
  // -1 when no tab is selected.
  int GetActiveTab() const;
  CTabPageEx* GetPage(int index) const;

  QTabBar* TabBar() const { return m_pTabBar; }
  // The tabs and the largest page with its margins, so that a window laid
  // out around the control opens showing its pages whole.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Removes every tab, last first (OnTabRemoved for each). The destructor
  // does it too, but there the derived hooks have already gone: a derived
  // control that wants them calls this in its own destructor.
  void DestroyTabs();

 protected:
  // TRUE: the page's first control gets the focus when the tab is first
  // entered; FALSE: the control that has the focus now.
  virtual BOOL OnAddTab(int index, LPARAM param);
  // Default: the page's OnActivatePage / OnDeactivatePage.
  virtual void OnTabActivated(int index, LPARAM param);
  virtual void OnTabDeactivating(int index, LPARAM param);
  virtual void OnTabRemoved(int index, LPARAM param);

  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  struct Tab {
    QPointer<CTabPageEx> page;
    BOOL deleteOnDestroy;
    QPointer<QWidget> focus;
    LPARAM param;
  };

  void OnCurrentChanged(int index);
  void OnFocusChanged(QWidget* old, QWidget* now);
  void LayoutTabBar();
  void PositionPage(int index);
  void LeavePage(int index);
  void EnterPage(int index);

  QTabBar* m_pTabBar;
  std::vector<Tab> m_tabs;
  TabPlacement m_placement = kTabsTop;
  int m_nShown = -1;  // the tab whose page is visible
};

}  // namespace clientkit
