// CViewMgr: what changes the panes: binding, the virtual camera list,
// single view and digital zoom.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "Vistel/live/ViewMgr.h"
#include "clientkit/platform/Clock.h"

namespace vistel {

using clientkit::CCritSecLock;

namespace {
// Half up for negative values too: truncation made left and up moves a pixel short.
int Rnd(float v) { return static_cast<int>(std::floor(v + 0.5f)); }
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
}  // namespace

// ------------------------------------------------------------ pane binding

int CViewMgr::AssignCameraToPane(int layout, int listIndex, int pane) {
  if (listIndex < 0) return 0;
  int result = 0;
  {
    CCritSecLock lock(m_paneLock);
    GridInfo* r = Record(listIndex);
    if (r == nullptr || layout < 0 || layout >= kLayoutCount) return 0;
    // A negative pane asks for the first empty pane, passing over the large one: with panes {A,
    // empty, B} the view goes to pane 1. If none is free, nothing is bound and the result stays 0.
    if (pane < 0) {
      auto& panes = m_panes[layout];
      for (size_t i = 0; i < panes.size(); ++i) {
        if (panes[i] != nullptr || IsLargePane(layout, static_cast<int>(i))) continue;
        panes[i] = r;
        ++r->PaneCount;
        result = 1;
        break;
      }
    } else {
      if (IsLargePane(layout, pane)) return 0;
      GridInfo** s = Slot(layout, pane);
      if (s == nullptr) return 0;
      *s = r;
      ++r->PaneCount;
    }
  }
  m_bLayoutChanged = true;
  RefreshAutoScan();
  return result;
}

void CViewMgr::MoveCameraToPane(int type, int listIndex, int pane) {
  {
    CCritSecLock lock(m_paneLock);
    // The type is applied before the slot is looked up, because the lookup and the search below
    // both use the current layout index.
    ApplyViewType(type);
    GridInfo** target = Slot(m_nLayoutIndex, pane);
    if (target == nullptr) return;
    GridInfo* moved = Record(listIndex);
    const int from = moved != nullptr ? FindPaneOfCamera(listIndex) : -1;
    GridInfo*& p = *target;
    // A view not yet in this layout replaces what the pane showed, and both counts follow. An
    // unknown listIndex also lands here with a null record, which empties the pane.
    if (from == -1) {
      if (p != nullptr) --p->PaneCount;
      p = moved;
      if (moved != nullptr) ++moved->PaneCount;
    } else if (from != pane) {
      GridInfo*& q = m_panes[m_nLayoutIndex][static_cast<size_t>(from)];
      // Swapping keeps both views bound, so no count changes: with A in pane 0 and B in pane 2,
      // moving B to pane 0 leaves A in pane 2.
      std::swap(p, q);
    }
  }
  m_bLayoutChanged = true;
  RefreshAutoScan();
}

// Both panes end up pointing at the same record, so a later zoom or flag change in one shows in
// the other. Copying from an empty pane empties the target.
void CViewMgr::CopyPane(int to, int from) {
  {
    CCritSecLock lock(m_paneLock);
    GridInfo** t = Slot(m_nLayoutIndex, to);
    GridInfo** f = Slot(m_nLayoutIndex, from);
    if (t == nullptr || f == nullptr) return;
    *t = *f;
  }
  m_bLayoutChanged = true;
}

void CViewMgr::RemoveCameraFromPane(int pane, BOOL everywhere) {
  if (pane < 0) return;
  GridInfo* r;
  {
    CCritSecLock lock(m_paneLock);
    GridInfo** s = Slot(m_nLayoutIndex, pane);
    if (s == nullptr || *s == nullptr) return;
    r = *s;
    // Without everywhere, only this pane lets go of the view; the record stays in the list and can
    // be bound again.
    if (!everywhere) {
      *s = nullptr;
      --r->PaneCount;
    }
  }
  if (everywhere) {
    // The key is copied now because the record is looked at again only to be freed.
    const int key = r->CameraKey;
    bool stillShown = false;
    {
      CCritSecLock lock(m_paneLock);
      for (int l = 0; l < kLayoutCount; ++l) {
        for (size_t i = 0; i < m_panes[l].size(); ++i) {
          if (m_panes[l][i] != r) continue;
          m_panes[l][i] = nullptr;
          --r->PaneCount;
        }
      }
      // Several records can share a camera key as duplicate views. The removal callback is held
      // back while another of them is still bound in some layout.
      for (GridInfo* g : m_cameras)
        if (g != r && g->CameraKey == key && g->PaneCount > 0) stillShown = true;
    }
    if (m_notify != nullptr && !stillShown) m_notify(key, 0, m_notifyUser);
    {
      // The list lock is taken before the pane lock, the order declared in the class. Reversing it
      // here could deadlock against the other methods that take both.
      CCritSecLock listLock(m_listLock);
      CCritSecLock lock(m_paneLock);
      if (r->RefCount > 0) --r->RefCount;
      m_cameras.erase(std::remove(m_cameras.begin(), m_cameras.end(), r), m_cameras.end());
      FreeRecord(r);
      // Erasing shifts later records down, so list indexes a caller kept may now name another
      // view: after removing index 1 of 4, the old 2 and 3 become 1 and 2.
      Renumber();
    }
  }
  m_bLayoutChanged = true;
  {
    CCritSecLock lock(m_paneLock);
    m_settings.ActiveViewType = ViewTypeOfIndex(m_nLayoutIndex);
  }
  RefreshAutoScan();
}

// Unbinds a view from all layouts but keeps its record in the list, and sends no removal callback.
// Panes are matched by the four identifying fields, not by pointer.
void CViewMgr::RemoveCameraFromLayouts(int listIndex) {
  {
    CCritSecLock lock(m_paneLock);
    GridInfo* v = Record(listIndex);
    if (v == nullptr) return;
    for (int l = 0; l < kLayoutCount; ++l) {
      for (size_t i = 0; i < m_panes[l].size(); ++i) {
        const GridInfo* g = m_panes[l][i];
        if (g == nullptr || g->CameraKey != v->CameraKey || g->ListIndex != v->ListIndex ||
            g->DuplicateViewIndex != v->DuplicateViewIndex || g->ServerKey != v->ServerKey)
          continue;
        m_panes[l][i] = nullptr;
        --v->PaneCount;
      }
    }
  }
  m_bLayoutChanged = true;
  RefreshAutoScan();
}

void CViewMgr::RelinkPanes() {
  {
    CCritSecLock lock(m_paneLock);
    for (GridInfo* r : m_cameras) {
      for (int l = 0; l < kLayoutCount; ++l) {
        const auto& list = m_paneCameras[l];
        // The saved list of a layout holds one list index per pane, so the position found is the
        // pane number: in {3, -1, 0} the record with index 0 goes to pane 2. Only the first match
        // is linked, and panes without a match keep what they had.
        auto it = std::find(list.begin(), list.end(), r->ListIndex);
        if (it != list.end()) m_panes[l][static_cast<size_t>(it - list.begin())] = r;
      }
    }
  }
  RefreshAutoScan();
}

// ------------------------------------------------------- virtual cameras

void CViewMgr::FreeRecord(GridInfo* r) {
  // Panes are emptied before the delete so that no snapshot can follow a dangling pointer; the
  // caller must hold the pane lock throughout. The camera list is not touched here, so the record
  // has to be out of it already.
  for (auto& panes : m_panes)
    for (GridInfo*& g : panes)
      if (g == r) g = nullptr;
  delete r;
}

// Keeps ListIndex equal to the position in the list. It has to run after any erase, since callers
// name views by that number.
void CViewMgr::Renumber() {
  for (size_t i = 0; i < m_cameras.size(); ++i) m_cameras[i]->ListIndex = static_cast<int>(i);
}

BOOL CViewMgr::SetVirtualCameras(const std::vector<GridInfo*>& list) {
  std::vector<GridInfo*> old;
  {
    CCritSecLock lock(m_paneLock);
    // Swapping the old list out lets the callbacks below run without the pane lock. Until the new
    // records are added, lookups find an empty list.
    old.swap(m_cameras);
  }
  std::unordered_set<GridInfo*> kept(list.begin(), list.end());
  for (GridInfo* r : old) {
    // Every old camera is reported as removed, even one handed over again; that one is reported as
    // added in the second loop. Its record is not freed, so its pane bindings survive.
    if (m_notify != nullptr) m_notify(r->CameraKey, 0, m_notifyUser);
    if (kept.count(r) != 0) continue;  // handed over again: stays
    CCritSecLock listLock(m_listLock);
    CCritSecLock lock(m_paneLock);
    FreeRecord(r);
  }
  std::unordered_set<GridInfo*> added;
  for (GridInfo* r : list) {
    // A pointer listed twice is taken once, otherwise the manager would later free the same record
    // twice. Null entries are skipped.
    if (r == nullptr || !added.insert(r).second) continue;
    {
      CCritSecLock lock(m_paneLock);
      m_cameras.push_back(r);
    }
    if (m_notify != nullptr) m_notify(r->CameraKey, 1, m_notifyUser);
  }
  {
    CCritSecLock lock(m_paneLock);
    Renumber();
  }
  m_bLayoutChanged = true;
  return TRUE;
}

void CViewMgr::NotifyVirtualCamera(GridInfo* record) {
  if (record == nullptr) return;
  {
    CCritSecLock lock(m_paneLock);
    // A record already in the list is ignored without a callback, which keeps it from being owned,
    // and freed, twice.
    if (std::find(m_cameras.begin(), m_cameras.end(), record) != m_cameras.end()) return;
    // The size before the insertion is the new position: with three records present, this one gets
    // index 3.
    record->ListIndex = static_cast<int>(m_cameras.size());
    m_cameras.push_back(record);
  }
  if (m_notify != nullptr) m_notify(record->CameraKey, 1, m_notifyUser);
}

void CViewMgr::DeleteVirtualCamera(int listIndex) {
  GridInfo* r;
  {
    CCritSecLock lock(m_paneLock);
    r = Record(listIndex);
    if (r == nullptr || r->ListIndex != listIndex) return;
    // The panes are emptied before the callback, so the preview stops showing the view while its
    // record is still alive for the key to be read. Unlike RemoveCameraFromPane, the callback here
    // does not depend on other views of the same camera.
    for (auto& panes : m_panes)
      for (GridInfo*& g : panes)
        if (g == r) g = nullptr;
  }
  if (m_notify != nullptr) m_notify(r->CameraKey, 0, m_notifyUser);
  CCritSecLock listLock(m_listLock);
  CCritSecLock lock(m_paneLock);
  if (r->RefCount > 0) --r->RefCount;
  m_cameras.erase(std::remove(m_cameras.begin(), m_cameras.end(), r), m_cameras.end());
  FreeRecord(r);
  Renumber();
  m_bLayoutChanged = true;
}

// Leaves the bindings as they are: it drops the selection, marks the layout changed and sets up
// the page cycle again.
void CViewMgr::RebuildPanes() {
  m_bLayoutChanged = true;
  m_nCurrentPane = m_nSelectedPane = -1;
  RefreshAutoScan();
}

// Gives one above the highest index in use and does not fill gaps: views 0 and 2 yield 3, and a
// camera with no view yields 0.
int CViewMgr::GetNextDuplicateIndex(int cameraKey, int serverKey) {
  CCritSecLock lock(m_paneLock);
  int next = 0;
  for (const GridInfo* r : m_cameras)
    if (r->CameraKey == cameraKey && r->ServerKey == serverKey) next = std::max(next, r->DuplicateViewIndex + 1);
  return next;
}

void CViewMgr::HideCameraDPTZOSD(int serverKey, int cameraKey) {
  {
    CCritSecLock lock(m_paneLock);
    for (GridInfo* r : m_cameras)
      if (r->ServerKey == serverKey && r->CameraKey == cameraKey) r->ShowDPTZOSD = 0;
  }
  m_bLayoutChanged = true;
}

// PaneCount covers the panes of all layouts, so a camera can count as shown while the current
// layout does not have it.
bool CViewMgr::IsCameraShown(int cameraKey) {
  CCritSecLock lock(m_paneLock);
  for (const GridInfo* r : m_cameras)
    if (r->CameraKey == cameraKey && r->PaneCount > 0) return true;
  return false;
}

// Clears the suspended flag at this list position; MarkVirtualCameraChanged sets it and
// IsSuspended reads it. The index must lie within both the list and the flag array. Outside them
// no flag changes, but the layout is still marked changed.
void CViewMgr::ClearVirtualCameraSlot(int listIndex) {
  CCritSecLock lock(m_paneLock);
  if (listIndex >= 0 && listIndex < static_cast<int>(m_cameras.size()) && listIndex < kSuspendedFlags)
    m_suspended[listIndex] = false;
  m_bLayoutChanged = true;
}

void CViewMgr::MarkVirtualCameraChanged(int listIndex) {
  CCritSecLock lock(m_paneLock);
  if (listIndex >= 0 && listIndex < static_cast<int>(m_cameras.size()) && listIndex < kSuspendedFlags)
    m_suspended[listIndex] = true;
  m_bLayoutChanged = true;
}

bool CViewMgr::IsSuspended(int listIndex) {
  CCritSecLock lock(m_paneLock);
  return listIndex >= 0 && listIndex < kSuspendedFlags && m_suspended[listIndex];
}

void CViewMgr::ResetCameraZoom(int serverKey, int cameraKey) {
  {
    CCritSecLock lock(m_paneLock);
    for (GridInfo* r : m_cameras) {
      if (r->ServerKey != serverKey || r->CameraKey != cameraKey) continue;
      // Ratio and origin are reset together: at ratio 1 the window is the whole picture, so any
      // other origin would lie out of range.
      r->ZoomRatio = 1.0f;
      r->ZoomX = r->ZoomY = 0;
      r->DigitalPTZLock = 0;
    }
  }
  m_bLayoutChanged = true;
}

// ------------------------------------------------------------ single view

void CViewMgr::ToggleSingleView(int currentPane, int enter, int savedSelection, unsigned listIndex) {
  m_bLayoutChanged = true;
  if (enter) {
    CCritSecLock lock(m_paneLock);
    GridInfo* r = Record(static_cast<int>(listIndex));
    // An unknown listIndex leaves layout, selection and previous type alone.
    if (r != nullptr) {
      GridInfo*& single = m_panes[0][0];
      if (single != nullptr) --single->PaneCount;
      single = r;
      ++r->PaneCount;
      // The type to return to must be saved before it is overwritten on the next line. View type 1
      // goes with layout index 0, whose only pane is 0.
      m_nPreviousViewType = m_settings.ActiveViewType;
      m_settings.ActiveViewType = 1;
      m_nLayoutIndex = 0;
      m_nCurrentPane = currentPane;
      m_nSelectedPane = 0;
      m_nSavedSelection = savedSelection;
    }
  } else {
    CCritSecLock lock(m_paneLock);
    // 0 means no type was ever saved and 1 is the single view itself, so neither gives a layout to
    // go back to.
    if (m_nPreviousViewType != 0 && m_nPreviousViewType != 1) {
      m_settings.ActiveViewType = m_nPreviousViewType;
      ApplyViewType(m_nPreviousViewType);
    }
    // The saved selection is meaningful only if the view just shown alone also has a pane in the
    // current layout. Otherwise both the current and the selected pane become -1.
    const GridInfo* single = m_panes[0][0];
    bool shown = false;
    if (single != nullptr)
      for (const GridInfo* g : m_panes[m_nLayoutIndex])
        if (g != nullptr && g->ListIndex == single->ListIndex) shown = true;
    if (shown) {
      m_nCurrentPane = currentPane;
      m_nSelectedPane = m_nSavedSelection;
    } else {
      m_nCurrentPane = m_nSelectedPane = -1;
    }
  }
  RefreshAutoScan();
}

// ----------------------------------------------------------- digital zoom

void CViewMgr::ClampZoomWindow(GridInfo* r) {
  // Until a picture size is known there is no range to clamp to. Otherwise the window may start no
  // further than picture size minus window size: at width 1920 and ratio 4 the window is 480 wide,
  // so ZoomX 1500 becomes 1440.
  if (r->Width == 0 || r->Height == 0) return;
  const int w = static_cast<int>(r->Width), h = static_cast<int>(r->Height);
  if (r->ZoomX < 0) r->ZoomX = 0;
  else r->ZoomX = std::min(r->ZoomX, w - static_cast<int>(static_cast<float>(w) / r->ZoomRatio));
  if (r->ZoomY < 0) r->ZoomY = 0;
  else r->ZoomY = std::min(r->ZoomY, h - static_cast<int>(static_cast<float>(h) / r->ZoomRatio));
}

void CViewMgr::ZoomIn(int pane, float factor) {
  CCritSecLock lock(m_paneLock);
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  if (s == nullptr || *s == nullptr) return;
  GridInfo* r = *s;
  if (factor <= 1.0f || r->ZoomRatio >= kMaxZoom) return;
  const float z = r->ZoomRatio, z2 = std::min(z * factor, kMaxZoom);
  const float w = static_cast<float>(r->Width), h = static_cast<float>(r->Height);
  // Half the change in window size is added to the origin, which keeps the centre in place: going
  // from ratio 1 to 2 on a 1920 wide picture moves ZoomX by (1920 - 960) / 2 = 480.
  r->ZoomX += Rnd((w / z - w / z2) / 2);
  r->ZoomY += Rnd((h / z - h / z2) / 2);
  r->ZoomRatio = z2;
  m_bLayoutChanged = true;
  ClampZoomWindow(r);
}

void CViewMgr::ZoomOut(int pane, float factor) {
  CCritSecLock lock(m_paneLock);
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  if (s == nullptr || *s == nullptr) return;
  GridInfo* r = *s;
  if (factor <= 1.0f || r->ZoomRatio <= 1.0f) return;
  const float z = r->ZoomRatio, z2 = std::max(z / factor, 1.0f);
  const float w = static_cast<float>(r->Width), h = static_cast<float>(r->Height);
  // The same formula as in ZoomIn now gives a negative shift: from ratio 2 to 1 at width 1920,
  // ZoomX 480 returns to 0. A window near an edge may overshoot, and the clamp pulls it back.
  r->ZoomX += Rnd((w / z - w / z2) / 2);
  r->ZoomY += Rnd((h / z - h / z2) / 2);
  r->ZoomRatio = z2;
  m_bLayoutChanged = true;
  ClampZoomWindow(r);
}

BOOL CViewMgr::GetPaneZoom(int pane, float out[3]) {
  CCritSecLock lock(m_paneLock);
  // The outputs are fractions of the picture and start as the full picture, so they are usable
  // even when FALSE is returned. ZoomX 480 of 1920 at ratio 2 gives 0.25 and a size of 0.5.
  out[0] = 0;
  out[1] = 0;
  out[2] = 1;
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  if (s == nullptr || *s == nullptr || (*s)->Width == 0 || (*s)->Height == 0) return FALSE;
  const GridInfo* r = *s;
  out[0] = static_cast<float>(r->ZoomX) / static_cast<float>(r->Width);
  out[1] = static_cast<float>(r->ZoomY) / static_cast<float>(r->Height);
  out[2] = 1.0f / r->ZoomRatio;
  return TRUE;
}

BOOL CViewMgr::IsPaneZoomed(int pane) {
  CCritSecLock lock(m_paneLock);
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  // The exact comparison works because ZoomOut limits the ratio to exactly 1.0f.
  return s != nullptr && *s != nullptr && (*s)->ZoomRatio != 1.0f;
}

void CViewMgr::ScrollZoomWindow(int pane, int dx, int dy) {
  CCritSecLock lock(m_paneLock);
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  if (s == nullptr || *s == nullptr) return;
  GridInfo* r = *s;
  const RECT& pr = m_rects[m_nLayoutIndex][static_cast<size_t>(pane)];
  auto delta = [&](int d, int paneSize, unsigned pic) {
    if (d == 0 || paneSize <= 0 || pic == 0) return d == 0 ? 0 : (d > 0 ? 1 : -1);
    // Turns pane pixels into picture pixels at the current zoom: for a 640 wide pane, a 1920 wide
    // picture and ratio 2, a move of 10 gives 10 / (2 * 640 / 1920) = 15. A nonzero move always
    // yields at least one pixel, so slow scrolling does not stall.
    int v = Rnd(static_cast<float>(d) / (r->ZoomRatio * static_cast<float>(paneSize) / static_cast<float>(pic)));
    if (v == 0) v = d > 0 ? 1 : -1;
    return v;
  };
  r->ZoomX += delta(dx, Width(pr), r->Width);
  r->ZoomY += delta(dy, Height(pr), r->Height);
  m_bLayoutChanged = true;
  ClampZoomWindow(r);
}

void CViewMgr::MoveZoomWindow(int pane, int dx, int dy) {
  CCritSecLock lock(m_paneLock);
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  if (s == nullptr || *s == nullptr) return;
  GridInfo* r = *s;
  const RECT& pr = m_rects[m_nLayoutIndex][static_cast<size_t>(pane)];
  // Here the pane's width stands for the whole picture, whatever the ratio: 10 pixels in a 640
  // wide pane move the window 30 in a 1920 wide picture. This is the scale on which
  // IsPointInZoomWindow places the window.
  if (Width(pr) > 0) r->ZoomX += static_cast<int>(static_cast<float>(r->Width) / static_cast<float>(Width(pr)) * dx);
  if (Height(pr) > 0) r->ZoomY += static_cast<int>(static_cast<float>(r->Height) / static_cast<float>(Height(pr)) * dy);
  m_bLayoutChanged = true;
  ClampZoomWindow(r);
}

BOOL CViewMgr::GetPaneIconRect(int pane, RECT* out) {
  CCritSecLock lock(m_paneLock);
  *out = RECT{0, 0, 0, 0};
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  if (s == nullptr || *s == nullptr) return FALSE;
  const RECT& pr = m_rects[m_nLayoutIndex][static_cast<size_t>(pane)];
  // The icon sits at the bottom right and ends at 99% of the pane. In a 200 by 100 pane at the
  // origin, the larger form runs from (180, 90) to (198, 99).
  const float from = (*s)->DigitalPTZMode || (*s)->DigitalPTZLock ? 0.90f : 0.97f;
  const float w = static_cast<float>(Width(pr)), h = static_cast<float>(Height(pr));
  *out = RECT{pr.left + Rnd(w * from), pr.top + Rnd(h * from), pr.left + Rnd(w * 0.99f), pr.top + Rnd(h * 0.99f)};
  return TRUE;
}

BOOL CViewMgr::HitTestPaneIcon(int pane, int x, int y) {
  CCritSecLock lock(m_paneLock);
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  if (s == nullptr || *s == nullptr) return FALSE;
  // An unzoomed, unlocked view never reports a hit, although GetPaneIconRect would still return a
  // rectangle.
  if (!(*s)->DigitalPTZLock && (*s)->ZoomRatio == 1.0f) return FALSE;
  RECT icon;
  GetPaneIconRect(pane, &icon);
  return x >= icon.left && x < icon.right && y >= icon.top && y < icon.bottom;
}

BOOL CViewMgr::PaneToPicturePoint(int out[2], int pane, int x, int y) {
  CCritSecLock lock(m_paneLock);
  out[0] = out[1] = -1;
  RECT icon;
  if (!GetPaneIconRect(pane, &icon)) return FALSE;
  // Right and bottom edges are exclusive, so an icon of zero width or height accepts no point and
  // the divisions below never see a zero.
  if (x < icon.left || x >= icon.right || y < icon.top || y >= icon.bottom) return FALSE;
  const RECT& pr = m_rects[m_nLayoutIndex][static_cast<size_t>(pane)];
  // The icon is treated as a small copy of the pane, and the result is in output window
  // coordinates, not picture pixels: with the pane at 0 and 200 wide and the icon from 180 to 198,
  // x = 189 maps to 100.
  out[0] = pr.left + static_cast<int>(static_cast<float>(x - icon.left) / static_cast<float>(Width(icon)) *
                                      static_cast<float>(Width(pr)));
  out[1] = pr.top + static_cast<int>(static_cast<float>(y - icon.top) / static_cast<float>(Height(icon)) *
                                     static_cast<float>(Height(pr)));
  return TRUE;
}

BOOL CViewMgr::IsPointInZoomWindow(int pane, int x, int y) {
  CCritSecLock lock(m_paneLock);
  int pt[2];
  if (!PaneToPicturePoint(pt, pane, x, y)) return FALSE;
  // The successful conversion above proves the pane exists and is bound, and the lock is still
  // held, so no null check is needed.
  const GridInfo* r = m_panes[m_nLayoutIndex][static_cast<size_t>(pane)];
  if (r->Width == 0 || r->Height == 0) return FALSE;
  const RECT& pr = m_rects[m_nLayoutIndex][static_cast<size_t>(pane)];
  const float pw = static_cast<float>(Width(pr)), ph = static_cast<float>(Height(pr));
  // The zoom window is scaled to the pane to match the converted point: ZoomX 480 of 1920 at ratio
  // 2 in a 200 wide pane covers about 50 to 150.
  const int left = pr.left + static_cast<int>(pw / static_cast<float>(r->Width) * static_cast<float>(r->ZoomX));
  const int top = pr.top + static_cast<int>(ph / static_cast<float>(r->Height) * static_cast<float>(r->ZoomY));
  const int across = static_cast<int>(pw / r->ZoomRatio), down = static_cast<int>(ph / r->ZoomRatio);
  return pt[0] >= left && pt[0] < left + across && pt[1] >= top && pt[1] < top + down;
}

// Ratio and origin change under one lock, so the preview never draws a half-made step. The ratio
// must be stored before the clamp, which derives the window size from it.
void CViewMgr::SetZoomStep(GridInfo* r, float ratio, int x, int y) {
  CCritSecLock lock(m_paneLock);
  r->ZoomRatio = ratio;
  r->ZoomX = x;
  r->ZoomY = y;
  m_bLayoutChanged = true;
  ClampZoomWindow(r);
}

void CViewMgr::ZoomToArea(int pane, int x0, int y0, int x1, int y1) {
  GridInfo* r;
  float z, pw, ph, w, h;
  int ox, oy;
  {
    CCritSecLock lock(m_paneLock);
    GridInfo** s = Slot(m_nLayoutIndex, pane);
    if (s == nullptr || *s == nullptr) return;
    // The pointer is used after this lock is released, through all the steps below, so the record
    // must not be freed before the last one.
    r = *s;
    const RECT& pr = m_rects[m_nLayoutIndex][static_cast<size_t>(pane)];
    z = r->ZoomRatio;
    pw = static_cast<float>(Width(pr));
    ph = static_cast<float>(Height(pr));
    w = static_cast<float>(r->Width);
    h = static_cast<float>(r->Height);
    ox = r->ZoomX;
    oy = r->ZoomY;
    x0 -= pr.left;
    x1 -= pr.left;
    y0 -= pr.top;
    y1 -= pr.top;
  }
  const float bw = static_cast<float>(x1 - x0), bh = static_cast<float>(y1 - y0);
  if (bw <= 0 || bh <= 0 || w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return;
  // The smaller ratio is taken so the whole box stays visible: a 160 by 240 box in a 640 by 480
  // pane at ratio 1 allows 4 by width and 2 by height, so 2 is used.
  const float byWidth = z * pw / bw, byHeight = z * ph / bh;
  const bool widthGives = byWidth <= byHeight;
  float ratio = widthGives ? byWidth : byHeight;
  const float sx = z * pw / w, sy = z * ph / h;
  int tx = ox + Rnd(static_cast<float>(x0) / sx), ty = oy + Rnd(static_cast<float>(y0) / sy);
  // The axis that did not set the ratio shows more than the box, and half the excess is moved
  // before it to centre the box. In the example above 320 pane pixels are visible for a box of
  // 160, so the window starts 80 earlier.
  if (!widthGives) tx -= Rnd((bh * pw / ph - bw) / 2 / sx);
  else ty -= Rnd((bw * ph / pw - bh) / 2 / sy);
  if (ratio > kMaxZoom) {
    // At the capped ratio the window is larger than the box needs, so the origin moves back by
    // half the difference: for ratio 16 and width 1920 that is (1/8 - 1/16) * 1920 / 2 = 60.
    tx -= static_cast<int>((1.0f / kMaxZoom - 1.0f / ratio) * w / 2);
    ty -= static_cast<int>((1.0f / kMaxZoom - 1.0f / ratio) * h / 2);
    ratio = kMaxZoom;
  }
  for (int k = 1; k <= 9; ++k) {
    const float f = static_cast<float>(k) / 10.0f;
    int x, y;
    if (widthGives) {
      x = static_cast<int>(static_cast<float>(ox) + f * static_cast<float>(tx - ox));
      // The second axis follows the already truncated first one, which keeps the path on a
      // straight line. If the first axis does not move, the division would be by zero, so the step
      // fraction is used instead.
      y = tx != ox
              ? static_cast<int>(static_cast<float>(oy) +
                                 static_cast<float>(ty - oy) * static_cast<float>(x - ox) / static_cast<float>(tx - ox))
              : static_cast<int>(static_cast<float>(oy) + f * static_cast<float>(ty - oy));
    } else {
      y = static_cast<int>(static_cast<float>(oy) + f * static_cast<float>(ty - oy));
      x = ty != oy
              ? static_cast<int>(static_cast<float>(ox) +
                                 static_cast<float>(tx - ox) * static_cast<float>(y - oy) / static_cast<float>(ty - oy))
              : static_cast<int>(static_cast<float>(ox) + f * static_cast<float>(tx - ox));
    }
    // The window size, not the ratio, changes evenly: from 1 to 4 the fifth step gives 10 / (5 +
    // 1.25) = 1.6, a window of 0.625, halfway between 1 and 0.25.
    const float step = 10.0f / ((10.0f - static_cast<float>(k)) / z + static_cast<float>(k) / ratio);
    SetZoomStep(r, step, x, y);
    (m_stepSleep != nullptr ? m_stepSleep : clientkit::SleepOnClock)(50);
  }
  // The loop stops at nine tenths and truncates, so the exact target is set here.
  SetZoomStep(r, ratio, tx, ty);
}

void CViewMgr::CenterOnPoint(int pane, int x, int y) {
  GridInfo* r;
  int ox, oy, tx, ty;
  float z;
  {
    CCritSecLock lock(m_paneLock);
    GridInfo** s = Slot(m_nLayoutIndex, pane);
    if (s == nullptr || *s == nullptr) return;
    r = *s;
    if (r->Width == 0 || r->Height == 0) return;
    const RECT& pr = m_rects[m_nLayoutIndex][static_cast<size_t>(pane)];
    const float pw = static_cast<float>(Width(pr)), ph = static_cast<float>(Height(pr));
    if (pw <= 0 || ph <= 0) return;
    z = r->ZoomRatio;
    ox = r->ZoomX;
    oy = r->ZoomY;
    const float cx = static_cast<float>(pr.left) + pw / 2, cy = static_cast<float>(pr.top) + ph / 2;
    // The distance from the pane's centre is turned into picture pixels: at ratio 2, pane 640 and
    // picture 1920, a point 100 to the right moves the window by 150.
    tx = ox + Rnd((static_cast<float>(x) - cx) / (z * pw / static_cast<float>(r->Width)));
    ty = oy + Rnd((static_cast<float>(y) - cy) / (z * ph / static_cast<float>(r->Height)));
  }
  for (int k = 1; k <= 9; ++k) {
    const float f = static_cast<float>(k) / 10.0f;
    SetZoomStep(r, z, static_cast<int>(static_cast<float>(ox) + f * static_cast<float>(tx - ox)),
                static_cast<int>(static_cast<float>(oy) + f * static_cast<float>(ty - oy)));
    (m_stepSleep != nullptr ? m_stepSleep : clientkit::SleepOnClock)(50);
  }
  // The ratio stays the same throughout. Each step is clamped, so a point close to the picture's
  // edge ends up as near the centre as the window can go.
  SetZoomStep(r, z, tx, ty);
}

}  // namespace vistel
