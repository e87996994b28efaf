// CVideoExportDlg: "Export Video/Audio", where and how the cue range is
// exported: the file path, ASF (with one of six profiles) or one of two AVI
// forms, and whether audio, the OSD and the POS text go into it. The
// caller reads the public values after IDOK.
//
// GUI thread only.
#pragma once

#include <string>

#include "clientkit/res/DateTime.h"
#include "clientkit/ui/ToolTipDialog.h"

class QCheckBox;
class QLineEdit;

namespace replon {

class CAutoWidthComboBox;

class CVideoExportDlg : public clientkit::CToolTipDialog {
  Q_OBJECT

 public:
  enum ExportKind { kAsf = 0, kAviOriginal = 1, kAviVideo1 = 2 };
  enum {
    IDC_FORMAT = 1041,
    IDC_BROWSE = 1148,
    IDC_EXPORT_POS = 1150,
    IDC_PATH = 1196,
    IDC_PROFILE = 1199,
    IDC_EXPORT_AUDIO = 1200,
    IDC_START = 1201,
    IDC_END = 1202,
    IDC_EXPORT_OSD = 1203,
  };
  static constexpr int kPathLimit = 255;

  explicit CVideoExportDlg(QWidget* parent = nullptr);

  void SetInstance(int index) { m_nInstance = index; }
  // What the viewer's settings say: OSD and POS overlays shown at all.
  void SetOverlaysEnabled(BOOL osd, BOOL pos) {
    m_bViewerOsd = osd;
    m_bViewerPos = pos;
  }
  // The cue range as times (shown only).
  void SetRange(const clientkit::CDateTime& start, const clientkit::CDateTime& end) {
    m_start = start;
    m_end = end;
  }

  // The wanted extension for the kind: ".asf" for 0, else ".avi". An
  // existing one (from the last "." with no "/" or "\" after it) that
  // differs without regard to case is replaced; none: appended; "" stays.
  static std::string FixExtension(const std::string& path, int kind);

  void OnFormatChange();
  void OnBrowse();
  void accept() override;

  std::string m_strPath;
  int m_nExportKind = kAsf;
  int m_nProfile = 4;
  std::string m_codecData;  // the profile's 16-byte identifier for ASF
  BOOL m_bExportAudio = 0;
  BOOL m_bExportOsd = 1;
  BOOL m_bExportPos = 0;

  QLineEdit* PathEdit() const { return m_pPath; }
  CAutoWidthComboBox* FormatBox() const { return m_pFormat; }
  CAutoWidthComboBox* ProfileBox() const { return m_pProfile; }
  QCheckBox* AudioBox() const { return m_pAudio; }
  QCheckBox* OsdBox() const { return m_pOsd; }
  QCheckBox* PosBox() const { return m_pPos; }

 protected:
  BOOL OnInitDialog() override;

 private:
  void ApplyViewerOverlays();
  QString FormatText() const;

  int m_nInstance = 0;
  BOOL m_bViewerOsd = 1;
  BOOL m_bViewerPos = 1;
  clientkit::CDateTime m_start, m_end;
  QLineEdit* m_pPath;
  CAutoWidthComboBox* m_pFormat;
  CAutoWidthComboBox* m_pProfile;
  QCheckBox* m_pAudio;
  QCheckBox* m_pOsd;
  QCheckBox* m_pPos;
};

}  // namespace replon
