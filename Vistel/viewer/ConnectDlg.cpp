#include "Vistel/viewer/ConnectDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "Vistel/model/ModelText.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/ui/UiPoster.h"

namespace vistel {

CConnectDlg::CConnectDlg(CRemoteServerMgr* servers, CTreeItemMgr* items, ConnectWorkerSeams seams, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Connecting to Remote Camera"));
  setFont(QFont(QStringLiteral("Arial"), 9));
  auto* top = new QVBoxLayout(this);
  m_pText = new QLabel(this);
  m_pText->setObjectName(QStringLiteral("1059"));
  m_pText->setMinimumWidth(300);
  top->addWidget(m_pText);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &CConnectDlg::reject);
  top->addWidget(buttons);
  // Reports reach the dialog on its thread; those still queued when it
  // goes are dropped with it.
  QPointer<CConnectDlg> self(this);
  if (!seams.postToUi) seams.postToUi = clientkit::ObjectPoster(this);
  // A report may still be queued when a cancelled dialog has gone.
  auto progress = std::move(seams.progress);
  seams.progress = [self, progress](const std::string& text) {
    if (self) self->m_pText->setText(QString::fromStdString(text));
    if (progress) progress(text);
  };
  seams.finished = [self] {
    if (self) self->reject();
  };
  m_pWorker = std::make_unique<CLiveConnWorker>(servers, items, std::move(seams));
}

CConnectDlg::~CConnectDlg() { m_pWorker->Cancel(); }

int CConnectDlg::DoModal() { return exec(); }

QString CConnectDlg::ProgressText() const { return m_pText->text(); }

void CConnectDlg::Open(std::function<void()> closed) {
  m_closed = std::move(closed);
  show();
  StartWorker();
}

void CConnectDlg::StartWorker() {
  if (m_bStarted) return;
  m_bStarted = true;
  clientkit::QvTrans().TranslateDialog(this);
  m_pWorker->Start();
}

void CConnectDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  StartWorker();
}

void CConnectDlg::reject() {
  if (m_bClosing) return;
  m_bClosing = true;
  m_pText->setText(QString::fromStdString(ModelString(32923, "Abort connecting cameras...")));
  m_pWorker->Cancel();
  m_pWorker->ResetUnreachableItems();
  QDialog::reject();
  if (auto closed = std::move(m_closed)) closed();
}

}  // namespace vistel
