/*
 * Supplies the viewer's save commands for video and image where no handler is set yet. Each
 * handler collects the engine, settings and windows from the viewer at the moment of the command,
 * so it works with their current state.
 */
#include "Replon/control/ViewerOutputWiring.h"

#include <QDialog>

#include <map>
#include <memory>

#include "Replon/control/InstanceTables.h"
#include "Replon/control/ViewerSettings.h"
#include "Replon/viewer/ViewerCommands.h"
#include "Replon/viewer/ViewerDlg.h"
#include "Replon/viewer/ViewerOutput.h"

namespace replon {

namespace {

ViewerOutputs OutputsOf(CViewerDlg& viewer) {
  ViewerOutputs out;
  const int instance = viewer.InstanceIndex();
  // An instance number outside the table leaves the engine unset, which the video handler tests.
  if (instance >= 0 && static_cast<size_t>(instance) < g_ViewerEngines.size())
    out.engine = g_ViewerEngines[static_cast<size_t>(instance)];
  if (viewer.Settings() != nullptr) out.settings = &viewer.Settings()->Values();
  out.osd = viewer.Osd();
  out.parent = viewer.Window();
  out.owner = viewer.Hwnd();
  out.instance = instance;
  return out;
}

// The engine's stamp callback keeps its context: one overlay per instance,
// for the process (instance numbers are not given again).
void InstallOverlay(const ViewerOutputs& out) {
  static std::map<int, std::unique_ptr<CExportOverlay>> overlays;
  std::unique_ptr<CExportOverlay>& o = overlays[out.instance];
  // Made from the outputs of the first save and reused later, so newer outputs do not reach it.
  if (!o) o = std::make_unique<CExportOverlay>(out);
  o->Install();
}

}  // namespace

void InstallViewerOutputs() {
  ViewerDialogs d = GetViewerDialogs();
  bool changed = false;
  if (!d.saveAvi) {
    d.saveAvi = [](CViewerDlg& viewer) {
      const ViewerOutputs out = OutputsOf(viewer);
      if (out.engine == nullptr) return;
      // The overlay goes in before the export command runs, so its stamps are ready.
      InstallOverlay(out);
      SaveAviCommand(out);
    };
    changed = true;
  }
  if (!d.saveImage) {
    d.saveImage = [](CViewerDlg& viewer) { SaveImageCommand(OutputsOf(viewer)); };
    changed = true;
  }
  // With both handlers already present, nothing is written back.
  if (changed) SetViewerDialogs(std::move(d));
}

}  // namespace replon
