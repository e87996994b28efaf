// CConnectDlg: "Connecting to Remote Camera" (dialog 163), the modal
// dialog the viewer shows at start-up while its worker logs servers in and
// connects cameras again. Progress text in control 1059; Cancel (and the
// worker's end) stops the worker, waits for it and resets the items of
// servers that are not logged in.
//
// GUI thread.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "Vistel/viewer/LiveConnWorker.h"

class QLabel;

namespace vistel {

class CConnectDlg : public QDialog {
  Q_OBJECT

 public:
  // seams: what the worker reports and connects; the dialog adds its own
  // end, and the thread hop (queued on the dialog) unless seams bring one.
  CConnectDlg(CRemoteServerMgr* servers, CTreeItemMgr* items, ConnectWorkerSeams seams, QWidget* parent = nullptr);
  ~CConnectDlg() override;

  void SetMgrIndex(int index) { m_nInstance = index; }
  int MgrIndex() const { return m_nInstance; }
  int DoModal();
  // Shows it and starts the worker without waiting; closed runs once it
  // has closed (the worker ended).
  void Open(std::function<void()> closed);
  QString ProgressText() const;

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void StartWorker();
  std::unique_ptr<CLiveConnWorker> m_pWorker;
  QLabel* m_pText = nullptr;
  bool m_bStarted = false;
  bool m_bClosing = false;
  std::function<void()> m_closed;
  int m_nInstance = 0;
};

}  // namespace vistel
