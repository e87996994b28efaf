#include "Vistel/control/ViewerEMapLinks.h"

#include "Vistel/control/LiveViewerSettings.h"
#include "Vistel/control/VistelCtrl.h"
#include "Vistel/viewer/LiveViewerDlg.h"
#include "Vistel/viewer/ViewerEMap.h"

namespace vistel {

void WireViewerEMap(CLiveViewerDlg& viewer, int instance) {
  const size_t i = static_cast<size_t>(instance);
  CViewerEMap& emap = viewer.EMapParts();
  emap.m_fnOffers = [i](int& eMap, int& ioPanel) {
    if (i >= InstanceFeatures.size()) return;
    eMap = InstanceFeatures[i].EMapMenu;
    ioPanel = InstanceFeatures[i].IOControlPanel;
  };
  // Read when an event comes: the setup dialog may have changed it.
  emap.m_fnPopupEMapEvent = [i] {
    NotificationSettings n;
    if (i < g_InstanceSettings.size() && g_InstanceSettings[i] != nullptr) g_InstanceSettings[i]->LoadNotification(n);
    return n.popupEMapEvent;
  };
  // The recorder's system-event boxes: on unless the file turns them off.
  viewer.m_fnPopupSystemEvent = [i] {
    NotificationSettings n;
    n.popupSystemEvent = 1;
    if (i < g_InstanceSettings.size() && g_InstanceSettings[i] != nullptr) g_InstanceSettings[i]->LoadNotification(n);
    return n.popupSystemEvent;
  };
}

}  // namespace vistel
