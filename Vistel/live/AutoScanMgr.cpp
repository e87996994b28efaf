/*
 * Pages a list of camera ids through the panes of a layout. Setup takes the primary and secondary
 * ids out of the list, unless one enlarged pane does the cycling, and works out how many panes are
 * left for each page. NextPage then overwrites the caller's pane array from the shared position,
 * which moves on with the pages and wraps to 0 at the end. Setup has to run before NextPage, which
 * works from what it left behind.
 */
#include "Vistel/live/AutoScanMgr.h"

#include <algorithm>

#include "Vistel/live/LayoutTypes.h"

namespace vistel {

AutoScanMgr::AutoScanMgr(int) { Init(); }

void AutoScanMgr::Init() {
  m_list.clear();
  m_nCount = 0;
  m_nPrimary = m_nSecondary = -1;
  m_nRotation = 0;
  m_nInterval = 0;
  m_nViewType = 0;
  m_nLargePane = -1;
  m_bLargePaneAllowed = false;
}

int AutoScanMgr::Setup(int count, int primaryId, int secondaryId, int interval, int viewType, const int* ids) {
  if (count < 0 || ids == nullptr) count = 0;
  // A rebuild that yields the rotation it had keeps its place: the viewer
  // rebuilds at every connect and loss, and lost cameras retried in turn
  // would otherwise hold the scan on its first page.
  const std::vector<int> oldList = m_list;
  const int oldPrimary = m_nPrimary, oldSecondary = m_nSecondary, oldViewType = m_nViewType, oldLarge = m_nLargePane,
            oldPerPage = m_nPanesPerPage;
  m_list.assign(static_cast<size_t>(count), -1);
  m_nCount = count;
  m_nPrimary = m_nSecondary = -1;
  const int* end = ids + count;
  // A pinned id counts only if it is among ids; otherwise its member stays -1 and it takes no
  // pane.
  if (primaryId != -1 && std::find(ids, end, primaryId) != end) m_nPrimary = primaryId;
  if (secondaryId != -1 && std::find(ids, end, secondaryId) != end) m_nSecondary = secondaryId;
  m_nInterval = interval;
  m_nViewType = viewType;
  m_nLargePane = GetLargePaneIndex(viewType, m_bLargePaneAllowed ? TRUE : FALSE);
  m_nRotation = count;
  // With an enlarged pane the pinned ids stay in the rotation, since that one pane shows the
  // listed ids in turn.
  if (m_nLargePane < 0) {
    if (m_nPrimary != -1) --m_nRotation;
    if (m_nSecondary != -1) --m_nRotation;
    m_nRotation = std::max(m_nRotation, 0);
  }
  m_list.clear();
  for (int i = 0; i < count; ++i) {
    if (m_nLargePane < 0 && m_nPrimary != -1 && ids[i] == m_nPrimary) continue;
    if (m_nLargePane < 0 && m_nSecondary != -1 && ids[i] == m_nSecondary) continue;
    m_list.push_back(ids[i]);
  }
  // An id listed twice as primary leaves fewer entries than counted.
  m_nRotation = std::min<int>(m_nRotation, static_cast<int>(m_list.size()));
  if (viewType == 1) {
    m_nPanesPerPage = m_nPrimary != -1 ? 0 : 1;
  } else if (GetPaneCountOfViewType(viewType) > 0) {
    // Four panes with a primary and no secondary leave 3 per page: ids 5, 7, 8, 9, 10 with primary
    // 5 page as 7, 8, 9 and then 10, -1, -1.
    m_nPanesPerPage = GetPaneCountOfViewType(viewType) - (m_nPrimary != -1 ? 1 : 0) - (m_nSecondary != -1 ? 1 : 0);
  }
  const bool same = m_list == oldList && m_nPrimary == oldPrimary && m_nSecondary == oldSecondary &&
                    m_nViewType == oldViewType && m_nLargePane == oldLarge && m_nPanesPerPage == oldPerPage;
  if (!same || m_nPosition >= m_nRotation) m_nPosition = 0;
  return 1;
}

void AutoScanMgr::WritePage(int* paneIds) {
  int k = 0;
  if (m_nPrimary != -1) paneIds[k++] = m_nPrimary;
  if (m_nSecondary != -1) paneIds[k++] = m_nSecondary;
  for (int i = 0; i < m_nPanesPerPage; ++i) {
    // The position may run past the end within a short last page, so it is tested for each pane
    // before it indexes the list.
    paneIds[k++] = m_nPosition < m_nRotation ? m_list[m_nPosition] : -1;
    ++m_nPosition;
  }
  if (m_nPosition >= m_nRotation) m_nPosition = 0;
}

int AutoScanMgr::NextPage(int* paneIds, bool missing) {
  if (m_nLargePane >= 0) {
    if (m_nRotation == 0) return 1;
    paneIds[m_nLargePane] = m_list[m_nPosition];
    m_nPosition = (m_nPosition + 1) % m_nRotation;
    return 1;
  }
  if (m_nViewType == 1) {
    if (m_nPrimary != -1 && m_nSecondary != -1) {
      // The two pinned ids alternate; if the pane shows some other id, the primary comes first.
      paneIds[0] = paneIds[0] == m_nPrimary ? m_nSecondary : m_nPrimary;
      return 1;
    }
    const int fixed = m_nPrimary != -1 ? m_nPrimary : m_nSecondary;
    if (fixed != -1) {
      if (paneIds[0] == fixed) return 0;
      paneIds[0] = fixed;
      return 1;
    }
    if (m_nRotation == 0) return 1;
    paneIds[0] = m_list[m_nPosition];
    m_nPosition = (m_nPosition + 1) % m_nRotation;
    return 1;
  }
  if (m_nRotation > m_nPanesPerPage) {
    WritePage(paneIds);
    return 1;
  }
  int k = 0;
  bool inPlace = true;
  if (m_nPrimary != -1) inPlace = inPlace && paneIds[k++] == m_nPrimary;
  if (m_nSecondary != -1) inPlace = inPlace && paneIds[k++] == m_nSecondary;
  // The whole rotation fits on one page here, so the panes are bound again only for a missing
  // camera or a pinned id out of its place.
  if (inPlace) return missing ? 1 : 0;
  m_nPosition = 0;
  WritePage(paneIds);
  return 1;
}

}  // namespace vistel
