// CPosConfigDlg: the POS device settings window ("POS Setting") over
// CPosConfigModel. It edits one device (a tagger) of the device list in
// place on OK: name, serial box, address and port, record and display
// options, tag filter (new, edit, delete, import, export through the tag
// filter editor) and the cameras with their text regions, drawn on a live
// picture of the current camera. "Test Connection" asks the recorder
// whether it reaches the box.
//
// Use: CPosConfigDlg dlg(server, container, tagger, parent); dlg.exec()
// (DoModal), or RunPosConfigDlg as the device list's dialog runner. The
// tagger's rule folder is the per-user one.
//
// GUI thread only.
#pragma once

#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "Vistel/pos/PosConfigModel.h"
#include "Vistel/pos/PosTagFilterModel.h"
#include "clientkit/ui/ToolTipDialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

namespace vistel {

class CPosLivePreview;
class CPosPreviewWnd;
class CPosTagFilterDlg;
class CRemoteServer;
class CVideoTaggerContainer;

struct SPosDialogWaits {
  SPosConfigWaits config;
  SPosTagFilterWaits editor;
};

class CPosConfigDlg : public clientkit::CToolTipDialog {
  Q_OBJECT

 public:
  CPosConfigDlg(CRemoteServer* server, CVideoTaggerContainer* container, IVideoTagger* tagger,
                QWidget* parent = nullptr, const SPosDialogWaits& waits = {});
  ~CPosConfigDlg() override;
  int DoModal() { return exec(); }

  CPosConfigModel& Model() { return m_model; }
  CPosPreviewWnd* Preview() const { return m_preview; }
  CPosLivePreview* Live() const { return m_live.get(); }
  // Pictures of the live session drawn into the preview so far.
  int FramesDrawn() const { return m_nFramesDrawn; }

  // The controls, for the window's own use and its tests.
  QLineEdit *m_name, *m_address, *m_port, *m_seconds;
  QComboBox *m_modelList, *m_filterList;
  QCheckBox *m_record, *m_show;
  QRadioButton *m_always, *m_lastFor, *m_default, *m_userDefine;
  QListWidget* m_cameraList;
  QPushButton *m_serialSetting, *m_test, *m_new, *m_edit, *m_delete, *m_import, *m_export, *m_ok, *m_cancel;

 protected:
  BOOL OnInitDialog() override;
  // Runs the tag filter editor modally; its result (tests answer here).
  virtual int RunTagFilterEditor(CPosTagFilterDlg& editor);

 private:
  void OnCameraItemChanged(QListWidgetItem* item);
  void OnCameraRowChanged(int row);
  void CurrentCameraChanged();
  void RefreshRadios();
  void RefreshDisplayOptions();
  void RefreshFilterButtons();
  void FillFilterList();
  void ReadControls();
  void OnOK();
  void OnTestConnection();
  void OnTestTimer();
  void OnBlankTimer();
  void OnNewOrEdit(bool edit);
  void OnImport();
  void OnExport();
  void OnNameEdited(const QString& text);

  CRemoteServer* m_pServer;
  CVideoTaggerContainer* m_pContainer;
  IVideoTagger* m_pTagger;
  SPosDialogWaits m_waits;
  CPosConfigModel m_model;
  CPosPreviewWnd* m_preview;
  std::unique_ptr<CPosLivePreview> m_live;
  std::vector<BYTE> m_frame;  // the picture taken last; first 400 x 300
  int m_nFramesDrawn = 0;
  QTimer m_blankTimer, m_testTimer;
  QString m_lastName;
  bool m_bFilling = false;
};

// The device window run modally over the active window: true on OK.
bool RunPosConfigDlg(IVideoTagger* tagger, CRemoteServer* server, CVideoTaggerContainer* container);

}  // namespace vistel
