// CEditList: a report list whose cells are edited in place. A click on a
// cell asks the owner (begin-edit callback) whether the cell is edited
// with a drop-down of choices (1), a text box (0) or not at all (any other
// value); the editor opens exactly over the cell. When the editor loses
// the focus it reports its text (none after Escape) to the list, which
// writes the cell and tells the owner (end-edit callback), then the editor
// removes itself. The first column carries a check box; Delete removes
// the current row.
//
// GUI thread only.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "base/Types.h"
#include "clientkit/platform/WinTypes.h"

namespace clientkit {

class CEditList;

// The text box over one cell. Owns itself.
class CEditItem : public QLineEdit {
  Q_OBJECT

 public:
  static constexpr int kControlId = 4660;

  CEditItem(CEditList* list, int item, int column, const std::string& text);
  int Item() const { return m_nItem; }
  int Column() const { return m_nColumn; }
  // The list is going: end without a word.
  void Detach();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void GrowToText();

  QPointer<CEditList> m_list;
  int m_nItem;
  int m_nColumn;
  std::string m_initialText;
  bool m_bEscape = false;
  bool m_bEnded = false;
};

// The drop-down over one cell; item data of each choice is its position.
// Owns itself.
class CComboItem : public QComboBox {
  Q_OBJECT

 public:
  static constexpr int kControlId = 4661;
  // From this many choices on, the dropped list scrolls.
  static constexpr size_t kScrollingChoices = 28;

  CComboItem(CEditList* list, int item, int column, const std::vector<std::string>& choices);
  int Item() const { return m_nItem; }
  int Column() const { return m_nColumn; }
  bool HasVerticalScrollBar() const;
  void hidePopup() override;
  void Detach();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void End();

  QPointer<CEditList> m_list;
  std::vector<std::string> m_choices;
  int m_nItem;
  int m_nColumn;
  bool m_bEscape = false;
  bool m_bEnded = false;
};

class CEditList : public QTreeWidget {
  Q_OBJECT

 public:
  // 1: drop-down of the choices the callback fills; 0: text box; else no
  // editor.
  typedef int (*BeginEditFn)(int item, int column, std::vector<std::string>& choices, void* user);
  // Also called after a cancelled edit.
  typedef void (*EndEditFn)(int item, int column, LPARAM value, void* user);
  enum ColumnFormat { kFormatLeft, kFormatRight, kFormatCenter };
  // What stays of the first column's text after another column was edited.
  static constexpr int kFirstColumnChars = 15;

  explicit CEditList(QWidget* parent = nullptr);
  ~CEditList() override;

  void SetBeginEditCallback(BeginEditFn fn, void* user);
  void SetEndEditCallback(EndEditFn fn, void* user);

  // Appends a column; its index.
  int AddColumn(const std::string& heading, ColumnFormat format, int width);
  // The new row's index (index clamped to the rows).
  int InsertItem(int index, const std::string& text);
  BOOL SetItemText(int item, int column, const std::string& text);
  std::string GetItemText(int item, int column) const;
  int GetItemCount() const { return topLevelItemCount(); }
  BOOL DeleteItem(int item);
  BOOL GetCheck(int item) const;
  BOOL SetCheck(int item, BOOL checked);

  // Open an editor over a cell, scrolled into view; null when the cell
  // does not exist.
  CEditItem* EditCell(int item, int column);
  CComboItem* ComboCell(int item, int column, const std::vector<std::string>& choices);

  // The cell's rectangle in the viewport: the column's extent, cut at the
  // viewport's right edge. Scrolls a cell whose left edge is outside the
  // viewport to the left edge first. Empty when the cell does not exist.
  QRect PlaceEditor(int item, int column);

  // An editor's result: text null when the edit was cancelled.
  virtual void OnEndLabelEdit(int item, int column, const std::string* text, LPARAM value);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QRect CellRect(int item, int column) const;

  BeginEditFn m_pfnBeginEdit = nullptr;
  void* m_pBeginEditUser = nullptr;
  EndEditFn m_pfnEndEdit = nullptr;
  void* m_pEndEditUser = nullptr;
  std::vector<ColumnFormat> m_formats;
};

}  // namespace clientkit
