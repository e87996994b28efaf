/*
 * Turns mouse, wheel and key input on the video panes into calls on the view manager, the server
 * manager and the owner, and builds the overlay drawn over the panes. Bind supplies these objects
 * and Attach then enables the input handlers. LButtonDown sets drag flags, MouseMove follows them,
 * and LButtonUp carries out the action and clears them. Handlers look at a pane through ReadPane,
 * which copies its record under the pane lock. BuildScene draws the frames first, then has
 * AddCameraOverlays add texts, icons and zoom marks for each tree item.
 */
#include "Vistel/viewer/QvScreenModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Vistel/live/LayoutTypes.h"
#include "Vistel/live/LiveView.h"
#include "Vistel/model/RemoteServerMgr.h"
#include "Vistel/model/TreeItemMgr.h"
#include "Vistel/viewer/LiveViewerModel.h"
#include "Vistel/viewer/ScreenGeometry.h"
#include "clientkit/platform/CodePage.h"
#include "clientkit/res/DateTime.h"
#include "clientkit/res/QvOsdFormat.h"
#include "clientkit/res/QvTrans.h"
#include "clientkit/res/RtlText.h"

namespace vistel {

namespace ck = clientkit;

namespace {

constexpr size_t kMaxEventText = 255;
constexpr size_t kMaxCountingText = 63;
constexpr size_t kMaxLine = 255;

// Cuts a text to at most n bytes without splitting a UTF-8 sequence.
std::string Cut(const std::string& text, size_t n) {
  if (text.size() <= n) return text;
  // Steps back while the first byte to be dropped is a continuation byte. With n 255 and a
  // three-byte character at bytes 254-256, end becomes 254 and the whole character goes.
  size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// UTF-8 to UTF-16; a byte that starts no valid sequence stands for itself
// (Latin-1), so invalid text still shows and never overruns.
std::u16string ToUtf16(const std::string& utf8, size_t maxUnits) {
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n && out.size() < maxUnits;) {
    unsigned c = p[i];
    // Number of continuation bytes the lead byte asks for: one for C2-DF, two for E0-EF, three for
    // F0-F4, none for the rest.
    int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    // F5 and above fail the first test but pass the E0 one, so their count of two is taken back
    // here.
    if (c >= 0xF5) extra = 0;
    bool ok = extra > 0;
    // Keeps the payload bits of the lead byte. E2 82 AC gives 2, then 0x82, then 0x20AC.
    unsigned v = c & (0x3F >> extra);
    for (int k = 1; ok && k <= extra; ++k) {
      if (i + static_cast<size_t>(k) >= n || (p[i + static_cast<size_t>(k)] & 0xC0) != 0x80) ok = false;
      else v = (v << 6) | (p[i + static_cast<size_t>(k)] & 0x3F);
    }
    // Surrogate values and values past 10FFFF are refused as well. Only one byte is consumed, so
    // the bytes after it are tried again as possible lead bytes.
    if (!ok || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) {
      out.push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    if (v >= 0x10000) {
      // A pair needs two units; with room for one the text ends here instead of in half a pair.
      if (out.size() + 2 > maxUnits) break;
      // Splits the value into a surrogate pair: 1F600 less 10000 is F600, which gives D83D and
      // DE00.
      v -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(v));
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// The menu with every entry in its final order; BuildPaneMenu only removes or changes entries. It
// looks them up by text, so a wording changed here must change there too. An entry with id 0 and
// no sub-items is a separator.
std::vector<PaneMenuItem> FullMenu() {
  PaneMenuItem imv{0,
                   "ImmerVision Lens Setting",
                   true,
                   {{34069, "Original", true, {}},
                    {34070, "PTZ Mode", true, {}},
                    {34071, "Quad Mode", true, {}},
                    {34072, "Perimeter Mode", true, {}}}};
  PaneMenuItem profile{0, "Stream Profile", true, {{34007, "DUMMY", true, {}}}};
  return {{32782, "Enable Move", true, {}},
          {33982, "Enable Digital PTZ", true, {}},
          imv,
          {0, "", true, {}},
          profile,
          {0, "", true, {}},
          {32786, "Enable Audio", true, {}},
          {33993, "Snapshot", true, {}},
          {33974, "Manual Record", true, {}},
          {32784, "Toggle Fullscreen", true, {}}};
}

int Find(const std::vector<PaneMenuItem>& m, const std::string& text) {
  for (size_t i = 0; i < m.size(); ++i)
    if (m[i].text == text) return static_cast<int>(i);
  return -1;
}

void Remove(std::vector<PaneMenuItem>& m, const std::string& text) {
  const int i = Find(m, text);
  if (i >= 0) m.erase(m.begin() + i);
}

// The present time in the recorder's own time zone; null when it has none
// or the time is not valid.
const tm* ServerLocalTime(CRemoteServerMgr& servers, int server, tm& when) {
  // The result points into the caller's tm, so it lasts as long as that does.
  ck::TIME_ZONE_INFORMATION tz{};
  if (!servers.GetServerTimeZone(server, tz)) return nullptr;
  ck::CDateTime t = ck::CDateTime::GetPresentTime();
  t.ConvertToUniversalTime(nullptr);
  t.ConvertToLocalTime(&tz);
  if (t.GetStatus() != ::CDateTime::valid) return nullptr;
  when = t.AsTm();
  return &when;
}

}  // namespace

// Lives here so the PTZ text path has one default: the server manager.
void IScreenOwner::SendPtzText(int serverId, int cameraId, const std::string& text) {
  // Without a server manager the command is dropped silently.
  if (m_pPtzServers != nullptr) m_pPtzServers->SendPTZCommand(serverId, cameraId, text.c_str());
}

// Cuts the full menu down to what the facts allow. Order matters because entries are found by
// their English text: removals come before the audio and digital PTZ entries are renamed.
std::vector<PaneMenuItem> BuildPaneMenu(const PaneMenuFacts& f) {
  std::vector<PaneMenuItem> m = FullMenu();
  // Taken before anything is removed, so the entry is there and the index still holds in both
  // branches.
  const int p = Find(m, "Stream Profile");
  if (!f.profiles.empty() && f.connected) {
    PaneMenuItem& sub = m[static_cast<size_t>(p)];
    sub.sub.clear();
    if (f.halvane) sub.sub.push_back({34007, "Auto", true, {}});
    // Ids follow the place in the list: three profiles get 34008 to 34010, while 34007 stays with
    // "Auto".
    int id = 34008;
    for (const std::string& name : f.profiles) sub.sub.push_back({id++, name, true, {}});
    // A single profile leaves the pop-up visible but greyed.
    if (f.profiles.size() == 1) sub.enabled = false;
  } else {
    // The profile pop-up and the separator after it go.
    m.erase(m.begin() + p, m.begin() + p + 2);
  }
  const bool keepImv = f.fisheye && f.connected;
  if (!keepImv) {
    Remove(m, "ImmerVision Lens Setting");
    // Without both pop-ups the separator before the profiles goes too.
    if (Find(m, "Stream Profile") < 0) {
      // The separator is located from "Enable Digital PTZ", so this must run before that entry may
      // be removed. Here the menu reads Move, Digital PTZ, separator, Audio: e is 1 and the entry
      // at 2 goes.
      const int e = Find(m, "Enable Digital PTZ");
      const size_t after = static_cast<size_t>(e >= 0 ? e + 1 : 1);
      if (after < m.size() && m[after].id == 0 && m[after].sub.empty()) m.erase(m.begin() + static_cast<long>(after));
    }
  }
  // Every one of these facts is needed; one that is false removes the entry.
  if (!(f.connected && f.ptzType == 100 && f.mouseMove && f.ptz && f.autoPan)) Remove(m, "Enable Move");
  if (!f.known || !f.connected) Remove(m, "Enable Digital PTZ");
  if (f.known && !f.connected) {
    Remove(m, "Enable Audio");
    Remove(m, "Snapshot");
  }
  Remove(m, "Manual Record");
  if (f.audioOn) {
    const int audio = Find(m, "Enable Audio");
    if (audio >= 0) {
      m[static_cast<size_t>(audio)].text = "Disable Audio";
      m[static_cast<size_t>(audio)].checked = true;
    }
  }
  const int ptz = Find(m, "Enable Digital PTZ");
  if (ptz >= 0) {
    // Tick and wording change together. While dewarping, fisheyePtz decides and both wordings name
    // ImmerVision; otherwise digitalPtz decides.
    PaneMenuItem& item = m[static_cast<size_t>(ptz)];
    item.checked = f.dewarping ? f.fisheyePtz : f.digitalPtz;
    if (f.dewarping) item.text = item.checked ? "Disable ImmerVision PTZ" : "Enable ImmerVision PTZ";
    else if (item.checked) item.text = "Disable Digital PTZ";
  }
  return m;
}

// One line per entry, such as "0 Stream Profile (grey)", with sub-items indented below it.
// Sub-items show only id and text, not their grey or ticked state.
std::vector<std::string> DescribeMenu(const std::vector<PaneMenuItem>& menu) {
  std::vector<std::string> out;
  for (const PaneMenuItem& i : menu) {
    if (i.id == 0 && i.sub.empty()) {
      out.push_back("-");
      continue;
    }
    out.push_back(std::to_string(i.id) + " " + i.text + (i.enabled ? "" : " (grey)") + (i.checked ? " (ticked)" : ""));
    for (const PaneMenuItem& s : i.sub) out.push_back("  " + std::to_string(s.id) + " " + s.text);
  }
  return out;
}

void CQvScreenModel::Bind(CLiveView* engine, CRemoteServerMgr* servers, CTreeItemMgr* items, IScreenOwner* owner) {
  m_pEngine = engine;
  m_pServers = servers;
  m_pItems = items;
  // m_noOwner stands in for a missing owner, so the handlers can call m_pOwner without testing it.
  // The bound objects are kept as plain pointers and must outlive their use here.
  m_pOwner = owner != nullptr ? owner : &m_noOwner;
}

void CQvScreenModel::Attach(int instance) {
  m_nInstance = instance;
  if (m_pOwner == nullptr) m_pOwner = &m_noOwner;
  // Without an engine the model stays unattached, so Bind has to come before Attach.
  m_bAttached = m_pEngine != nullptr;
}

// Null while no engine is bound, so callers test the result before using it.
CViewMgr* CQvScreenModel::ViewMgr() { return m_pEngine != nullptr ? m_pEngine->GetViewMgr(0) : nullptr; }

bool CQvScreenModel::IsLargePane(int pane) {
  CViewMgr* vm = ViewMgr();
  if (vm == nullptr || pane < 0) return false;
  const int layout = vm->GetLayoutIndex();
  return HasLargePane(layout) && pane == vm->GetLargePane();
}

// With largeIsNone a hit on the large pane counts as a miss and gives -1, which ReadPane then
// refuses.
int CQvScreenModel::HitPane(int x, int y, bool largeIsNone) {
  CViewMgr* vm = ViewMgr();
  if (vm == nullptr) return -1;
  const int pane = vm->HitTestPane(x, y);
  return largeIsNone && IsLargePane(pane) ? -1 : pane;
}

// True means the pane has a record, not that it has a camera: hasItem tells whether a tree item
// was found, and callers must check it before using item.
bool CQvScreenModel::ReadPane(int pane, PaneCamera& out) {
  CViewMgr* vm = ViewMgr();
  if (vm == nullptr || pane < 0) return false;
  // The record is copied while the lock is held, so the caller's copy stays consistent when the
  // panes change later.
  vm->LockPanes();
  GridInfo* g = vm->GetPaneObject(vm->GetLayoutIndex(), pane);
  if (g != nullptr) out.record = *g;
  out.recordPtr = g;
  vm->UnlockPanes();
  if (g == nullptr) return false;
  out.hasItem = false;
  if (m_pItems != nullptr) {
    const int id = m_pItems->FindItem(out.record.ServerKey, out.record.CameraKey, out.record.DuplicateViewIndex);
    out.hasItem = id != -1 && m_pItems->GetItem(id, out.item);
  }
  // Without a server manager the camera counts as state 0 and channel -1.
  out.state = m_pServers != nullptr ? m_pServers->GetCameraState(out.record.ServerKey, out.record.CameraKey) : 0;
  out.channel = m_pServers != nullptr ? m_pServers->GetCameraChannel(out.record.ServerKey, out.record.CameraKey) : -1;
  return true;
}

RECT CQvScreenModel::GetPaneRect(int pane) {
  RECT r{-1, -1, -1, -1};
  CViewMgr* vm = ViewMgr();
  if (!m_bAttached || vm == nullptr) return r;
  // A failed lookup resets the rectangle, so the caller gets -1 on all four sides whatever the
  // call wrote.
  if (!vm->GetLayoutPaneRect(vm->GetLayoutIndex(), pane, &r)) r = RECT{-1, -1, -1, -1};
  return r;
}

bool CQvScreenModel::GetPaneCamera(int pane, int& serverId, int& cameraId) {
  PaneCamera pc;
  // Pane -1 stands for the selected pane.
  if (!ReadPane(pane == -1 ? m_nSelected.load() : pane, pc) || !pc.hasItem) return false;
  serverId = pc.record.ServerKey;
  cameraId = pc.record.CameraKey;
  return true;
}

void CQvScreenModel::SelectPane(int pane) {
  CViewMgr* vm = ViewMgr();
  // The selection is set before the pane is read, so an empty pane, or -1 for none, can be
  // selected too; in that case the owner's buttons keep their state.
  m_nSelected = pane;
  if (vm != nullptr) vm->SetSelectedPane(pane);
  PaneCamera pc;
  if (!ReadPane(pane, pc) || !pc.hasItem || m_pServers == nullptr) return;
  const int s = pc.record.ServerKey, c = pc.record.CameraKey;
  const bool ptz = pc.item.nDisplay2 != 0 && m_pServers->IsCameraPTZ(s, c);
  m_pOwner->RefreshPtzButtons(ptz, m_pServers->IsHomeSupported(s, c), m_pServers->GetPTZCapability(s, c));
  // Kind 1 enables play, kind 0 enables stop and both zoom buttons; with kind 2 all four are off.
  m_pOwner->SetButtonEnabled("BUTTON_PLAY", pc.item.nKind == 1);
  m_pOwner->SetButtonEnabled("BUTTON_STOP", pc.item.nKind == 0);
  m_pOwner->SetButtonEnabled("BUTTON_ZOOMIN", pc.item.nKind == 0);
  m_pOwner->SetButtonEnabled("BUTTON_ZOOMOUT", pc.item.nKind == 0);
}

// Adds to SelectPane the tree event and, for a camera in state 1, the switch of audio to its
// channel. It uses pc.item, so callers must have checked hasItem.
void CQvScreenModel::SelectWithEffects(int pane, const PaneCamera& pc) {
  if (m_pOwner->IsTreeEventsEnabled()) m_pOwner->FireCameraSelected(pc.item.nItemId);
  if (pc.state == 1 && m_pOwner->IsAudioFollowSelection() && m_pEngine != nullptr)
    m_pEngine->SetAudioChannel(pc.channel);
  SelectPane(pane);
}

void CQvScreenModel::UpdateDropTarget(int x, int y) {
  if (!m_bAttached) return;
  // The large pane is no drop target; over it, or outside the panes, the target becomes -1.
  const int pane = HitPane(x, y, true);
  m_nDropTarget = pane;
}

// An all-zero rectangle means no area zoom: AddPaneZoom draws a band only when its right exceeds
// its left.
void CQvScreenModel::ClearRects() {
  CViewMgr* vm = ViewMgr();
  if (vm == nullptr) return;
  const int zero[4] = {0, 0, 0, 0};
  vm->SetAreaZoomStart(zero);
  vm->SetAreaZoomEnd(zero);
}

// Decides what the press begins: a PTZ drag in move mode, a zoom drag on a pane that has digital
// PTZ locked or an ImmerVision camera, otherwise a camera drag to another pane. Panes without a
// camera ignore the press.
void CQvScreenModel::LButtonDown(int x, int y) {
  if (!m_bAttached) return;
  CViewMgr* vm = ViewMgr();
  const int pane = HitPane(x, y, true);
  PaneCamera pc;
  if (vm == nullptr || !ReadPane(pane, pc) || !pc.hasItem) return;
  if (vm->GetAutoScanMgr() != nullptr && vm->GetAutoScanSettings().EnableAutoScan == 2) m_pOwner->StopAutoScan();
  const int layout = vm->GetLayoutIndex();
  // The large pane shows the clicked pane's camera; copying marks the layout
  // changed, so the preview draws it from the next frame on.
  const int large = HasLargePane(layout) ? vm->GetLargePane() : -1;
  const bool imv = m_pServers != nullptr && m_pServers->IsCameraIMV(pc.record.ServerKey, pc.record.CameraKey);
  if (m_bMoveMode) {
    // In move mode a press on another pane does not change the selection.
    if (m_pOwner->IsMoveAllowed() && pane == m_nSelected) {
      m_nDownX = x;
      m_nDownY = y;
      m_bPtzDrag = true;
      SetCursor(kDragging);
    }
  } else if (pc.record.DigitalPTZLock || imv) {
    SelectWithEffects(pane, pc);
    // A press inside the zoom window will move that window; one outside it starts an area to zoom
    // to.
    if (vm->IsPointInZoomWindow(pane, x, y)) {
      m_bAreaZoomDrag = false;
      m_nAreaZoomPane = -1;
      SetCursor(kClosedHand);
    } else {
      if (pc.record.DigitalPTZLock) {
        // Starts as an empty rectangle at the pointer. MouseMove widens it, and LButtonUp can tell
        // from its size that no area was drawn.
        const int start[4] = {x, y, x, y};
        vm->SetAreaZoomStart(start);
        m_bAreaZoomDrag = true;
        m_nAreaZoomPane = pane;
      }
      SetCursor(kDragging);
    }
    m_bCaptured = true;
    if (large >= 0) vm->CopyPane(large, pane);
  } else if (pc.item.nKind != 2) {
    // Read before SelectWithEffects changes it: the icon tested belongs to the pane that was
    // selected before this press.
    const int sel = m_nSelected;
    if (sel >= 0 && vm->HitTestPaneIcon(sel, x, y)) vm->SetShowDPTZOSD(pane, vm->GetShowDPTZOSD(pane) ? 0 : 1);
    if (large >= 0) vm->CopyPane(large, pane);
    SelectWithEffects(pane, pc);
    m_bCameraDrag = true;
  }
  // The start point of every kind of drag; MouseMove and LButtonUp measure their distance from it.
  m_nDownX = x;
  m_nDownY = y;
}

void CQvScreenModel::MouseMove(int x, int y) {
  if (!m_bAttached) return;
  CViewMgr* vm = ViewMgr();
  if (vm == nullptr) return;
  const int pane = vm->HitTestPane(x, y);
  const int sel = m_nSelected;
  const int dx = x - m_nDownX, dy = y - m_nDownY;
  // More than two pixels on either axis makes a drag: 2 squared is 4 and still a click, 3 gives 9.
  const bool moved = dx * dx > 4 || dy * dy > 4;
  // A camera drag has priority over the other modes. The large pane, the source pane and the space
  // outside the panes refuse the drop.
  if (m_bCameraDrag) {
    if (pane < 0 || pane == sel || IsLargePane(pane)) {
      m_nDropTarget = -1;
      SetCursor(kNoDrop);
    } else {
      m_nDropTarget = pane;
      SetCursor(kDrop);
    }
    return;
  }
  if (m_bMoveMode && m_pOwner->IsMoveAllowed()) {
    if (pane == sel && m_bPtzDrag && m_pOwner->IsPtzAreaZoomAllowed() && moved) {
      // Sorted corners keep the rectangle upright in every direction: a drag from (300,200) to
      // (100,50) gives 100, 50, 300, 200.
      const int r[4] = {std::min(m_nDownX, x), std::min(m_nDownY, y), std::max(m_nDownX, x), std::max(m_nDownY, y)};
      // The start value holds the whole rectangle, not just a corner; LButtonUp and AddPaneZoom
      // read it back in that form.
      vm->SetAreaZoomStart(r);
      SetCursor(kAreaZoom);
    } else {
      SetCursor(pane == sel && pane >= 0 ? kCross : kArrow);
    }
    return;
  }
  PaneCamera pc;
  const bool has = ReadPane(pane, pc);
  if (has && pc.record.DigitalPTZLock && m_bCaptured) {
    if (!m_bAreaZoomDrag && pane == sel) {
      int a[2], b[2];
      // The window moves only when both points lie on the picture. Otherwise the start point
      // stays, and the next valid move covers the whole distance.
      if (vm->PaneToPicturePoint(a, pane, m_nDownX, m_nDownY) && vm->PaneToPicturePoint(b, pane, x, y)) {
        vm->MoveZoomWindow(pane, x - m_nDownX, y - m_nDownY);
        // The start point follows the pointer, so each event passes only the new step: 100 to 110
        // to 125 moves by 10, then by 15.
        m_nDownX = x;
        m_nDownY = y;
        SetCursor(kClosedHand);
      }
    } else if (m_bAreaZoomDrag && pane == sel) {
      // At kMaxZoom no rectangle is stored, as there is nothing left to zoom into.
      if (pc.record.ZoomRatio < kMaxZoom && moved) {
        const int r[4] = {std::min(m_nDownX, x), std::min(m_nDownY, y), std::max(m_nDownX, x), std::max(m_nDownY, y)};
        vm->SetAreaZoomStart(r);
      }
      SetCursor(kAreaZoom);
    }
    return;
  }
  if (has && pc.record.DigitalPTZLock) {
    SetCursor(vm->IsPointInZoomWindow(pane, x, y) ? kOpenHand : kCross);
  } else if (sel >= 0 && vm->HitTestPaneIcon(sel, x, y)) {
    SetCursor(kZoomHand);
  } else {
    SetCursor(has && pc.record.ZoomRatio != 1.0f && pc.record.DigitalPTZLock ? kOpenHand : kArrow);
  }
}

void CQvScreenModel::LButtonUp(int x, int y) {
  if (!m_bAttached) return;
  CViewMgr* vm = ViewMgr();
  if (vm == nullptr) return;
  m_pOwner->OnPaneClicked();
  const int pane = vm->HitTestPane(x, y);
  const int sel = m_nSelected;
  const int dx = x - m_nDownX, dy = y - m_nDownY;
  const bool moved = dx * dx > 4 || dy * dy > 4;
  // A drop needs a source pane and a different, ordinary target pane. The selection then follows
  // the camera to the target.
  if (m_bCameraDrag && pane >= 0 && pane != sel && sel >= 0 && !IsLargePane(pane)) {
    PaneCamera from;
    if (ReadPane(sel, from)) {
      vm->MoveCameraToPane(vm->GetViewType(), from.record.ListIndex, pane);
      SelectPane(pane);
      vm->SetCurrentPane(pane);
    }
  } else if (m_bCaptured && pane == sel && pane >= 0) {
    // Released in the pane where it began, a drag zooms to its area and a plain click centres the
    // picture on the point. When the zoom window itself was dragged, MouseMove has already done
    // the work.
    if (m_bAreaZoomDrag) {
      ClearRects();
      if (moved)
        vm->ZoomToArea(pane, std::min(m_nDownX, x), std::min(m_nDownY, y), std::max(m_nDownX, x),
                       std::max(m_nDownY, y));
      else vm->CenterOnPoint(pane, x, y);
    }
    SetCursor(vm->IsPointInZoomWindow(pane, x, y) ? kOpenHand : kCross);
  } else if (m_bAreaZoomDrag) {
    // Released outside the selected pane: the rectangle MouseMove last stored inside it is used,
    // for the pane remembered at the press.
    int start[4];
    vm->GetAreaZoomStart(start);
    if (moved) {
      // A drag that left the pane before an area was stored still has the empty start rectangle,
      // which must not be zoomed to.
      if (start[2] - start[0] > 2 || start[3] - start[1] > 2)
        vm->ZoomToArea(m_nAreaZoomPane, start[0], start[1], start[2], start[3]);
    } else if (pane >= 0) {
      vm->CenterOnPoint(pane, x, y);
    }
    SetCursor(kArrow);
  }
  if (m_bCaptured || m_bAreaZoomDrag) {
    m_nAreaZoomPane = -1;
    ClearRects();
  }
  if (m_bPtzDrag) {
    PaneCamera pc;
    // The command goes out once, on release, and only if the pointer is still in the selected
    // pane; elsewhere the drag is dropped.
    if (pane == sel && ReadPane(sel, pc)) {
      RECT r;
      vm->GetLayoutPaneRect(vm->GetLayoutIndex(), sel, &r);
      const bool area = m_pOwner->IsPtzAreaZoomAllowed();
      m_pOwner->SendPtzText(pc.record.ServerKey, pc.record.CameraKey,
                            PtzMouseCommand(r, m_nDownX, m_nDownY, x, y, area));
      if (area && moved) ClearRects();
      SetCursor(kCross);
    } else {
      SetCursor(kArrow);
    }
  }
  m_nDropTarget = -1;
  // Cleared last because the branches above test these flags, and cleared together so that no drag
  // survives the release.
  m_bCameraDrag = m_bCaptured = m_bPtzDrag = m_bAreaZoomDrag = false;
}

// Switches between a grid and layout 0, the single view. m_nSavedLayout remembers the grid for the
// way back.
void CQvScreenModel::DoubleClick(int x, int y) {
  if (!m_bAttached) return;
  CViewMgr* vm = ViewMgr();
  const int pane = HitPane(x, y, true);
  PaneCamera pc;
  if (vm == nullptr || !ReadPane(pane, pc)) return;
  // In move mode only the pane that is both current and selected reacts.
  if (m_bMoveMode && !(pane == vm->GetCurrentPane() && pane == m_nSelected)) return;
  const int layout = vm->GetLayoutIndex();
  if (layout != 0) {
    vm->ToggleSingleView(pane, 1, pane, static_cast<unsigned>(pc.record.ListIndex));
    m_pOwner->SetCurrentLayout(0);
    // The enlarged camera is now in pane 0, so the selection must move there whatever its pane was
    // in the grid.
    SelectPane(0);
    m_nSavedLayout = layout;
  } else {
    vm->ToggleSingleView(vm->GetCurrentPane(), 0, 0, 0);
    // Makes sure the remembered layout is back if the toggle left a different one.
    if (vm->GetLayoutIndex() != m_nSavedLayout) vm->SetLayoutIndex(m_nSavedLayout);
    m_pOwner->SetCurrentLayout(m_nSavedLayout);
    // A negative remembered selection falls back to pane 0.
    const int remembered = vm->GetSavedSelection();
    SelectPane(remembered >= 0 ? remembered : 0);
    m_nSavedLayout = 0;
  }
}

// Zooms the selected pane, wherever the pointer is. Only the sign of delta counts: 120 and 360
// both give one step by a factor of 1.1.
void CQvScreenModel::Wheel(int delta) {
  if (!m_bAttached || delta == 0) return;
  CViewMgr* vm = ViewMgr();
  const int sel = m_nSelected;
  PaneCamera pc;
  if (vm == nullptr || !ReadPane(sel, pc) || m_pServers == nullptr ||
      !m_pServers->IsCameraExist(pc.record.ServerKey, pc.record.CameraKey))
    return;
  // The wheel has no effect until digital PTZ is locked on for the pane.
  if (!pc.record.DigitalPTZLock) return;
  // A ratio that is no number would stay one through every step.
  if (!std::isfinite(pc.record.ZoomRatio) || pc.record.ZoomRatio <= 0.0f) return;
  if (delta > 0) vm->ZoomIn(sel, 1.1f);
  else vm->ZoomOut(sel, 1.1f);
}

// Gives the pane's context menu; an empty result means no menu is to be shown. A right click may
// also change the selection first.
std::vector<PaneMenuItem> CQvScreenModel::RButtonUp(int x, int y) {
  if (!m_bAttached) return {};
  CViewMgr* vm = ViewMgr();
  const int pane = vm != nullptr ? vm->HitTestPane(x, y) : -1;
  PaneCamera pc;
  if (!ReadPane(pane, pc)) return {};
  // On the large pane a right click clears the selection and opens no menu.
  if (IsLargePane(pane)) {
    vm->SetSelectedPane(-1);
    vm->SetCurrentPane(-1);
    m_nSelected = -1;
    return {};
  }
  if (vm->GetAutoScanSettings().EnableAutoScan == 2) m_pOwner->StopAutoScan();
  if (pane != m_nSelected) {
    // In move mode the selection is fixed, so another pane gets no menu either.
    if (m_bMoveMode) return {};
    // A pane without a camera, or with one of kind 2, is not selected but still gets its menu.
    if (pc.hasItem && pc.item.nKind != 2) {
      SelectWithEffects(pane, pc);
      vm->SetCurrentPane(pane);
    }
  }
  PaneMenuFacts f;
  if (m_pServers != nullptr) {
    const int s = pc.record.ServerKey, c = pc.record.CameraKey;
    f.known = m_pServers->IsCameraExist(s, c);
    f.connected = pc.state == 1;
    f.fisheye = m_pServers->IsCameraIMV(s, c);
    f.halvane = m_pServers->IsServerHalvane(s);
    f.ptzType = m_pServers->GetPTZCameraType(s, c);
    f.mouseMove = m_pServers->IsMouseMoveSupported(s, c);
    f.ptz = m_pServers->IsCameraPTZ(s, c);
    // The model keeps no auto-pan accessor; the PTZ settings' enable flag
    // is the nearest it offers.
    f.autoPan = m_pServers->IsPTZEnabled(s, c);
    m_pServers->GetCameraProfiles(s, c, f.profiles);
  }
  f.audioOn = CLiveViewerModel::s_enableAudio.load() != 0;
  // These flags belong to the clicked pane, which need not be the selected one.
  f.digitalPtz = vm->GetDigitalPTZLock(pane) != 0;
  f.fisheyePtz = vm->GetShowDPTZOSD(pane) != 0;
  if (m_pEngine != nullptr && m_pServers != nullptr)
    f.dewarping =
        m_pEngine->IsImmerVisionEnabled(m_pServers->GetCameraChannel(pc.record.ServerKey, pc.record.CameraKey));
  return BuildPaneMenu(f);
}

void CQvScreenModel::EscapeUp() {
  if (m_bAttached) m_pOwner->LeaveFullScreen();
}

// ----------------------------------------------------------------- overlay

OverlayScene CQvScreenModel::BuildScene(uint64_t ms) {
  OverlayScene scene;
  CViewMgr* vm = ViewMgr();
  if (!m_bAttached || vm == nullptr) {
    // Layout -1 marks a scene with nothing to draw.
    scene.layout = -1;
    return scene;
  }
  const int layout = vm->GetLayoutIndex();
  scene.layout = layout;
  RECT all;
  // The one pane of layout 0 gives the size of the whole scene, whatever layout is current.
  if (vm->GetLayoutPaneRect(0, 0, &all)) {
    scene.width = all.right - all.left;
    scene.height = all.bottom - all.top;
  }
  scene.osdLook = m_osdLook;
  scene.charSet = TextCharSet(m_nLanguage);
  scene.posLook = m_posLook;

  // Frames.
  ScenePanes panes;
  panes.layout = layout;
  // The single view has only pane 0, so that one counts as selected.
  panes.selected = layout == 0 ? 0 : m_nSelected.load();
  panes.gridCells = GridCellsOfLayout(layout);
  // Leaves the large pane out of the count. A selected index at or past count suppresses the drop
  // frame as well as its own.
  const int count = PaneCountOfIndex(layout) - (HasLargePane(layout) ? 1 : 0);
  const int drop = m_nDropTarget.load();
  scene.selectedColour = m_bMoveMode ? ck::RGB(128, 50, 50) : ck::RGB(50, 128, 50);
  RECT r;
  if (panes.selected < count) {
    if (panes.selected >= 0 && vm->GetLayoutPaneRect(layout, panes.selected, &r)) scene.selectedFrames.push_back(r);
    if (drop >= 0 && vm->GetLayoutPaneRect(layout, drop, &r)) scene.dropFrames.push_back(r);
  }

  // The frames need neither manager, so they are returned even when no camera overlay can be
  // built.
  if (m_pItems == nullptr || m_pServers == nullptr) return scene;
  if (HasLargePane(layout)) {
    panes.large = vm->GetLargePane();
    // The record may change from elsewhere, so only its list index is taken, under the lock.
    vm->LockPanes();
    const GridInfo* g = panes.large >= 0 ? vm->GetPaneObject(layout, panes.large) : nullptr;
    panes.largeList = g != nullptr ? g->ListIndex : -1;
    vm->UnlockPanes();
  }
  bool anyEvent = false;
  // The call stands left of the || so that it runs for every item; the other way round, the first
  // event would stop all later cameras from being drawn.
  for (const TreeItemInfo& item : m_pItems->AllItems())
    anyEvent = AddCameraOverlays(scene, *vm, panes, item, ms) || anyEvent;
  if (m_display.showCameraEvent) m_pOwner->SetAlarmText(anyEvent);
  return scene;
}

// Adds everything shown for one camera and returns whether it had event text. A camera that does
// not exist or has no pane in this layout adds nothing.
bool CQvScreenModel::AddCameraOverlays(OverlayScene& scene, CViewMgr& vm, const ScenePanes& panes,
                                       const TreeItemInfo& it, uint64_t ms) {
  const int s = it.nServerId, c = it.nCameraId;
  if (!m_pServers->IsCameraExist(s, c)) return false;
  const int layout = panes.layout;
  const int first = vm.FindPaneOfCamera(it.nDisplay1);
  RECT firstRect;
  if (first < 0 || !vm.GetLayoutPaneRect(layout, first, &firstRect)) return false;
  // The large pane shows its camera as the small one does: words, OSD.
  std::vector<std::pair<int, RECT>> shownIn{{first, firstRect}};
  RECT largeRect;
  // A camera also shown in the large pane gets a second entry, so the loop below draws its
  // overlays twice, once per rectangle.
  if (panes.large >= 0 && panes.large != first && it.nDisplay1 == panes.largeList &&
      vm.GetLayoutPaneRect(layout, panes.large, &largeRect))
    shownIn.push_back({panes.large, largeRect});
  const int state = m_pServers->GetCameraState(s, c);
  const int channel = m_pServers->GetCameraChannel(s, c);
  const bool shown = it.nDisplay2 != 0;

  // Waiting means the camera has a channel but no picture has arrived on it yet.
  const bool waiting = channel >= 0 && m_pEngine != nullptr && !m_pEngine->CheckVideoArrived(channel);
  // A camera of a recorder that stopped answering says so over its last
  // picture.
  const bool lost = it.nKind == 0 && m_pOwner->IsCameraLost(s, c);
  bool anyEvent = false;
  for (const auto& [pane, pr] : shownIn) {
    // With gridCells 3, panes 0 to 8 pass; the single view always does.
    const bool inGrid = layout == 0 || pane < panes.gridCells * panes.gridCells;
    if ((lost || StatusTextShown(state, waiting, it.nKind)) && inGrid) {
      std::string text = StatusTextOf(state, m_pServers->IsCameraReconnecting(s, c), lost, it.nKind == 1);
      ck::QvTrans().TranslateText(text);
      scene.status.push_back({pr, text});
    }
    if (state == 1 && shown) {
      if (m_display.showRecordingStatus) {
        // A null icon name means that this recording state has no icon.
        if (const char* icon = RecordingIconName(m_pEngine->GetCameraState(s, c))) scene.icons.push_back({pr, icon});
      }
      if (m_display.showCameraEvent) {
        QvString text;
        if (m_pEngine->GetCameraEventText(s, c, text) && !text.empty()) {
          scene.events.push_back({pr, Cut(text, kMaxEventText)});
          anyEvent = true;
        }
      }
      if (m_display.showCountingResult) {
        const QvString text = m_pEngine->GetCameraEvent60Text(s, c);
        if (!text.empty()) scene.counting.push_back({pr, Cut(text, kMaxCountingText)});
      }
    }
    // Status, icon and event texts above apply to other kinds too; OSD lines, POS text and zoom
    // marks are for kind 0 only.
    if (it.nKind != 0) continue;
    OverlayScene::TextLines lines = PaneTextLines(pr, s, c, channel);
    if (!lines.osd.empty() || !lines.pos.empty()) scene.lines.push_back(std::move(lines));
    AddPaneZoom(scene, vm, panes, pane, pr, s, c, ms);
  }
  return anyEvent;
}

OverlayScene::TextLines CQvScreenModel::PaneTextLines(const RECT& pr, int s, int c, int channel) {
  OverlayScene::TextLines lines;
  // Inset from the pane's edge: a pane from 0 to 640 gives 1 to 638. The width of 637 is the one
  // passed to AutoOsdSize below.
  lines.area = RECT{pr.left + 1, pr.top + 1, pr.right - 2, pr.bottom - 2};
  if (m_osdLook.autoSize) lines.osdSize = AutoOsdSize(pr.right - pr.left - 3);
  if (m_osdEnable) {
    ck::OsdLineInfo info;
    // Zeroing first also ends the camera name: strncpy writes at most one byte less than the field
    // holds, so the last byte stays 0.
    std::memset(&info, 0, sizeof info);
    info.bEnabled = m_osdEnable;
    info.bShowDate = m_osdDate;
    info.bShowTime = m_osdTime;
    info.bShowCamName = m_osdName;
    info.bShowBitRate = m_osdBitrate;
    info.nDateFormat = m_osdDateFormat;
    info.nTimeFormat = m_osdTimeFormat;
    std::string name;
    m_pServers->GetCameraName(s, c, name);
    std::strncpy(info.szCamName, Cut(name, sizeof info.szCamName - 1).c_str(), sizeof info.szCamName - 1);
    info.dBitRate = channel >= 0 ? m_pEngine->GetBitrate(channel) : 0.0;
    info.nWidth = info.nHeight = -1;
    tm when{};
    // Null when the recorder's time is not known; otherwise it points at when, which must live
    // through the loop.
    const tm* at = ServerLocalTime(*m_pServers, s, when);
    for (int line = 0; line < ck::CQvOsdFormat::kLineCount; ++line) {
      char16_t buf[256];
      int len = 0;
      // The length includes the terminator, so 1 means an empty line, which is left out, and len -
      // 1 units are stored.
      if (ck::CQvOsdFormat::FormatOsdLine(channel + 1, line, at, &info, buf, 256, &len) && len > 1) {
        ck::ReverseRtlRuns(buf, len, m_nLanguage);
        lines.osd.emplace_back(buf, static_cast<size_t>(len - 1));
      }
    }
  }
  if (m_display.enablePosOverlay && m_pServers->IsServerLogin(s)) {
    std::string text;
    DWORD codePage = 0;
    if (m_pServers->GetPosText(s, c, text) && !text.empty()) {
      m_pServers->GetPosCodePage(s, c, codePage);
      int scroll = 0, fixed = 0;
      // A copy is passed, so whatever the call does to it, lines.area stays the pane's own text
      // area for the OSD.
      RECT area = lines.area;
      ck::POINT origin{area.left, area.top};
      if (m_pServers->GetPosOverlayRect(s, c, 0, m_nPosLineHeight, scroll, fixed, area, origin)) {
        lines.pos = BuildPosLines(text, codePage, fixed, scroll, m_nLanguage);
      }
    }
  }
  return lines;
}

void CQvScreenModel::AddPaneZoom(OverlayScene& scene, CViewMgr& vm, const ScenePanes& panes, int pane, const RECT& pr,
                                 int s, int c, uint64_t ms) {
  // Ratio 1 is the starting value, meaning no zoom, should the call fill in nothing.
  float z[3] = {0, 0, 1};
  vm.GetPaneZoom(pane, z);
  // Both flags are copied under the lock; a pane without a record counts as having them off.
  vm.LockPanes();
  const GridInfo* g = vm.GetPaneObject(panes.layout, pane);
  const int dptz = g != nullptr ? g->DigitalPTZLock : 0;
  const int showOsd = g != nullptr ? g->ShowDPTZOSD : 0;
  vm.UnlockPanes();
  const bool imv = m_pServers->IsCameraIMV(s, c);
  // Marks appear when digital PTZ is locked on or the picture is zoomed at all; ImmerVision
  // cameras get none.
  if (!imv && ZoomRatioValid(z[2]) && (dptz || z[2] != 1.0f)) {
    OverlayScene::Zoom zoom;
    vm.GetPaneIconRect(pane, &zoom.indicator);
    zoom.miniMap = dptz || showOsd;
    zoom.map = MiniMapRect(zoom.indicator, z[0], z[1], z[2]);
    zoom.mapFrame = MiniMapFrameShown(ms, dptz != 0);
    zoom.label = ZoomLabel(z[2]);
    scene.zooms.push_back(zoom);
  }
  if (pane == panes.selected) {
    int a[4];
    vm.GetAreaZoomStart(a);
    const RECT band{std::min(a[0], a[2]), std::min(a[1], a[3]), std::max(a[0], a[2]), std::max(a[1], a[3])};
    // Draws the area only when it is not empty and lies wholly inside the selected pane, which
    // also rules out the zeros left by ClearRects.
    if (band.right > band.left && band.bottom > band.top && band.left >= pr.left && band.top >= pr.top &&
        band.right <= pr.right && band.bottom <= pr.bottom) {
      scene.hasAreaZoom = true;
      scene.areaZoom = band;
    }
  }
}

// Takes the last of the three thresholds that lies below the width. A width below them all keeps
// index 0, the first size.
int AutoOsdSize(int width) {
  int index = 0;
  for (int i = 0; i < 3; ++i)
    if (ck::CQvOsdFormat::kAutoHeights[i] < width) index = i;
  return ck::CQvOsdFormat::kAutoSizes[index];
}

int TextCharSet(unsigned language) { return language == 17 ? 128 : language == 30 ? 222 : 1; }

std::vector<std::u16string> BuildPosLines(const std::string& text, unsigned codePage, int fixed, int scrolled,
                                          unsigned language) {
  std::vector<std::u16string> out;
  const std::vector<std::string> lines = SplitPosLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    // PosLineShown counts lines from 1, so the first line is tested as 1, not 0.
    const int k = static_cast<int>(i) + 1;
    if (!PosLineShown(k, fixed, scrolled)) continue;
    // The limit counts bytes of the original encoding, so it is applied before the conversion.
    std::string line = lines[i].substr(0, kMaxLine);
    std::string utf8;
    // With code page 0, or after a failed conversion, the bytes go on as they are and ToUtf16
    // copes with whatever is not valid UTF-8.
    if (codePage == 0 || !ck::CodePageToUtf8(codePage, line, utf8)) utf8 = line;
    std::u16string u = ToUtf16(utf8, 256);
    // An empty line becomes one space, so it keeps its row and the lines below do not move up.
    if (u.empty()) u.assign(1, u' ');
    // The length includes the terminator, as for the OSD lines; the string's data() has one just
    // past its last unit.
    ck::ReverseRtlRuns(u.data(), static_cast<int>(u.size()) + 1, language);
    out.push_back(u);
  }
  return out;
}

}  // namespace vistel
