// The view manager: layout geometry, pane binding, single view, digital
// zoom and the snapshot the preview takes.
#include "Vistel/live/ViewMgr.h"

#include <gtest/gtest.h>

#include "Vistel/live/QvPreview.h"
#include "Vistel/tests/live/LiveTestSupport.h"

using namespace vistel;
using livetest::AddCameras;
using livetest::Camera;

namespace {

// RECT is a plain struct with no comparison of its own, so the four edges are compared one by one.
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Gives the rectangle as readable text for a failure message, in the order left, top, right,
// bottom.
std::string Str(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

}  // namespace

// The type values and the indices don't run in step: type 16 has index 4 and type 1024 comes next
// at index 5, ahead of type 32 at 6. An index can't be worked out from the type's bit and has to
// come from the lookup functions.
TEST(LayoutTypes, CountsAndEnlargedPanes) {
  struct Row {
    int type, panes, index, large;
  } rows[] = {{1, 1, 0, -1},     {2, 4, 1, -1},      {4, 6, 2, -1},     {8, 9, 3, -1},    {16, 10, 4, -1},
              {1024, 13, 5, -1}, {32, 16, 6, -1},    {64, 25, 7, -1},   {128, 36, 8, -1}, {256, 49, 9, -1},
              {512, 64, 10, -1}, {2048, 13, 11, 12}, {4096, 17, 12, 16}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    EXPECT_EQ(GetLayoutPaneCount(r.type), r.panes);
    EXPECT_EQ(IndexOfViewType(r.type), r.index);
    EXPECT_EQ(ViewTypeOfIndex(r.index), r.type);
    // An enlarged pane is numbered last in its layout: 13 panes give 12, 17 panes give 16. This
    // lookup takes the view type, while HasLargePane takes the index, so the two arguments must
    // not be swapped.
    EXPECT_EQ(GetLargePaneIndex(r.type, FALSE), r.large);
    EXPECT_EQ(HasLargePane(r.index), r.large >= 0);
  }
  EXPECT_FALSE(HasLargePane(-1));
  EXPECT_FALSE(HasLargePane(kLayoutCount));
  EXPECT_EQ(GetLayoutPaneCount(3), 0);
  // An unknown type answers index 0, the same as type 1, so the index alone doesn't show that a
  // type is valid. The pane count of 0 does.
  EXPECT_EQ(IndexOfViewType(3), 0);
  EXPECT_EQ(GetLargePaneIndex(3, TRUE), -1);
}

// Cell edges are rounded to the nearest pixel: two thirds of 1000 is 666.7 and gives 667, and the
// neighbour starts at that same 667, so no gap or overlap appears. Layout 12 is a grid of 200 x
// 120 cells whose pane 16 covers the middle 3 x 3. Its panes 7 and 10 lie at the left and right
// ends of one row, so the sides are numbered a column at a time, not row by row.
TEST(ViewMgr, PaneRectanglesOfA1000By600Output) {
  CViewMgr v;
  ASSERT_EQ(v.Resize(1000, 600, 0), 1);
  struct Row {
    int layout, pane;
    RECT rect;
  } rows[] = {
      {0, 0, {0, 0, 1000, 600}},   {1, 3, {500, 300, 1000, 600}},   {2, 0, {0, 0, 667, 400}},
      {2, 1, {667, 0, 1000, 200}}, {2, 5, {667, 400, 1000, 600}},   {3, 4, {333, 200, 667, 400}},
      {4, 1, {500, 0, 1000, 300}}, {4, 9, {750, 450, 1000, 600}},   {5, 4, {750, 150, 1000, 300}},
      {5, 5, {0, 300, 250, 450}},  {6, 15, {750, 450, 1000, 600}},  {10, 63, {875, 525, 1000, 600}},
      {11, 5, {0, 300, 250, 450}}, {11, 7, {750, 300, 1000, 450}},  {11, 12, {250, 150, 750, 450}},
      {12, 7, {0, 360, 200, 480}}, {12, 10, {800, 360, 1000, 480}}, {12, 16, {200, 120, 800, 480}},
  };
  for (const Row& r : rows) {
    RECT got;
    // Stops the test on failure, because got has no initial value and must not be compared unless
    // it was filled.
    ASSERT_TRUE(v.GetLayoutPaneRect(r.layout, r.pane, &got));
    EXPECT_TRUE(Same(got, r.rect)) << "layout " << r.layout << " pane " << r.pane << ": " << Str(got);
  }
  RECT none;
  // Layout 0 has only pane 0, and 13 is one past the last layout index, 12.
  EXPECT_FALSE(v.GetLayoutPaneRect(0, 1, &none));
  EXPECT_FALSE(v.GetLayoutPaneRect(13, 0, &none));
}

// A pane owns its left and top edge but not its right and bottom one. With 500-pixel-wide panes x
// = 499 is still pane 0 and x = 500 is pane 1, while x = 1000 lies outside the output and gives
// -1.
TEST(ViewMgr, EdgePointsBelongToTheNextPane) {
  CViewMgr v;
  v.Resize(1000, 600, 0);
  v.SetLayoutIndex(1);
  struct {
    int x, y, pane;
  } rows[] = {{0, 0, 0},     {499, 299, 0}, {500, 0, 1},  {0, 300, 2}, {500, 300, 3},
              {999, 599, 3}, {1000, 0, -1}, {0, 600, -1}, {-1, 0, -1}};
  for (const auto& r : rows) EXPECT_EQ(v.HitTestPane(r.x, r.y), r.pane) << r.x << "," << r.y;
}

TEST(ViewMgr, ResizeKeepsTheOldSizeOnZeroAndDoesNotRegisterTwice) {
  // Declared before the managers, so it is destroyed after them and the pointer given to
  // SetPreview stays valid for their whole life.
  CQvPreview preview(1, kMaxChannels);
  CViewMgr v, other;
  v.SetPreview(&preview);
  ASSERT_EQ(v.Resize(1000, 600, 0), 1);
  EXPECT_EQ(v.Resize(0, 600, 0), 0);
  EXPECT_EQ(v.Resize(1000, -5, 0), 0);
  RECT r;
  // Two thirds of 1000 x 600 is 667 x 400, so the refused sizes left the geometry alone.
  ASSERT_TRUE(v.GetLayoutPaneRect(2, 0, &r));
  EXPECT_TRUE(Same(r, RECT{0, 0, 667, 400}));
  // Another manager takes the output; the same size again changes nothing.
  preview.RegisterViewMgr(&CViewMgr::SnapshotCallback, &other, 0);
  EXPECT_EQ(v.Resize(1000, 600, 0), 1);
  EXPECT_EQ(preview.RegisteredUser(0), &other);
  // One pixel more is a new size, so v registers again and takes the output back from the other
  // manager.
  EXPECT_EQ(v.Resize(1000, 601, 0), 1);
  EXPECT_EQ(preview.RegisteredUser(0), &v);
}

// The return value tells whether a request for any free pane (-1) found one. A request for a given
// pane answers 0 whether it was carried out or refused, so the outcome has to be read from the
// pane itself.
TEST(ViewMgr, AssigningRefusesTheEnlargedPaneAndFillsTheFirstSmallOne) {
  CViewMgr v;
  v.EnableLargePane();
  v.Resize(1000, 600, 0);
  AddCameras(v, 14);
  for (int i = 0; i < 12; ++i) ASSERT_EQ(v.AssignCameraToPane(11, i, i), 0);  // p >= 0 answers 0
  // Pane 12 is the enlarged one of layout 11. The refusal must also leave the camera's PaneCount
  // at 0, or the count would no longer match the panes that hold it.
  EXPECT_EQ(v.AssignCameraToPane(11, 12, 12), 0);
  EXPECT_EQ(v.GetPaneObject(11, 12), nullptr);
  EXPECT_EQ(v.GetVirtualCameraAt(12)->PaneCount, 0);
  // All small panes full: -1 finds no room, the enlarged pane stays empty.
  EXPECT_EQ(v.AssignCameraToPane(11, 12, -1), 0);
  EXPECT_EQ(v.GetPaneObject(11, 12), nullptr);
  v.RemoveCameraFromPane(-1, FALSE);
  // RemoveCameraFromPane takes no layout argument, so layout 11 is made current before its pane 4
  // is emptied.
  v.SetLayoutIndex(11);
  v.RemoveCameraFromPane(4, FALSE);
  EXPECT_EQ(v.GetVirtualCameraAt(4)->PaneCount, 0);
  // Pane 4 is the only small pane free, so camera 13 lands there and the answer is 1.
  EXPECT_EQ(v.AssignCameraToPane(11, 13, -1), 1);
  EXPECT_EQ(v.GetPaneObject(11, 4), v.GetVirtualCameraAt(13));
  // With no camera given, the pane keeps the one it has.
  EXPECT_EQ(v.AssignCameraToPane(11, -1, 5), 0);
  EXPECT_EQ(v.GetPaneObject(11, 5), v.GetVirtualCameraAt(5));
}

// MoveCameraToPane takes the view type (2) where AssignCameraToPane and GetPaneObject take the
// layout index (1); both mean the four-pane layout. PaneCount has to follow each move, since it
// counts the panes that hold the record.
TEST(ViewMgr, MoveReplacesOrExchanges) {
  CViewMgr v;
  v.Resize(800, 600, 0);
  v.SetLayoutIndex(1);
  AddCameras(v, 3);
  v.AssignCameraToPane(1, 0, 0);
  v.AssignCameraToPane(1, 1, 1);
  GridInfo* a = v.GetVirtualCameraAt(0);
  GridInfo* b = v.GetVirtualCameraAt(1);
  GridInfo* c = v.GetVirtualCameraAt(2);
  // Shown elsewhere: the two panes exchange, no count changes.
  v.MoveCameraToPane(2, 1, 0);
  EXPECT_EQ(v.GetPaneObject(1, 0), b);
  EXPECT_EQ(v.GetPaneObject(1, 1), a);
  EXPECT_EQ(a->PaneCount, 1);
  EXPECT_EQ(b->PaneCount, 1);
  // Shown nowhere: it replaces the occupant, whose count drops.
  v.MoveCameraToPane(2, 2, 0);
  EXPECT_EQ(v.GetPaneObject(1, 0), c);
  EXPECT_EQ(b->PaneCount, 0);
  EXPECT_EQ(c->PaneCount, 1);
  // Onto an empty pane: it moves, its old pane empties.
  v.MoveCameraToPane(2, 2, 3);
  EXPECT_EQ(v.GetPaneObject(1, 0), nullptr);
  EXPECT_EQ(v.GetPaneObject(1, 3), c);
  // The engine's forwarder form: from pane 1 to pane 3 exchanges.
  v.MoveCameraToPane(2, v.GetPaneCamera(1), 3);
  // The first exchange left a, camera 0, in pane 1, so GetPaneCamera(1) gives 0. Camera 0 goes to
  // pane 3 and its occupant c comes back to pane 1.
  EXPECT_EQ(v.GetPaneObject(1, 3), a);
  EXPECT_EQ(v.GetPaneObject(1, 1), c);
}

TEST(ViewMgr, ZoomSteps) {
  CViewMgr v;
  v.Resize(640, 480, 0);
  v.SetLayoutIndex(0);
  GridInfo* g = Camera(7);
  g->Width = 640;
  g->Height = 480;
  v.NotifyVirtualCamera(g);
  v.AssignCameraToPane(0, 0, 0);

  // Zooming keeps the centre in place. At 1.1 the window is about 581.8 x 436.4 picture pixels,
  // and half of what is left over, 29.1 and 21.8, becomes the origin (29, 22).
  v.ZoomIn(0, 1.1f);
  EXPECT_FLOAT_EQ(g->ZoomRatio, 1.1f);
  EXPECT_EQ(g->ZoomX, 29);
  EXPECT_EQ(g->ZoomY, 22);
  EXPECT_TRUE(v.IsPaneZoomed(0));

  g->ZoomRatio = 7.5f;
  // 7.5 times 1.1 would be 8.25, so the ratio is held at its upper limit of 8.
  v.ZoomIn(0, 1.1f);
  EXPECT_FLOAT_EQ(g->ZoomRatio, 8.0f);
  const int x = g->ZoomX, y = g->ZoomY;
  // At the limit the origin must stay too, or repeated steps would make the picture drift without
  // zooming.
  v.ZoomIn(0, 1.1f);
  EXPECT_FLOAT_EQ(g->ZoomRatio, 8.0f);
  EXPECT_EQ(g->ZoomX, x);
  EXPECT_EQ(g->ZoomY, y);
  // The window stays inside the picture at any ratio.
  EXPECT_LE(g->ZoomX, 640 - 80);
  EXPECT_LE(g->ZoomY, 480 - 60);

  g->ZoomRatio = 1.05f;
  // 1.05 / 1.1 is below 1, so the ratio is held at 1. The whole picture is then shown, which
  // leaves 0,0 as the only origin.
  v.ZoomOut(0, 1.1f);
  EXPECT_FLOAT_EQ(g->ZoomRatio, 1.0f);
  EXPECT_EQ(g->ZoomX, 0);
  EXPECT_EQ(g->ZoomY, 0);
  v.ZoomOut(0, 1.1f);  // at 1: nothing
  EXPECT_FLOAT_EQ(g->ZoomRatio, 1.0f);
  EXPECT_FALSE(v.IsPaneZoomed(0));
  v.ZoomIn(0, 1.0f);  // a factor of 1 is no zoom
  EXPECT_FLOAT_EQ(g->ZoomRatio, 1.0f);
  float zoom[3];
  EXPECT_TRUE(v.GetPaneZoom(0, zoom));
  EXPECT_FLOAT_EQ(zoom[2], 1.0f);
  EXPECT_FALSE(v.GetPaneZoom(1, zoom));
  EXPECT_FLOAT_EQ(zoom[2], 1.0f);
}

TEST(ViewMgr, AOnePixelDragAtRatio8MovesOnePicturePixel) {
  CViewMgr v;
  v.Resize(640, 480, 0);
  v.SetLayoutIndex(1);  // 320-pixel-wide panes
  GridInfo* g = Camera(1);
  g->Width = 640;
  g->Height = 480;
  g->ZoomRatio = 8;
  g->ZoomX = 100;
  g->ZoomY = 100;
  v.NotifyVirtualCamera(g);
  v.AssignCameraToPane(1, 0, 0);
  // At ratio 8 the window is 640 / 8 = 80 picture pixels across a 320-pixel pane, so one pane
  // pixel is a quarter of a picture pixel. A drag that isn't zero moves at least one picture
  // pixel, otherwise a slow drag would never get anywhere.
  v.ScrollZoomWindow(0, 1, 0);
  EXPECT_EQ(g->ZoomX, 101);
  EXPECT_EQ(g->ZoomY, 100);
  v.ScrollZoomWindow(0, -1, -1);
  EXPECT_EQ(g->ZoomX, 100);
  EXPECT_EQ(g->ZoomY, 99);
  v.ScrollZoomWindow(0, 40, 0);  // 4 pane pixels a picture pixel
  EXPECT_EQ(g->ZoomX, 110);
  v.ScrollZoomWindow(0, -40, 0);  // and back as far
  EXPECT_EQ(g->ZoomX, 100);
  // The largest origin is the picture size less the window, 640 - 80 = 560, and the smallest is 0.
  v.ScrollZoomWindow(0, 100000, -100000);  // clamped to the picture
  EXPECT_EQ(g->ZoomX, 640 - 80);
  EXPECT_EQ(g->ZoomY, 0);
}

TEST(ViewMgr, SnapshotCarriesChannelsSizesAndSuspension) {
  CViewMgr v;
  v.Resize(800, 600, 0);
  v.SetLayoutIndex(1);
  AddCameras(v, 3);
  v.AssignCameraToPane(1, 0, 0);
  v.AssignCameraToPane(1, 1, 1);
  v.AssignCameraToPane(1, 2, 3);
  v.SetCameraEntry(1, 0, 5);  // camera 0 open on channel 5
  v.SetCameraEntry(1, 1, 9);
  // camera 2 is open on no channel.
  unsigned widths[kMaxChannels] = {}, heights[kMaxChannels] = {};
  widths[5] = 640;
  heights[5] = 480;
  LayoutSnapshot s;
  // The manager travels as the last argument because the callback is static. The answer 1 means
  // the snapshot was filled, and giving it uses up the pending change, so the next call answers 0.
  ASSERT_EQ(CViewMgr::SnapshotCallback(&s, widths, heights, 0, 0, &v), 1);
  EXPECT_EQ(s.layoutIndex, 1);
  EXPECT_EQ(s.PaneCount(), 4);
  EXPECT_EQ(s.channel[0], 5);
  EXPECT_EQ(s.channel[1], 9);
  // -1 stands for two cases: pane 2 holds no camera, while pane 3 holds camera 2, which has no
  // channel.
  EXPECT_EQ(s.channel[2], -1);
  EXPECT_EQ(s.channel[3], -1);
  // The sizes passed in are indexed by channel, those in the snapshot by pane: pane 0 shows
  // channel 5 and so gets widths[5].
  EXPECT_EQ(s.width[0], 640);
  EXPECT_EQ(s.height[0], 480);
  EXPECT_TRUE(Same(s.paneRects[3], RECT{400, 300, 800, 600}));
  // Nothing changed: 0.
  EXPECT_EQ(CViewMgr::SnapshotCallback(&s, widths, heights, 0, 0, &v), 0);
  // A suspended camera keeps its pane and shows nothing until cleared.
  v.MarkVirtualCameraChanged(1);
  ASSERT_EQ(CViewMgr::SnapshotCallback(&s, widths, heights, 0, 0, &v), 1);
  EXPECT_EQ(s.channel[1], -1);
  EXPECT_EQ(v.GetPaneObject(1, 1), v.GetVirtualCameraAt(1));
  v.ClearVirtualCameraSlot(1);
  ASSERT_EQ(CViewMgr::SnapshotCallback(&s, widths, heights, 0, 0, &v), 1);
  EXPECT_EQ(s.channel[1], 9);
  // A size change reaches the records only when forced.
  widths[5] = 1280;
  heights[5] = 720;
  EXPECT_EQ(CViewMgr::SnapshotCallback(&s, widths, heights, 0, 0, &v), 0);
  EXPECT_EQ(s.width[0], 640);
  // The fourth argument forces the refresh. It updates the snapshot and also writes the new size
  // into the camera's record.
  ASSERT_EQ(CViewMgr::SnapshotCallback(&s, widths, heights, 1, 0, &v), 1);
  EXPECT_EQ(s.width[0], 1280);
  EXPECT_EQ(v.GetVirtualCameraAt(0)->Width, 1280u);
}

TEST(ViewMgr, SlotsAndNextPane) {
  CViewMgr v;
  v.EnableLargePane();
  v.Resize(1000, 600, 0);
  v.SetCameraEntry(2, 40, 7);
  v.SetCameraEntry(3, 40, 8);
  // With -1 as second argument an entry matches whatever first argument it was set with, and here
  // the one set with 2 is found. A given value must match exactly, so 4 finds nothing.
  EXPECT_EQ(v.FindSlot(40, -1), 7);
  EXPECT_EQ(v.FindSlot(40, 3), 8);
  EXPECT_EQ(v.FindSlot(40, 4), -1);
  EXPECT_EQ(v.FindSlot(-1, 2), -1);
  v.SetCameraEntry(1, 1, -1);  // ignored
  v.SetCameraEntry(1, 1, 128);

  v.SetLayoutIndex(12);  // 16+1
  AddCameras(v, 2);
  v.AssignCameraToPane(12, 0, 3);
  v.SetSelectedPane(3);
  RECT r, three;
  v.GetLayoutPaneRect(12, 3, &three);
  // Only one pane shows a camera: the walk comes back to it.
  ASSERT_TRUE(v.GetNextPaneRect(&r));
  EXPECT_TRUE(Same(r, three));
  ASSERT_TRUE(v.GetPrevPaneRect(&r));
  EXPECT_TRUE(Same(r, three));
  // The enlarged pane is skipped even when it shows a camera.
  v.SetPaneObject(12, 16, v.GetVirtualCameraAt(1));
  v.AssignCameraToPane(12, 1, 0);
  RECT zero;
  v.GetLayoutPaneRect(12, 0, &zero);
  // From pane 3 the walk passes the empty panes 4 to 15, skips 16 and wraps round to pane 0. The
  // way back from 0 ends at 3 for the same reason.
  ASSERT_TRUE(v.GetNextPaneRect(&r));
  EXPECT_TRUE(Same(r, zero)) << Str(r);
  v.SetSelectedPane(0);
  ASSERT_TRUE(v.GetPrevPaneRect(&r));
  EXPECT_TRUE(Same(r, three)) << Str(r);
}

namespace {
struct Notices {
  std::vector<std::pair<int, int>> calls;
  // Static, so that it can be passed as a plain function pointer; user brings back the object that
  // collects the calls.
  static void Proc(int key, int added, void* user) { static_cast<Notices*>(user)->calls.push_back({key, added}); }
};
}  // namespace

TEST(ViewMgr, RecordsAreFreedOnceWhenTheyLeaveTheList) {
  // Declared before v, so it outlives the manager and the user pointer stays valid for any notice
  // sent while v is destroyed.
  Notices n;
  CViewMgr v;
  v.SetNotifyCallback(&Notices::Proc, &n);
  v.Resize(800, 600, 0);
  v.SetLayoutIndex(1);
  AddCameras(v, 3);
  ASSERT_EQ(n.calls.size(), 3u);
  v.AssignCameraToPane(1, 1, 0);
  v.AssignCameraToPane(0, 1, 0);
  v.AssignCameraToPane(1, 2, 2);
  // Everywhere: both layouts' panes empty, camera 1 announced gone, the list renumbered.
  v.RemoveCameraFromPane(0, TRUE);
  EXPECT_EQ(v.GetVirtualCameraCount(), 2);
  EXPECT_EQ(v.GetPaneObject(0, 0), nullptr);
  EXPECT_EQ(n.calls.back(), std::make_pair(1, 0));
  // The camera with key 2 moved up from index 2 to 1. Its ListIndex has to follow, because
  // GetPaneCamera(2) must give the new index for the pane that still shows it.
  EXPECT_EQ(v.GetVirtualCameraAt(1)->CameraKey, 2);
  EXPECT_EQ(v.GetVirtualCameraAt(1)->ListIndex, 1);
  EXPECT_EQ(v.GetPaneCamera(2), 1);
  // Replaced wholesale: the old records go (panes showing them empty), one
  // handed over again stays.
  GridInfo* kept = v.GetVirtualCameraAt(0);
  // The same record is listed twice but must enter the list once: a second entry would lead to it
  // being freed twice.
  std::vector<GridInfo*> list = {kept, Camera(5), kept};
  v.SetVirtualCameras(list);
  EXPECT_EQ(v.GetVirtualCameraCount(), 2);
  // The pane showed a record that is now freed, so it must be emptied rather than keep a dangling
  // pointer.
  EXPECT_EQ(v.GetPaneObject(1, 2), nullptr);
  v.DeleteVirtualCamera(0);
  EXPECT_EQ(v.GetVirtualCameraCount(), 1);
  EXPECT_EQ(v.GetVirtualCameraAt(0)->CameraKey, 5);
  v.DeleteVirtualCamera(3);  // outside the list: nothing
  EXPECT_EQ(v.GetVirtualCameraCount(), 1);
}

TEST(ViewMgr, SuspendedFlagsBeyondTheTableReadAsNotSuspended) {
  CViewMgr v;
  // With 300 cameras each index marked below is in the list, so it is the flag table that sets the
  // limit: 262 is its last entry.
  AddCameras(v, 300);
  v.MarkVirtualCameraChanged(262);
  v.MarkVirtualCameraChanged(263);
  v.MarkVirtualCameraChanged(299);
  EXPECT_TRUE(v.IsSuspended(262));
  EXPECT_FALSE(v.IsSuspended(263));
  EXPECT_FALSE(v.IsSuspended(299));
  EXPECT_FALSE(v.IsSuspended(-1));
}

TEST(ViewMgr, SingleViewEntersAndLeaves) {
  CViewMgr v;
  v.Resize(800, 600, 0);
  v.SetLayoutIndex(3);  // 3x3
  AddCameras(v, 4);
  v.AssignCameraToPane(3, 2, 5);
  // Enters single view from pane 5 with camera 2. The camera is placed in pane 0 of layout 0, and
  // the former view type, 8, is kept for the way back.
  v.ToggleSingleView(5, 1, 5, 2);
  EXPECT_EQ(v.GetViewType(), 1);
  EXPECT_EQ(v.GetLayoutIndex(), 0);
  EXPECT_EQ(v.GetPreviousViewType(), 8);
  EXPECT_EQ(v.GetPaneObject(0, 0), v.GetVirtualCameraAt(2));
  EXPECT_EQ(v.GetSelectedPane(), 0);
  v.ToggleSingleView(5, 0, 0, 0);
  EXPECT_EQ(v.GetViewType(), 8);
  EXPECT_EQ(v.GetLayoutIndex(), 3);
  EXPECT_EQ(v.GetSelectedPane(), 5);
  EXPECT_EQ(v.GetCurrentPane(), 5);
  // A camera the layout does not show: no selection after leaving.
  v.ToggleSingleView(1, 1, 4, 3);
  // Camera 2 was in two panes, pane 5 of the 3x3 layout and the single pane. Camera 3 has taken
  // the single pane, so the count drops to 1.
  EXPECT_EQ(v.GetVirtualCameraAt(2)->PaneCount, 1);
  v.ToggleSingleView(1, 0, 0, 0);
  EXPECT_EQ(v.GetSelectedPane(), -1);
  EXPECT_EQ(v.GetCurrentPane(), -1);
  // Leaving single view doesn't empty its pane; camera 3 stays in layout 0.
  EXPECT_EQ(v.GetPaneObject(0, 0), v.GetVirtualCameraAt(3));
}

TEST(ViewMgr, AreaZoomEndsAtTheBandAndCentreOnPointMovesTheOrigin) {
  CViewMgr v;
  // Replaces the wait between zoom steps with nothing, so the test doesn't spend time on the
  // animation.
  v.SetStepSleepForTest([](DWORD) {});
  v.Resize(640, 480, 0);
  v.SetLayoutIndex(0);
  GridInfo* g = Camera(1);
  g->Width = 640;
  g->Height = 480;
  v.NotifyVirtualCamera(g);
  v.AssignCameraToPane(0, 0, 0);
  // A 160 x 120 band at (320, 240): ratio 4, origin at the band.
  v.ZoomToArea(0, 320, 240, 480, 360);
  EXPECT_FLOAT_EQ(g->ZoomRatio, 4.0f);
  EXPECT_EQ(g->ZoomX, 320);
  EXPECT_EQ(g->ZoomY, 240);
  // A band narrower than 1/8 is cut to 8.
  v.ResetCameraZoom(1, 1);
  // A 10-pixel band would ask for ratio 64.
  v.ZoomToArea(0, 0, 0, 10, 10);
  EXPECT_FLOAT_EQ(g->ZoomRatio, 8.0f);
  v.ResetCameraZoom(1, 1);
  EXPECT_FLOAT_EQ(g->ZoomRatio, 1.0f);
  g->ZoomRatio = 2;
  v.CenterOnPoint(0, 420, 240);  // 100 pane pixels right of the centre: 50 picture pixels
  EXPECT_EQ(g->ZoomX, 50);
  EXPECT_EQ(g->ZoomY, 0);
}
