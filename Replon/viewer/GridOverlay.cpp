/*
 * Paints everything that lies over a frame, in passes that run from the back to the front: search
 * shapes, state badges, frames and dividers, then each open pane's texts and indicators, and last
 * the notice. CGridRoute's callbacks lead in: they turn the renderer's context pointer into a grid
 * and an overlay and hold the route's lock for the whole pass. Each pass reads layout, sizes and
 * drag points afresh from the grid model and the engine, and camera figures and switches from the
 * grid's owner. What stays between passes is the painters and the two badge paths, from which the
 * badges are loaded again after a texture loss.
 */
#include "Replon/viewer/GridOverlay.h"

#include <QString>

#include <algorithm>

#include "Replon/app/ReplonApp.h"
#include "Replon/engine/H264Player.h"
#include "Replon/export/OverlayStamp.h"
#include "clientkit/platform/CodePage.h"
#include "clientkit/res/RtlText.h"

namespace replon {

namespace ck = clientkit;
using ck::RGB;

namespace {

constexpr ck::COLORREF kDivider = RGB(56, 52, 49);
constexpr ck::COLORREF kSelectedFrame = RGB(128, 50, 50);
constexpr ck::COLORREF kHighlight = RGB(0, 120, 215);  // the system highlight
constexpr ck::COLORREF kYellow = RGB(255, 255, 0);
constexpr ck::COLORREF kRed = RGB(255, 0, 0);
constexpr ck::COLORREF kZoomBoxFill = RGB(150, 150, 150), kZoomBoxEdge = RGB(100, 100, 100);
constexpr ck::COLORREF kZoomViewFill = RGB(50, 50, 50), kZoomViewEdge = RGB(200, 200, 200);
constexpr ck::COLORREF kZoomText = RGB(200, 200, 200), kZoomTextEdge = RGB(50, 50, 50);
constexpr ck::COLORREF kFisheyeLine = RGB(200, 180, 220);

// Puts two corners in order, whichever way the drag went: press (300, 200) and current (100, 250)
// give left 100, top 200, right 300, bottom 250.
RECT Normalised(POINT a, POINT b) {
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The result is a copy, since the QString that owns the characters ends with this call. Its size
// counts UTF-16 units, so a character outside the basic plane counts as two.
std::u16string Utf16(const std::string& utf8) {
  const QString s = QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

// One line of a POS text as it is drawn.
std::u16string PosLine(std::string line, int codePage, UINT language) {
  // With code page 0 an empty line still reaches the painter as one space plus the terminator,
  // length 2.
  if (line.empty()) line = " ";
  std::string utf8 = line;
  // Code page 0 means the text is UTF-8 already, and the copy made above is used as it stands.
  if (codePage != 0) ck::CodePageToUtf8(static_cast<UINT>(codePage), line, utf8);
  std::u16string out = Utf16(utf8);
  if (out.size() > 255) out.resize(255);
  ck::ReverseRtlRuns(&out[0], static_cast<int>(out.size()), language);
  return out;
}

}  // namespace

void CGridOverlay::SetStatePictures(const std::string& notRecord, const std::string& notAvailable) {
  m_notRecord = notRecord;
  m_notAvailable = notAvailable;
  AddStatePictures();
}

void CGridOverlay::LoadSkinStatePictures() {
  const char* record = ReplonApp().GetImagePathById(151);
  const char* available = ReplonApp().GetImagePathById(160);
  SetStatePictures(record ? record : "", available ? available : "");
}

// Destroying before adding lets this run again with new paths. An empty path adds nothing, so that
// badge has no picture to draw.
void CGridOverlay::AddStatePictures() {
  const std::pair<const char*, const std::string*> pictures[2] = {{kNotRecord, &m_notRecord},
                                                                  {kNotAvailable, &m_notAvailable}};
  for (const auto& p : pictures) {
    m_main.DestroyTexture(p.first);
    if (!p.second->empty()) m_main.AddTexture(p.first, *p.second, 0, 0);
  }
}

void CGridOverlay::TexturesLost() {
  m_main.DestroyAllTextures();
  AddStatePictures();
}

void CGridOverlay::Draw(ck::CSoftDevice* device, BOOL reset, CQvGridModel& grid) {
  // Passed on before the early returns, so a reset that arrives while there is no engine or no
  // layout to draw is not missed.
  if (reset) m_main.InvalidateAllTextures();
  CH264Player* engine = grid.Engine();
  if (!engine || !device) return;
  const int layout = engine->GetLayout();
  const int n = GridDimension(layout);
  if (n == 0) return;
  const int W = grid.Width(), H = grid.Height();
  if (layout == 0) DrawSearch(device, grid);

  const int panes = n == 1 ? 1 : n * n;
  const int selected = engine->GetSelectedChannel();
  for (int pane = 0; pane < panes; ++pane) {
    // With one pane the selected channel fills it; in a larger grid the pane number is also the
    // channel number.
    const int ch = n == 1 ? selected : pane;
    // When a channel has both states, "NotAvailable" wins and only one badge is drawn.
    const char* badge = CQvGridModel::PaneNotAvailable(ch) ? kNotAvailable
                        : CQvGridModel::PaneNotRecord(ch)  ? kNotRecord
                                                           : nullptr;
    SIZE size{0, 0};
    if (!badge || m_main.GetTextureSize(badge, &size) != S_OK) continue;
    m_main.DrawTexture(device, BadgeRect(n, pane, W, H, size.cx, size.cy), badge);
  }

  if (layout == 0) {
    int pw = 0, ph = 0;
    engine->GetSearchPictureSize(pw, ph);
    const RECT pic = SearchPictureRect(W, H, pw, ph);
    // The frame lies two pixels outside the picture and covers none of it: a picture from 10 to
    // 210 is framed from 8 to 212.
    m_main.DrawRect(device, RECT{pic.left - 2, pic.top - 2, pic.right + 2, pic.bottom + 2}, kHighlight);
  } else if (layout >= 3) {
    for (const GridLine& l : DividerLines(layout, W, H)) {
      m_main.DrawLine(device, POINT{l.x0, l.y0}, POINT{l.x1, l.y1}, kDivider);
    }
    // The selected channel can lie beyond the panes on show: with n = 2 there are 4 panes, so
    // channel 9 gets no frame.
    if (selected >= 0 && selected < panes && engine->IsChannelOpen(selected)) {
      RECT outer, inner;
      SelectedFrameRects(n, selected, W, H, outer, inner);
      m_main.DrawRect(device, outer, kSelectedFrame);
      m_main.DrawRect(device, inner, kSelectedFrame);
    }
  }

  // A second loop, so that pane texts and indicators come after all badges, dividers and the
  // selection frame and lie on top of them.
  for (int pane = 0; pane < panes; ++pane) {
    const int ch = n == 1 ? selected : pane;
    if (engine->IsChannelOpen(ch)) DrawPane(device, grid, *engine, pane, ch, n);
  }
  if (layout != 0) DrawNotice(device, grid, n);
}

void CGridOverlay::DrawNotice(ck::CSoftDevice* device, CQvGridModel& grid, int n) {
  const std::string notice = grid.Notice();
  if (notice.empty()) return;
  const RECT area = PaneInnerRect(n, 0, grid.Width(), grid.Height());
  const std::u16string text = Utf16(notice);
  m_main.SetTextFont("Tahoma", 14, TRUE, FALSE);
  SIZE size{0, 0};
  if (m_main.MeasureText(device, text, &size) != S_OK) return;
  // Centres the text but keeps it at least 2 pixels inside the pane. In a 200 pixel wide pane a
  // 150 pixel text starts at 25; a 220 pixel text would start at -10 and is moved to 2.
  const POINT at{area.left + std::max<LONG>((area.right - area.left - size.cx) / 2, 2),
                 area.top + std::max<LONG>((area.bottom - area.top - size.cy) / 2, 2)};
  m_main.DrawTextOutlined(device, at, text, kYellow, RGB(0, 0, 0), area.right - at.x, 1);
}

void CGridOverlay::DrawSearch(ck::CSoftDevice* device, CQvGridModel& grid) {
  if (grid.RegionDrawing()) {
    std::vector<RECT> rects;
    // A region that is still empty falls through to the plain rectangle below, even in region
    // mode.
    if (grid.RegionMode() && grid.GetRegionRects(rects) > 0) {
      std::vector<Segment> outline;
      OutlineCells(rects.data(), static_cast<int>(rects.size()), outline);
      std::vector<POINT> points;
      // Each outline segment adds both its ends, so 4 segments become 8 points.
      for (const Segment& s : outline) {
        points.push_back(POINT{s.x0, s.y0});
        points.push_back(POINT{s.x1, s.y1});
      }
      if (!points.empty()) m_main.DrawPolyline(device, points.data(), static_cast<int>(points.size()), kRed);
      m_main.DrawFilledRects(device, rects.data(), static_cast<int>(rects.size()), kRed, 96);
    } else {
      RECT r;
      grid.GetDrawRect(r);
      if (!Empty(r)) {
        m_main.DrawRect(device, r, kYellow);
        m_main.FillRect(device, r, kYellow, 64);
      }
    }
  }
  // Independent of the search drawing above: the rubber band shows for as long as the pan drag
  // lasts.
  if (grid.PanDragging()) {
    const RECT band = Normalised(grid.PressPoint(), grid.CurrentPoint());
    m_main.DrawRect(device, band, kYellow);
    m_main.FillRect(device, band, kYellow, 64);
  }
}

void CGridOverlay::DrawPane(ck::CSoftDevice* device, CQvGridModel& grid, CH264Player& engine, int pane, int ch, int n) {
  IGridOwner& owner = *grid.Owner();
  const RECT area = PaneInnerRect(n, n == 1 ? 0 : pane, grid.Width(), grid.Height());
  // One pen serves the whole pane. It goes by pointer to every OSD line and then by reference to
  // DrawPos, so the POS text goes on from the pen unless its entry has a rectangle of its own.
  POINT pen{area.left + 1, area.top + 1};
  const ChannelSlot* slot = engine.GetChannelSlot(ch);
  const int index = slot ? slot->Camera() : -1;
  GridCameraStats stats;
  // Without a valid camera or figures the defaults are put back, dropping anything a failed call
  // may have written. Their timeValid is false, which switches date and time off below.
  if (index < 0 || index > 63 || !owner.CameraStats(index, stats)) stats = GridCameraStats();
  const GridOsdSwitches sw = owner.OsdSwitches();

  ck::CQvOsdFormat& format = owner.OsdFormat();
  const int paneWidth = grid.Width() / n;
  // The font follows the client width divided by n, for example 1280 / 4 = 320, not the slightly
  // different inner rectangle. Automatic sizes 0 to 2 have a painter each; any other index uses
  // the main one.
  const int autoIndex = format.m_bAutoSize ? format.GetAutoFontIndex(paneWidth) : -1;
  ck::CD3DOverlay& painter = autoIndex >= 0 && autoIndex < 3 ? m_autoSize[autoIndex] : m_main;
  painter.SetTextFont(format.m_szFaceName, format.GetFontSize(paneWidth), format.m_bBold, format.m_bItalic);
  ck::OsdLineInfo info = {};
  info.bEnabled = sw.enabled;
  info.bShowDate = sw.showDate && stats.timeValid;
  info.bShowTime = sw.showTime && stats.timeValid;
  info.bShowCamNumber = sw.showCameraNumber;
  info.bShowCamName = sw.showCameraName;
  info.nDateFormat = sw.dateFormat;
  info.nTimeFormat = sw.timeFormat;
  snprintf(info.szCamName, sizeof(info.szCamName), "%s", stats.name.c_str());
  info.dBitRate = stats.bitRate;
  info.nWidth = stats.width;
  info.nHeight = stats.height;
  info.nFrameRate = stats.frameRate;
  const int opacity = sw.translucent ? format.m_nBkOpacity : 255;
  for (int line = 0; line < format.GetLineCount(); ++line) {
    char16_t text[256];
    int length = 0;
    ck::CQvOsdFormat::FormatOsdLine(index + 1, line, &stats.time, &info, text, 256, &length);
    // The length includes the terminator, so below 2 there is no text to draw, and the reversal
    // gets one less to leave the terminator at the end.
    if (length < 2) continue;
    ck::ReverseRtlRuns(text, length - 1, sw.language);
    painter.DrawTextLines(device, text, length, area, &pen, format.m_crFontColor, format.m_crBkColor,
                          format.GetEdgeColor(), opacity, format.m_bEdge);
  }

  if (sw.posEnabled && owner.HasPosData()) DrawPos(device, owner, sw, area, pen, stats);
  DrawZoom(device, engine, ch, area);
  if (ch == engine.GetSelectedChannel()) DrawFisheyeDrag(device, grid, engine, ch, n);
}

void CGridOverlay::DrawPos(ck::CSoftDevice* device, IGridOwner& owner, const GridOsdSwitches& sw, const RECT& area,
                           POINT& pen, const GridCameraStats& stats) {
  GridPosText entry;
  if (!owner.PosText(stats.posDevice, stats.time, entry) || entry.text.empty()) return;
  RECT box = area;
  if (!entry.wholePane) {
    const double aw = area.right - area.left, ah = area.bottom - area.top;
    // Thousandths become pixels from the pane's own corner: in an area from 10 to 410, a left of
    // 250 lies at 10 + 400 * 250 / 1000 = 110.
    box = RECT{static_cast<LONG>(area.left + aw * entry.rect.left / 1000),
               static_cast<LONG>(area.top + ah * entry.rect.top / 1000),
               static_cast<LONG>(area.left + aw * entry.rect.right / 1000),
               static_cast<LONG>(area.top + ah * entry.rect.bottom / 1000)};
    pen = POINT{box.left, box.top};
  }
  ck::CQvOsdFormat& format = owner.PosFormat();
  m_pos.SetTextFont(format.m_szFaceName, format.m_nPointSize, format.m_bBold, format.m_bItalic);
  SIZE lg{0, 0};
  m_pos.MeasureText(device, u"Lg", &lg);
  // A failed measurement leaves the height 0; fit is then 0 and the division is avoided.
  const int fit = lg.cy > 0 ? (box.bottom - box.top) / lg.cy : 0;
  // The starting range 1 to 0 is empty, so no line is skipped unless PosSkippedLines sets another.
  // The elapsed time is taken within the minute: 75 seconds count as 15.
  int first = 1, last = 0;
  PosSkippedLines(entry.lineCount, fit, entry.fixedLines, entry.period, entry.elapsedSeconds % 60, first, last);
  const std::vector<std::string> lines = SplitCrLf(entry.text);
  const int opacity = sw.posTranslucent ? format.m_nBkOpacity : 255;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    // The range counts lines from 1 and includes both ends: 3 to 5 leaves out lines[2] to
    // lines[4].
    if (k >= first && k <= last) continue;
    const std::u16string line = PosLine(lines[i], entry.codePage, sw.language);
    m_pos.DrawTextLines(device, line.c_str(), static_cast<int>(line.size()) + 1, box, &pen, format.m_crFontColor,
                        format.m_crBkColor, format.GetEdgeColor(), opacity, format.m_bEdge);
  }
}

void CGridOverlay::DrawZoom(ck::CSoftDevice* device, CH264Player& engine, int ch, const RECT& area) {
  float state[3] = {0, 0, 1};
  // A factor of exactly 1 is the unzoomed picture and gets no indicator.
  if (!engine.GetZoomPosition(ch, state) || state[2] == 1.0f) return;
  RECT box, view;
  ZoomIndicatorRects(area, state[0], state[1], state[2], box, view);
  m_main.FillRect(device, box, kZoomBoxFill, 150);
  m_main.DrawRect(device, box, kZoomBoxEdge);
  m_main.FillRect(device, view, kZoomViewFill, 150);
  m_main.DrawRect(device, view, kZoomViewEdge);
  const std::string label = ZoomFactorText(state[2]);
  const std::u16string text(label.begin(), label.end());
  m_main.SetTextFont("Tahoma", 8, FALSE, FALSE);
  SIZE size{0, 0};
  if (m_main.MeasureText(device, text, &size) != S_OK) return;
  // The label goes into the box's lower right corner only if it fits; otherwise the two rectangles
  // stand alone.
  if (size.cx < box.right - box.left && size.cy + 1 < box.bottom - box.top) {
    m_main.DrawTextOutlined(device, POINT{box.right - size.cx, box.bottom - size.cy}, text, kZoomText, kZoomTextEdge, 0,
                            1);
  }
}

// Besides drawing the line this steers the engine: every pass during the drag moves the view, by
// an amount taken from the full distance to the press point, not from the last pass. A cursor 100
// pixels right of and 10 above it gives about 3.0 and 0.3.
void CGridOverlay::DrawFisheyeDrag(ck::CSoftDevice* device, CQvGridModel& grid, CH264Player& engine, int ch, int n) {
  if (!grid.FisheyeDragging() || grid.Owner()->FisheyeFlag(ch) != 1) return;
  const RECT pane = PaneInnerRect(n, n == 1 ? 0 : ch, grid.Width(), grid.Height());
  const POINT press = grid.PressPoint();
  int view = 1, type = -1;
  // For view type 1 the quadrant where the button went down picks the view, and it stays the same
  // wherever the cursor goes. Other types use view 1.
  if (engine.GetFisheyeViewType(ch, type) && type == 1) view = QuadrantOf(pane, press.x, press.y);
  if (view == -1) return;
  POINT cur = grid.CurrentPoint();
  cur.x = std::min(cur.x, pane.right);
  cur.y = std::min(cur.y, pane.bottom);
  engine.MoveFisheyeView(ch, (cur.x - press.x) * 0.03f, -(cur.y - press.y) * 0.03f, 0.0f, view);
  m_main.DrawLine(device, press, cur, kFisheyeLine);
}

// Waits for a running callback to end, so once this returns no pass uses the former targets. It
// must not be called from inside a callback, which already holds the same lock.
void CGridRoute::Set(Target draw, Target textures) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_draw = draw;
  m_textures = textures;
}

void CGridRoute::DrawCallback(ck::CSoftDevice* device, BOOL firstFrame, void* context) {
  auto* route = static_cast<CGridRoute*>(context);
  std::lock_guard<std::mutex> lock(route->m_lock);
  if (route->m_draw.grid && route->m_draw.overlay) route->m_draw.overlay->Draw(device, firstFrame, *route->m_draw.grid);
}

// Uses its own target, which may differ from the drawing one, and needs only the overlay, not a
// grid.
void CGridRoute::TextureCallback(void* context) {
  auto* route = static_cast<CGridRoute*>(context);
  std::lock_guard<std::mutex> lock(route->m_lock);
  if (route->m_textures.overlay) route->m_textures.overlay->TexturesLost();
}

}  // namespace replon
