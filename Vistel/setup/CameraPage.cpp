/*
 * Builds the camera tab's widgets and keeps them in step with a CCameraProfileChoice, which holds
 * the picks and asks the recorder. FillTree lists the cameras and records which tree item stands
 * for which id; a selection change turns the item back into ids, and Select returns the view that
 * is copied into title, combo box, button and details. Choosing an entry or copying it only
 * records picks; OnOK passes them on through Apply. The choice object exists from OnInitDialog on,
 * and only if the instance has a server manager, so the handlers test it for null.
 */
#include "Vistel/setup/CameraPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Vistel/model/InstanceLinks.h"
#include "Vistel/viewer/MultiTree.h"
#include "clientkit/platform/CodePage.h"
#include "clientkit/res/QvTrans.h"

namespace vistel {

namespace {
// Takes its argument by value because the conversion works in place and must not touch the
// caller's name.
QString Text(std::string text) {
  clientkit::AnsiToUtf8(text);
  return QString::fromStdString(text);
}
}  // namespace

CCameraPage::CCameraPage(QWidget* parent) : CTabPageEx(parent) {
  if (clientkit::QvTrans().IsRightToLeft()) setLayoutDirection(Qt::RightToLeft);
  m_runCopyDialog = [](CSelectTreeCamerasDlg& dlg) { return dlg.exec() == QDialog::Accepted; };
  m_pTree = new CMultiTree(this);
  m_pTree->setObjectName("1036");
  m_pTitle = new QLabel(this);
  m_pTitle->setObjectName("1117");
  m_pTitle->setFont(QFont("Tahoma", 9));
  m_pCombo = new QComboBox(this);
  m_pCombo->setObjectName("1123");
  m_pCopy = new QPushButton("Copy to...", this);
  m_pCopy->setObjectName("1112");
  auto* details = new QFormLayout;
  // The order here is shared with ShowDetails and DetailText: index 2 is the resolution in all
  // three, with the object name "1120". A reordering has to be made in each of them.
  const char* const captions[5] = {"Video Format:", "Frame Rate:", "Resolution:", "Quality:", "Bit Rate:"};
  for (int i = 0; i < 5; ++i) {
    m_pDetails[i] = new QLabel("-", this);
    m_pDetails[i]->setObjectName(QString::number(1118 + i));
    details->addRow(captions[i], m_pDetails[i]);
  }
  auto* profile = new QHBoxLayout;
  profile->addWidget(new QLabel("Stream Profile:", this));
  profile->addWidget(m_pCombo, 1);
  profile->addWidget(m_pCopy);
  auto* right = new QVBoxLayout;
  right->addWidget(m_pTitle);
  right->addLayout(profile);
  right->addLayout(details);
  right->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(m_pTree, 1);
  layout->addLayout(right, 1);
  m_pCombo->setEnabled(false);
  m_pCopy->setEnabled(false);
  connect(m_pTree, &CMultiTree::SelChanged, this, [this](QTreeWidgetItem*, bool) { OnSelChanged(); });
  // Only a choice by the user raises activated. OnSelChanged can therefore clear, refill and
  // preselect the combo box without recording a pick for the camera.
  connect(m_pCombo, QOverload<int>::of(&QComboBox::activated), this, &CCameraPage::OnProfileChosen);
  connect(m_pCopy, &QPushButton::clicked, this, &CCameraPage::OnCopyTo);
}

CCameraPage::~CCameraPage() = default;

BOOL CCameraPage::OnInitDialog() {
  CTabPageEx::OnInitDialog();
  m_pTree->EnableMultiSelection(FALSE);
  CRemoteServerMgr* servers = InstanceServerMgr(m_nInstance);
  // A new choice object starts without picks. It must be in place before FillTree, which gets the
  // recorder and its cameras from it.
  m_pChoice = servers != nullptr ? std::make_unique<CCameraProfileChoice>(servers) : nullptr;
  FillTree();
  return TRUE;
}

void CCameraPage::OnActivatePage() {
  FillTree();
  m_pTitle->clear();
}

void CCameraPage::OnOK() {
  if (m_pChoice) m_pChoice->Apply();
}

const ProfileRequest& CCameraPage::GetAppliedChanges() const {
  // The static empty request gives the returned reference something lasting to refer to when there
  // is no choice object.
  static const ProfileRequest kNone;
  return m_pChoice ? m_pChoice->Applied() : kNone;
}

QString CCameraPage::TitleText() const { return m_pTitle->text(); }

QString CCameraPage::DetailText(int index) const {
  return index >= 0 && index < 5 ? m_pDetails[index]->text() : QString();
}

QTreeWidgetItem* CCameraPage::CameraItem(int cameraId) const {
  for (const auto& item : m_cameraItems)
    if (item.second == cameraId) return item.first;
  return nullptr;
}

void CCameraPage::FillTree() {
  // The maps go before the items they point to, so a selection signal raised while the tree is
  // cleared finds no camera and no stale pointer is looked up.
  m_serverItems.clear();
  m_cameraItems.clear();
  m_pTree->clear();
  CCameraProfileChoice::TreeServer server;
  if (m_pChoice && m_pChoice->FirstServer(server)) {
    auto* root = new QTreeWidgetItem(m_pTree);
    root->setText(0, Text(server.name));
    m_serverItems[root] = server.serverId;
    for (const auto& camera : server.cameras) {
      auto* item = new QTreeWidgetItem(root);
      item->setText(0, Text(camera.second));
      m_cameraItems[item] = camera.first;
    }
    root->setExpanded(true);
    // Has to precede OnSelChanged, since Select looks for copy candidates among these servers to
    // decide whether the copy button is enabled.
    m_pChoice->SetTreeServers({server.serverId});
  }
  OnSelChanged();
}

void CCameraPage::OnSelChanged() {
  QTreeWidgetItem* item = m_pTree->FirstSelected();
  const auto camera = m_cameraItems.find(item);
  // Both ids stay -1 for no selection and for the recorder's own row, as neither is a key of
  // m_cameraItems. Select then returns a view with everything empty and disabled.
  m_nServer = m_nCamera = -1;
  if (camera != m_cameraItems.end()) {
    const auto server = m_serverItems.find(item->parent());
    m_nServer = server != m_serverItems.end() ? server->second : -1;
    m_nCamera = camera->second;
  }
  m_pCombo->clear();
  const CameraProfileView view = m_pChoice ? m_pChoice->Select(m_nServer, m_nCamera) : CameraProfileView();
  m_pTitle->setText(Text(view.title));
  for (const std::string& entry : view.entries) m_pCombo->addItem(Text(entry));
  m_pCombo->setCurrentIndex(view.selected);
  m_pCombo->setEnabled(view.comboEnabled);
  m_pCopy->setEnabled(view.copyEnabled);
  ShowDetails(view.details);
}

void CCameraPage::OnProfileChosen(int entry) {
  if (m_pChoice) ShowDetails(m_pChoice->Choose(entry));
}

void CCameraPage::OnCopyTo() {
  // The chosen entry's text is read before the dialog opens, and the selected cameras get exactly
  // that text as their pick. Nothing is recorded if the entry stands for nothing, no camera
  // qualifies or the dialog is cancelled.
  if (!m_pChoice || m_nCamera < 0) return;
  const std::string text = m_pChoice->ChosenText(m_pCombo->currentIndex());
  std::map<int, std::string> labels;
  std::map<int, SelectServerCameras> candidates;
  if (text.empty() || !m_pChoice->CopyCandidates(labels, candidates)) return;
  CSelectTreeCamerasDlg dlg(this);
  dlg.SetInputs(labels, candidates, m_pChoice->SelectedCameraType());
  if (!m_runCopyDialog(dlg)) return;
  std::map<int, std::vector<int>> selection;
  dlg.GetSelection(selection);
  m_pChoice->CopyTo(selection, text);
}

void CCameraPage::ShowDetails(const ProfileDetails& d) {
  const std::string* texts[5] = {&d.videoFormat, &d.frameRate, &d.resolution, &d.quality, &d.bitRate};
  for (int i = 0; i < 5; ++i) m_pDetails[i]->setText(Text(*texts[i]));
}

}  // namespace vistel
