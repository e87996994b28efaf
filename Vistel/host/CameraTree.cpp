#include "Vistel/host/CameraTree.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <algorithm>
#include <cstdlib>

#include "clientkit/script/PageText.h"

namespace vistel {

using clientkit::ArgLong;
using clientkit::ArgText;
using clientkit::CtlValue;

namespace {

constexpr int kItemRole = Qt::UserRole + 1;

// The control's state word as a user reads it, the strip's words.
QString StateText(const std::string& word) {
  const std::string state =
      word.compare(0, 9, "Duplicate") == 0 ? word.substr(9) : word.substr(std::min<size_t>(6, word.size()));
  if (state == "Play") return QStringLiteral("Playing");
  if (state == "Stop") return QStringLiteral("Stopped");
  if (state == "Lost") return QStringLiteral("Lost");
  if (state == "DisConnect") return QStringLiteral("Not Connected");
  return QString::fromStdString(word);
}

// GetCameraName's "name_view": the name alone for the first view, the
// view's number after a duplicate's.
QString RowName(const std::string& text) {
  const size_t bar = text.rfind('_');
  const std::string base = bar == std::string::npos ? text : text.substr(0, bar);
  const std::string view = bar == std::string::npos ? "1" : text.substr(bar + 1);
  const std::string name = base.empty() ? "(no camera)" : base;
  return QString::fromStdString(view == "1" ? name : name + " (" + view + ")");
}

}  // namespace

CCameraTree::CCameraTree(clientkit::CPageControl& control, QWidget* window, QWidget* parent)
    : QTreeWidget(parent), m_control(control), m_window(window) {
  setObjectName("CameraTree");
  setColumnCount(2);
  setHeaderLabels({"Camera", "State"});
  setRootIsDecorated(false);
  // The whole name shows; the state takes what is left.
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  header()->setStretchLastSection(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

QTreeWidgetItem* CCameraTree::Row(long itemId) const {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = topLevelItem(i);
    if (row->data(0, kItemRole).toLongLong() == itemId) return row;
  }
  return nullptr;
}

void CCameraTree::AddRow(long itemId, const std::string& status) {
  CtlValue name;
  m_control.Call("GetCameraName", {CtlValue::Long(itemId)}, &name);
  auto* row = new QTreeWidgetItem(this);
  row->setText(0, RowName(clientkit::PageText(name.s)));
  row->setText(1, StateText(status));
  row->setData(0, kItemRole, static_cast<qlonglong>(itemId));
}

void CCameraTree::OnEvent(const std::string& name, const std::vector<CtlValue>& args) {
  if (name == "CameraInfoChanged") {
    // "id,state;" for every item; 0 and nothing after a logout.
    clear();
    const std::string info = ArgText(args, 1);
    size_t at = 0;
    while (at < info.size()) {
      size_t end = info.find(';', at);
      if (end == std::string::npos) end = info.size();
      const std::string entry = info.substr(at, end - at);
      const size_t comma = entry.find(',');
      char* stop = nullptr;
      const long id = std::strtol(entry.c_str(), &stop, 10);
      if (comma != std::string::npos && stop == entry.c_str() + comma) AddRow(id, entry.substr(comma + 1));
      at = end + 1;
    }
  } else if (name == "TreeItemStatusChanged") {
    QTreeWidgetItem* row = Row(ArgLong(args, 0));
    if (row == nullptr) return;
    const std::string status = ArgText(args, 1);
    if (status == "CameraSelected") setCurrentItem(row);
    else row->setText(1, StateText(status));
  } else if (name == "ModifyCameraInfo") {
    const std::string operation = ArgText(args, 0);
    const long id = ArgLong(args, 1);
    if (operation == "CameraDuplicate" && Row(id) == nullptr) AddRow(id, ArgText(args, 2));
    if (operation == "CameraDelete") delete Row(id);
  }
}

long CCameraTree::ItemAt(const QPoint& at) const {
  const QTreeWidgetItem* row = itemAt(at);
  return row == nullptr ? -1 : static_cast<long>(row->data(0, kItemRole).toLongLong());
}

void CCameraTree::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  const long id = ItemAt(event->pos());
  m_dragging = false;
  m_pressed = -1;
  if (id < 0) return;
  if (event->button() == Qt::RightButton) {
    // The menu opens at the pointer: the point in the control's window, as
    // the page's script hands it over.
    const QPoint at = m_window != nullptr ? m_window->mapFromGlobal(event->globalPos()) : event->globalPos();
    m_control.Call("TreeItemRClick", {CtlValue::Long(at.x()), CtlValue::Long(at.y()), CtlValue::Long(id)});
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  m_pressed = id;
  m_pressAt = event->pos();
  m_control.Call("SelectCameraByTreeItemID", {CtlValue::Long(id)});
}

void CCameraTree::mouseMoveEvent(QMouseEvent* event) {
  if (m_pressed < 0 || !(event->buttons() & Qt::LeftButton)) {
    QTreeWidget::mouseMoveEvent(event);
    return;
  }
  if (!m_dragging && (event->pos() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
  m_dragging = true;
  if (m_window == nullptr) return;
  // The control's window in its own coordinates, as the page's script
  // hands them over.
  const QPoint at = m_window->mapFromGlobal(event->globalPos());
  m_control.Call("TreeDragCoordinate", {CtlValue::Long(at.x()), CtlValue::Long(at.y())});
}

void CCameraTree::mouseReleaseEvent(QMouseEvent* event) {
  const long id = m_pressed;
  const bool dragged = m_dragging;
  const bool dropped = dragged && event->button() == Qt::LeftButton;
  m_pressed = -1;
  m_dragging = false;
  QTreeWidget::mouseReleaseEvent(event);
  if (!dragged || m_window == nullptr) return;
  const QPoint at = m_window->mapFromGlobal(event->globalPos());
  if (dropped && id >= 0 && m_window->rect().contains(at))
    m_control.Call("ConnectByTreeItemDrop", {CtlValue::Long(id)});
  // The control keeps the pane it lit for the drop: the drag is over, as a
  // point outside every pane tells it.
  m_control.Call("TreeDragCoordinate", {CtlValue::Long(-1), CtlValue::Long(-1)});
}

void CCameraTree::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidget::mouseDoubleClickEvent(event);
  const long id = ItemAt(event->pos());
  if (id >= 0 && event->button() == Qt::LeftButton)
    m_control.Call("ConnectByTreeItemDoubleClick", {CtlValue::Long(id)});
}

}  // namespace vistel
