// The date and time search dialog: the source button and its menu, the
// recorded days in a month calendar (or a tree), the four date-time
// controls of the range, the record timeline, the event legend and the
// preview of one camera in the dialog's own engine. The logic lives in
// CDateTimeSearch; this window shows it and feeds it the user's input.
//
// The viewer makes one with its services, sets the instance and the
// calendar view, runs DoModal, and on IDOK reads GetRangeStart,
// GetRangeEnd, GetCameraMask and GetServerIndex.
#pragma once

#include <QDialog>
#include <memory>

#include "Replon/search/DateTimeSearch.h"

class QAction;
class QCalendarWidget;
class QCheckBox;
class QDateEdit;
class QLabel;
class QMenu;
class QTimeEdit;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QTimer;

namespace clientkit {
class CRenderWidget;
}

namespace replon {

class CH264Player;
class CQvEventGrid;
class CRecordDiagram;

class CDateTimeSearchDlg : public QDialog {
 public:
  enum Command {
    kCmdSource = 33002,
    kCmdRefresh = 33003,
    kCmdLogViewer = 33004,
    kCmdPosSearch = 33103,
    kCmdPreviousDay = 33005,
    kCmdNextDay = 33006,
    kCmdLocalMachine = 32771,
    kCmdCurrentDirectory = 33089,
    kCmdRecentDummy = 33118,
    kCmdSelectFolder = 33100,
    kCmdServerFirst = 32773,
  };

  // The viewer's window answers the event legend's 11031-11034.
  explicit CDateTimeSearchDlg(DateTimeSearchServices services, QWidget* parent = nullptr,
                              clientkit::HWND viewerWindow = 0);
  ~CDateTimeSearchDlg() override;

  void SetInstance(int index) { m_nInstance = index; }
  void SetCalendarView(bool calendar) { m_bCalendarView = calendar; }

  // Builds the window on first use, then runs it; IDOK or IDCANCEL.
  int DoModal();
  // Builds the window and selects the current source (DoModal does it).
  void OnInitDialog();

  clientkit::CDateTime GetRangeStart() const { return m_search.RangeStart(); }
  clientkit::CDateTime GetRangeEnd() const { return m_search.RangeEnd(); }
  uint64_t GetCameraMask() const { return m_search.CameraMask(); }
  int GetServerIndex() const { return m_search.ServerIndex(); }

  CDateTimeSearch& Search() { return m_search; }
  CRecordDiagram* Diagram() { return m_pDiagram; }
  QCalendarWidget* Calendar() { return m_pCalendar; }
  QTreeWidget* DayTree() { return m_pTree; }
  QAction* Action(int command) const;
  QMenu* ServerMenu() { return m_pServerMenu; }
  CH264Player& PreviewEngine() { return *m_pPreview; }
  // Runs a toolbar or menu command.
  void OnCommand(int command);
  // The range from the four controls.
  void OnRangeEdited();
  void accept() override;
  void reject() override;

 private:
  void BuildWindow();
  void BuildServerMenu();
  void UpdateToolbar();
  void ShowDays();
  void ShowRange();
  void ShowDay();
  void OnTimer();

  std::unique_ptr<CH264Player> m_pPreview;
  CDateTimeSearch m_search;
  clientkit::HWND m_viewerWindow;
  clientkit::HWND m_hwnd = 0;
  int m_nInstance = 0;
  bool m_bCalendarView = true;
  bool m_bBuilt = false;
  bool m_bFilling = false;
  QToolBar* m_pToolBar = nullptr;
  QMenu* m_pServerMenu = nullptr;
  QCalendarWidget* m_pCalendar = nullptr;
  QTreeWidget* m_pTree = nullptr;
  QDateEdit* m_pStartDate = nullptr;
  QDateEdit* m_pEndDate = nullptr;
  QTimeEdit* m_pStartTime = nullptr;
  QTimeEdit* m_pEndTime = nullptr;
  QCheckBox* m_pShowRecords = nullptr;
  QCheckBox* m_pShowEvents = nullptr;
  QCheckBox* m_pPreviewBox = nullptr;
  QLabel* m_pPreviewTime = nullptr;
  clientkit::CRenderWidget* m_pPreviewWnd = nullptr;
  CRecordDiagram* m_pDiagram = nullptr;
  CQvEventGrid* m_pEventGrid = nullptr;
  QTimer* m_pTimer = nullptr;
};

}  // namespace replon
