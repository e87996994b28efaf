// CQvOsdFormat: the look of the on-screen display text over video panes
// (face, size, bold, italic, outline, size by pane height, colours and
// background opacity) with the fonts that match it, and FormatOsdLine, which
// builds the text of the two OSD lines.
//
// Fonts are QFonts sized for 96 dots per inch (pixel size = points * 96 / 72).
// Threads: a format object belongs to the GUI thread; FormatOsdLine is
// re-entrant.
#pragma once

#include <QFont>

#include <ctime>
#include <memory>

#include "base/Types.h"
#include "clientkit/res/ColorRef.h"

namespace clientkit {

// Input of FormatOsdLine; zero it, then fill it.
struct OsdLineInfo {
  BOOL bEnabled;
  BOOL bShowDate;
  BOOL bShowTime;
  BOOL bShowCamNumber;
  BOOL bShowCamName;
  BOOL bShowBitRate;
  BOOL bShowResolution;  // size and frame rate
  int nDateFormat;       // 0 "%Y/%m/%d", 1 "%m/%d/%Y", 2 "%d/%m/%Y", 3 "%b %d,%Y", 4 "%d %b,%Y"
  int nTimeFormat;       // 1: 24-hour clock; other values: "%p%I:%M:%S"
  char szCamName[48];    // ANSI code page, zero-terminated
  double dBitRate;       // kbit/s
  int nWidth;            // negative when not reported
  int nHeight;
  int nFrameRate;
};

// One built-in default record.
struct OsdDefaultFormat {
  char szFaceName[256];
  int nPointSize;
  int bBold;
  int bItalic;
  int bEdge;
  int crFontColor;
  int crBkColor;
  int nBkOpacity;
  int bAutoSize;
  int bShowDate;
  int bShowTime;
  int nSpare;
  int bShowCamName;
  int bShowBitRate;
  int bPosFlag;
};

class CQvOsdFormat {
 public:
  static constexpr int kAutoSizes[3] = {8, 12, 18};
  static constexpr int kAutoHeights[3] = {0, 300, 500};
  static constexpr int kLineCount = 2;
  static constexpr int kDefaultCount = 6;

  CQvOsdFormat();
  virtual ~CQvOsdFormat();
  CQvOsdFormat(const CQvOsdFormat&) = delete;
  CQvOsdFormat& operator=(const CQvOsdFormat&) = delete;

  // FALSE, nothing stored, for a face of 0 or 128+ characters or a size
  // outside 1..128. Fonts are made again only when something changed
  // (*pChanged 0 otherwise). TRUE when a main font exists afterwards.
  BOOL SetFont(const char* face, int size, BOOL bold, BOOL italic, BOOL edge, BOOL autoSize, int* pChanged);
  BOOL SetFontColor(COLORREF c);
  BOOL SetBackgroundColor(COLORREF c);
  BOOL SetBackgroundOpacity(int opacity);  // clamped to 0..255
  // Black for a light font colour (luminance above 127), else white.
  COLORREF GetEdgeColor() const;
  // -1 when auto size is off or height <= 0; else the largest i with
  // kAutoHeights[i] < height.
  int GetAutoFontIndex(int height) const;
  const QFont* GetFont(int height) const;
  int GetFontSize(int height) const;
  int GetLineCount() const { return kLineCount; }

  // Line 0 or 1 into out (UTF-16, capacity in units with the terminator).
  // *pLength: units written with the terminator, 0 when the line is empty
  // or does not fit (out then untouched). FALSE only for another line.
  // time null: the present local time of the clock seam.
  static BOOL FormatOsdLine(int camNumber, int line, const tm* time, const OsdLineInfo* info, char16_t* out,
                            int capacity, int* pLength);

  // Default record index (0..5) of the table the card type selects (card 1:
  // opacity 0, others 40); null for another index. Without a card type the
  // build configuration's.
  static const OsdDefaultFormat* GetDefaultOsdFormat(int index);
  static const OsdDefaultFormat* GetDefaultOsdFormat(int index, int cardType);

  char m_szFaceName[128];
  int m_nPointSize;
  BOOL m_bBold;
  BOOL m_bItalic;
  BOOL m_bEdge;
  BOOL m_bAutoSize;
  COLORREF m_crFontColor;
  COLORREF m_crBkColor;
  int m_nBkOpacity;

 private:
  void MakeFonts();

  std::unique_ptr<QFont> m_mainFont;
  std::unique_ptr<QFont> m_autoFonts[3];
};

// The two process-wide formats: camera OSD and point-of-sale text.
CQvOsdFormat& CameraOsdFormat();
CQvOsdFormat& PosOsdFormat();

}  // namespace clientkit
