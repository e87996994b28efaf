#include "clientkit/res/QvOsdFormat.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/QvClock.h"
#include "clientkit/platform/CodePage.h"
#include "clientkit/res/QvConfig.h"

namespace clientkit {

namespace {

constexpr int kYellow = static_cast<int>(RGB(255, 255, 128));
constexpr int kPale = static_cast<int>(RGB(255, 255, 233));
constexpr int kBlue = static_cast<int>(RGB(0, 0, 255));

#define OSD_TABLE(op) \
  { \
    {"Tahoma", 9, 1, 0, 1, kYellow, kBlue, op, 0, 0, 0, 1, 1, 0, 1}, \
        {"Tahoma", 10, 1, 0, 1, kPale, kBlue, op, 0, 0, 0, 0, 0, 0, 1}, \
        {"Tahoma", 9, 1, 0, 1, kYellow, kBlue, op, 0, 1, 1, 1, 1, 0, 1}, \
        {"Tahoma", 10, 1, 0, 1, kPale, kBlue, op, 0, 0, 0, 0, 0, 0, 1}, \
        {"Tahoma", 9, 1, 0, 1, kYellow, kBlue, op, 0, 0, 0, 0, 1, 0, 1}, { \
      "Tahoma", 10, 1, 0, 1, kPale, kBlue, op, 0, 0, 0, 0, 0, 0, 1 \
    } \
  }

const OsdDefaultFormat kCardOneTable[CQvOsdFormat::kDefaultCount] = OSD_TABLE(0);
const OsdDefaultFormat kOtherTable[CQvOsdFormat::kDefaultCount] = OSD_TABLE(40);

#undef OSD_TABLE

// Windows MulDiv: rounded to the nearest.
int MulDiv(int a, int b, int c) { return static_cast<int>((static_cast<int64_t>(a) * b + c / 2) / c); }

void AppendPiece(std::string& line, const char* piece) {
  // A line holds at most 511 bytes.
  size_t room = line.size() < 511 ? 511 - line.size() : 0;
  line.append(piece, std::min(strlen(piece), room));
}

}  // namespace

constexpr int CQvOsdFormat::kAutoSizes[3];
constexpr int CQvOsdFormat::kAutoHeights[3];

CQvOsdFormat::CQvOsdFormat() {
  const OsdDefaultFormat* d = GetDefaultOsdFormat(0);
  size_t len = strnlen(d->szFaceName, sizeof(m_szFaceName) - 1);
  memcpy(m_szFaceName, d->szFaceName, len);
  m_szFaceName[len] = 0;
  m_nPointSize = d->nPointSize;
  m_bBold = d->bBold;
  m_bItalic = d->bItalic;
  m_bEdge = d->bEdge;
  m_bAutoSize = FALSE;
  m_crFontColor = static_cast<COLORREF>(d->crFontColor);
  m_crBkColor = static_cast<COLORREF>(d->crBkColor);
  m_nBkOpacity = d->nBkOpacity;
  SetFont(m_szFaceName, m_nPointSize, m_bBold, m_bItalic, m_bEdge, FALSE, nullptr);
}

CQvOsdFormat::~CQvOsdFormat() = default;

BOOL CQvOsdFormat::SetFont(const char* face, int size, BOOL bold, BOOL italic, BOOL edge, BOOL autoSize,
                           int* pChanged) {
  if (pChanged) *pChanged = 1;
  size_t len = face ? strnlen(face, 128) : 0;
  if (len == 0 || len >= 128 || size < 1 || size > 128) return FALSE;
  bool same = strcmp(face, m_szFaceName) == 0 && size == m_nPointSize && !bold == !m_bBold && !italic == !m_bItalic &&
              !edge == !m_bEdge && !autoSize == !m_bAutoSize;
  if (same) {
    if (pChanged) *pChanged = 0;
    if (m_mainFont) return TRUE;
  } else {
    memcpy(m_szFaceName, face, len + 1);
    m_nPointSize = size;
    m_bBold = bold;
    m_bItalic = italic;
    m_bEdge = edge;
    m_bAutoSize = autoSize;
  }
  MakeFonts();
  return m_mainFont ? TRUE : FALSE;
}

void CQvOsdFormat::MakeFonts() {
  auto make = [this](int points) {
    auto f = std::make_unique<QFont>(QString::fromUtf8(m_szFaceName));
    f->setPixelSize(MulDiv(points, 96, 72));
    f->setWeight(m_bBold ? QFont::Bold : QFont::Normal);
    f->setItalic(m_bItalic != FALSE);
    return f;
  };
  m_mainFont = make(m_nPointSize);
  for (int i = 0; i < 3; ++i) m_autoFonts[i] = make(kAutoSizes[i]);
}

BOOL CQvOsdFormat::SetFontColor(COLORREF c) {
  m_crFontColor = c;
  return TRUE;
}

BOOL CQvOsdFormat::SetBackgroundColor(COLORREF c) {
  m_crBkColor = c;
  return TRUE;
}

BOOL CQvOsdFormat::SetBackgroundOpacity(int opacity) {
  m_nBkOpacity = opacity < 0 ? 0 : opacity > 255 ? 255 : opacity;
  return TRUE;
}

COLORREF CQvOsdFormat::GetEdgeColor() const {
  double lum = 0.299 * GetRValue(m_crFontColor) + 0.587 * GetGValue(m_crFontColor) + 0.114 * GetBValue(m_crFontColor);
  return lum > 127 ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

int CQvOsdFormat::GetAutoFontIndex(int height) const {
  if (!m_bAutoSize) return -1;
  for (int i = 2; i >= 0; --i) {
    if (kAutoHeights[i] < height) return i;
  }
  return -1;
}

const QFont* CQvOsdFormat::GetFont(int height) const {
  int i = GetAutoFontIndex(height);
  return i >= 0 ? m_autoFonts[i].get() : m_mainFont.get();
}

int CQvOsdFormat::GetFontSize(int height) const {
  int i = GetAutoFontIndex(height);
  return i >= 0 ? kAutoSizes[i] : m_nPointSize;
}

BOOL CQvOsdFormat::FormatOsdLine(int camNumber, int line, const tm* time, const OsdLineInfo* info, char16_t* out,
                                 int capacity, int* pLength) {
  if (pLength) *pLength = 0;
  if (line != 0 && line != 1) return FALSE;
  std::string text;
  char piece[128];
  if (info && info->bEnabled) {
    if (line == 0 && (info->bShowDate || info->bShowTime)) {
      tm now = time ? *time : QvLocalNow();
      if (info->bShowDate) {
        static const char* const kDate[5] = {"%Y/%m/%d ", "%m/%d/%Y ", "%d/%m/%Y ", "%b %d,%Y ", "%d %b,%Y "};
        int f = info->nDateFormat >= 0 && info->nDateFormat < 5 ? info->nDateFormat : 0;
        if (strftime(piece, sizeof(piece), kDate[f], &now) == 0) piece[0] = 0;
        AppendPiece(text, piece);
      }
      if (info->bShowTime) {
        if (strftime(piece, sizeof(piece), info->nTimeFormat == 1 ? "%H:%M:%S" : "%p%I:%M:%S", &now) == 0) {
          piece[0] = 0;
        }
        AppendPiece(text, piece);
      }
    } else if (line == 1) {
      if (info->bShowCamNumber) {
        snprintf(piece, sizeof(piece), "CAM%d ", camNumber);
        AppendPiece(text, piece);
      }
      if (info->bShowCamName) {
        // The name is ANSI; the rest of the line is the clients' UTF-8.
        std::string name(info->szCamName, strnlen(info->szCamName, sizeof(info->szCamName)));
        std::string utf8;
        if (CodePageToUtf8(AnsiCodePage(), name, utf8)) name.swap(utf8);
        snprintf(piece, sizeof(piece), "%s ", name.c_str());
        AppendPiece(text, piece);
      }
      if (info->bShowBitRate) {
        snprintf(piece, sizeof(piece), "%.0lfKbps ", info->dBitRate);
        AppendPiece(text, piece);
      }
      if (info->bShowResolution) {
        if (info->nWidth < 0 || info->nHeight < 0) {
          snprintf(piece, sizeof(piece), "%dfps", info->nFrameRate);
        } else {
          snprintf(piece, sizeof(piece), "%dx%d %dfps", info->nWidth, info->nHeight, info->nFrameRate);
        }
        AppendPiece(text, piece);
      }
    }
  }
  if (text.empty()) return TRUE;
  if (text.back() == ' ') text.pop_back();
  QString wide = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  int units = wide.size() + 1;
  if (!out || units > capacity) return TRUE;
  memcpy(out, wide.utf16(), static_cast<size_t>(wide.size()) * sizeof(char16_t));
  out[units - 1] = 0;
  if (pLength) *pLength = units;
  return TRUE;
}

const OsdDefaultFormat* CQvOsdFormat::GetDefaultOsdFormat(int index) {
  return GetDefaultOsdFormat(index, QvConfig().GetCardType());
}

const OsdDefaultFormat* CQvOsdFormat::GetDefaultOsdFormat(int index, int cardType) {
  if (index < 0 || index >= kDefaultCount) return nullptr;
  return cardType == 1 ? &kCardOneTable[index] : &kOtherTable[index];
}

CQvOsdFormat& CameraOsdFormat() {
  static CQvOsdFormat format;
  return format;
}

CQvOsdFormat& PosOsdFormat() {
  static CQvOsdFormat format;
  return format;
}

}  // namespace clientkit
