#include "Vistel/viewer/ConnectDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "Vistel/model/ModelText.h"
#include "clientkit/res/QvTrans.h"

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
  seams.postToUi = [self](std::function<void()> fn) {
    if (self) QMetaObject::invokeMethod(self.data(), std::move(fn), Qt::QueuedConnection);
  };
  auto progress = std::move(seams.progress);
  seams.progress = [this, progress](const std::string& text) {
    m_pText->setText(QString::fromStdString(text));
    if (progress) progress(text);
  };
  seams.finished = [this] { reject(); };
  m_pWorker = std::make_unique<CLiveConnWorker>(servers, items, std::move(seams));
}

CConnectDlg::~CConnectDlg() { m_pWorker->Cancel(); }

int CConnectDlg::DoModal() { return exec(); }

QString CConnectDlg::ProgressText() const { return m_pText->text(); }

void CConnectDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_bStarted) return;
  m_bStarted = true;
  clientkit::QvTrans().TranslateDialog(this);
  m_pWorker->Start();
}

void CConnectDlg::reject() {
  if (m_bClosing) return;
  m_bClosing = true;
  m_pText->setText(QString::fromStdString(ModelString(32923, "Abort connecting cameras...")));
  m_pWorker->Cancel();
  m_pWorker->ResetUnreachableItems();
  QDialog::reject();
}

}  // namespace vistel
