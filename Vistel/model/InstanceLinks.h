// The per-instance objects the recorder model reaches at run time: the live
// engine (event callback of the text session), the viewer's window (posted
// pushes) and the server manager (camera marks of the tree items). The
// live-view control above this layer fills them when it builds an instance
// and clears them when it goes; a slot not filled gives null.
//
// Thread-safe.
#pragma once

#include "clientkit/platform/WinTypes.h"

namespace vistel {

class CLiveView;
class CRemoteServerMgr;
class CTreeItemMgr;

void SetInstanceEngine(int instance, CLiveView* engine);
void SetInstanceViewer(int instance, clientkit::HWND viewer);
void SetInstanceServerMgr(int instance, CRemoteServerMgr* mgr);
// The page tree's item table (the viewer's).
void SetInstanceTreeItemMgr(int instance, CTreeItemMgr* items);
CLiveView* InstanceEngine(int instance);
clientkit::HWND InstanceViewer(int instance);
CRemoteServerMgr* InstanceServerMgr(int instance);
CTreeItemMgr* InstanceTreeItemMgr(int instance);

}  // namespace vistel
