#include "clientkit/ui/EditList.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

namespace clientkit {

namespace {

// The bottom of a dropped list, in list viewport coordinates.
constexpr int kDropBottom = 500;

QString Q(const std::string& s) { return QString::fromStdString(s); }

bool IsEnterOrEscape(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape; }

// Enter and Escape end an editor by giving the focus back to the list;
// Escape marks the edit cancelled. false for other keys.
bool EndsEdit(QKeyEvent* e, bool& escape, CEditList* list) {
  if (!IsEnterOrEscape(e->key())) return false;
  if (e->key() == Qt::Key_Escape) escape = true;
  e->accept();
  if (list != nullptr) list->setFocus(Qt::OtherFocusReason);
  return true;
}

}  // namespace

// ---- CEditItem

CEditItem::CEditItem(CEditList* list, int item, int column, const std::string& text)
    : QLineEdit(list->viewport()), m_list(list), m_nItem(item), m_nColumn(column), m_initialText(text) {
  setObjectName(QStringLiteral("CEditItem"));
  setFont(list->font());
  setText(Q(text));
  setCursorPosition(0);
  deselect();
}

bool CEditItem::event(QEvent* e) {
  // Delete, Ctrl+key, Enter and Escape belong to the box, not to the
  // window's shortcuts or default button.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Delete || (k->modifiers() & Qt::ControlModifier) || IsEnterOrEscape(k->key())) {
      e->accept();
      return true;
    }
  }
  return QLineEdit::event(e);
}

void CEditItem::keyPressEvent(QKeyEvent* e) {
  if (EndsEdit(e, m_bEscape, m_list)) return;
  QLineEdit::keyPressEvent(e);
  GrowToText();
}

void CEditItem::GrowToText() {
  if (!m_list) return;
  const int want = QFontMetrics(m_list->font()).horizontalAdvance(text()) + 5;
  if (want <= width()) return;
  const int room = m_list->viewport()->width() - x();
  resize(std::min(want, std::max(room, width())), height());
  update();
}

void CEditItem::Detach() {
  m_bEnded = true;
  m_list = nullptr;
}

void CEditItem::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // A context menu of the box takes the focus for a moment only.
  if (m_bEnded || e->reason() == Qt::PopupFocusReason) return;
  m_bEnded = true;
  const std::string current = text().toStdString();
  if (m_list) m_list->OnEndLabelEdit(m_nItem, m_nColumn, m_bEscape ? nullptr : &current, 0);
  hide();
  deleteLater();
}

// ---- CComboItem

CComboItem::CComboItem(CEditList* list, int item, int column, const std::vector<std::string>& choices)
    : QComboBox(list->viewport()), m_list(list), m_choices(choices), m_nItem(item), m_nColumn(column) {
  setObjectName(QStringLiteral("CComboItem"));
  setFont(list->font());
  for (size_t i = 0; i < m_choices.size(); ++i) addItem(Q(m_choices[i]), QVariant(static_cast<qlonglong>(i)));
  // A drop-down list starts with nothing chosen.
  setCurrentIndex(-1);
  view()->setVerticalScrollBarPolicy(m_choices.size() >= kScrollingChoices ? Qt::ScrollBarAsNeeded
                                                                           : Qt::ScrollBarAlwaysOff);
  view()->installEventFilter(this);
}

bool CComboItem::HasVerticalScrollBar() const { return view()->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff; }

void CComboItem::hidePopup() {
  QComboBox::hidePopup();
  if (m_bEnded) return;
  // The list closes before the chosen entry is set: end after it is.
  QTimer::singleShot(0, this, [this] {
    if (m_list) m_list->setFocus(Qt::OtherFocusReason);
    End();
  });
}

void CComboItem::Detach() {
  m_bEnded = true;
  m_list = nullptr;
}

bool CComboItem::eventFilter(QObject* watched, QEvent* e) {
  if (watched == view() && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
    m_bEscape = true;
  return QComboBox::eventFilter(watched, e);
}

void CComboItem::keyPressEvent(QKeyEvent* e) {
  if (EndsEdit(e, m_bEscape, m_list)) return;
  QComboBox::keyPressEvent(e);
}

void CComboItem::focusOutEvent(QFocusEvent* e) {
  QComboBox::focusOutEvent(e);
  // The dropped list is part of the box.
  if (e->reason() == Qt::PopupFocusReason || view()->isVisible()) return;
  End();
}

void CComboItem::End() {
  if (m_bEnded) return;
  m_bEnded = true;
  const int chosen = currentIndex();
  if (chosen >= 0 && m_list) {
    const std::string current = currentText().toStdString();
    m_list->OnEndLabelEdit(m_nItem, m_nColumn, m_bEscape ? nullptr : &current,
                           static_cast<LPARAM>(itemData(chosen).toLongLong()));
  }
  hide();
  deleteLater();
}

// ---- CEditList

CEditList::CEditList(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAllColumnsShowFocus(true);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  header()->setStretchLastSection(false);
  setColumnCount(0);
}

CEditList::~CEditList() {
  for (CEditItem* e : viewport()->findChildren<CEditItem*>()) e->Detach();
  for (CComboItem* c : viewport()->findChildren<CComboItem*>()) c->Detach();
}

void CEditList::SetBeginEditCallback(BeginEditFn fn, void* user) {
  m_pfnBeginEdit = fn;
  m_pBeginEditUser = user;
}

void CEditList::SetEndEditCallback(EndEditFn fn, void* user) {
  m_pfnEndEdit = fn;
  m_pEndEditUser = user;
}

int CEditList::AddColumn(const std::string& heading, ColumnFormat format, int width) {
  const int column = static_cast<int>(m_formats.size());
  m_formats.push_back(format);
  setColumnCount(column + 1);
  headerItem()->setText(column, Q(heading));
  setColumnWidth(column, width);
  return column;
}

int CEditList::InsertItem(int index, const std::string& text) {
  const int at = std::max(0, std::min(index, topLevelItemCount()));
  auto* it = new QTreeWidgetItem();
  it->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  it->setCheckState(0, Qt::Unchecked);
  it->setText(0, Q(text));
  insertTopLevelItem(at, it);
  return at;
}

BOOL CEditList::SetItemText(int item, int column, const std::string& text) {
  QTreeWidgetItem* it = topLevelItem(item);
  if (it == nullptr || column < 0 || column >= columnCount()) return FALSE;
  it->setText(column, Q(text));
  return TRUE;
}

std::string CEditList::GetItemText(int item, int column) const {
  QTreeWidgetItem* it = topLevelItem(item);
  return it != nullptr && column >= 0 ? it->text(column).toStdString() : std::string();
}

BOOL CEditList::DeleteItem(int item) {
  QTreeWidgetItem* it = topLevelItem(item);
  if (it == nullptr) return FALSE;
  delete it;
  return TRUE;
}

BOOL CEditList::GetCheck(int item) const {
  QTreeWidgetItem* it = topLevelItem(item);
  return it != nullptr && it->checkState(0) == Qt::Checked;
}

BOOL CEditList::SetCheck(int item, BOOL checked) {
  QTreeWidgetItem* it = topLevelItem(item);
  if (it == nullptr) return FALSE;
  it->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  return TRUE;
}

QRect CEditList::CellRect(int item, int column) const {
  QTreeWidgetItem* it = topLevelItem(item);
  if (it == nullptr || column < 0 || column >= columnCount()) return QRect();
  const QRect row = visualItemRect(it);
  return QRect(header()->sectionViewportPosition(column), row.top(), columnWidth(column), row.height());
}

QRect CEditList::PlaceEditor(int item, int column) {
  QTreeWidgetItem* it = topLevelItem(item);
  if (it == nullptr || column < 0 || column >= columnCount()) return QRect();
  // Rows into view only; the columns follow the rule below.
  const int across = horizontalScrollBar()->value();
  scrollToItem(it, QAbstractItemView::EnsureVisible);
  horizontalScrollBar()->setValue(across);
  QRect cell = CellRect(item, column);
  const int clientRight = viewport()->width();
  if (cell.left() < 0 || cell.left() > clientRight) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + cell.left());
    cell = CellRect(item, column);
  }
  if (cell.right() >= clientRight) cell.setRight(clientRight - 1);
  return cell;
}

CEditItem* CEditList::EditCell(int item, int column) {
  const QRect cell = PlaceEditor(item, column);
  if (cell.isNull()) return nullptr;
  static const Qt::Alignment kAlign[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
  auto* edit = new CEditItem(this, item, column, GetItemText(item, column));
  edit->setAlignment(kAlign[m_formats[column]] | Qt::AlignVCenter);
  edit->setGeometry(cell);
  edit->show();
  edit->setFocus(Qt::OtherFocusReason);
  return edit;
}

CComboItem* CEditList::ComboCell(int item, int column, const std::vector<std::string>& choices) {
  const QRect cell = PlaceEditor(item, column);
  if (cell.isNull()) return nullptr;
  auto* combo = new CComboItem(this, item, column, choices);
  combo->setGeometry(cell);
  const int rowHeight = std::max(1, cell.height());
  combo->setMaxVisibleItems(std::max(1, (kDropBottom - cell.top()) / rowHeight));
  combo->show();
  combo->setFocus(Qt::OtherFocusReason);
  // The entry that begins like the cell's text (any case) is chosen as the
  // list drops.
  const int match = combo->findText(Q(GetItemText(item, column)), Qt::MatchStartsWith);
  if (match >= 0) combo->setCurrentIndex(match);
  combo->showPopup();
  return combo;
}

void CEditList::OnEndLabelEdit(int item, int column, const std::string* text, LPARAM value) {
  if (item != -1 && text != nullptr) {
    SetItemText(item, column, *text);
    if (column != 0) {
      // The first column holds at most 15 characters once another is set.
      const QString first = Q(GetItemText(item, 0));
      const QVector<uint> chars = first.toUcs4();
      if (chars.size() > kFirstColumnChars)
        SetItemText(item, 0, QString::fromUcs4(chars.constData(), kFirstColumnChars).toStdString());
    }
  }
  if (m_pfnEndEdit != nullptr) m_pfnEndEdit(item, column, value, m_pEndEditUser);
}

void CEditList::mouseReleaseEvent(QMouseEvent* e) {
  QTreeWidget::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton) return;
  // Taking the focus ends an open editor before another one opens.
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  const QModelIndex hit = indexAt(e->pos());
  if (m_pfnBeginEdit == nullptr || !hit.isValid()) return;
  const int item = hit.row(), column = hit.column();
  std::vector<std::string> choices;
  const int how = m_pfnBeginEdit(item, column, choices, m_pBeginEditUser);
  if (how == 1) ComboCell(item, column, choices);
  else if (how == 0) EditCell(item, column);
}

void CEditList::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Delete) {
    const QModelIndex mark = currentIndex();
    if (mark.isValid()) DeleteItem(mark.row());
    e->accept();
    return;
  }
  QTreeWidget::keyPressEvent(e);
}

}  // namespace clientkit
