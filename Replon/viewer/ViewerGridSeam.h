// IViewerGrid: what the viewer dialog asks of its video grid window. The
// grid is a widget made by the installed factory as a child of the
// dialog; it goes with its parent.
//
// GUI thread; the draw and texture callbacks run on the engine thread.
#pragma once

#include <functional>
#include <string>

#include "clientkit/platform/WinTypes.h"

class QRect;
class QWidget;

namespace clientkit {
class IRenderWindow;
}

namespace replon {

class IViewerGrid {
 public:
  virtual ~IViewerGrid() = default;
  virtual QWidget* Widget() = 0;
  // The control instance whose engine the grid shows.
  virtual void SetInstance(int instance) = 0;
  // Covers rect of its parent.
  virtual void Place(const QRect& rect) = 0;
  // What the engine's renderer draws into, and the window that hears the
  // engine's pane notices (1124, 1125).
  virtual clientkit::IRenderWindow* RenderWindow() = 0;
  virtual clientkit::HWND MessageWindow() = 0;
  // Forgets what the overlay pass keeps between frames.
  virtual void ClearDrawingCaches() = 0;
  virtual void Repaint() = 0;
  // Why nothing plays, said in the pane (empty: nothing said); grids
  // without an overlay ignore it.
  virtual void SetNotice(const std::string& /*text*/) {}
  // The engine's pictures on the full-screen window's grid (on) or back on
  // this one; grids without a full-screen window ignore it.
  virtual void SetFullScreen(bool /*on*/) {}
};

// Makes a grid named name ("Screen Window", "Child Window") under parent.
using ViewerGridFactory = std::function<IViewerGrid*(QWidget* parent, const std::string& name)>;
// Tests put their own grid in place; null restores the video grid window
// (CQvScreenWnd).
void SetViewerGridFactory(ViewerGridFactory factory);
IViewerGrid* MakeViewerGrid(QWidget* parent, const std::string& name);

}  // namespace replon
