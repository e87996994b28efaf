// CPosSearchDlg: the "POS Search Dialog". The user picks POS devices, a
// range and a keyword; the dialog's own engine asks the recorder for the
// POS records, lists them, shows a receipt with the keyword highlighted,
// previews the camera of a transaction, and on OK hands back the cameras
// and the span of the checked transactions.
//
// The date and time search opens it (its button stays hidden there):
//   CPosSearchDlg dlg(parent);
//   dlg.Engine().SetServerInfo(remote, address, port);
//   dlg.SetSessionNo(session);
//   dlg.m_rangeStart = ...; dlg.m_rangeEnd = ...;
//   if (dlg.exec() == IDOK && dlg.m_bSelectionMade) use m_cameraFlags and the range.
//
// GUI thread only; the search runs on the engine thread and ends with 1126
// to the dialog's message window.
#pragma once

#include <QDialog>

#include <vector>

#include "Replon/engine/H264Player.h"
#include "Replon/search/PosSearchRules.h"
#include "clientkit/platform/WinTypes.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTimeEdit;
class QTreeWidget;

namespace clientkit {
class CRenderWidget;
}

namespace replon {

class CPosSearchDlg : public QDialog {
  Q_OBJECT

 public:
  // Control ids, also the controls' object names.
  enum : int {
    kIdDevices = 1214,
    kIdReceipt = 1218,
    kIdTransactions = 1205,
    kIdKeyword = 1207,
    kIdPreview = 1100,
    kIdEndTime = 1022,
    kIdEndDate = 1020,
    kIdStartTime = 1021,
    kIdStartDate = 1019,
    kIdSearch = 1012,
    kIdWithinResult = 1239,
  };

  explicit CPosSearchDlg(QWidget* parent = nullptr);
  ~CPosSearchDlg() override;

  CH264Player& Engine() { return m_engine; }
  // The login session, for the engine and the device query.
  void SetSessionNo(DWORD no) {
    m_dwSessionNo = no;
    m_engine.SetSessionNo(no);
  }
  // The application's POS devices (used when the engine is not remote) and
  // its remote-login time-out in minutes (0: none); before exec.
  void SetAppDevices(std::vector<PosDevice> devices) { m_appDevices = std::move(devices); }
  void SetTimeoutMinutes(int minutes) { m_nTimeoutMinutes = minutes; }
  // The display device of the engine; before exec.
  void SetMonitorIndex(int index) { m_nMonitor = index; }

  // Runs the initialisation without showing the dialog (exec runs it too).
  void Initialise();

  // The user's actions, as the controls raise them.
  void OnSearch();
  void OnSelectTransaction();
  void OnRangeChanged();
  // 1126 from the engine.
  void OnSearchDone(clientkit::WPARAM wParam, clientkit::LPARAM lParam);
  void accept() override;
  void reject() override;

  // What the windows show, for the owner and tests.
  QTreeWidget* Devices() const { return m_pDevices; }
  QTreeWidget* Transactions() const { return m_pTransactions; }
  QTextEdit* Receipt() const { return m_pReceipt; }
  QLineEdit* Keyword() const { return m_pKeyword; }
  QCheckBox* WithinResult() const { return m_pWithin; }
  QPushButton* SearchButton() const { return m_pSearch; }
  QPushButton* OkButton() const { return m_pOk; }
  QPushButton* CancelButton() const { return m_pCancel; }
  const std::vector<PosRecordItem>& Results() const { return m_results; }
  void SetRangeControls(const CDateTime& start, const CDateTime& end);
  CDateTime ShownStart() const;
  CDateTime ShownEnd() const;
  // The window 1126 goes to (0 without a message loop on this thread).
  clientkit::HWND Hwnd() const { return m_hwnd; }

  // Results.
  CDateTime m_rangeStart, m_rangeEnd;
  int m_cameraFlags[64] = {};
  BOOL m_bSelectionMade = FALSE;
  int m_nSelectedRow = -1;

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // A key in the transaction list counts as a click on it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<PosDevice> DeviceRows() const;
  void Refill();
  void ShowReceipt(const std::string& text);
  void Preview(const PosRecordItem& record);
  void ClosePreview();
  void EnableButtons(bool on);

  CH264Player m_engine;
  QTreeWidget* m_pDevices = nullptr;
  QTextEdit* m_pReceipt = nullptr;
  QTreeWidget* m_pTransactions = nullptr;
  QLineEdit* m_pKeyword = nullptr;
  clientkit::CRenderWidget* m_pPreview = nullptr;
  QTimeEdit* m_pEndTime = nullptr;
  QDateEdit* m_pEndDate = nullptr;
  QTimeEdit* m_pStartTime = nullptr;
  QDateEdit* m_pStartDate = nullptr;
  QPushButton* m_pOk = nullptr;
  QPushButton* m_pCancel = nullptr;
  QPushButton* m_pSearch = nullptr;
  QCheckBox* m_pWithin = nullptr;
  std::vector<PosDevice> m_appDevices;
  std::vector<PosRecordItem> m_results;
  std::string m_keyword;  // as last read
  CDateTime m_previousEnd;
  int m_nTimeoutMinutes = 0;
  DWORD m_dwSessionNo = 0;
  int m_nMonitor = 0;
  bool m_bInitialised = false;
  bool m_bReadingRange = false;
  bool m_bRefilling = false;
  clientkit::HWND m_hwnd = 0;
};

}  // namespace replon
