// What an output's view manager tells the preview on every frame: the
// current layout, the channel, picture size and zoom window of each pane.
#pragma once

#include "Vistel/live/LayoutTypes.h"
#include "clientkit/render/RenderTypes.h"

namespace vistel {

constexpr int kMaxChannels = 128;

struct LayoutSnapshot {
  // The current layout's rectangles, copied: the manager may resize while
  // the preview draws.
  clientkit::RECT paneRects[kMaxLayoutPanes] = {};
  int channel[kMaxChannels];
  int paneCount[kLayoutCount] = {};
  int width[kMaxChannels] = {};
  int height[kMaxChannels] = {};
  float zoom[kMaxChannels];
  struct {
    int x, y;
  } origin[kMaxChannels] = {};
  int layoutIndex = kNoLayout;

  LayoutSnapshot() {
    for (int i = 0; i < kMaxChannels; ++i) {
      channel[i] = -1;
      zoom[i] = 1.0f;
    }
  }
  int PaneCount() const { return layoutIndex >= 0 && layoutIndex < kLayoutCount ? paneCount[layoutIndex] : 0; }
};

// A view manager's snapshot callback: fills out from the preview's decoded
// sizes (indexed by channel); non-zero when the layout changed and out is
// complete, 0 when only suspended panes' channels were touched.
typedef int (*SnapshotProc)(LayoutSnapshot* out, const unsigned* widths, const unsigned* heights, int force,
                            int outputIndex, void* user);

}  // namespace vistel
