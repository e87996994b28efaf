// AutoScanMgr: the rotation of one view manager's automatic page cycling.
// Cameras are container ids. Setup rebuilds the rotation from the ids the
// manager hands over (the same rotation again keeps its place); NextPage
// writes the next page's id per pane.
//
// Threads: the viewer's UI thread alone (its view manager's calls), so
// nothing here locks.
#pragma once

#include <vector>

namespace vistel {

class AutoScanMgr {
 public:
  explicit AutoScanMgr(int unused = 0);
  virtual ~AutoScanMgr() = default;

  void Init();
  void ClearCount() { m_nCount = 0; }
  int Setup(int count, int primaryId, int secondaryId, int interval, int viewType, const int* ids);
  // paneIds holds one entry per pane of the view type's layout; non-zero
  // when the panes must be bound again.
  int NextPage(int* paneIds, bool missing);
  void EnableLargePane(bool on) { m_bLargePaneAllowed = on; }

  int Count() const { return m_nCount; }
  int PrimaryId() const { return m_nPrimary; }
  int SecondaryId() const { return m_nSecondary; }
  int RotationSize() const { return m_nRotation; }
  int PanesPerPage() const { return m_nPanesPerPage; }
  int Position() const { return m_nPosition; }
  int LargePane() const { return m_nLargePane; }
  int Interval() const { return m_nInterval; }

 private:
  // Writes the page from the rotation's position on; the position moves.
  void WritePage(int* paneIds);

  int m_nCount = 0;
  int m_nPrimary = -1;
  int m_nSecondary = -1;
  int m_nInterval = 0;
  int m_nRotation = 0;
  std::vector<int> m_list;
  int m_nLargePane = -1;
  int m_nViewType = 0;
  int m_nPanesPerPage = 0;
  int m_nPosition = 0;
  bool m_bLargePaneAllowed = false;
};

}  // namespace vistel
