#include "events/OutputLane.h"

#include <string>

void PostOutput(CActionLanes& lanes, const std::shared_ptr<IODevices>& devices, const QvString& device, int pin,
                bool on) {
  devices->registry.NoteWanted(device, pin, on);
  lanes.PostState(device.c_str(), std::to_string(pin), on ? 1 : 0,
                  [devices, device, pin, on] { return devices->registry.SetOutput(device, pin, on); });
}

BOOL PostOutput(CActionLanes& lanes, const std::shared_ptr<IODevices>& devices, DWORD pinId, bool on) {
  QvString device;
  int pin = -1;
  if (!devices->registry.NoteWanted(pinId, on, device, pin)) return FALSE;
  // Keyed as the rules' switches of the same output are; carried out by pin
  // id, as asked.
  lanes.PostState(device.c_str(), std::to_string(pin), on ? 1 : 0,
                  [devices, pinId, on] { return devices->registry.SetOutput(pinId, on); });
  return TRUE;
}
