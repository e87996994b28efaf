// CMonitorPage: the "Monitor Display" tab of the setup dialog: per display
// monitor, the NxN layout size and the auto-scan interval, primary and
// secondary channel of the view manager that shows on it. The list holds
// the first monitor the system reports. The values are copied from the
// view managers when the page is created and written back on OK, after
// which the viewer's store saves them; an interval outside 1 to 999 fails
// the page's check.
//
// GUI thread only.
#pragma once

#include <vector>

#include "Vistel/viewer/LiveViewerModel.h"
#include "clientkit/ui/TabPageEx.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace vistel {

class CLiveViewerDlg;

class CMonitorPage : public clientkit::CTabPageEx {
  Q_OBJECT

 public:
  // The NxN types of the combo box, in its order.
  static constexpr int kNxNTypes[4] = {64, 128, 256, 512};

  struct MonitorValues {
    int interval = 2;
    int primary = -1;
    int secondary = -1;
    int nxnType = 64;
    int group = -1;
  };

  explicit CMonitorPage(QWidget* parent = nullptr);
  ~CMonitorPage() override;

  // Before the page is created: the control instance (its engine, tree
  // items and recorders), the viewer that saves, and the instance's
  // monitor limit.
  void SetInstance(int instance) { m_nInstance = instance; }
  void SetOwner(CLiveViewerDlg* owner) { m_pOwner = owner; }
  void SetMaxMonitors(int count) { m_nMaxMonitors = count; }
  void OnOK() override;
  void OnActivatePage() override;
  // Saving checks the interval box (1 to 999).
  BOOL UpdateData(BOOL saveAndValidate = TRUE) override;

  int MonitorCount() const { return static_cast<int>(m_values.size()); }
  const std::vector<MonitorValues>& Values() const { return m_values; }
  QTreeWidget* MonitorList() const { return m_pList; }
  QLabel* Title() const { return m_pTitle; }
  QComboBox* GroupBox() const { return m_pGroup; }
  QComboBox* PrimaryBox() const { return m_pPrimary; }
  QComboBox* SecondaryBox() const { return m_pSecondary; }
  QComboBox* NxNBox() const { return m_pNxN; }
  QLineEdit* IntervalEdit() const { return m_pInterval; }

 protected:
  BOOL OnInitDialog() override;

 private:
  void ShowCurrent();
  void FillChannels();
  void OnRowChanged();
  void OnGroupChosen();

  CLiveViewerDlg* m_pOwner = nullptr;
  int m_nInstance = 0;
  int m_nMaxMonitors = 16;
  std::vector<MonitorArea> m_monitors;  // at construction, in the system's order
  std::vector<MonitorValues> m_values;  // one per listed monitor
  int m_nCurrent = 0;
  QTreeWidget* m_pList;
  QLabel* m_pTitle;
  QComboBox* m_pGroup;
  QLabel* m_pGroupLabel;
  QComboBox* m_pPrimary;
  QComboBox* m_pSecondary;
  QComboBox* m_pNxN;
  QLineEdit* m_pInterval;
};

}  // namespace vistel
