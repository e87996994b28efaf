#include "Vistel/viewer/MapPictureWnd.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Vistel/model/RemoteServerMgr.h"
#include "clientkit/net/QVSPClient.h"
#include "clientkit/platform/UserFolders.h"
#include "clientkit/res/JpegFile.h"
#include "clientkit/res/QvTrans.h"

namespace ck = clientkit;

namespace vistel {

namespace {

constexpr int kMaxWidth = 800;
constexpr int kMaxHeight = 600;
constexpr int kMinAreaWidth = 320;
constexpr int kMinAreaHeight = 30;
constexpr int kBlackWidth = 320;
constexpr int kBlackHeight = 240;
constexpr int kMargin = 10;
constexpr int kLabelHeight = 20;  // the label's place, 3 pixels taller
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// The first bytes of a file; "" when it is missing or empty.
std::string Head(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string head(n, '\0');
  in.read(&head[0], static_cast<std::streamsize>(n));
  head.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
  return head;
}

bool IsJpegHead(const std::string& h) {
  return h.size() >= 2 && static_cast<BYTE>(h[0]) == 0xFF && static_cast<BYTE>(h[1]) == 0xD8;
}

bool IsBitmapHead(const std::string& h) { return h.size() >= 2 && h[0] == 'B' && h[1] == 'M'; }

int32_t Le32(const std::string& s, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<BYTE>(s[at])) |
                              static_cast<uint32_t>(static_cast<BYTE>(s[at + 1])) << 8 |
                              static_cast<uint32_t>(static_cast<BYTE>(s[at + 2])) << 16 |
                              static_cast<uint32_t>(static_cast<BYTE>(s[at + 3])) << 24);
}

// A bitmap whose header asks for more than the JPEG reader would take is
// not read: a few bytes from the recorder must not ask for gigabytes.
bool BitmapSizeAcceptable(const std::string& path) {
  const std::string h = Head(path, 26);
  if (h.size() < 26) return false;
  const int64_t w = Le32(h, 18), ht = Le32(h, 22);
  const int64_t limit = ck::JpegFile::kMaxReadSide;
  return w > 0 && w <= limit && ht != 0 && ht >= -limit && ht <= limit;
}

}  // namespace

// ------------------------------------------------------------------ picture

void CMapPicture::Set(int width, int height, int rowPixels) {
  m_nWidth = width;
  m_nHeight = height;
  m_nRowPixels = rowPixels;
  m_bits.assign(static_cast<size_t>(rowPixels) * static_cast<size_t>(height) * 3, 0);
}

CMapPicture::Kind CMapPicture::Load(const std::string& path) {
  const std::string head = Head(path, 2);
  if (IsJpegHead(head)) {
    UINT w = 0, h = 0;
    BYTE* rgb = ck::JpegFile::ReadJpegFile(path, &w, &h);
    if (rgb != nullptr && w > 0 && h > 0) {
      ck::JpegFile::SwapRedBlue(rgb, w, h);
      const int width = static_cast<int>(w), height = static_cast<int>(h);
      // The DIB rows are always wider than the picture: 3 gives 4, 8 gives 12.
      Set(width, height, width - width % 4 + 4);
      for (int y = 0; y < height; ++y)
        memcpy(&m_bits[static_cast<size_t>(y) * m_nRowPixels * 3], rgb + static_cast<size_t>(y) * width * 3,
               static_cast<size_t>(width) * 3);
    } else {
      Set(kBlackWidth, kBlackHeight, kBlackWidth + 4);
    }
    delete[] rgb;
    return kJpeg;
  }
  // Only a Windows bitmap is read as one, whatever else the toolkit knows.
  QImage bitmap;
  if (IsBitmapHead(head) && BitmapSizeAcceptable(path) && bitmap.load(QString::fromStdString(path), "BMP") &&
      bitmap.width() > 0 && bitmap.height() > 0) {
    const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width(), height = rgb.height();
    Set(width, height, width);
    for (int y = 0; y < height; ++y) {
      const uchar* in = rgb.constScanLine(y);
      BYTE* out = &m_bits[static_cast<size_t>(y) * m_nRowPixels * 3];
      for (int x = 0; x < width; ++x) {
        out[x * 3] = in[x * 3 + 2];
        out[x * 3 + 1] = in[x * 3 + 1];
        out[x * 3 + 2] = in[x * 3];
      }
    }
    return kBitmap;
  }
  std::fill(m_bits.begin(), m_bits.end(), 0);
  return kNone;
}

QImage CMapPicture::ToImage() const {
  if (Empty()) return QImage();
  QImage image(m_nWidth, m_nHeight, QImage::Format_RGB32);
  for (int y = 0; y < m_nHeight; ++y) {
    QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    const BYTE* in = &m_bits[static_cast<size_t>(y) * m_nRowPixels * 3];
    for (int x = 0; x < m_nWidth; ++x, in += 3) out[x] = qRgb(in[2], in[1], in[0]);
  }
  return image;
}

MapPictureLayout LayoutForPicture(int width, int height) {
  const int w = std::min(width, kMaxWidth), h = std::min(height, kMaxHeight);
  MapPictureLayout l;
  l.area = QSize(std::max(w, kMinAreaWidth), std::max(h, kMinAreaHeight));
  l.picture = QRect(w < kMinAreaWidth ? (kMinAreaWidth - w) / 2 : 0, 0, w, h);
  l.labelWidth = l.area.width() + 12;
  return l;
}

// ------------------------------------------------------------------ windows

void CTolmoEMapPreviewWnd::SetBitmap(const QImage& image, int width, int height) {
  m_image = image;
  m_nWidth = width;
  m_nHeight = height;
  update();
}

void CTolmoEMapPreviewWnd::paintEvent(QPaintEvent*) {
  if (m_image.isNull()) return;
  QPainter p(this);
  p.drawImage(rect(), m_image, QRect(0, 0, m_nWidth, m_nHeight));
}

CTolmoEMapDlg::CTolmoEMapDlg(QWidget* parent) : QDialog(parent) {
  std::string caption = "E-Map";
  ck::QvTrans().TranslateText(caption);
  setWindowTitle(QString::fromStdString(caption));
  if (ck::QvTrans().IsRightToLeft()) setLayoutDirection(Qt::RightToLeft);
  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::Box);
  m_frame = frame;
  m_wndPreview = new CTolmoEMapPreviewWnd(this);
  m_stcSize = new QLabel(this);
  QFont tahoma("Tahoma");
  tahoma.setPixelSize(12);  // 9 points at 96 dots per inch
  m_stcSize->setFont(tahoma);
  std::string close = "Close";
  ck::QvTrans().TranslateText(close);
  m_btnClose = new QPushButton(QString::fromStdString(close), this);
  connect(m_btnClose, &QPushButton::clicked, this, [this] { hide(); });
  ck::QvTrans().TranslateDialog(this);
}

std::string CTolmoEMapDlg::ResourceFolder() {
  char folder[300] = {};
  if (ck::GetAppDataFolder(folder) != 1) return "";
  return std::string(folder) + "VORNres/";
}

void CTolmoEMapDlg::SetMapFileName(const std::string& fileName) {
  std::string name;
  m_strFileName = ck::SafeFileName(fileName.c_str(), name) ? name : "";
}

void CTolmoEMapDlg::ShowMap() {
  const std::string folder = ResourceFolder();
  if (!folder.empty() && !m_strFileName.empty()) {
    m_picture.Load(folder + m_strFileName);
  } else {
    m_picture.Load("");
  }
  // The layout follows the picture only: the same picture gives the same
  // window.
  const MapPictureLayout l = LayoutForPicture(m_picture.Width(), m_picture.Height());
  m_frame->setGeometry(kMargin - 1, kMargin - 1, l.area.width() + 2, l.area.height() + 2);
  m_wndPreview->setGeometry(l.picture.translated(kMargin, kMargin));
  const int labelTop = kMargin + l.area.height() + 6;
  m_stcSize->setGeometry(kMargin - 6, labelTop, l.labelWidth, kLabelHeight);
  const int buttonTop = labelTop + kLabelHeight + 6;
  const int width = l.area.width() + 2 * kMargin;
  m_btnClose->setGeometry(width - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
  setFixedSize(std::max(width, l.labelWidth), buttonTop + kButtonHeight + kMargin);
  if (parentWidget() != nullptr) {
    const QRect p = parentWidget()->window()->geometry();
    move(p.center() - QPoint(this->width() / 2, this->height() / 2));
  }
  m_wndPreview->SetBitmap(m_picture.ToImage(), m_picture.Width(), m_picture.Height());
  std::string title = "Map picture";
  ck::QvTrans().TranslateText(title);
  char text[300];
  snprintf(text, sizeof text, "%s: %d x %d", title.c_str(), m_picture.Width(), m_picture.Height());
  m_stcSize->setText(QString::fromStdString(text));
}

bool CTolmoEMapDlg::FetchAndShow(CRemoteServerMgr& servers, int serverId) {
  std::string received, name;
  if (!servers.GetTolmoEMap(serverId, received, 1) || !ck::SafeFileName(received.c_str(), name)) return false;
  const std::string path = ResourceFolder() + name;
  const std::string head = Head(path, 2);
  if (!IsJpegHead(head) && !IsBitmapHead(head)) {
    std::remove(path.c_str());
    return false;
  }
  SetMapFileName(name);
  ShowMap();
  show();
  return true;
}

}  // namespace vistel
