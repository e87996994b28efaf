// CPTZPatrolDlg: "Patrol Setup", the editor of a camera's four patrol
// groups. The caller copies its basket into m_Basket and runs the dialog;
// after OK m_Basket holds the edited patrol options. The editing itself is
// CPTZPatrolModel's; this window shows its lists and forwards input.
//
// GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "Vistel/viewer/PTZBasket.h"
#include "Vistel/viewer/PTZPatrolModel.h"
#include "clientkit/ui/ToolTipDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabBar;
class QTreeWidget;

namespace vistel {

class CRemoteServerMgr;

class CPTZPatrolDlg : public clientkit::CToolTipDialog {
  Q_OBJECT

 public:
  explicit CPTZPatrolDlg(QWidget* parent = nullptr);
  ~CPTZPatrolDlg() override;

  CPTZBasket m_Basket;

  // The controls, for the viewer's tests.
  QTreeWidget* PresetList() const { return m_lstPresets; }
  QTreeWidget* GroupList() const { return m_lstGroup; }
  QTabBar* Tabs() const { return m_tabs; }
  QLineEdit* NameEdit() const { return m_edtName; }
  QSlider* PeriodSlider() const { return m_sldPeriod; }
  QLabel* PeriodLabel() const { return m_lblPeriod; }
  QCheckBox* ActiveCheck() const { return m_chkActive; }
  QPushButton* AddButton() const { return m_btnAdd; }
  QPushButton* RemoveButton() const { return m_btnRemove; }
  QPushButton* UpButton() const { return m_btnUp; }
  QPushButton* DownButton() const { return m_btnDown; }
  QPushButton* OkButton() const { return m_btnOk; }
  // Null before the dialog first shows.
  const CPTZPatrolModel* Model() const { return m_model.get(); }

 protected:
  BOOL OnInitDialog() override;

 private:
  void ShowGroupPage();
  void OnAdd();
  void OnRemove();
  void OnMove(bool up);
  void OnNameEdited(const QString& text);
  void OnPeriod(int value);
  void OnTab(int index);
  void OnOK();
  std::vector<bool> GroupSelection() const;

  std::unique_ptr<CPTZPatrolModel> m_model;
  QString m_lastName;  // what the name edit held before the last change
  QTreeWidget* m_lstPresets;
  QTreeWidget* m_lstGroup;
  QTabBar* m_tabs;
  QLineEdit* m_edtName;
  QSlider* m_sldPeriod;
  QLabel* m_lblPeriod;
  QCheckBox* m_chkActive;
  QPushButton* m_btnAdd;
  QPushButton* m_btnRemove;
  QPushButton* m_btnUp;
  QPushButton* m_btnDown;
  QPushButton* m_btnOk;
  QPushButton* m_btnCancel;
};

// The viewer's patrol setup of one camera: the basket filled from the
// camera's record, the dialog run modally and, after OK, the patrol
// options sent to the recorder. False when the camera is unknown, the
// dialog was cancelled or the recorder refused.
bool RunPatrolSetup(QWidget* parent, CRemoteServerMgr& mgr, int serverId, int cameraId);

}  // namespace vistel
