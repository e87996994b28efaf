// CCameraPage: the "Camera" tab of the setup dialog (dialog 192). The
// instance's recorder and its cameras in a tree; for the selected camera
// its stream profiles in a combo box with the chosen profile's details,
// and "Copy to..." for the same choice on other cameras of its type. The
// choices stay with the page (also across tab changes) until the setup
// dialog's OK calls OnOK; Cancel drops them.
//
// The host: construct, SetInstance, Create (reads the recorder), AddTab;
// OnOK on the dialog's OK; then hand GetAppliedChanges(), when not empty,
// to the viewer's profile change (kProfileChangeMessage), which reconnects
// those cameras.
//
// GUI thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Vistel/setup/CameraProfileChoice.h"
#include "clientkit/ui/TabPageEx.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidgetItem;

namespace vistel {

class CMultiTree;

class CCameraPage : public clientkit::CTabPageEx {
  Q_OBJECT

 public:
  explicit CCameraPage(QWidget* parent = nullptr);
  ~CCameraPage() override;

  // The control instance whose recorders the page shows; before Create.
  void SetInstance(int index) { m_nInstance = index; }
  int GetInstance() const { return m_nInstance; }

  // Refills the tree (the choices stay).
  void OnActivatePage() override;
  // Makes the choices the cameras' active profiles.
  void OnOK() override;
  // After OnOK: the connected cameras whose profile changed, by server.
  const ProfileRequest& GetAppliedChanges() const;

  // Runs the "Copy to ..." dialog modally; true after its OK. Tests answer
  // in its place.
  std::function<bool(CSelectTreeCamerasDlg&)> m_runCopyDialog;

  CMultiTree* Tree() const { return m_pTree; }
  QComboBox* ProfileCombo() const { return m_pCombo; }
  QPushButton* CopyButton() const { return m_pCopy; }
  QString TitleText() const;
  // Video format, frame rate, resolution, quality, bit rate (0-4).
  QString DetailText(int index) const;
  // The tree item of a camera (null when not listed).
  QTreeWidgetItem* CameraItem(int cameraId) const;

 protected:
  BOOL OnInitDialog() override;

 private:
  void FillTree();
  void OnSelChanged();
  void OnProfileChosen(int entry);
  void OnCopyTo();
  void ShowDetails(const ProfileDetails& details);

  int m_nInstance = 0;
  std::unique_ptr<CCameraProfileChoice> m_pChoice;
  CMultiTree* m_pTree = nullptr;
  QLabel* m_pTitle = nullptr;
  QComboBox* m_pCombo = nullptr;
  QPushButton* m_pCopy = nullptr;
  QLabel* m_pDetails[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  std::map<QTreeWidgetItem*, int> m_serverItems;  // item -> server id
  std::map<QTreeWidgetItem*, int> m_cameraItems;  // item -> camera id
  int m_nServer = -1;
  int m_nCamera = -1;
};

}  // namespace vistel
