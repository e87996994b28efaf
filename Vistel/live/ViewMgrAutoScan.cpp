// CViewMgr: automatic page cycling, on top of its AutoScanMgr.
#include <algorithm>

#include "Vistel/live/ViewMgr.h"
#include "clientkit/res/QvConfig.h"

namespace vistel {

using clientkit::CCritSecLock;

// A channel list alone counts as a group, even while ActiveGroupID is -1. The caller holds the
// pane lock because the settings block is read.
bool CViewMgr::ActiveGroupSet() const { return m_settings.ActiveGroupID != -1 || !m_channelList.empty(); }

int CViewMgr::BuildScanList() {
  CCritSecLock lock(m_paneLock);
  m_scanList.clear();
  const int type = m_settings.ActiveViewType;
  // The first source that applies wins: the bound panes of a layout with a large pane, then the
  // channel list, then every record. In the first case the last pane is left out; writing the test
  // as i + 1 < size also keeps an empty layout from wrapping below zero.
  const bool large = GetLargePaneIndex(type, m_bLargePaneAllowed ? TRUE : FALSE) >= 0;
  if (large) {
    const auto& panes = m_panes[m_nLayoutIndex];
    for (size_t i = 0; i + 1 < panes.size(); ++i)
      if (panes[i] != nullptr) m_scanList.push_back(panes[i]->ContainerID);
  } else if (ActiveGroupSet()) {
    m_scanList = m_channelList;
  } else {
    for (const GridInfo* r : m_cameras) m_scanList.push_back(r->ContainerID);
  }
  return static_cast<int>(m_scanList.size());
}

int CViewMgr::RefreshAutoScan() {
  const int n = BuildScanList();
  AutoScanSettings settings;
  {
    CCritSecLock lock(m_paneLock);
    settings = m_settings;
  }
  // Setup works from the copied settings, so this method no longer holds the pane lock itself when
  // it calls it.
  m_autoScan.Setup(n, settings.PrimaryGroupContainerID, settings.SecondaryGroupContainerID, settings.AutoScanInterval,
                   GetViewType(), m_scanList.data());
  return n;
}

void CViewMgr::SetChannelList(const std::vector<int>& list) {
  m_channelList = list;
  m_scanList.clear();
  RefreshAutoScan();
}

int CViewMgr::AutoScanNext() {
  CCritSecLock lock(m_paneLock);
  if (m_settings.EnableAutoScan != 2) return 0;
  m_bLayoutChanged = true;
  auto& panes = m_panes[m_nLayoutIndex];
  const size_t n = panes.size();
  // Room for any view type the rotation may still hold.
  std::vector<int> page(kMaxChannels, -1);
  const bool group = ActiveGroupSet();
  for (size_t i = 0; i < n; ++i) {
    const GridInfo* g = panes[i];
    if (g == nullptr) continue;
    // A bound pane whose view is outside the group goes into the page as -1, just like an empty
    // one.
    if (group && std::find(m_channelList.begin(), m_channelList.end(), g->ListIndex) == m_channelList.end()) continue;
    page[i] = g->ContainerID;
  }
  std::vector<int> source;
  if (m_bLargePaneAllowed || clientkit::QvConfig().GetCardType() != 1) {
    source = m_channelList;
  } else {
    for (size_t i = 0; i < m_cameras.size(); ++i) source.push_back(static_cast<int>(i));
  }
  bool missing = false;
  // Only worth checking when the whole source fits on one page and too few panes are bound: 4
  // channels, 9 panes and 3 bound leads to the search, 12 channels do not.
  if (!source.empty() && source.size() <= n && static_cast<int>(source.size()) > CountBoundPanes()) {
    for (int v : source)
      if (FindPaneOfCamera(v) == -1) missing = true;
  }
  const int changed = m_autoScan.NextPage(page.data(), missing);
  const int large = m_autoScan.LargePane();
  // With a large pane only that pane is pointed elsewhere, at a view this layout already shows.
  if (large >= 0 && static_cast<size_t>(large) < n) {
    GridInfo* found = nullptr;
    for (size_t i = 0; i < n && found == nullptr; ++i)
      if (panes[i] != nullptr && panes[i]->ContainerID == page[static_cast<size_t>(large)]) found = panes[i];
    panes[static_cast<size_t>(large)] = found;
  } else if (changed) {
    for (size_t i = 0; i < n; ++i) {
      GridInfo* next = nullptr;
      for (GridInfo* r : m_cameras) {
        if (r->ContainerID == page[i]) {
          next = r;
          break;
        }
      }
      // A record's ContainerID is -1 by default and would match an empty page entry, so -1 must
      // force the pane empty.
      if (page[i] == -1) next = nullptr;
      if (panes[i] == next) continue;
      if (panes[i] != nullptr) --panes[i]->PaneCount;
      panes[i] = next;
      if (next != nullptr) ++next->PaneCount;
    }
  }
  return changed;
}

}  // namespace vistel
