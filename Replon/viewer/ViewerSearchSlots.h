// The viewer's own search windows behind its command slots: the date and
// time search dialog for "openrecord", and the intelligent search tool of
// search mode drawing on the video grid window.
//
// User-interface thread.
#pragma once

#include <vector>

#include "Replon/search/InteSearchDlg.h"

namespace replon {

class CH264Player;
class CQvScreenWnd;
struct ViewerDialogs;

// Fills the date and time search and the three tool slots.
void AddSearchSlots(ViewerDialogs& dialogs);

// The video grid window as the intelligent search tool draws on it. The
// tool's rectangles are in search-picture coordinates, as the engine's
// detectors take them; the window keeps its object rectangle in window
// coordinates and moves the zones by the picture offset itself. Region
// editing is the window's input being enabled.
class CGridSearchCanvas : public IInteSearchCanvas {
 public:
  explicit CGridSearchCanvas(CQvScreenWnd& grid) : m_grid(grid) {}

  void SetRegionDrawing(int draw, int kind) override;
  int GetRegionRects(std::vector<DetectRect>& out) const override;
  void SetRegionRects(const std::vector<DetectRect>& rects) override;
  void GetDrawRect(DetectRect& rect) const override;
  void SetDrawRect(const DetectRect& rect) override;
  void ClearRegion() override;
  void ClearDrawRect() override;
  void EnableRegionEditing(bool on) override;
  bool RegionEditingEnabled() const override;
  int ClientWidth() const override;
  int ClientHeight() const override;
  void Repaint() override;

 private:
  CQvScreenWnd& m_grid;
};

}  // namespace replon
