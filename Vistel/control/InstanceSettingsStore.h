// The viewer's settings store of a control instance: the viewer's
// IViewerSettingsStore over the instance's CLiveViewerSettings, with the
// server list, tree items and view managers of the instance's tables.
#pragma once

#include "Vistel/viewer/LiveViewerModel.h"

namespace vistel {

// A new store of the instance (the caller owns it); install it with
// SetViewerSettingsFactory.
IViewerSettingsStore* NewInstanceSettingsStore(int instance);

}  // namespace vistel
