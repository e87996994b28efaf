// IViewerGrid: what the viewer dialog asks of its video grid window. The
// grid is a widget made by the installed factory as a child of the
// dialog; it goes with its parent.
//
// GUI thread; the draw and texture callbacks run on the engine thread.
#pragma once

#include <functional>
#include <string>

#include "Replon/render/D3DSystem2.h"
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
  // The overlay pass and the picture reload after a device reset, with
  // their context.
  virtual CD3DSystem2::DrawOverlayFn DrawCallback() = 0;
  virtual CD3DSystem2::DeviceLostFn TextureCallback() = 0;
  virtual void* CallbackContext() = 0;
  // Forgets what the overlay pass keeps between frames.
  virtual void ClearDrawingCaches() = 0;
  virtual void Repaint() = 0;
  // The engine's pictures on the full-screen window's grid (on) or back on
  // this one; grids without a full-screen window ignore it.
  virtual void SetFullScreen(bool /*on*/) {}
};

// Makes a grid named name ("Screen Window", "Child Window") under parent.
using ViewerGridFactory = std::function<IViewerGrid*(QWidget* parent, const std::string& name)>;
// Null restores the built-in one.
void SetViewerGridFactory(ViewerGridFactory factory);
IViewerGrid* MakeViewerGrid(QWidget* parent, const std::string& name);
// The grid made while no factory is installed.
IViewerGrid* MakeStandInGrid(QWidget* parent);

}  // namespace replon
