// The POS setup dialog's device list without a toolkit: which devices the
// list shows, their tick boxes, the selected device, the information panel
// and the associated cameras, and the "Insert", "Delete" and "Configure"
// commands. The window (Vistel/posui) draws what it says and forwards the
// user's clicks.
//
// Only devices whose Status is "OK" are listed; the others stay in the
// container's deleted list for the upload. A device that existed when the
// page opened leaves a "Deleted" copy when it is deleted; one inserted in
// the same visit leaves nothing.
//
// Threads: the dialog's thread.
// Ownership: the container, the recorder and the device dialog are the
// caller's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Vistel/pos/VideoTaggerContainer.h"
#include "base/Types.h"

namespace vistel {

class CRemoteServer;

// Runs the POS device settings dialog for one tagger, with the recorder and
// the device list; true when the user confirmed it.
using PosDeviceDialogRunner =
    std::function<bool(IVideoTagger* tagger, CRemoteServer* server, CVideoTaggerContainer* container)>;
// The runner the setup pages use unless one is given them (none: "Insert"
// and "Configure" end as if cancelled).
void SetPosDeviceDialogRunner(PosDeviceDialogRunner runner);
const PosDeviceDialogRunner& GetPosDeviceDialogRunner();

// Empties the container and fills it with a tagger per record: "OK" ones in
// the list of devices, the others in the deleted list; next becomes the
// container's next id. No new ids are given.
void FillPosContainer(CVideoTaggerContainer& container, const std::vector<EPOS_Setting>& settings, DWORD nextId);
// Copies of every record, the devices first, then the deleted ones: what
// SETPOSSETTING sends.
std::vector<EPOS_Setting> CollectPosSettings(const CVideoTaggerContainer& container);

struct PosCameraRow {
  std::string text;  // "CAM%02d %s"
  int cameraIndex;   // in the recorder's camera list
};

class CPosSetupPageModel {
 public:
  static constexpr int kMaxDevices = 64;

  // The page opening: when the container holds no device at all, it asks
  // the recorder for its POS settings (QUERYPOSSETTING). Then it remembers
  // the ids, lists the devices and selects a row.
  void Open(CVideoTaggerContainer* container, CRemoteServer* server);
  void SetDeviceDialogRunner(PosDeviceDialogRunner runner) { m_runner = std::move(runner); }

  int RowCount() const { return m_nDeviceCount; }
  std::string RowText(int row) const;
  bool RowTicked(int row) const { return row >= 0 && row < kMaxDevices && m_ticked[row] != 0; }
  int SelectedRow() const { return m_nSelectedRow; }
  IVideoTagger* SelectedDevice() const { return m_pSelected; }
  bool CanInsert() const { return m_nDeviceCount < kMaxDevices; }
  bool CanDelete() const { return m_nSelectedRow >= 0 && m_pSelected != nullptr; }
  bool CanConfigure() const { return CanDelete(); }

  // The user's clicks: a row selected (-1: none) and a box changed.
  void SelectRow(int row);
  void SetTicked(int row, bool ticked);
  // The toolbar; Insert and Configure are true when the device dialog was
  // confirmed.
  bool Insert();
  void Delete();
  bool Configure();
  // The dialog's OK: every device takes its row's box as bActive.
  void OnOK();

  // The information panel: "Name: ", "IP: ", "Serial Box: ", "Tag Filter: "
  // with the selected device's values when its row is ticked, without them
  // otherwise; and its associated cameras.
  std::vector<std::string> PanelTexts() const;
  std::vector<PosCameraRow> CameraRows() const;
  // The camera of a camera row (-1: none) is the one the preview shows.
  void SelectCameraRow(int row);
  int CurrentCamera() const { return m_nCurrentCamera; }
  CRemoteServer* Server() const { return m_pServer; }

 private:
  void SyncActive();
  void Fill();
  void SelectDevice(IVideoTagger* device);
  int RowOf(IVideoTagger* device) const;
  bool RunDialog(IVideoTagger* tagger);

  CVideoTaggerContainer* m_pContainer = nullptr;
  CRemoteServer* m_pServer = nullptr;
  IVideoTagger* m_pSelected = nullptr;
  std::vector<DWORD> m_initialIds;
  int m_nCurrentCamera = -1;
  int m_nSelectedRow = -1;
  int m_ticked[kMaxDevices] = {};
  int m_nDeviceCount = 0;
  bool m_bDeleting = false;
  PosDeviceDialogRunner m_runner;
};

}  // namespace vistel
