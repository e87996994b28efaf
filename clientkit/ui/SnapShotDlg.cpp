/*
 * Shows a snapshot with its texts and hands it on to a file or the clipboard. SetPicture fills the
 * model and formats the OSD lines, InitDialog sets the controls from that state once, and Compose
 * runs then and after each click on an option. Compose has the model rebuild its display picture,
 * paints the texts into it and passes a copy to the preview. Saving and copying read that same
 * display picture, so they contain the texts that were last drawn.
 */
#include "clientkit/ui/SnapShotDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <ctime>

#include "clientkit/platform/CodePage.h"
#include "clientkit/platform/UiServices.h"
#include "clientkit/platform/UserFolders.h"
#include "clientkit/res/QvOsdFormat.h"
#include "clientkit/res/QvTrans.h"

namespace ck = clientkit;

namespace clientkit {

namespace {

std::string Text(const char* english) {
  std::string s = english;
  ck::QvTrans().TranslateText(s);
  return s;
}

// A COLORREF holds red in its lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor FromColorRef(unsigned c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The display picture (blue, green, red rows) as a picture to paint on, and
// back.
QImage ToImage(const CSnapshotModel& m, const std::vector<BYTE>& px) {
  // The model's rows are packed at width * 3 bytes without padding, while QImage has its own row
  // stride; so rows are addressed one by one on both sides.
  QImage image(m.Width(), m.Height(), QImage::Format_RGB32);
  for (int y = 0; y < m.Height(); ++y) {
    QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    const BYTE* in = &px[static_cast<size_t>(y) * m.Width() * 3];
    for (int x = 0; x < m.Width(); ++x, in += 3) out[x] = qRgb(in[2], in[1], in[0]);
  }
  return image;
}

// Writes into px without resizing it, so px must already hold width * height * 3 bytes. That holds
// for the display picture an image from ToImage was made of.
void FromImage(const QImage& image, std::vector<BYTE>& px) {
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    BYTE* out = &px[static_cast<size_t>(y) * image.width() * 3];
    for (int x = 0; x < image.width(); ++x, out += 3) {
      out[0] = static_cast<BYTE>(qBlue(in[x]));
      out[1] = static_cast<BYTE>(qGreen(in[x]));
      out[2] = static_cast<BYTE>(qRed(in[x]));
    }
  }
}

}  // namespace

void CSnapPreviewWnd::SetImage(const QImage& image) {
  m_image = image;
  update();
}

void CSnapPreviewWnd::paintEvent(QPaintEvent*) {
  if (m_image.isNull()) return;
  QPainter p(this);
  // Drawing into rect() scales the whole picture to the widget, whatever the picture's own size.
  p.drawImage(rect(), m_image);
}

CSnapShotDlg::CSnapShotDlg(QWidget* parent, int) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(Text("Snapshot")));
  m_preview = new CSnapPreviewWnd(this);
  m_lblInfo = new QLabel(this);
  QFont tahoma("Tahoma");
  tahoma.setPixelSize(12);  // 9 points at 96 dots per inch
  m_lblInfo->setFont(tahoma);
  m_chkOsd = new QCheckBox(QString::fromStdString(Text("OSD")), this);
  m_chkPos = new QCheckBox(QString::fromStdString(Text("POS")), this);
  m_lblRegion = new QLabel(QString::fromStdString(Text("Region:")), this);
  m_cboRegion = new QComboBox(this);
  m_btnSave = new QPushButton(QString::fromStdString(Text("Save Image")), this);
  m_btnCopy = new QPushButton(QString::fromStdString(Text("Copy to Clipboard")), this);
  m_btnClose = new QPushButton(QString::fromStdString(Text("Close")), this);
  // Named by their dialog ids, for a page script to work them.
  m_chkOsd->setObjectName(QStringLiteral("1130"));
  m_chkPos->setObjectName(QStringLiteral("1131"));
  m_cboRegion->setObjectName(QStringLiteral("1132"));
  m_btnSave->setObjectName(QStringLiteral("1054"));
  m_btnCopy->setObjectName(QStringLiteral("1056"));
  m_btnClose->setObjectName(QStringLiteral("1055"));
  auto* rows = new QVBoxLayout(this);
  rows->addWidget(m_lblInfo);
  rows->addWidget(m_preview, 0, Qt::AlignHCenter);
  auto* options = new QHBoxLayout;
  options->addWidget(m_chkOsd);
  options->addWidget(m_chkPos);
  options->addWidget(m_lblRegion);
  options->addWidget(m_cboRegion);
  options->addStretch();
  rows->addLayout(options);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_btnSave);
  buttons->addWidget(m_btnCopy);
  buttons->addStretch();
  buttons->addWidget(m_btnClose);
  rows->addLayout(buttons);
  // clicked and activated report user actions only, so the setChecked and setCurrentIndex calls in
  // InitDialog do not compose; InitDialog does that itself at its end.
  connect(m_chkOsd, &QCheckBox::clicked, this, [this] { Compose(); });
  connect(m_chkPos, &QCheckBox::clicked, this, [this] { Compose(); });
  connect(m_cboRegion, QOverload<int>::of(&QComboBox::activated), this, [this](int) { Compose(); });
  connect(m_btnSave, &QPushButton::clicked, this, [this] { OnSave(); });
  connect(m_btnCopy, &QPushButton::clicked, this, [this] { OnCopy(); });
  connect(m_btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

CSnapShotDlg::~CSnapShotDlg() = default;

// Only stores state and formats text; no control is touched. InitDialog reads the flags set here,
// and it runs once, which is why this has to come first.
void CSnapShotDlg::SetPicture(const BYTE* pixels, int width, int height, bool frame43, int osdChannel,
                              const std::string& title, float zoomX, float zoomY, float zoomScale,
                              const std::string& cameraName, const ck::CDateTime& capture, int codePage, int server,
                              int camera, const SnapshotTexts& texts) {
  const float zoom[3] = {zoomX, zoomY, zoomScale};
  m_model.SetPicture(pixels, width, height, frame43, title, zoom, cameraName, capture);
  m_nOsdChannel = osdChannel;
  m_nCodePage = codePage;
  m_nServer = server;
  m_nCamera = camera;
  m_texts = texts;
  m_bOsdEnabled = texts.osd.enable != 0;
  m_bOsdAvailable = false;
  // Lines left from an earlier picture would otherwise be drawn over this one when the OSD is off.
  for (std::u16string& line : m_osdLines) line.clear();
  if (m_bOsdEnabled) {
    ck::OsdLineInfo info;
    memset(&info, 0, sizeof info);
    info.bEnabled = texts.osd.enable;
    info.bShowDate = texts.osd.showDate;
    info.bShowTime = texts.osd.showTime;
    info.bShowCamName = texts.osd.showCameraName;
    info.nDateFormat = texts.osd.dateFormat;
    info.nTimeFormat = texts.osd.timeFormat;
    snprintf(info.szCamName, sizeof info.szCamName, "%s", cameraName.c_str());
    const tm when = capture.AsTm();
    // An invalid capture time is passed on as a null pointer rather than as a made-up date.
    const tm* at = capture.GetStatus() == ::CDateTime::valid ? &when : nullptr;
    for (int line = 0; line < 2; ++line) {
      char16_t out[256] = {};
      int length = 0;
      ck::CQvOsdFormat::FormatOsdLine(osdChannel, line, at, &info, out, 256, &length);
      // One unit of length is not text: a length of 6 stores 5 characters, and a length of 1 is an
      // empty line.
      if (length > 1) m_osdLines[line].assign(out, static_cast<size_t>(length - 1));
      if (!m_osdLines[line].empty()) m_bOsdAvailable = true;
    }
  }
  // The POS text has no switch of its own here: it follows the OSD setting and needs a text that
  // is not empty.
  m_bPosEnabled = m_bOsdEnabled;
  m_bPosAvailable = m_bPosEnabled && !texts.posText.empty();
}

int CSnapShotDlg::DoModal() {
  // Laying out before exec gives the dialog its final size before it opens; the showEvent that
  // follows finds the work done.
  InitDialog();
  return exec();
}

void CSnapShotDlg::showEvent(QShowEvent* event) {
  InitDialog();
  QDialog::showEvent(event);
}

void CSnapShotDlg::InitDialog() {
  // A second run would add the region entries again and reset the user's choices.
  if (m_bInitialised) return;
  m_bInitialised = true;
  // A width of 0 means no picture was set. The model then makes its blank frame, so that the
  // preview and Compose have a size to work with.
  if (m_model.Width() == 0) m_model.SetPicture(nullptr, 0, 0, false, "", nullptr, "", ck::CDateTime());
  ck::QvTrans().TranslateDialog(this);
  // Hidden, but still in use: its check mark, set below, decides in Compose whether the POS text
  // is drawn.
  m_chkPos->hide();
  // The order matters: Compose takes index 1 to mean the selected region.
  m_cboRegion->addItem(QString::fromStdString(Text("Full size")));
  m_cboRegion->addItem(QString::fromStdString(Text("Selected region")));
  const bool full = m_model.FullSizeOnly();
  m_cboRegion->setCurrentIndex(full ? 0 : 1);
  m_cboRegion->setEnabled(!full);
  m_lblRegion->setEnabled(!full);
  m_chkOsd->setChecked(m_bOsdAvailable);
  m_chkOsd->setEnabled(m_bOsdAvailable && m_bOsdEnabled);
  m_chkPos->setChecked(m_bPosAvailable);
  m_chkPos->setEnabled(m_bPosAvailable && m_bPosEnabled);
  // Each side is capped separately, so a 1920 x 1080 picture gets an 800 x 600 preview. Only the
  // preview shrinks; the model keeps every pixel.
  const int w = std::min(m_model.Width(), kMaxPreviewWidth);
  const int h = std::min(m_model.Height(), kMaxPreviewHeight);
  m_preview->setFixedSize(w, h);
  m_lblInfo->setMinimumWidth(std::max(w, kMinPreviewWidth));
  adjustSize();
  Compose();
}

// Starts from a fresh display picture each time, which is how unchecking a box removes its text.
// The model has to compose first, since that sets the region the texts are placed in and
// overwrites the display.
void CSnapShotDlg::Compose() {
  const bool selected = m_cboRegion->currentIndex() == 1;
  m_model.Compose(selected);
  m_lblInfo->setText(QString::fromStdString(m_model.InfoText()));
  const SnapRect region = m_model.CurrentRegion();
  const bool osd = m_chkOsd->isChecked();
  const bool pos = m_chkPos->isChecked() && !m_texts.posText.empty();
  if (osd || pos) {
    QImage image = ToImage(m_model, m_model.Display());
    // DrawTextLine moves y down, so the POS lines continue below the OSD lines.
    int y = region.top;
    if (osd)
      for (const std::u16string& line : m_osdLines) DrawTextLine(image, true, line, region.left, y, region);
    if (pos) {
      size_t at = 0;
      const std::string& text = m_texts.posText;
      // With "A\r\nB" the first round draws "A" and sets at to 3, the second draws "B" and leaves
      // the loop. The <= lets a text ending in "\r\n" give one last blank line.
      while (at <= text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // DrawTextLine skips an empty text without moving y; a space keeps the blank line's
        // height.
        if (line.empty()) line = " ";
        // This limit counts bytes in the code page, before the conversion; the one below counts
        // UTF-16 units.
        if (line.size() >= 256) line.resize(255);
        std::string utf8;
        if (!ck::CodePageToUtf8(static_cast<UINT>(m_nCodePage), line, utf8)) utf8 = line;
        const QString q = QString::fromUtf8(utf8.c_str()).left(256);
        DrawTextLine(image, false, q.toStdU16String(), region.left, y, region);
        if (end == text.size()) break;
        at = end + 2;
      }
    }
    // Puts the painted texts back into the model, where SaveImage and ClipboardDib pick them up.
    FromImage(image, m_model.Display());
  }
  m_preview->SetImage(ToImage(m_model, m_model.Display()));
}

// Every early return leaves y as it was, so a line that is not drawn takes no space. The font is
// asked for by the region's height, not the whole picture's.
void CSnapShotDlg::DrawTextLine(QImage& image, bool osd, const std::u16string& text, int x, int& y,
                                const SnapRect& box) {
  const ck::CQvOsdFormat& format = osd ? ck::CameraOsdFormat() : ck::PosOsdFormat();
  if (text.empty() || y >= box.bottom) return;
  const QFont* font = format.GetFont(box.Height());
  if (font == nullptr) return;
  const QString q = QString::fromStdU16String(text);
  const QFontMetrics metrics(*font);
  QRect r(x, y, metrics.horizontalAdvance(q), metrics.height());
  // The text area stops one pixel short of the region's right and bottom edges. The background
  // below uses that spare column.
  r = r.intersected(QRect(box.left, box.top, box.Width() - 1, box.Height() - 1));
  if (r.isEmpty()) return;
  // Opacity weighs the background against the picture in 255ths: with 128, a black background and
  // a source value of 200, the result is 127 * 200 / 255 = 99. At 255 the background is solid, at
  // 0 it is left out.
  const int o = format.m_nBkOpacity;
  if (o != 0) {
    const QColor bg = FromColorRef(format.m_crBkColor);
    // Blends with the untouched source, so text painted earlier does not shine through the
    // background.
    const std::vector<BYTE>& src = m_model.Source();
    for (int py = r.top(); py <= r.bottom(); ++py)
      for (int px = r.left(); px <= std::min(r.right() + 1, m_model.Width() - 1); ++px) {
        const BYTE* s = &src[(static_cast<size_t>(py) * m_model.Width() + static_cast<size_t>(px)) * 3];
        image.setPixel(px, py,
                       qRgb((o * bg.red() + (255 - o) * s[2]) / 255, (o * bg.green() + (255 - o) * s[1]) / 255,
                            (o * bg.blue() + (255 - o) * s[0]) / 255));
      }
  }
  QPainter p(&image);
  p.setFont(*font);
  // Keeps the edge strokes, which are shifted by a pixel, inside the text area.
  p.setClipRect(r);
  if (format.m_bEdge) {
    // The edge is the same text drawn four times, one pixel up, down, left and right. The font
    // colour has to come after it, or the edge would cover the letters.
    p.setPen(FromColorRef(format.GetEdgeColor()));
    for (const QPoint d : {QPoint(0, -1), QPoint(0, 1), QPoint(-1, 0), QPoint(1, 0)})
      p.drawText(QRect(x, y, r.width(), r.height()).translated(d), Qt::AlignLeft | Qt::AlignTop, q);
  }
  p.setPen(FromColorRef(format.m_crFontColor));
  p.drawText(QRect(x, y, r.width(), r.height()), Qt::AlignLeft | Qt::AlignTop, q);
  // Moves on by the full line height even when the region's bottom cut the line off.
  y += metrics.height();
}

void CSnapShotDlg::OnSave() {
  ck::FileDialogSpec spec;
  spec.defaultExt = "bmp";
  spec.folder = UserPicturesFolder();
  // A name to keep or type over; a pattern there would become a folder of
  // the path typed after it.
  spec.fileName = m_model.SuggestedFileName("bmp");
  spec.filter = "BMP Files (*.bmp)|*.bmp|JPEG Files (*.jpg)|*.jpg||";
  std::string path;
  if (!ck::Ui().SaveFileDialog(0, spec, path)) return;
  // The model goes by the extension of the returned path, not by the filter chosen in the dialog.
  m_model.SaveImage(path);
}

void CSnapShotDlg::OnCopy() {
  const std::vector<BYTE> dib = m_model.ClipboardDib();
  // The picture is empty when the region has no area; nothing is handed over then, nor when no
  // clipboard function is set.
  if (!dib.empty() && m_setClipboard) m_setClipboard(dib);
}

}  // namespace clientkit
