// CSettingDlg: "Setting", two tabs: "General" (COptionDlg: record display,
// play when open, auto skip, skip intervals, snapshot mode, folder and
// format, frame synchronisation) and "OSD" (COsdPage: the camera OSD of
// exports and prints: the lines it shows, their formats, font, colours and
// background, applied to the viewer by its own Apply button or by the
// dialog's OK). SettingCommand is the viewer's "setting" command.
//
// GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "Replon/app/ViewerSettings.h"
#include "clientkit/ui/TabPageEx.h"
#include "clientkit/ui/ToolTipDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace clientkit {
class CTabCtrlEx;
}

namespace replon {

class CH264Player;

class COptionDlg : public clientkit::CTabPageEx {
  Q_OBJECT

 public:
  enum {
    IDC_PLAY_WHEN_OPEN = 1034,
    IDC_CAPTURE_CLIPBOARD = 1036,
    IDC_CAPTURE_MANUAL = 1037,
    IDC_CAPTURE_AUTO = 1038,
    IDC_CAPTURE_FOLDER = 1039,
    IDC_CAPTURE_BROWSE = 1040,
    IDC_IMAGE_FORMAT = 1041,
    IDC_FORMAT_LABEL = 1042,
    IDC_NEXT_INTERVAL = 1043,
    IDC_PREV_INTERVAL = 1045,
    IDC_AUTO_SKIP = 1047,
    IDC_CALENDAR_VIEW = 1187,
    IDC_LIST_CONTROL = 1188,
    IDC_SYNC_FRAMES = 1272,
  };

  explicit COptionDlg(QWidget* parent = nullptr);

  // Exchanges the controls into the values.
  void OnOK() override;
  void OnCaptureMode(int mode);
  void OnBrowse();

  int m_nRecordDisplay = -1;
  BOOL m_bPlayWhenOpen = 0;
  BOOL m_bAutoSkip = 0;
  std::string m_strNextInterval;
  std::string m_strPrevInterval;
  int m_nCaptureMode = -1;
  std::string m_strCaptureFolder;
  std::string m_strImageFormat;
  BOOL m_bSyncFrames = 0;

 protected:
  BOOL OnInitDialog() override;

 private:
  void EnableCapture(bool on);
  void FillFolderWhenEmpty();
};

class COsdPage : public clientkit::CTabPageEx {
  Q_OBJECT

 public:
  enum {
    IDC_APPLY = 1099,
    IDC_OSD_ENABLE = 1100,
    IDC_OSD_DATE = 1101,
    IDC_OSD_TIME = 1102,
    IDC_OSD_NAME = 1103,
    IDC_OSD_NUMBER = 1104,
    IDC_DATE_FORMAT = 1105,
    IDC_TIME_FORMAT = 1106,
    IDC_FONT = 1107,
    IDC_FONT_SIZE = 1108,
    IDC_BOLD = 1109,
    IDC_EDGE = 1110,
    IDC_FONT_COLOR = 1111,
    IDC_BACK_COLOR = 1112,
    IDC_TRANSLUCENT = 1113,
    IDC_OPACITY = 1114,
  };

  explicit COsdPage(QWidget* parent = nullptr);
  void SetInstance(int index) { m_nInstance = index; }
  // The values shown and where Apply puts them.
  void SetValues(const CameraOsdStyle& values, std::function<void(const CameraOsdStyle&)> apply);
  // Apply: the controls into the values, handed to the viewer.
  void OnOK() override;
  const CameraOsdStyle& Values() const { return m_values; }

 protected:
  BOOL OnInitDialog() override;

 private:
  int m_nInstance = 0;
  CameraOsdStyle m_values;
  std::function<void(const CameraOsdStyle&)> m_apply;
};

class CSettingDlg : public clientkit::CToolTipDialog {
  Q_OBJECT

 public:
  explicit CSettingDlg(QWidget* parent = nullptr);
  void SetInstance(int index) { m_nInstance = index; }
  COptionDlg& General() { return *m_pGeneral; }
  COsdPage& Osd() { return *m_pOsd; }
  clientkit::CTabCtrlEx* Tabs() const { return m_pTabs; }
  void accept() override;

 protected:
  BOOL OnInitDialog() override;

 private:
  int m_nInstance = 0;
  clientkit::CTabCtrlEx* m_pTabs;
  COptionDlg* m_pGeneral;
  COsdPage* m_pOsd;
};

// The "setting" command over the viewer's settings: the dialog filled from
// them (run: exec by default); on IDOK the General values taken back (an
// interval of 0 or less, or empty, becomes 1, 1000 or more 999) and auto
// skip and frame synchronisation handed to the engine (may be null); the
// settings file written either way. Answers the dialog's result.
int SettingCommand(CViewerSettingsStore& store, CH264Player* engine, QWidget* parent, int instance,
                   const std::function<int(CSettingDlg&)>& run = nullptr);

}  // namespace replon
