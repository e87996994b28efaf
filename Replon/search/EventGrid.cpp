/*
 * Shows event kinds as a flat tree view over three fixed arrays of names, colours and flags, all
 * indexed by row. CreateGrid fills the arrays from the owner window and the string table, then
 * resets the model, which holds no data of its own. The delegate paints the colour column straight
 * from the array. A click goes through OnClickCell, which changes the array, refreshes the row,
 * posts the new value to the owner and calls the repaint callback. Until CreateGrid has run there
 * are no rows and clicks are ignored.
 */
#include "Replon/search/EventGrid.h"

#include <QAbstractTableModel>
#include <QColorDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

#include "clientkit/platform/MessageBus.h"
#include "clientkit/res/QvTrans.h"

namespace replon {

namespace ck = clientkit;

namespace {

struct KindName {
  UINT id;
  const char* english;
};
// The position in this table is the kind number sent to the owner in CreateGrid, and the recorder
// form picks entries 5 and 6 by position, so the order must not change.
constexpr KindName kKindNames[CQvEventGrid::kKindCount] = {
    {33011, "General Motion"}, {33012, "Foreign Object"}, {33013, "Missing Object"},     {33014, "Focus Lost"},
    {33015, "Camera Block"},   {33016, "Signal Lost"},    {33028, "Motion From Camera"},
};
constexpr int kMinWidths[CQvEventGrid::kColumnCount] = {25, 75, 120};
const char* const kTitles[CQvEventGrid::kColumnCount] = {"", "Color", "Event Type"};

std::string Translated(const char* english) {
  std::string text = english;
  ck::QvTrans().TranslateText(text);
  return text;
}

// A string-table text, English when the table has none.
std::string TableText(const KindName& k) {
  // LoadString leaving the text empty is the sign of a missing entry; the English name then goes
  // through the translator instead.
  std::string text;
  ck::QvTrans().LoadString(text, k.id);
  return text.empty() ? Translated(k.english) : text;
}

QColor ToQColor(ck::COLORREF c) { return QColor(ck::GetRValue(c), ck::GetGValue(c), ck::GetBValue(c)); }

bool ToolkitColorDialog(QWidget* parent, ck::COLORREF& colour) {
  const QColor chosen = QColorDialog::getColor(ToQColor(colour), parent);
  // A cancelled dialog returns an invalid colour; the caller's value is then left untouched.
  if (!chosen.isValid()) return false;
  colour = ck::RGB(chosen.red(), chosen.green(), chosen.blue());
  return true;
}

}  // namespace

// Owner data: every text and tick comes from the grid's arrays.
class CQvEventGrid::Model : public QAbstractTableModel {
 public:
  explicit Model(CQvEventGrid* grid) : QAbstractTableModel(grid), m_grid(grid) {}
  // Only the invisible root has rows. Answering 0 for a real parent keeps the list flat, as the
  // view would otherwise look for children under each row.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_grid->m_nRows; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kColumnCount; }
  QVariant data(const QModelIndex& index, int role) const override {
    const int row = index.row();
    if (row < 0 || row >= m_grid->m_nRows) return QVariant();
    if (index.column() == 2 && role == Qt::DisplayRole) return QString::fromStdString(m_grid->m_names[row]);
    // The tick is for display only: the model does not make the cell user-checkable, so the flag
    // changes in OnClickCell alone and is not flipped twice.
    if (index.column() == 0 && role == Qt::CheckStateRole) return m_grid->m_shown[row] ? Qt::Checked : Qt::Unchecked;
    return QVariant();
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount) return QVariant();
    return QString::fromStdString(Translated(kTitles[section]));
  }
  // The arrays have already changed when this is called; the empty reset just makes the view read
  // everything again.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, kColumnCount - 1)); }

 private:
  CQvEventGrid* m_grid;
};

class CQvEventGrid::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(CQvEventGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // When the cell is too small DrawSwatch returns false, and the default painting draws the
    // cell, for which the model has no data.
    if (index.column() == 1 && index.row() < m_grid->m_nRows &&
        DrawSwatch(*painter, option.rect, m_grid->m_colors[index.row()]))
      return;
    QStyledItemDelegate::paint(painter, option, index);
  }

 private:
  CQvEventGrid* m_grid;
};

CQvEventGrid::CQvEventGrid(QWidget* parent) : QTreeView(parent), m_model(new Model(this)) {
  // Placeholder values until CreateGrid runs. 255 is pure red, as a COLORREF keeps red in its low
  // byte; it remains for any kind whose colour the owner does not supply.
  for (int i = 0; i < kKindCount; ++i) {
    m_names[i] = std::to_string(i);
    m_colors[i] = 255;
    m_shown[i] = 1;
  }
  setObjectName(QString::number(kControlId));
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setModel(m_model);
  setItemDelegate(new Delegate(this));
  header()->setStretchLastSection(false);
  // Without this the style's minimum section width could override the narrow tick column.
  header()->setMinimumSectionSize(0);
  connect(this, &QTreeView::clicked, this, [this](const QModelIndex& i) { OnClickCell(i.row(), i.column()); });
  m_chooser = ToolkitColorDialog;
}

CQvEventGrid::~CQvEventGrid() = default;

BOOL CQvEventGrid::CreateGrid(const QRect& rect, QWidget* parent, ck::HWND owner, const QFont* font,
                              BOOL recorderForm) {
  // Refused before anything is changed, so the grid stays as it was.
  if (parent == nullptr) return FALSE;
  setParent(parent);
  setGeometry(rect);
  if (font) setFont(*font);
  m_owner = owner;
  // Measured only after the parent and font are set, since either can change the font the widths
  // depend on.
  const QFontMetrics fm(this->font());
  for (int c = 0; c < 2; ++c)
    setColumnWidth(c, std::max(kMinWidths[c], fm.horizontalAdvance(QString::fromStdString(Translated(kTitles[c])))));

  // SendMessage returns the owner's answer directly. All seven kinds are asked for, even those
  // that get no row; an answer of 0 leaves the kind unticked.
  for (int k = 0; k < kKindCount; ++k)
    m_shown[k] = static_cast<BOOL>(ck::SendMessage(owner, WM_EVENTGRID_GETSHOW, static_cast<ck::WPARAM>(k), 0));
  for (int k = 0; k < kKindCount; ++k) {
    const ck::LRESULT address = ck::SendMessage(owner, WM_EVENTGRID_GETCOLOR, static_cast<ck::WPARAM>(k), 0);
    // The owner answers with an address, so the colour is copied at once and the pointer is not
    // kept. An address of 0 leaves the default.
    if (address != 0) m_colors[k] = *reinterpret_cast<const ck::COLORREF*>(address);
  }

  if (recorderForm) {
    m_names[0] = TableText(kKindNames[5]);
    m_names[1] = TableText(kKindNames[6]);
    m_nRows = 2;
  } else {
    for (int k = 0; k < kKindCount; ++k) m_names[k] = TableText(kKindNames[k]);
    // The last kind gets its name but no row in this form.
    m_nRows = kKindCount - 1;
  }
  int widest = 0;
  for (int k = 0; k < m_nRows; ++k) widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(m_names[k])));
  // A widest name of 110 pixels gives 140, one of 150 gives 170.
  setColumnWidth(2, widest < kMinWidths[2] ? 140 : widest + 20);
  // The model reads the names and the row count, so the reset has to follow both.
  m_model->Reset();
  show();
  return TRUE;
}

void CQvEventGrid::OnClickCell(int row, int column) {
  if (row < 0 || row >= m_nRows) return;
  if (column == 0) {
    m_shown[row] = m_shown[row] ? 0 : 1;
    m_model->RowChanged(row);
    // Posted rather than sent, so the click does not wait for the owner to handle it.
    ck::PostMessage(m_owner, WM_EVENTGRID_SETSHOW, static_cast<ck::WPARAM>(row), m_shown[row]);
  } else if (column == 1) {
    ck::COLORREF chosen = m_colors[row];
    // The chooser works on a copy, which is stored only if it returns true.
    if (m_chooser && m_chooser(this, chosen)) m_colors[row] = chosen;
    m_model->RowChanged(row);
    // Also after a cancel: the owner hears the colour it already has.
    ck::PostMessage(m_owner, WM_EVENTGRID_SETCOLOR, static_cast<ck::WPARAM>(row),
                    static_cast<ck::LPARAM>(m_colors[row]));
  } else {
    // The name column changes nothing, so the timeline is not repainted.
    return;
  }
  if (m_repaint) m_repaint();
}

bool CQvEventGrid::DrawSwatch(QPainter& painter, const QRect& cell, ck::COLORREF colour) {
  if (cell.width() <= 10 || cell.height() <= 10) return false;
  painter.fillRect(cell, Qt::white);
  // Windows rectangles end before right and bottom; QRect's own ends are inclusive.
  const QRect shadow(QPoint(cell.left() + 4, cell.top() + 4), QPoint(cell.right() + 1 - 2, cell.bottom() + 1 - 2));
  // For a 40 by 20 cell at the origin the shadow fills x 4 to 37 and y 4 to 17.
  painter.fillRect(shadow.adjusted(0, 0, -1, -1), QColor(0x80, 0x80, 0x80));
  const QRect face(QPoint(cell.left() + 2, cell.top() + 2), QPoint(cell.right() + 1 - 4, cell.bottom() + 1 - 4));
  // In the same cell the face fills x 2 to 35 and y 2 to 15. It is drawn after the shadow, leaving
  // a grey edge of 2 pixels at the right and bottom.
  painter.fillRect(face.adjusted(0, 0, -1, -1), ToQColor(colour));
  return true;
}

}  // namespace replon
