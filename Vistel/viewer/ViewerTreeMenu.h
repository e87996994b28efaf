// The tree item menu: the page's right click on a camera of the tree.
#pragma once

#include <vector>

#include "Vistel/viewer/QvScreenModel.h"

namespace vistel {

class CViewerCameras;

// The menu's commands as they show for an item: the ones the model keeps
// for it, translated, greyed where the update handler says so.
std::vector<PaneMenuItem> BuildTreeItemMenu(CViewerCameras& cameras, int itemId);

}  // namespace vistel
