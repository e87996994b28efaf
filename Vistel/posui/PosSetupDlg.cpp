/*
 * Builds the POS setup dialog with its single page and keeps the page's widgets in step with a
 * model that holds the real state. User actions go to the model first, and Refresh then rebuilds
 * the lists, labels and buttons from it, so a widget is never the place to read state from. A flag
 * set by Refresh and checked by the list slots keeps a rebuild from being taken for user input.
 * While the page is open a timer draws the current camera's live picture, until ClosePreview ends
 * it. The dialog runs this sequence modally and hands OK or Cancel on to the tab pages.
 */
#include "Vistel/posui/PosSetupDlg.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "Vistel/emap/VideoPreviewWnd.h"
#include "Vistel/model/RemoteServer.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/ui/TabCtrlEx.h"

namespace vistel {

namespace ck = clientkit;

namespace {

QString Tr(const char* text) {
  std::string s = text;
  ck::QvTrans().TranslateText(s);
  return QString::fromStdString(s);
}

// A toolbar button's tip: the part of its string after "\n", translated,
// at most 79 characters.
QString TipOf(const char* resource) {
  const std::string s = resource;
  const size_t nl = s.find('\n');
  // "Insert a new POS\nInsert" gives "Insert"; a string without a line break is used whole.
  std::string tip = nl == std::string::npos ? s : s.substr(nl + 1);
  ck::QvTrans().TranslateText(tip);
  // The cut comes after the translation, since the translated text is the one shown and may be
  // longer than the source.
  if (tip.size() > 79) tip.resize(79);
  return QString::fromStdString(tip);
}

}  // namespace

CWaitDlg::CWaitDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(Tr("Configuring system, please wait ..."), this);
  layout->addWidget(text);
  adjustSize();
}

// Only builds and connects; the lists stay empty until Open supplies the model's data.
CPosSetupPage::CPosSetupPage(QWidget* parent) : CTabPageEx(parent) {
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  m_pToolBar = new QToolBar(this);
  m_pToolBar->setIconSize(QSize(16, 15));
  m_pInsert = m_pToolBar->addAction(Tr("Insert"));
  m_pInsert->setToolTip(TipOf("Insert a new POS\nInsert"));
  m_pDelete = m_pToolBar->addAction(Tr("Delete"));
  m_pDelete->setToolTip(TipOf("Delete the selected POS\nDelete"));
  m_pConfigure = m_pToolBar->addAction(Tr("Configure"));
  m_pConfigure->setToolTip(TipOf("Configure the selected POS\nConfigure"));
  left->addWidget(m_pToolBar);
  m_pDevices = new QListWidget(this);
  m_pDevices->setObjectName("posDevices");
  m_pDevices->setSelectionMode(QAbstractItemView::SingleSelection);
  left->addWidget(m_pDevices);
  layout->addLayout(left);

  auto* right = new QVBoxLayout;
  auto* info = new QGroupBox(Tr("POS Info"), this);
  auto* infoLayout = new QVBoxLayout(info);
  // Taken by reference to the pointer, so each new label lands in m_pInfo, where Refresh writes
  // the panel texts.
  for (QLabel*& label : m_pInfo) {
    label = new QLabel(info);
    infoLayout->addWidget(label);
  }
  right->addWidget(info);
  right->addWidget(new QLabel(Tr("Associated Cameras"), this));
  m_pCameras = new QListWidget(this);
  m_pCameras->setObjectName("posCameras");
  right->addWidget(m_pCameras);
  // Three quarters as high as wide.
  m_pPreview = new CVideoPreviewWnd(this);
  m_pPreview->setFixedSize(320, 240);
  right->addWidget(m_pPreview);
  m_pTimer = new QTimer(this);
  connect(m_pTimer, &QTimer::timeout, this, [this] { OnPreviewTimer(); });
  layout->addLayout(right);

  connect(m_pInsert, &QAction::triggered, this, [this] {
    m_model.Insert();
    Refresh();
  });
  connect(m_pDelete, &QAction::triggered, this, [this] {
    m_model.Delete();
    Refresh();
  });
  connect(m_pConfigure, &QAction::triggered, this, [this] {
    m_model.Configure();
    Refresh();
  });
  // This signal also fires for the items Refresh itself adds and ticks, which is why
  // OnDeviceChanged checks m_bFilling.
  connect(m_pDevices, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { OnDeviceChanged(item); });
  connect(m_pDevices, &QListWidget::currentRowChanged, this, [this](int row) { OnDeviceRow(row); });
  connect(m_pDevices, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
    m_model.Configure();
    Refresh();
  });
  connect(m_pCameras, &QListWidget::currentRowChanged, this, [this](int row) { OnCameraRow(row); });
}

// The body runs before the members and child widgets are destroyed, so the timer and the session
// can still be used here.
CPosSetupPage::~CPosSetupPage() { ClosePreview(); }

// Closing first lets the page be opened again on another recorder: the old session ends and no
// camera counts as shown. The timer starts last, at about 30 ticks a second.
void CPosSetupPage::Open(CVideoTaggerContainer* container, CRemoteServer* server) {
  ClosePreview();
  m_model.Open(container, server);
  Refresh();
  m_pTimer->start(33);
}

void CPosSetupPage::ClosePreview() {
  m_pTimer->stop();
  m_preview.Close();
  // Without this reset, opening the page again on the same camera number would make
  // FollowCurrentCamera return early and open no session.
  m_nPreviewCamera = -1;
}

void CPosSetupPage::OnOK() { m_model.OnOK(); }

// An item also reports changes other than its tick, so the tick is compared with the model and
// anything that leaves it equal is dropped.
void CPosSetupPage::OnDeviceChanged(QListWidgetItem* item) {
  if (m_bFilling) return;
  const int row = m_pDevices->row(item);
  const bool ticked = item->checkState() == Qt::Checked;
  if (ticked == m_model.RowTicked(row)) return;
  m_model.SetTicked(row, ticked);
  // Refresh clears the list and so deletes item; it must not be used after this call.
  Refresh();
}

void CPosSetupPage::OnDeviceRow(int row) {
  if (m_bFilling) return;
  m_model.SelectRow(row);
  Refresh();
}

// Does not call Refresh, which puts the camera list back on row 0 and would undo the user's
// choice.
void CPosSetupPage::OnCameraRow(int row) {
  if (m_bFilling) return;
  m_model.SelectCameraRow(row);
  FollowCurrentCamera();
}

void CPosSetupPage::FollowCurrentCamera() {
  const int camera = m_model.CurrentCamera();
  if (camera == m_nPreviewCamera) return;
  m_preview.Close();
  // Noted before the session is opened, so a camera that fails to open is not tried again at each
  // Refresh.
  m_nPreviewCamera = camera;
  CRemoteServer* server = m_model.Server();
  // A session that cannot be opened leaves the preview black.
  if (camera >= 0 && server != nullptr && m_model.RowTicked(m_model.SelectedRow())) m_preview.Open(*server, camera);
  update();
}

// Draws at most one frame per tick. With a session open but no new frame, the last picture stays.
void CPosSetupPage::OnPreviewTimer() {
  if (!m_preview.IsOpen()) {
    static const BYTE kBlack[4] = {0, 0, 0, 0xFF};
    // With no session a black picture of one pixel, four bytes, replaces whatever frame was drawn
    // last.
    m_pPreview->DrawFrame(kBlack, sizeof kBlack, 1, 1);
    m_pPreview->update();
    return;
  }
  int width = 0;
  int height = 0;
  if (!m_preview.TakeFrame(m_frame, width, height)) return;
  m_pPreview->DrawFrame(m_frame.data(), m_frame.size(), width, height);
  m_pPreview->update();
}

void CPosSetupPage::Refresh() {
  // Clearing, ticking and selecting below all emit list signals; the flag must cover the whole
  // rebuild, or the slots would write half-built state into the model and call Refresh again.
  m_bFilling = true;
  m_pDevices->clear();
  for (int i = 0; i < m_model.RowCount(); ++i) {
    auto* item = new QListWidgetItem(QString::fromStdString(m_model.RowText(i)), m_pDevices);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(m_model.RowTicked(i) ? Qt::Checked : Qt::Unchecked);
  }
  m_pDevices->setCurrentRow(m_model.SelectedRow());
  const std::vector<std::string> panel = m_model.PanelTexts();
  for (size_t n = 0; n < 4 && n < panel.size(); ++n) {
    std::string text = panel[n];
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    m_pInfo[n]->setText(QString::fromStdString(text));
  }
  m_pCameras->clear();
  for (const PosCameraRow& r : m_model.CameraRows()) m_pCameras->addItem(QString::fromStdString(r.text));
  // The flag is still set, so this does not reach the model; the preview below goes by the model's
  // current camera, not by this row.
  if (m_pCameras->count() > 0) m_pCameras->setCurrentRow(0);
  m_pInsert->setEnabled(m_model.CanInsert());
  m_pDelete->setEnabled(m_model.CanDelete());
  m_pConfigure->setEnabled(m_model.CanConfigure());
  m_bFilling = false;
  FollowCurrentCamera();
}

CPosSetupDlg::CPosSetupDlg(QWidget* parent) : CToolTipDialog(parent) {
  setWindowTitle(Tr("POS Application"));
  auto* layout = new QVBoxLayout(this);
  m_pTabs = new ck::CTabCtrlEx(this);
  m_pTabs->setMinimumSize(640, 420);
  layout->addWidget(m_pTabs);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_pOk = new QPushButton(Tr("OK"), this);
  m_pCancel = new QPushButton(Tr("Cancel"), this);
  buttons->addWidget(m_pOk);
  buttons->addWidget(m_pCancel);
  layout->addLayout(buttons);
  m_pPage = new CPosSetupPage;
  m_pPage->Create(m_pTabs);
  m_pTabs->AddTab(Tr("Data Source").toStdString(), 0, m_pPage, TRUE);
  m_pTabs->SetActiveTab(0);
  connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CPosSetupDlg::~CPosSetupDlg() = default;

void CPosSetupDlg::SetLoginInfo(const std::string& host, int port, const std::string& user,
                                const std::string& password) {
  m_host = host;
  m_port = port;
  m_user = user;
  m_password = password;
}

// The container is filled before the page opens, because the page shows what the container holds.
// If either pointer is null the filling is skipped, but the page still opens with the pointers as
// they are. The preview is closed as soon as the dialog ends, so the live session does not run on
// behind it.
int CPosSetupDlg::DoModal() {
  if (m_pContainer != nullptr && m_pServer != nullptr)
    FillPosContainer(*m_pContainer, m_pServer->m_PosSettings, m_pServer->m_dwNextPosId);
  m_pPage->Open(m_pContainer, m_pServer);
  const int result = exec() == QDialog::Accepted ? ck::IDOK : ck::IDCANCEL;
  m_pPage->ClosePreview();
  return result;
}

void CPosSetupDlg::OnOK() {
  auto* page = static_cast<ck::CTabPageEx*>(m_pTabs->GetPage(m_pTabs->GetActiveTab()));
  // If the active page refuses its input, the dialog stays open and no page has stored anything.
  if (page != nullptr && !page->UpdateData(TRUE)) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CWaitDlg wait(this);
  // Shown without an event loop of its own, so the storing goes on at once; the window disappears
  // when this function returns.
  wait.show();
  for (int i = 0; i < m_pTabs->GetPageCount(); ++i) m_pTabs->GetPage(i)->OnOK();
  accept();
  // Override cursors form a stack, so each set needs exactly one restore; the early return above
  // comes before the set.
  QApplication::restoreOverrideCursor();
}

// Unlike OnOK this checks no input, so a page with invalid fields can still be cancelled.
void CPosSetupDlg::OnCancel() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  CWaitDlg wait(this);
  wait.show();
  for (int i = 0; i < m_pTabs->GetPageCount(); ++i) m_pTabs->GetPage(i)->OnCancel();
  reject();
  QApplication::restoreOverrideCursor();
}

}  // namespace vistel
