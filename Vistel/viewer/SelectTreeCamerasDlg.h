// CSelectTreeCamerasDlg: "Copy to ..." (dialog 204), the cameras a setting
// of one camera is copied to. The servers are root items with check boxes
// and their cameras below them; a server's box checks or clears all its
// cameras, a camera's box only itself. The caller fills the inputs, runs
// the dialog and, after OK, reads the checked cameras per server.
//
// GUI thread.
#pragma once

#include <QDialog>

#include <map>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace vistel {

// A server's entry of the dialog: listed only when shown; cameras by id.
struct SelectServerCameras {
  bool bShown = true;
  std::map<int, std::string> cameras;
};

class CSelectTreeCamerasDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CSelectTreeCamerasDlg(QWidget* parent = nullptr);
  ~CSelectTreeCamerasDlg() override;

  // Server labels by server id, the servers' cameras by server id, and the
  // source camera's type (0 shows the cameras with the other picture).
  void SetInputs(const std::map<int, std::string>& serverNames, const std::map<int, SelectServerCameras>& servers,
                 int cameraType);
  // The checked camera ids per server, in tree order; servers without one
  // are absent. Empty after Cancel.
  void GetSelection(std::map<int, std::vector<int>>& out) const { out = m_selection; }

  QTreeWidget* Tree() const { return m_pTree; }
  // The tree item of a server, or of one of its cameras (null when not listed).
  QTreeWidgetItem* ServerItem(int serverId) const;
  QTreeWidgetItem* CameraItem(int serverId, int cameraId) const;

 public slots:
  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Fill();
  void OnItemChanged(QTreeWidgetItem* item, int column);

  QTreeWidget* m_pTree = nullptr;
  std::map<int, std::string> m_serverNames;
  std::map<int, SelectServerCameras> m_servers;
  int m_nCameraType = -1;
  std::map<int, std::vector<int>> m_selection;
  bool m_bFilling = false;
  bool m_bTranslated = false;
};

}  // namespace vistel
