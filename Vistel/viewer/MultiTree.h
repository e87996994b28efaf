// CMultiTree: a tree with multiple selection in the manner of a file
// manager: click, Ctrl+click, Shift+click, Shift or Ctrl with the arrow
// keys, and a rubber band dragged over empty space. With multiple
// selection off it is a plain single-selection tree with the same
// notifications.
//
// Every change of an item's selected state is put to the parent first
// (m_selChanging, which may veto it) and then reported (SelChanged), as a
// tree control reports its own selection. The caret (focus) item is the
// view's current item; it need not be selected.
//
// GUI thread only.
#pragma once

#include <QPoint>
#include <QTreeWidget>

#include <functional>
#include <set>
#include <vector>

#include "base/Types.h"

class QRubberBand;
class QTimer;

namespace vistel {

class CMultiTree : public QTreeWidget {
  Q_OBJECT

 public:
  // State bits of QueryItemState and ChangeItemState.
  static constexpr UINT kStateFocused = 0x0001;
  static constexpr UINT kStateSelected = 0x0002;

  explicit CMultiTree(QWidget* parent = nullptr);
  ~CMultiTree() override;

  // Returns the previous setting. Turning it off keeps only the caret item
  // selected (when it was).
  BOOL EnableMultiSelection(BOOL on);
  BOOL IsMultiSelection() const { return m_bMulti; }

  // The item's bits of mask: kStateSelected when selected, kStateFocused
  // when it is the caret item.
  UINT QueryItemState(QTreeWidgetItem* item, UINT mask) const;
  // Sets the bits of mask to those of state, keeping the other selected
  // items; FALSE when the parent vetoed a selection change.
  BOOL ChangeItemState(QTreeWidgetItem* item, UINT state, UINT mask);

  // The selected items among the visible ones, in display order.
  QTreeWidgetItem* FirstSelected() const;
  QTreeWidgetItem* NextSelected(QTreeWidgetItem* item) const;
  int CountSelected() const;
  void CollectSelected(std::vector<QTreeWidgetItem*>& out) const;
  void SetAllSelected(BOOL on);
  void SetAllSelectedExcept(BOOL on, QTreeWidgetItem* except);
  // Selects from the first of the two in display order through the other;
  // with only, every visible item outside is deselected. Returns the item
  // after the range.
  QTreeWidgetItem* SelectSpan(QTreeWidgetItem* from, QTreeWidgetItem* to, BOOL only);
  // Whether any of the children had the focus.
  BOOL SetChildrenSelected(QTreeWidgetItem* parent, BOOL on, BOOL recursive);

  // The parent's answer before a change of an item's selected state; true
  // cancels it. Unset: every change goes through.
  std::function<bool(QTreeWidgetItem* item, bool selecting)> m_selChanging;
  // Whether the control is reporting a selection change of its own.
  BOOL IsNotifying() const { return m_bNotifying; }
  // No BeginDrag or BeginRDrag: a dragged item is only selected.
  bool m_bDisableDragDrop = false;

 signals:
  void SelChanged(QTreeWidgetItem* item, bool selected);
  void Clicked();
  void RClicked();
  // An item dragged with the left or the right button, from where it was pressed.
  void BeginDrag(QTreeWidgetItem* item, QPoint at);
  void BeginRDrag(QTreeWidgetItem* item, QPoint at);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  enum class Press { kNone, kItem, kBand };

  // The visible items in display order.
  std::vector<QTreeWidgetItem*> Visible() const;
  // The item whose icon or label is at pos (null elsewhere); onButton is
  // set for the expand button of an item with children.
  QTreeWidgetItem* HitItem(const QPoint& pos, bool& onButton) const;
  // Announced change of one item's selected state; false when vetoed.
  bool SetSelected(QTreeWidgetItem* item, bool on);
  void SetCaret(QTreeWidgetItem* item);
  void FocusAndSelect(QTreeWidgetItem* item);
  void OnCollapsed(QTreeWidgetItem* item);
  void OnPlainSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void BandMove(const QPoint& pos, Qt::KeyboardModifiers mods);
  void EndBand();

  BOOL m_bMulti = TRUE;
  QTreeWidgetItem* m_pAnchor = nullptr;
  BOOL m_bNotifying = FALSE;
  BOOL m_bLabelOnlyRects = FALSE;  // the band meets labels only, not whole rows
  bool m_bSetting = false;         // our own change is in the selection model
  // A press being tracked.
  Press m_press = Press::kNone;
  Qt::MouseButton m_pressButton = Qt::NoButton;
  Qt::KeyboardModifiers m_pressMods;
  QPoint m_lastPos;  // viewport
  Qt::KeyboardModifiers m_lastMods;
  QTreeWidgetItem* m_pPressItem = nullptr;
  QPoint m_pressPos;      // viewport
  QPoint m_pressContent;  // content coordinates (the band's fixed corner)
  bool m_bDragging = false;
  std::set<QTreeWidgetItem*> m_bandStart;  // selected at the band's start (Ctrl or Shift)
  QRubberBand* m_pBand = nullptr;
  QTimer* m_pBandTimer = nullptr;
};

}  // namespace vistel
