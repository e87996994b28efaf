// CSnapShotDlg: the modal snapshot window over a pane's picture: a preview
// (up to 800 x 600, stretched), the OSD lines and POS text drawn in on
// request, the zoomed region or the full size, "Save Image" as a stamped BMP
// or JPEG and "Copy to Clipboard" as a device-independent bitmap. The
// picture work is CSnapshotModel's; this window draws texts and forwards
// clicks.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QImage>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "clientkit/ui/SnapshotModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace clientkit {

class CSnapPreviewWnd : public QWidget {
 public:
  explicit CSnapPreviewWnd(QWidget* parent = nullptr) : QWidget(parent) {}
  void SetImage(const QImage& image);
  const QImage& Image() const { return m_image; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_image;
};

// Which OSD lines the viewer draws over its panes, in its formats.
struct SnapshotOsd {
  int enable = 0;
  int showCameraName = 1;
  int showDate = 1;
  int dateFormat = 0;
  int showTime = 1;
  int timeFormat = 0;
};

// What the viewer knows of the texts over the pane: its OSD settings and
// the camera's POS text (lines separated by "\r\n"). None by default.
struct SnapshotTexts {
  SnapshotOsd osd;
  std::string posText;
};

class CSnapShotDlg : public QDialog {
 public:
  static constexpr int kMaxPreviewWidth = 800;
  static constexpr int kMaxPreviewHeight = 600;
  static constexpr int kMinPreviewWidth = 355;

  explicit CSnapShotDlg(QWidget* parent = nullptr, int instance = 0);
  ~CSnapShotDlg() override;

  // Must come before the window opens. pixels: blue, green, red rows top
  // down (null for no picture).
  void SetPicture(const BYTE* pixels, int width, int height, bool frame43, int osdChannel, const std::string& title,
                  float zoomX, float zoomY, float zoomScale, const std::string& cameraName,
                  const clientkit::CDateTime& capture, int codePage, int server, int camera,
                  const SnapshotTexts& texts = SnapshotTexts());
  int DoModal();
  // Lays the window out and composes; the first show does it too.
  void InitDialog();

  CSnapshotModel& Model() { return m_model; }
  CSnapPreviewWnd* Preview() { return m_preview; }
  QComboBox* RegionCombo() { return m_cboRegion; }
  QLabel* RegionLabel() { return m_lblRegion; }
  QCheckBox* OsdCheck() { return m_chkOsd; }
  QCheckBox* PosCheck() { return m_chkPos; }
  QLabel* InfoLine() { return m_lblInfo; }
  QPushButton* SaveButton() { return m_btnSave; }
  QPushButton* CopyButton() { return m_btnCopy; }
  QPushButton* CloseButton() { return m_btnClose; }

  // Where "Copy to Clipboard" hands its bitmap (tests put their own).
  std::function<bool(const std::vector<BYTE>&)> m_setClipboard = SetClipboardDib;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Compose();
  void OnSave();
  void OnCopy();
  // Draws one line of text into the display picture at y (moved down by
  // the text's height); nothing at or below the region's bottom.
  void DrawTextLine(QImage& image, bool osd, const std::u16string& text, int x, int& y, const SnapRect& box);

  CSnapshotModel m_model;
  SnapshotTexts m_texts;
  int m_nOsdChannel = -1;
  int m_nCodePage = 0;
  int m_nServer = -1;
  int m_nCamera = -1;
  bool m_bOsdAvailable = false;
  bool m_bOsdEnabled = false;
  bool m_bPosAvailable = false;
  bool m_bPosEnabled = false;
  std::u16string m_osdLines[2];
  bool m_bInitialised = false;

  CSnapPreviewWnd* m_preview = nullptr;
  QLabel* m_lblInfo = nullptr;
  QCheckBox* m_chkOsd = nullptr;
  QCheckBox* m_chkPos = nullptr;
  QLabel* m_lblRegion = nullptr;
  QComboBox* m_cboRegion = nullptr;
  QPushButton* m_btnSave = nullptr;
  QPushButton* m_btnCopy = nullptr;
  QPushButton* m_btnClose = nullptr;
};

}  // namespace clientkit
