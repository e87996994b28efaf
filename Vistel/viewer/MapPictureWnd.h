// CTolmoEMapDlg: the small window that shows the recorder's own map picture,
// fetched with GETTOLMOEMAP into the resource folder (<app data>/VORNres/).
// The picture is a JPEG or a Windows bitmap, told by its first bytes; the
// window takes the picture's size up to 800 x 600 and squeezes larger ones
// into that, centres narrow ones in a 320-pixel area and labels the
// picture's own size. "Close" only hides it.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <string>
#include <vector>

#include "base/Types.h"

class QLabel;
class QPushButton;

namespace vistel {

class CRemoteServerMgr;

// The picture as the window keeps it: 24-bit rows top down (blue, green,
// red), each RowPixels() wide; only the first Width() pixels are shown.
class CMapPicture {
 public:
  enum Kind { kNone, kJpeg, kBitmap };

  // Reads path: a JPEG (first bytes FF D8) that does not decode gives a
  // black 320 x 240 picture; a bitmap ("BM") of its own size; anything else
  // leaves the current picture blacked out (or none). The kind read.
  Kind Load(const std::string& path);

  bool Empty() const { return m_nWidth == 0; }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  int RowPixels() const { return m_nRowPixels; }
  const std::vector<BYTE>& Bits() const { return m_bits; }
  // The shown part as a picture to paint.
  QImage ToImage() const;

 private:
  void Set(int width, int height, int rowPixels);

  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nRowPixels = 0;
  std::vector<BYTE> m_bits;
};

// The window's layout for a picture of width x height.
struct MapPictureLayout {
  QSize area;      // max(min(w, 800), 320) x max(min(h, 600), 30)
  QRect picture;   // the shown size at the area's top-left, centred in 320
  int labelWidth;  // area width + 12
};
MapPictureLayout LayoutForPicture(int width, int height);

class CTolmoEMapPreviewWnd : public QWidget {
 public:
  explicit CTolmoEMapPreviewWnd(QWidget* parent = nullptr) : QWidget(parent) {}
  void SetBitmap(const QImage& image, int width, int height);
  const QImage& Bitmap() const { return m_image; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_image;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

class CTolmoEMapDlg : public QDialog {
 public:
  explicit CTolmoEMapDlg(QWidget* parent = nullptr);

  // The name as the recorder gave it; only its final component is used.
  void SetMapFileName(const std::string& fileName);
  // Loads the picture, lays the window out, centres it over its parent and
  // sets the label.
  void ShowMap();
  // Fetches the recorder's map picture into the resource folder and shows
  // it; false, the window left as it was, when the transfer fails or the
  // file is neither a JPEG nor a bitmap (that file is removed).
  bool FetchAndShow(CRemoteServerMgr& servers, int serverId);

  // The resource folder (<app data>/VORNres/), "" when it cannot be had.
  static std::string ResourceFolder();

  const CMapPicture& Picture() const { return m_picture; }
  CTolmoEMapPreviewWnd* PreviewWnd() { return m_wndPreview; }
  QLabel* SizeLabel() { return m_stcSize; }
  QPushButton* CloseButton() { return m_btnClose; }

 private:
  CTolmoEMapPreviewWnd* m_wndPreview = nullptr;
  QWidget* m_frame = nullptr;
  QPushButton* m_btnClose = nullptr;
  QLabel* m_stcSize = nullptr;
  CMapPicture m_picture;
  std::string m_strFileName;
};

}  // namespace vistel
