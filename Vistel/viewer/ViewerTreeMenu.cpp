/*
 * Builds the tree item's menu from a fixed command table, whose order is the menu's order; the
 * camera model decides which commands stay and which are enabled.
 */
#include "Vistel/viewer/ViewerTreeMenu.h"

#include "Vistel/viewer/ViewerCameras.h"
#include "clientkit/res/QvTrans.h"

namespace vistel {

std::vector<PaneMenuItem> BuildTreeItemMenu(CViewerCameras& cameras, int itemId) {
  struct Entry {
    int id;
    const char* text;
  };
  static const Entry kMenu[] = {{kCmdLoginServer, "Log&in Server"}, {kCmdLogoutServer, "Log&out Server"},
                                {kCmdConnect, "&Connect"},          {kCmdDisconnect, "&Disconnect"},
                                {kCmdConnectAll, "Connect All"},    {kCmdDisconnectAll, "Disconnect All"},
                                {kCmdDeleteCamera, "Delete Camera"}};
  std::vector<PaneMenuItem> menu;
  for (const Entry& e : kMenu) {
    // Dropped commands leave no gap or greyed entry; greying applies only to those kept.
    if (!cameras.TreeItemMenuKeeps(itemId, e.id)) continue;
    std::string text = e.text;
    // Translation works in place, so it gets a copy and the static table keeps its original text
    // for the next call.
    clientkit::QvTrans().TranslateText(text);
    // Delete Camera has no update handler: always enabled.
    const bool enabled = e.id == kCmdDeleteCamera || cameras.IsCommandEnabled(e.id);
    menu.push_back({e.id, text, enabled, {}});
  }
  return menu;
}

}  // namespace vistel
