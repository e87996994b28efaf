#include "Replon/export/OverlayStamp.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>
#include <ctime>

#include "clientkit/platform/CodePage.h"
#include "clientkit/res/QvOsdFormat.h"

namespace replon {

namespace ck = clientkit;

namespace {

constexpr int64_t kTicksPerSecond = 10000000;

int64_t Ticks(const ck::CDateTime& t) { return static_cast<LARGE_INTEGER>(t).QuadPart; }

QFont MakeFont(const StampStyle& s) {
  QFont font(QString::fromUtf8(s.faceName.c_str()));
  // The memory context's 96 dots per inch.
  font.setPixelSize(std::max(1, (s.pointSize * 96 + 36) / 72));
  font.setWeight(s.bold ? QFont::Bold : QFont::Normal);
  font.setItalic(s.italic != 0);
  return font;
}

QColor Colour(DWORD c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Edge colour: black behind a light font, else white.
DWORD EdgeColour(DWORD font) {
  ck::CQvOsdFormat format;
  format.m_crFontColor = font;
  return format.GetEdgeColor();
}

class LinePainter {
 public:
  LinePainter(QImage& image, const StampStyle& style)
      : m_image(image),
        m_style(style),
        m_font(MakeFont(style)),
        m_metrics(m_font),
        m_alpha(style.translucent ? std::min(255, std::max(0, style.opacity)) : 255) {}

  int Height() const { return m_metrics.height(); }

  // One line at (0, y); answers the height it took.
  int Draw(const QString& text, int y) {
    const int width = m_image.width(), height = m_image.height();
    if (y >= height) return Height();
    int w = m_metrics.horizontalAdvance(text);
    if (w >= width) w = width - 1;
    int h = Height();
    if (y + h >= height) h = height - y - 1;
    if (w <= 0 || h <= 0) return Height();
    if (m_alpha != 0) Blend(QRect(0, y, w, h));
    QPainter p(&m_image);
    p.setFont(m_font);
    p.setClipRect(QRect(0, y, w, h));
    const int base = y + m_metrics.ascent();
    if (m_style.edge) {
      p.setPen(Colour(EdgeColour(m_style.fontColor)));
      const int offsets[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
      for (const auto& o : offsets) p.drawText(o[0], base + o[1], text);
    }
    p.setPen(Colour(m_style.fontColor));
    p.drawText(0, base, text);
    return h;
  }

 private:
  void Blend(const QRect& r) {
    const int c[3] = {static_cast<int>(m_style.backgroundColor & 0xFF),
                      static_cast<int>((m_style.backgroundColor >> 8) & 0xFF),
                      static_cast<int>((m_style.backgroundColor >> 16) & 0xFF)};  // red, green, blue
    for (int y = r.top(); y <= r.bottom(); ++y) {
      uchar* row = m_image.scanLine(y) + r.left() * 3;
      for (int x = 0; x < r.width(); ++x, row += 3) {
        for (int k = 0; k < 3; ++k) row[k] = static_cast<uchar>((row[k] * (255 - m_alpha) + c[k] * m_alpha) / 255);
      }
    }
  }

  QImage& m_image;
  const StampStyle& m_style;
  QFont m_font;
  QFontMetrics m_metrics;
  int m_alpha;
};

QString PosLine(std::string line) {
  if (line.empty()) return QStringLiteral("\n");
  if (line.size() > 255) line.resize(255);
  std::string utf8;
  if (!ck::CodePageToUtf8(ck::AnsiCodePage(), line, utf8)) utf8 = line;
  QString s = QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
  if (s.size() > 256) s.truncate(256);
  return s;
}

}  // namespace

const StampPosRecord* FindPosRecord(const std::vector<StampPosRecord>& records, int cameraId, const ck::CDateTime& time,
                                    int camera, int displaySeconds) {
  const int64_t window = (displaySeconds != 0 ? int64_t{displaySeconds} : int64_t{365} * 86400) * kTicksPerSecond;
  int64_t best = Ticks(ck::CDateTime(1900, 1, 1, 0, 0, 0));
  const int64_t at = Ticks(time);
  const StampPosRecord* kept = nullptr;
  for (const StampPosRecord& r : records) {
    const bool match = r.id == cameraId || (cameraId == -2 && r.id == 10000 + camera);
    const int64_t t = Ticks(r.time);
    if (match && t <= at && at < t + window && t > best) {
      best = t;
      kept = &r;
    }
  }
  return kept;
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t end = text.find("\r\n", at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return out;
    at = end + 2;
  }
}

int StampLineHeight(const StampStyle& style) { return QFontMetrics(MakeFont(style)).height(); }

void StampOverlay(BYTE* pixels, int width, int height, const StampInput& in) {
  if (!pixels || width <= 0 || height <= 0) return;
  const size_t stride = static_cast<size_t>(width) * 3;
  // Top down, red first, for the painter.
  QImage image(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y) {
    const BYTE* src = pixels + static_cast<size_t>(height - 1 - y) * stride;
    uchar* dst = image.scanLine(y);
    for (int x = 0; x < width; ++x) {
      dst[x * 3] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3];
    }
  }

  int y = 0;
  if (in.stampOsd) {
    LinePainter osd(image, in.osd);
    ck::OsdLineInfo info = {};
    info.bEnabled = in.camera.enabled;
    info.bShowDate = in.camera.showDate;
    info.bShowTime = in.camera.showTime;
    info.bShowCamNumber = in.camera.showCameraNumber;
    info.bShowCamName = in.camera.showCameraName;
    info.bShowBitRate = in.camera.showBitRate;
    info.bShowResolution = in.camera.showResolution;
    info.nDateFormat = in.camera.dateFormat;
    info.nTimeFormat = in.camera.timeFormat;
    if (in.camera.index <= 63) snprintf(info.szCamName, sizeof(info.szCamName), "%s", in.camera.name.c_str());
    info.dBitRate = in.camera.bitRate;
    info.nWidth = in.camera.width;
    info.nHeight = in.camera.height;
    info.nFrameRate = in.camera.frameRate;
    tm when = in.time.AsTm();
    for (int line = 0; line < ck::CQvOsdFormat::kLineCount; ++line) {
      char16_t text[256];
      int length = 0;
      ck::CQvOsdFormat::FormatOsdLine(in.camera.index + 1, line, &when, &info, text, 256, &length);
      const QString s = length > 1 ? QString::fromUtf16(text, length - 1) : QString();
      y += osd.Draw(s, y);
    }
  }

  if (in.stampPos && in.posRecord && !in.posRecord->description.empty()) {
    LinePainter pos(image, in.pos);
    const int h = pos.Height();
    for (const std::string& line : SplitCrLf(in.posRecord->description)) {
      pos.Draw(PosLine(line), y);
      if (y + 2 * h > height) break;
      y += h;
    }
  }

  for (int row = 0; row < height; ++row) {
    const uchar* src = image.constScanLine(row);
    BYTE* dst = pixels + static_cast<size_t>(height - 1 - row) * stride;
    for (int x = 0; x < width; ++x) {
      dst[x * 3] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3];
    }
  }
}

}  // namespace replon
