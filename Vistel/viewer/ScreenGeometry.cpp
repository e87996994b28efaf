/*
 * Turns layout, pane and texture sizes into the pixel rectangles, lines and texts that the video
 * window draws, with integer arithmetic for most of it. The functions keep no state and need no
 * order of calls. RECT edges are half open: right and bottom lie just outside, so a width is right
 * minus left. Unusable input gives an empty or neutral result (no lines, an empty rectangle or
 * text, the whole indicator) instead of a division by zero.
 */
#include "Vistel/viewer/ScreenGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Vistel/live/LayoutTypes.h"

namespace vistel {

namespace {
// Cells per side, indexed by layout: layout 1 has 2 x 2 cells, layout 10 has 8 x 8. The bound 13
// is repeated in GridCellsOfLayout, so the two change together.
constexpr int kCells[13] = {1, 2, 3, 3, 4, 4, 4, 5, 6, 7, 8, 4, 5};

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
}  // namespace

int GridCellsOfLayout(int layout) { return layout >= 0 && layout < 13 ? kCells[layout] : 0; }

std::vector<SeparatorLine> SeparatorLines(int layout, int W, int H) {
  std::vector<SeparatorLine> out;
  const int n = GridCellsOfLayout(layout);
  // One cell has no inner edge, and an empty client area has nowhere to draw.
  if (n < 2 || W < 1 || H < 1) return out;
  auto horizontal = [&](int y, int x0, int x1) {
    for (int d = 0; d < 2; ++d) out.push_back({x0, y + d, x1, y + d});
  };
  auto vertical = [&](int x, int y0, int y1) {
    for (int d = 0; d < 2; ++d) out.push_back({x + d, y0, x + d, y1});
  };
  for (int i = 1; i < n; ++i) {
    // Scaling W - 1 and H - 1 keeps each line inside the area. With W = 641, H = 481 and n = 2 the
    // only step gives x = 320 and y = 240, drawn at 320/321 and 240/241.
    const int x = (W - 1) * i / n, y = (H - 1) * i / n;
    // The first step leaves out the part that would cross a pane of 2 x 2 cells in the top-left
    // corner: the horizontal line starts at 2 * x, the vertical one at 2 * y.
    if ((layout == 2 || layout == 5) && i == 1) {
      horizontal(y, 2 * x, W - 1);
      vertical(x, 2 * y, H - 1);
    } else if (layout == 4 && i == 1) {
      // Layout 4 divides its upper half less finely: the first vertical line starts at half height
      // and there is no horizontal one at this step.
      vertical(x, 2 * y, H - 1);
    } else if (layout == 4 && i == 3) {
      horizontal(y, 0, W - 1);
      vertical(x, H / 2, H - 1);
    } else if (HasLargePane(layout) && i != 1 && i != n - 1) {
      // Steps between the first and the last draw only in the outer ring of cells, which leaves
      // the middle to one pane. With n = 4 and W = 400, step 2 draws x from 0 to 100 and from 300
      // to 399.
      horizontal(y, 0, W / n);
      horizontal(y, (n - 1) * W / n, W - 1);
      vertical(x, 0, H / n);
      vertical(x, (n - 1) * H / n, H - 1);
    } else {
      horizontal(y, 0, W - 1);
      vertical(x, 0, H - 1);
    }
  }
  return out;
}

// Fits the picture to the side that runs out first and centres it on the other. 1280 x 1024 is
// tall enough, so h = 960, y = 32 and the picture is {0, 32, 1280, 992}; 1920 x 1080 is too wide,
// so w = 1440, x = 240 and it is {240, 0, 1680, 1080}.
RECT FullScreenPicture(int W, int H) {
  if (H >= W * 3 / 4) {
    const int h = W * 3 / 4, y = (H - h) / 2;
    return RECT{0, y, W, y + h};
  }
  const int w = H * 4 / 3, x = (W - w) / 2;
  return RECT{x, 0, x + w, H};
}

int QuadrantOf(const RECT& pane, int x, int y) {
  if (x < pane.left || y < pane.top || x >= pane.right || y >= pane.bottom) return -1;
  const int cx = pane.left + Width(pane) / 2, cy = pane.top + Height(pane) / 2;
  // The centre line itself counts as left and top: in a pane from 0 to 100, x = 50 is left and x =
  // 51 is right.
  const bool left = x <= cx, top = y <= cy;
  return top ? (left ? 1 : 2) : (left ? 3 : 4);
}

bool StatusTextShown(int state, bool waitingForFirstFrame, int kind) {
  // Kind 2 never shows a text, a connected camera shows one only with kind 1, and a connecting one
  // only while its first frame is awaited.
  return (state != 2 || waitingForFirstFrame) && (state != 1 || kind == 1) && kind != 2;
}

const char* StatusTextOf(int state, bool reconnecting, bool lost, bool stopped) {
  // The order decides: a stop by the user wins over a loss, and a loss over a connection being
  // tried.
  if (stopped) return "Stopped";
  if (lost) return "Lost";
  return reconnecting || state == 2 ? "Connecting" : "Stopped";
}

RECT CentredTextureRect(const RECT& pane, int texW, int texH, int heightDivisor, bool fitWidth) {
  if (texW <= 0 || texH <= 0 || heightDivisor <= 0 || Width(pane) <= 0 || Height(pane) <= 0) return RECT{0, 0, 0, 0};
  // The products are formed in 64 bits, so large textures don't overflow. A 400 x 40 texture in a
  // 100 x 100 pane with divisor 5 gets h = 20 and w = 200, which is too wide: w becomes 100, and h
  // becomes 10 with fitWidth or stays 20 without it.
  long long h = std::min(texH, Height(pane) / heightDivisor);
  long long w = static_cast<long long>(texW) * h / texH;
  if (w > Width(pane)) {
    // Too wide even for the text's own width rule: the pane's width wins
    // either way, so a long text never leaves its pane.
    w = Width(pane);
    h = fitWidth ? static_cast<long long>(texH) * w / texW : h;
  }
  const int left = pane.left + static_cast<int>((Width(pane) - w) / 2);
  const int top = pane.top + static_cast<int>((Height(pane) - h) / 2);
  return RECT{left, top, left + static_cast<int>(w), top + static_cast<int>(h)};
}

RECT RecordingIconRect(const RECT& pane, int iconW, int iconH) {
  const int w = Width(pane) / 20;
  // The height follows the icon's proportions: a pane 400 wide gives w = 20, and a 32 x 16 icon
  // then h = 10. An icon without a width is taken as square.
  const int h = iconW > 0 ? w * iconH / iconW : w;
  return RECT{pane.right - w - 1, pane.top, pane.right - 1, pane.top + h};
}

const char* RecordingIconName(int state) {
  switch (state) {
    case 501: return "OperationRecordAlways";
    case 502: return "OperationRecordEvent";
    case 503: return "OperationRecordMoving";
    default: return nullptr;
  }
}

// Refuses zero, infinities and NaN before anyone divides by r or rounds it.
bool ZoomRatioValid(float r) { return std::isfinite(r) && r > 0.0f && r <= 1.0f; }

std::string ZoomLabel(float r) {
  if (!ZoomRatioValid(r)) return std::string();
  char text[32];
  // r = 0.5 gives 1 / 0.25, so "4.0x". The square is formed in double, where a small float's
  // square doesn't vanish to zero.
  std::snprintf(text, sizeof text, "%.1fx", 1.0 / (static_cast<double>(r) * r));
  return text;
}

RECT MiniMapRect(const RECT& indicator, float x, float y, float r) {
  const float w = static_cast<float>(Width(indicator)), h = static_cast<float>(Height(indicator));
  if (!ZoomRatioValid(r) || !std::isfinite(x) || !std::isfinite(y)) return indicator;
  // The corner is clamped to the picture before it is scaled. In an indicator {0, 0, 100, 80}, x =
  // 0.25, y = 0.5 and r = 0.5 give {25, 40, 75, 80}.
  const float cx = std::clamp(x, 0.0f, 1.0f), cy = std::clamp(y, 0.0f, 1.0f);
  const int left = indicator.left + static_cast<int>(std::lround(cx * w));
  const int top = indicator.top + static_cast<int>(std::lround(cy * h));
  return RECT{left, top, left + static_cast<int>(std::lround(r * w)), top + static_cast<int>(std::lround(r * h))};
}

// With digital PTZ the frame blinks, on for the first half of each second and off for the second;
// otherwise it is steady.
bool MiniMapFrameShown(uint64_t ms, bool digitalPtz) { return !digitalPtz || ms % 1000 < 500; }

// There is one more line than there are separators: an empty text gives one empty line, and
// "A\r\n" gives "A" and an empty one. A lone "\n" stays in its line.
std::vector<std::string> SplitPosLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find("\r\n", start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return out;
}

std::string PtzMouseCommand(const RECT& pane, int x0, int y0, int x, int y, bool areaZoom) {
  const int w = Width(pane), h = Height(pane);
  if (w <= 0 || h <= 0) return std::string();
  const int dx = x - x0, dy = y - y0;
  char text[96];
  // The squares compare against 2 pixels on both axes without regard to direction, so a slightly
  // shaky click still counts as a click. In a 640 x 480 pane at the origin, a click at (320, 240)
  // gives "Move 160 120".
  if (!areaZoom || (dx * dx <= 4 && dy * dy <= 4)) {
    std::snprintf(text, sizeof text, "Move %d %d", (x - pane.left) * 320 / w, (y - pane.top) * 240 / h);
  } else {
    const int cx = (x0 + x) / 2, cy = (y0 + y) / 2;
    // The zoom is how often the dragged box fits into the pane, by the tighter axis. In a 640 x
    // 480 pane at the origin, a drag from (100, 100) to (260, 180) gives fx = 4, fy = 6 and centre
    // (180, 140), so "AreaZoom 90 70 4.000000". A flat axis gets 1e9 so that the other one
    // decides.
    const double fx = dx != 0 ? static_cast<double>(w) / std::abs(dx) : 1e9;
    const double fy = dy != 0 ? static_cast<double>(h) / std::abs(dy) : 1e9;
    std::snprintf(text, sizeof text, "AreaZoom %d %d %f", (cx - pane.left) * 320 / w, (cy - pane.top) * 240 / h,
                  std::min(fx, fy));
  }
  return text;
}

}  // namespace vistel
