/*
 * Keeps which camera record sits in which pane of each layout and where those panes lie in the
 * window, and hands this to the preview as a snapshot. Resize computes the rectangles and
 * registers the callback; it, SetViewType and SetLayoutIndex raise m_bLayoutChanged, and the next
 * TakeSnapshot copies the current layout out and lowers the flag. Panes only point to records,
 * which m_cameras owns; a record's keys lead through the slot table (SetCameraEntry, FindSlot) to
 * the channel to draw. m_paneLock guards panes, rectangles and slots.
 */
#include "Vistel/live/ViewMgr.h"

#include <algorithm>
#include <cmath>

#include "Vistel/live/QvPreview.h"

namespace vistel {

using clientkit::CCritSecLock;

namespace {

// Adding a half and cutting off rounds to the nearest pixel for values of zero and above, the only
// ones the layouts produce.
int Rnd(float v) { return static_cast<int>(v + 0.5f); }

// The four numbers are grid lines, not sizes: left, top, right, bottom. Neighbours round the same
// product for the edge they share, so no gap or overlap appears: 1000 pixels in three columns give
// edges 0, 333, 667 and 1000.
RECT Cell(float fx, float fy, int i0, int j0, int i1, int j1) {
  return RECT{Rnd(fx * static_cast<float>(i0)), Rnd(fy * static_cast<float>(j0)), Rnd(fx * static_cast<float>(i1)),
              Rnd(fy * static_cast<float>(j1))};
}

// Fills row by row and does not grow the vector: out must already hold n * n rectangles.
void Grid(std::vector<RECT>& out, float w, float h, int n) {
  const float fx = w / static_cast<float>(n), fy = h / static_cast<float>(n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) out[static_cast<size_t>(j * n + i)] = Cell(fx, fy, i, j, i + 1, j + 1);
}

// Right and bottom edges are outside, so a point on a shared edge belongs to one pane only: with
// edges 0, 333 and 667, x = 333 is in the second column.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

CViewMgr::CViewMgr(int maxPanes) : m_nMaxPanes(maxPanes) {
  for (int l = 0; l < kLayoutCount; ++l) {
    const size_t n = static_cast<size_t>(PaneCountOfIndex(l));
    // ComputeLayouts writes by fixed positions into these vectors, so PaneCountOfIndex must agree
    // with the numbering there. Until the first Resize the rectangles are empty and no point hits
    // a pane.
    m_rects[l].assign(n, RECT{0, 0, 0, 0});
    m_panes[l].assign(n, nullptr);
    m_paneCameras[l].assign(n, -1);
  }
  // -1 marks a free slot; FindSlot refuses the key -1 so that it never finds one of these.
  for (int i = 0; i < kMaxChannels; ++i) m_slotCamera[i] = m_slotServer[i] = -1;
}

CViewMgr::~CViewMgr() {
  for (GridInfo* r : m_cameras) delete r;
}

// ---------------------------------------------------------------- layouts

void CViewMgr::ApplyViewType(int type) {
  // SetViewType and others come here with the lock already held, so it has to be one that the same
  // thread can take again.
  CCritSecLock lock(m_paneLock);
  m_nLayoutIndex = IndexOfViewType(type);
}

void CViewMgr::SetLayoutTypeFromIndex(int index) {
  const int type = ViewTypeOfIndex(index);
  // An index without a view type leaves the active type as it was.
  if (type == 0) return;
  CCritSecLock lock(m_paneLock);
  m_settings.ActiveViewType = type;
}

void CViewMgr::SetViewType(int type) {
  {
    CCritSecLock lock(m_paneLock);
    m_settings.ActiveViewType = type;
    ApplyViewType(type);
  }
  // Raised after the change, not before: a snapshot taken in between would otherwise lower the
  // flag while still showing the old layout, and the new one would not be passed on.
  m_bLayoutChanged = true;
}

// Unlike SetViewType this does not raise m_bLayoutChanged, so the snapshot is not rewritten on its
// account.
void CViewMgr::SetActiveViewType(int type) {
  CCritSecLock lock(m_paneLock);
  m_settings.ActiveViewType = type;
  ApplyViewType(type);
}

void CViewMgr::SetLayoutIndex(int index) {
  if (index < 0 || index >= kLayoutCount) return;
  {
    CCritSecLock lock(m_paneLock);
    // Has to be saved before SetLayoutTypeFromIndex overwrites the active type.
    m_nPreviousViewType = m_settings.ActiveViewType;
    m_nLayoutIndex = index;
    // The active type must follow the index: TakeSnapshot derives the index from it again and
    // would otherwise go back to the former layout.
    SetLayoutTypeFromIndex(index);
  }
  m_bLayoutChanged = true;
  RefreshAutoScan();
}

int CViewMgr::GetPreviousViewType() const {
  CCritSecLock lock(const_cast<clientkit::CCriticalSection&>(m_paneLock));
  return m_nPreviousViewType;
}

int CViewMgr::GetLayoutIndex() const {
  CCritSecLock lock(const_cast<clientkit::CCriticalSection&>(m_paneLock));
  return m_nLayoutIndex;
}

int CViewMgr::GetViewType() const {
  CCritSecLock lock(const_cast<clientkit::CCriticalSection&>(m_paneLock));
  return m_settings.ActiveViewType;
}

int CViewMgr::GetLargePane() const { return GetLargePaneIndex(GetViewType(), m_bLargePaneAllowed ? TRUE : FALSE); }

bool CViewMgr::IsLargePane(int layout, int pane) const {
  // The test for a negative pane keeps -1 from matching when the layout has no large pane and the
  // lookup answers with a negative number.
  return pane >= 0 && pane == GetLargePaneIndex(ViewTypeOfIndex(layout), m_bLargePaneAllowed ? TRUE : FALSE);
}

void CViewMgr::EnableLargePane() {
  m_bLargePaneAllowed = true;
  m_autoScan.EnableLargePane(true);
}

void CViewMgr::SetNotifyCallback(VirtualCameraNotify callback, void* user) {
  m_notify = callback;
  m_notifyUser = user;
}

// --------------------------------------------------------------- geometry

int CViewMgr::Resize(int width, int height, int outputIndex) {
  if (width < 1 || height < 1) return 0;
  {
    CCritSecLock lock(m_paneLock);
    // An unchanged size ends here, before the registration, so a different outputIndex is taken up
    // only together with a new size.
    if (width == m_nWidth && height == m_nHeight) return 1;
  }
  // Called with the pane lock released, since the preview lock comes before it in the lock order.
  // A snapshot taken right after this still has the old rectangles; the flag raised below makes
  // the next one take the new.
  if (m_pPreview != nullptr) m_pPreview->RegisterViewMgr(&CViewMgr::SnapshotCallback, this, outputIndex);
  CCritSecLock lock(m_paneLock);
  m_nWidth = width;
  m_nHeight = height;
  ComputeLayouts();
  m_bLayoutChanged = true;
  return 1;
}

// Recomputes every layout, not just the current one, so switching layouts needs no geometry work.
// The order within a layout is the pane number that m_panes uses, so changing it would move
// cameras on the screen.
void CViewMgr::ComputeLayouts() {
  const float W = static_cast<float>(m_nWidth), H = static_cast<float>(m_nHeight);
  m_rects[0][0] = Cell(W, H, 0, 0, 1, 1);
  Grid(m_rects[1], W, H, 2);
  {
    auto& r = m_rects[2];
    const float x3 = W / 3, y3 = H / 3;
    // At 900 x 600 a cell is 300 x 200: pane 0 covers 0,0 to 600,400, panes 1 and 2 stand to its
    // right, and 3 to 5 fill the bottom row.
    r[0] = Cell(x3, y3, 0, 0, 2, 2);
    r[1] = Cell(x3, y3, 2, 0, 3, 1);
    r[2] = Cell(x3, y3, 2, 1, 3, 2);
    for (int i = 0; i < 3; ++i) r[static_cast<size_t>(3 + i)] = Cell(x3, y3, i, 2, i + 1, 3);
  }
  Grid(m_rects[3], W, H, 3);
  const float x4 = W / 4, y4 = H / 4;
  {
    auto& r = m_rects[4];
    // Two double-size panes share the top half; eight single cells fill the two rows below, 2 to 5
    // and then 6 to 9.
    r[0] = Cell(x4, y4, 0, 0, 2, 2);
    r[1] = Cell(x4, y4, 2, 0, 4, 2);
    for (int i = 0; i < 4; ++i) {
      r[static_cast<size_t>(2 + i)] = Cell(x4, y4, i, 2, i + 1, 3);
      r[static_cast<size_t>(6 + i)] = Cell(x4, y4, i, 3, i + 1, 4);
    }
  }
  {
    auto& r = m_rects[5];
    // One double-size pane at the top left, four single cells beside it, and two full rows of four
    // below: 13 panes.
    r[0] = Cell(x4, y4, 0, 0, 2, 2);
    r[1] = Cell(x4, y4, 2, 0, 3, 1);
    r[2] = Cell(x4, y4, 3, 0, 4, 1);
    r[3] = Cell(x4, y4, 2, 1, 3, 2);
    r[4] = Cell(x4, y4, 3, 1, 4, 2);
    for (int i = 0; i < 4; ++i) {
      r[static_cast<size_t>(5 + i)] = Cell(x4, y4, i, 2, i + 1, 3);
      r[static_cast<size_t>(9 + i)] = Cell(x4, y4, i, 3, i + 1, 4);
    }
  }
  // The plain grids from 4 x 4 to 8 x 8 take indexes 6 to 10; n = 6 goes to index 8 with 36 panes.
  for (int n = 4; n <= 8; ++n) Grid(m_rects[6 + n - 4], W, H, n);
  {
    auto& r = m_rects[11];
    // Twelve single cells form a ring around a double-size centre. They are numbered top row, left
    // side, right side, bottom row, and the centre comes last as 12.
    for (int i = 0; i < 4; ++i) {
      r[static_cast<size_t>(i)] = Cell(x4, y4, i, 0, i + 1, 1);
      r[static_cast<size_t>(8 + i)] = Cell(x4, y4, i, 3, i + 1, 4);
    }
    r[4] = Cell(x4, y4, 0, 1, 1, 2);
    r[5] = Cell(x4, y4, 0, 2, 1, 3);
    r[6] = Cell(x4, y4, 3, 1, 4, 2);
    r[7] = Cell(x4, y4, 3, 2, 4, 3);
    r[12] = Cell(x4, y4, 1, 1, 3, 3);
  }
  {
    auto& r = m_rects[12];
    const float x5 = W / 5, y5 = H / 5;
    // The same ring on a grid of five: 16 outer cells, then the centre of 3 x 3 cells as pane 16.
    for (int i = 0; i < 5; ++i) {
      r[static_cast<size_t>(i)] = Cell(x5, y5, i, 0, i + 1, 1);
      r[static_cast<size_t>(11 + i)] = Cell(x5, y5, i, 4, i + 1, 5);
    }
    for (int j = 0; j < 3; ++j) {
      r[static_cast<size_t>(5 + j)] = Cell(x5, y5, 0, j + 1, 1, j + 2);
      r[static_cast<size_t>(8 + j)] = Cell(x5, y5, 4, j + 1, 5, j + 2);
    }
    r[16] = Cell(x5, y5, 1, 1, 4, 4);
  }
}

// Returns the address of the pane's pointer, so a caller can rebind the pane as well as read it.
// Null means no such pane; a null behind it means an empty pane, and callers test for both. The
// lock is the caller's to hold.
GridInfo** CViewMgr::Slot(int layout, int pane) {
  if (layout < 0 || layout >= kLayoutCount || pane < 0 || pane >= static_cast<int>(m_panes[layout].size()))
    return nullptr;
  return &m_panes[layout][static_cast<size_t>(pane)];
}

GridInfo* CViewMgr::Record(int listIndex) {
  if (listIndex < 0 || listIndex >= static_cast<int>(m_cameras.size())) return nullptr;
  return m_cameras[static_cast<size_t>(listIndex)];
}

int CViewMgr::HitTestPane(int x, int y) {
  CCritSecLock lock(m_paneLock);
  const auto& r = m_rects[m_nLayoutIndex];
  for (size_t i = 0; i < r.size(); ++i)
    if (Inside(r[i], x, y)) return static_cast<int>(i);
  return -1;
}

int CViewMgr::HitTestOtherPane(int x, int y) {
  CCritSecLock lock(m_paneLock);
  const auto& r = m_rects[m_nLayoutIndex];
  for (size_t i = 0; i < r.size(); ++i) {
    // The large pane is passed over, so a point in it ends with -1.
    if (IsLargePane(m_nLayoutIndex, static_cast<int>(i)) || !Inside(r[i], x, y)) continue;
    const GridInfo* g = m_panes[m_nLayoutIndex][i];
    // The answer is the camera's slot, not the pane number that HitTestPane gives.
    return g != nullptr ? FindSlot(g->CameraKey, g->ServerKey) : -1;
  }
  return -1;
}

BOOL CViewMgr::GetPaneRectByIndex(int type, int pane, RECT** out) {
  CCritSecLock lock(m_paneLock);
  // Asking moves m_nLayoutIndex to the given type, and it stays there until the next snapshot or
  // setter. The pointer handed out leads into m_rects, so a later Resize changes what it shows.
  ApplyViewType(type);
  if (out == nullptr || pane < 0 || pane >= static_cast<int>(m_rects[m_nLayoutIndex].size())) return FALSE;
  *out = &m_rects[m_nLayoutIndex][static_cast<size_t>(pane)];
  return TRUE;
}

BOOL CViewMgr::GetPaneRectByCamera(int type, int cameraKey, RECT** out) {
  CCritSecLock lock(m_paneLock);
  ApplyViewType(type);
  if (out == nullptr) return FALSE;
  *out = nullptr;
  const auto& panes = m_panes[m_nLayoutIndex];
  for (size_t i = 0; i < panes.size(); ++i) {
    if (panes[i] != nullptr && panes[i]->CameraKey == cameraKey) {
      *out = &m_rects[m_nLayoutIndex][i];
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CViewMgr::GetPaneRect(int pane, RECT* out) {
  CCritSecLock lock(m_paneLock);
  if (out == nullptr) return FALSE;
  *out = RECT{0, 0, 0, 0};
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  // An empty pane fails here with a zero rectangle, while GetLayoutPaneRect answers for it too.
  if (s == nullptr || *s == nullptr) return FALSE;
  *out = m_rects[m_nLayoutIndex][static_cast<size_t>(pane)];
  return TRUE;
}

BOOL CViewMgr::GetLayoutPaneRect(int layout, int pane, RECT* out) {
  CCritSecLock lock(m_paneLock);
  if (out == nullptr || Slot(layout, pane) == nullptr) return FALSE;
  *out = m_rects[layout][static_cast<size_t>(pane)];
  return TRUE;
}

BOOL CViewMgr::GetNextPaneRect(RECT* out) {
  CCritSecLock lock(m_paneLock);
  const int n = static_cast<int>(m_panes[m_nLayoutIndex].size());
  // Without a valid selection the search starts from pane 0, which is then the last one
  // considered.
  int start = m_nSelectedPane >= 0 && m_nSelectedPane < n ? m_nSelectedPane : 0;
  int p = start;
  for (int step = 0; step < n; ++step) {
    p = (p + 1) % n;
    // After a full turn without a bound pane that is not the large one, the starting pane's own
    // rectangle is returned. With four panes, start 2 and only pane 1 bound, p goes 3, 0, 1 and
    // stops.
    if (p == start) break;
    if (m_panes[m_nLayoutIndex][static_cast<size_t>(p)] != nullptr && !IsLargePane(m_nLayoutIndex, p)) break;
  }
  if (out != nullptr) *out = m_rects[m_nLayoutIndex][static_cast<size_t>(p)];
  return TRUE;
}

BOOL CViewMgr::GetPrevPaneRect(RECT* out) {
  CCritSecLock lock(m_paneLock);
  const int n = static_cast<int>(m_panes[m_nLayoutIndex].size());
  int start = m_nSelectedPane >= 0 && m_nSelectedPane < n ? m_nSelectedPane : 0;
  int p = start;
  for (int step = 0; step < n; ++step) {
    // Adding n first keeps the remainder from going negative: from pane 0 of four, (0 + 4 - 1) % 4
    // is 3.
    p = (p + n - 1) % n;
    if (p == start) break;
    if (m_panes[m_nLayoutIndex][static_cast<size_t>(p)] != nullptr && !IsLargePane(m_nLayoutIndex, p)) break;
  }
  if (out != nullptr) *out = m_rects[m_nLayoutIndex][static_cast<size_t>(p)];
  return TRUE;
}

int CViewMgr::FindEmptyPane() {
  CCritSecLock lock(m_paneLock);
  const auto& panes = m_panes[m_nLayoutIndex];
  for (size_t i = 0; i < panes.size(); ++i)
    if (panes[i] == nullptr) return static_cast<int>(i);
  return -1;
}

int CViewMgr::FindPaneOfCamera(int listIndex) {
  if (listIndex < 0) return -1;
  CCritSecLock lock(m_paneLock);
  const auto& panes = m_panes[m_nLayoutIndex];
  for (size_t i = 0; i < panes.size(); ++i)
    if (panes[i] != nullptr && panes[i]->ListIndex == listIndex) return static_cast<int>(i);
  return -1;
}

BOOL CViewMgr::FindCameraPaneRect(int slot, RECT* out) {
  CCritSecLock lock(m_paneLock);
  const auto& panes = m_panes[m_nLayoutIndex];
  for (size_t i = 0; i < panes.size(); ++i) {
    if (panes[i] == nullptr || IsLargePane(m_nLayoutIndex, static_cast<int>(i))) continue;
    if (FindSlot(panes[i]->CameraKey, panes[i]->ServerKey) == slot) {
      if (out != nullptr) *out = m_rects[m_nLayoutIndex][i];
      return TRUE;
    }
  }
  return FALSE;
}

int CViewMgr::GetPaneCamera(int pane) {
  CCritSecLock lock(m_paneLock);
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  return s != nullptr && *s != nullptr ? (*s)->ListIndex : -1;
}

GridInfo* CViewMgr::GetPaneObject(int layout, int pane) {
  CCritSecLock lock(m_paneLock);
  GridInfo** s = Slot(layout, pane);
  return s != nullptr ? *s : nullptr;
}

// The pane borrows the record; ownership stays with m_cameras. No change flag is raised here, so
// the new binding reaches the preview with the next snapshot that is rewritten.
void CViewMgr::SetPaneObject(int layout, int pane, GridInfo* record) {
  CCritSecLock lock(m_paneLock);
  GridInfo** s = Slot(layout, pane);
  if (s != nullptr) *s = record;
}

const int* CViewMgr::GetPaneCameras(int layout) {
  if (layout < 0 || layout >= kLayoutCount) return nullptr;
  CCritSecLock lock(m_paneLock);
  auto& list = m_paneCameras[layout];
  // Rebuilt from the panes on each call, -1 for an empty one. The returned pointer leads to this
  // stored list, which the next call for the layout overwrites.
  for (size_t i = 0; i < list.size(); ++i) list[i] = m_panes[layout][i] != nullptr ? m_panes[layout][i]->ListIndex : -1;
  return list.data();
}

void CViewMgr::SetPaneCameras(const int* list, int layout) {
  if (list == nullptr || layout < 0 || layout >= kLayoutCount) return;
  CCritSecLock lock(m_paneLock);
  // Reads as many numbers as the layout has panes. Only the list is stored; the panes keep their
  // records.
  std::copy(list, list + m_paneCameras[layout].size(), m_paneCameras[layout].begin());
}

bool CViewMgr::IsInCurrentLayout(const GridInfo* record) {
  if (record == nullptr) return false;
  CCritSecLock lock(m_paneLock);
  const auto& panes = m_panes[m_nLayoutIndex];
  // Compares addresses, so a copy obtained from GetVirtualCamera is not found.
  return std::find(panes.begin(), panes.end(), record) != panes.end();
}

int CViewMgr::GetVirtualCameraCount() {
  CCritSecLock lock(m_paneLock);
  return static_cast<int>(m_cameras.size());
}

BOOL CViewMgr::GetVirtualCamera(int index, GridInfo* out) {
  CCritSecLock lock(m_paneLock);
  GridInfo* r = Record(index);
  if (r == nullptr || out == nullptr) return FALSE;
  *out = *r;
  return TRUE;
}

// Gives the live record, still owned by m_cameras, where GetVirtualCamera copies it under the
// lock.
GridInfo* CViewMgr::GetVirtualCameraAt(int position) {
  CCritSecLock lock(m_paneLock);
  return Record(position);
}

int CViewMgr::CountBoundPanes() {
  CCritSecLock lock(m_paneLock);
  const auto& panes = m_panes[m_nLayoutIndex];
  return static_cast<int>(std::count_if(panes.begin(), panes.end(), [](GridInfo* g) { return g != nullptr; }));
}

BOOL CViewMgr::FindContainerOfCamera(int listIndex, int* out) {
  // A camera in no pane gives -1, which Slot turns into null, so it needs no test of its own.
  const int pane = FindPaneOfCamera(listIndex);
  CCritSecLock lock(m_paneLock);
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  if (s == nullptr || *s == nullptr) {
    if (out != nullptr) *out = -1;
    return FALSE;
  }
  if (out != nullptr) *out = (*s)->ContainerID;
  return TRUE;
}

void CViewMgr::SetCameraEntry(int serverKey, int cameraKey, int slot) {
  if (slot < 0 || slot >= kMaxChannels) return;
  CCritSecLock lock(m_paneLock);
  m_slotCamera[slot] = cameraKey;
  m_slotServer[slot] = serverKey;
}

int CViewMgr::FindSlot(int cameraKey, int serverKey) {
  if (cameraKey == -1) return -1;
  CCritSecLock lock(m_paneLock);
  // The lowest matching slot wins, and a serverKey of -1 accepts any server. With camera 7 in slot
  // 3 for server 1 and in slot 5 for server 2, (7, 2) gives 5 and (7, -1) gives 3.
  for (int i = 0; i < kMaxChannels; ++i)
    if (m_slotCamera[i] == cameraKey && (serverKey == -1 || m_slotServer[i] == serverKey)) return i;
  return -1;
}

int CViewMgr::SetCurrentPaneValue(int value) {
  // Without a current pane the value is dropped to 0, and the returned -1 tells the caller so.
  m_nCurrentPaneValue = m_nCurrentPane != -1 ? value : 0;
  return m_nCurrentPane;
}

// ---------------------------------------------------- flags of pane views

int CViewMgr::GetShowDPTZOSD(int pane) {
  CCritSecLock lock(m_paneLock);
  // This flag and the two below live in the camera's record, so they go with the camera to
  // whatever pane shows it. An empty or unknown pane reads as 0 and ignores writes.
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  return s != nullptr && *s != nullptr ? (*s)->ShowDPTZOSD : 0;
}

void CViewMgr::SetShowDPTZOSD(int pane, int value) {
  CCritSecLock lock(m_paneLock);
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  if (s != nullptr && *s != nullptr) (*s)->ShowDPTZOSD = value;
}

int CViewMgr::GetDigitalPTZLock(int pane) {
  CCritSecLock lock(m_paneLock);
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  return s != nullptr && *s != nullptr ? (*s)->DigitalPTZLock : 0;
}

void CViewMgr::SetDigitalPTZLock(int pane, int value) {
  CCritSecLock lock(m_paneLock);
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  if (s != nullptr && *s != nullptr) (*s)->DigitalPTZLock = value;
}

BOOL CViewMgr::IsDigitalPTZMode(int pane) {
  CCritSecLock lock(m_paneLock);
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  return s != nullptr && *s != nullptr && (*s)->DigitalPTZMode != 0;
}

void CViewMgr::ToggleDigitalPTZMode(int pane) {
  CCritSecLock lock(m_paneLock);
  GridInfo** s = Slot(m_nLayoutIndex, pane);
  if (s != nullptr && *s != nullptr) (*s)->DigitalPTZMode = (*s)->DigitalPTZMode ? 0 : 1;
}

// ----------------------------------------------------------------- settings

void CViewMgr::SetServerAddress(const QvString& address, int port) {
  // Address and port change within one edit, so they are not applied as two separate ones.
  EditSettings([&](AutoScanSettings& s) {
    s.Primary.ServerAddress = address;
    s.Primary.Port = port;
  });
}

void CViewMgr::SetSecondaryServerAddress(const QvString& address, int port) {
  EditSettings([&](AutoScanSettings& s) {
    s.Secondary.ServerAddress = address;
    s.Secondary.Port = port;
  });
}

void CViewMgr::SetAreaZoomStart(const int v[4]) { std::copy(v, v + 4, m_areaZoomStart); }
void CViewMgr::GetAreaZoomStart(int v[4]) const { std::copy(m_areaZoomStart, m_areaZoomStart + 4, v); }
void CViewMgr::SetAreaZoomEnd(const int v[4]) { std::copy(v, v + 4, m_areaZoomEnd); }
void CViewMgr::GetAreaZoomEnd(int v[4]) const { std::copy(m_areaZoomEnd, m_areaZoomEnd + 4, v); }

// ----------------------------------------------------------------- snapshot

int CViewMgr::SnapshotCallback(LayoutSnapshot* out, const unsigned* widths, const unsigned* heights, int force, int,
                               void* manager) {
  return static_cast<CViewMgr*>(manager)->TakeSnapshot(out, widths, heights, force);
}

int CViewMgr::TakeSnapshot(LayoutSnapshot* out, const unsigned* widths, const unsigned* heights, int force) {
  if (out == nullptr) return 0;
  CCritSecLock lock(m_paneLock);
  // GetPaneRectByIndex and GetPaneRectByCamera may have left the index at the type they were asked
  // about; this returns it to the active type before the panes are read.
  ApplyViewType(m_settings.ActiveViewType);
  if (force) m_bLayoutChanged = true;
  // Read once, so that all panes of this pass are treated alike even if the flag is raised
  // meanwhile.
  const bool changed = m_bLayoutChanged.load();
  const int L = m_nLayoutIndex;
  const auto& panes = m_panes[L];
  for (size_t p = 0; p < panes.size(); ++p) {
    GridInfo* g = panes[p];
    if (g == nullptr) {
      if (changed) out->channel[p] = -1;
      continue;
    }
    const int ch = FindSlot(g->CameraKey, g->ServerKey);
    if (changed) {
      // Both arrays are indexed by slot, so they must reach as far as the highest slot in use.
      if (ch >= 0 && widths != nullptr && heights != nullptr) {
        g->Width = widths[ch];
        g->Height = heights[ch];
        // A size of zero gives nothing to clamp against, so the zoom window stays as it is.
        if (g->Width != 0 && g->Height != 0) ClampZoomWindow(g);
      }
      out->origin[p].x = g->ZoomX;
      out->origin[p].y = g->ZoomY;
      out->zoom[p] = g->ZoomRatio;
      out->width[p] = static_cast<int>(g->Width);
      out->height[p] = static_cast<int>(g->Height);
      out->channel[p] = ch;
    }
    // Done even when nothing changed, so suspending a camera takes effect at once although 0 is
    // returned. The channel number is written back only by a pass with the flag raised.
    if (IsSuspended(g->ListIndex)) out->channel[p] = -1;
  }
  if (!changed) return 0;
  out->layoutIndex = L;
  for (int l = 0; l < kLayoutCount; ++l) out->paneCount[l] = PaneCountOfIndex(l);
  // Only the current layout's rectangles are copied; the pane counts above cover all layouts.
  std::copy(m_rects[L].begin(), m_rects[L].end(), out->paneRects);
  m_bLayoutChanged = false;
  return 1;
}

}  // namespace vistel
