/*
 * Builds a two-level tree of check boxes from copied inputs and turns the checked camera boxes
 * into a selection per server. SetInputs stores the inputs and refills the tree, OnItemChanged
 * passes a server's check on to its cameras, and accept or reject sets the selection that the
 * caller reads afterwards. Items are found again by the id in their data, not by their text.
 * m_bFilling marks changes made by the code itself, so that their itemChanged signals aren't taken
 * for the user's.
 */
#include "Vistel/viewer/SelectTreeCamerasDlg.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Vistel/emap/EMapDeviceTree.h"
#include "clientkit/platform/CodePage.h"
#include "clientkit/res/QvTrans.h"

namespace vistel {

namespace {
// Holds a server id in a root item and a camera id in a child; the item's level tells which, so a
// camera is looked up below its server.
constexpr int kIdRole = Qt::UserRole;

// Takes its argument by value because AnsiToUtf8 converts the string in place.
QString Text(std::string text) {
  clientkit::AnsiToUtf8(text);
  return QString::fromStdString(text);
}
}  // namespace

CSelectTreeCamerasDlg::CSelectTreeCamerasDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Copy to ...");
  m_pTree = new QTreeWidget(this);
  m_pTree->setObjectName("1136");
  m_pTree->setHeaderHidden(true);
  m_pTree->setColumnCount(1);
  m_pTree->setRootIsDecorated(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText("OK");
  buttons->button(QDialogButtonBox::Cancel)->setText("Cancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &CSelectTreeCamerasDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSelectTreeCamerasDlg::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pTree);
  layout->addWidget(buttons);
  connect(m_pTree, &QTreeWidget::itemChanged, this, &CSelectTreeCamerasDlg::OnItemChanged);
}

CSelectTreeCamerasDlg::~CSelectTreeCamerasDlg() = default;

// Every call rebuilds the tree, so earlier checks are lost. The last selection stays until accept
// or reject.
void CSelectTreeCamerasDlg::SetInputs(const std::map<int, std::string>& serverNames,
                                      const std::map<int, SelectServerCameras>& servers, int cameraType) {
  m_serverNames = serverNames;
  m_servers = servers;
  m_nCameraType = cameraType;
  Fill();
}

void CSelectTreeCamerasDlg::Fill() {
  // Set before the tree is touched, since setText, setData and setCheckState below each raise
  // itemChanged.
  m_bFilling = true;
  m_pTree->clear();
  // The e-map tree's pictures: a server, a camera, a camera of type 0.
  const QIcon camera = EMapTreeIcon(m_nCameraType == 0 ? 2 : 0);
  for (const auto& server : m_servers) {
    if (!server.second.bShown) continue;
    const auto name = m_serverNames.find(server.first);
    auto* root = new QTreeWidgetItem(m_pTree);
    // A server without a name in the map is still listed, with an empty label.
    root->setText(0, Text(name != m_serverNames.end() ? name->second : std::string()));
    root->setIcon(0, EMapTreeIcon(1));
    root->setData(0, kIdRole, server.first);
    root->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    root->setCheckState(0, Qt::Unchecked);
    for (const auto& cam : server.second.cameras) {
      auto* child = new QTreeWidgetItem(root);
      child->setText(0, Text(cam.second));
      child->setIcon(0, camera);
      child->setData(0, kIdRole, cam.first);
      child->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      child->setCheckState(0, Qt::Unchecked);
    }
    root->setExpanded(true);
  }
  m_bFilling = false;
}

void CSelectTreeCamerasDlg::OnItemChanged(QTreeWidgetItem* item, int column) {
  // Only a user's change to a root item goes on: changes made here, other columns and camera items
  // (which have a parent) are left alone.
  if (m_bFilling || column != 0 || item->parent() != nullptr) return;
  // A server's box takes its cameras along; a camera's box leaves the server's.
  m_bFilling = true;
  // The children take the state the server's box has now, whatever was checked below it before.
  const Qt::CheckState state = item->checkState(0);
  for (int i = 0; i < item->childCount(); ++i) item->child(i)->setCheckState(0, state);
  m_bFilling = false;
}

QTreeWidgetItem* CSelectTreeCamerasDlg::ServerItem(int serverId) const {
  for (int i = 0; i < m_pTree->topLevelItemCount(); ++i)
    if (m_pTree->topLevelItem(i)->data(0, kIdRole).toInt() == serverId) return m_pTree->topLevelItem(i);
  return nullptr;
}

QTreeWidgetItem* CSelectTreeCamerasDlg::CameraItem(int serverId, int cameraId) const {
  QTreeWidgetItem* root = ServerItem(serverId);
  for (int i = 0; root != nullptr && i < root->childCount(); ++i)
    if (root->child(i)->data(0, kIdRole).toInt() == cameraId) return root->child(i);
  return nullptr;
}

// Reads the camera boxes only; the server's own box doesn't count. With cameras 5 and 7 checked
// under server 3 the selection is {3: [5, 7]}, even if the server's box was cleared by hand and
// the two checked again.
void CSelectTreeCamerasDlg::accept() {
  m_selection.clear();
  for (int i = 0; i < m_pTree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = m_pTree->topLevelItem(i);
    std::vector<int> checked;
    for (int j = 0; j < root->childCount(); ++j)
      if (root->child(j)->checkState(0) == Qt::Checked) checked.push_back(root->child(j)->data(0, kIdRole).toInt());
    if (!checked.empty()) m_selection[root->data(0, kIdRole).toInt()] = checked;
  }
  QDialog::accept();
}

void CSelectTreeCamerasDlg::reject() {
  // QDialog also sends Escape and the window's close button here, so they leave an empty selection
  // just as Cancel does.
  m_selection.clear();
  QDialog::reject();
}

void CSelectTreeCamerasDlg::showEvent(QShowEvent* event) {
  // The constructor's texts are translated at the first show; the flag keeps a later show from
  // translating the translated texts again.
  if (!m_bTranslated) {
    m_bTranslated = true;
    clientkit::QvTrans().TranslateDialog(this);
  }
  QDialog::showEvent(event);
}

}  // namespace vistel
