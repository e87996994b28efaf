// CJoystickSetupPage: the "Joystick" page of the viewer's setup dialog.
// The user picks the active game controller, edits the function (and its
// parameter) of each of its buttons in place, imports or exports the
// table as a ".bfs" file, or goes back to the defaults. The page works on
// a copy; OK selects the chosen controller in the viewer, copies the
// table into the viewer's mapping and stores both in the viewer settings.
//
// GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "Vistel/joystick/JoystickTypes.h"
#include "clientkit/platform/WinTypes.h"
#include "clientkit/ui/TabPageEx.h"

class QComboBox;
class QPushButton;

namespace clientkit {
class CEditList;
}

namespace vistel {

class CLiveViewerDlg;
class CViewerJoystick;

class CJoystickSetupPage : public clientkit::CTabPageEx {
  Q_OBJECT

 public:
  static constexpr int IDD = 188;
  explicit CJoystickSetupPage(QWidget* parent = nullptr);
  ~CJoystickSetupPage() override;

  // The viewer whose controller and table the page edits; set before the
  // page is created.
  void SetViewer(CLiveViewerDlg* viewer);
  // The same for a controller without its window (the viewer's own).
  void SetJoystick(CViewerJoystick* joystick);

  void OnOK() override;
  // The buttons and the controller box.
  void OnDefault();
  void OnExport();
  void OnImport();
  void OnSelchangeController(int index);

  clientkit::CEditList* List() { return m_pList; }
  QComboBox* ControllerBox() { return m_pCombo; }
  const std::vector<JoystickButtonMap>& WorkingTable() const { return m_table; }
  int ChosenController() const { return m_nChosen; }

 protected:
  BOOL OnInitDialog() override;

 private:
  static int BeginEdit(int item, int column, std::vector<std::string>& choices, void* user);
  static void EndEdit(int item, int column, clientkit::LPARAM value, void* user);
  int ChosenButtonCount() const;
  void FillRows();
  // The row's function and parameter texts; lenient shows a stored value
  // out of range as the first preset or view.
  void ShowRow(int button, bool lenient);

  CLiveViewerDlg* m_pViewer = nullptr;
  CViewerJoystick* m_pJoystick = nullptr;
  QComboBox* m_pCombo = nullptr;
  clientkit::CEditList* m_pList = nullptr;
  QPushButton* m_pImport = nullptr;
  QPushButton* m_pExport = nullptr;
  QPushButton* m_pDefault = nullptr;
  std::vector<JoystickButtonMap> m_table;
  int m_nButtonCount = 0;
  int m_nChosen = -1;
  bool m_bFilling = false;
};

}  // namespace vistel
