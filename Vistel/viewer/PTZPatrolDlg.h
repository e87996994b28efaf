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
#include "Vistel/viewer/ViewerPresetMenus.h"
#include "clientkit/ui/ToolTipDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabBar;
class QTreeWidget;

namespace vistel {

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

// The viewer's "Set Patrol" dialog (its PatrolDialogFn): the dialog run
// modally on the camera's patrol, preset flags and names; true on OK with
// the edited patrol in data.options. Group names come and go in the code
// page, as the viewer hands them.
bool RunPatrolDialog(QWidget* parent, PatrolDialogData& data);

}  // namespace vistel
