// An output's switch as the rules, the output timer and the central clients
// make it: the registry notes the wanted state (the duration timer's
// start), and the device's lane sends it (CActionLanes::PostState), keyed by
// device name and pin, so that the lane knows what its device holds.
#pragma once

#include <memory>

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "events/ActionLanes.h"
#include "events/IODeviceRegistry.h"

// Switches output pin of the device named device on the device's lane; a
// switch of the same output not yet sent gives way to this one, and one the
// device did not take is sent again.
void PostOutput(CActionLanes& lanes, const std::shared_ptr<IODevices>& devices, const QvString& device, int pin,
                bool on);
// The same for the first output (list order) whose pin id is pinId, carried
// out by pin id. FALSE when no output has the id.
BOOL PostOutput(CActionLanes& lanes, const std::shared_ptr<IODevices>& devices, DWORD pinId, bool on);
