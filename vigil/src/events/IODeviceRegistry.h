// CIODeviceRegistry: the I/O devices of the event engine, one record
// (IODevInfo) for each camera with inputs or outputs ("camera.ini") and each
// network I/O box ("iobox.ini"); their pin ids and names, the switching of
// their outputs and the reading of their inputs. The event engine owns it
// and hands it to its callers (CEventActionManager::Registry); the logs ask
// it for box names.
//
// Thread-safe: each method takes the registry's lock while it reads or
// changes records, and records never leave it (callers get copies), so a
// reload never frees a record in use. A level goes to its box or camera
// after the lock is let go. Under the lock only the camera monitor's input
// and output counts and bits are read; the event engine's event lock comes
// before it.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "IODevice/IOBOXManager.h"
#include "base/QvString_linux.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"
#include "core/QvLogD.h"
#include "events/IODeviceInfo.h"

class CIODeviceRegistry : public IIOBoxNames {
 public:
  // boxes: the box connections, which the registry opens at a load and
  // sends box outputs to; it outlives the registry.
  explicit CIODeviceRegistry(CIOBOXManager& boxes) : m_boxes(boxes) {}
  CIODeviceRegistry(const CIODeviceRegistry&) = delete;
  CIODeviceRegistry& operator=(const CIODeviceRegistry&) = delete;

  // Rebuilds the camera records from the file (under the settings folder),
  // then loads "iobox.ini". FALSE (list kept) when it cannot be read.
  BOOL LoadIODevice(const char* iniFilename);
  // Replaces the box records and the box connections. FALSE (nothing
  // changed) when the file cannot be read.
  BOOL LoadIOBOXDevice(const char* iniFilename);

  // Replaces option with copies of all records (status 0).
  void GetIODevice(std::vector<IODevInfo>& option);
  // A copy of the record named szName (exact), status included; FALSE when
  // none.
  BOOL GetIODevice(const QvString& szName, IODevInfo& device);
  // Pin id of input (bInput 1) or output pin of the slot's record;
  // 0xFFFFFFFF with an assertion line for no record or a pin outside 0..15.
  DWORD GetIOPinID(int iChannelIndex, int iPin, int bInput);
  // Display name of a pin, "Input %d"/"Output %d" when it has none; FALSE
  // (default text) for no record or a pin outside 0..15.
  BOOL GetIOPinName(int iChannelIndex, int bIsInput, int iIOIndex, QvString& sPinName);
  // Not offered: an assertion line and FALSE.
  BOOL SetIODevice(const std::vector<IODevInfo>& devices);
  // DeviceName of the box, else "IOBOX %u"; FALSE when no record has the id.
  BOOL GetIOBOXName(DWORD dwIOBOXID, QvString& sIOBOXName) override;
  // Every device of outputs has a record.
  BOOL HasDevices(const std::vector<std::pair<QvString, int>>& outputs);

  // Notes on as output pin's newest wanted state (the duration timer's
  // start: an "on" a lane drops as held still starts the time again).
  void NoteWanted(const QvString& device, int pin, bool on);
  // The same for the first output (list order) whose pin id is pinId; its
  // record's name and pin in device and pin. FALSE when none.
  BOOL NoteWanted(DWORD pinId, bool on, QvString& device, int& pin);
  // Switches the first output (list order) whose pin id is dwDeviceID; FALSE
  // when none, or when its device did not take the level (SendOutput).
  BOOL SetOutput(DWORD dwDeviceID, bool bStatus);
  // Switches output pin of the slot's first record.
  BOOL SetOutput(int cam_id, int pin, bool on);
  // Switches output pin of the first record named szName (exact); FALSE
  // when none, the pin is outside 0..15 or the device did not take it.
  BOOL SetOutput(const QvString& szName, int pin, bool on);
  // Sends a level PrepareOutput made (no lock held): TRUE when the box
  // that answers its polls has it queued, or the camera's driver took it;
  // FALSE for an unknown or silent box, no camera monitor, a channel
  // without a driver or a camera not connected.
  BOOL SendOutput(const OutputOrder& order) EXCLUDES(m_lock);
  // Queues the level on the box's connection, no record asked.
  void SetIOBOXOutput(DWORD dwIOBOXID, int iPin, int bOn) { m_boxes.SetOutput(dwIOBOXID, iPin, bOn); }
  // Does nothing.
  void ResetAllIODevice(bool /*outClear*/) {}

  // aState: 25 slots x 32 (inputs 0-15, outputs 16-31); all zeroed first.
  void ReadIOState(int* aState);
  // Each record's input bits read into its status.
  void ReadDigitalInput();
  // The input bits of the first record named szName at its last read;
  // FALSE when none.
  BOOL InputStatus(const QvString& szName, DWORD& status);
  // The polarity of a rule's input: on the first record named module, its
  // pin named "Input#<pin>", and in the slot's mask and signal table.
  void ApplyInputPolarity(const QvString& module, int slot, int pin, BOOL normallyClosed);

  // Test seams: a record appended as is, and the switches made so far.
  void AddIODevice(const IODevInfo& device);
  std::vector<std::pair<DWORD, bool>> GetOutputLog();

 private:
  // Switches output pin of the first record match accepts, then sends the
  // level.
  BOOL SwitchFirst(const std::function<bool(const IODevInfo&)>& match, int pin, bool on) EXCLUDES(m_lock);

  CIOBOXManager& m_boxes;  // set once at construction; thread-safe on its own

  CQvCritSec m_lock;
  std::vector<IODevInfo> m_devices GUARDED_BY(m_lock);
  std::vector<std::pair<DWORD, bool>> m_outputLog GUARDED_BY(m_lock);
};

// The box connections and the registry over them, as the engine holds them
// and as each piece of work that calls on them holds them too: a stop may
// leave a lane in its device call, and the call must return into these.
struct IODevices {
  CIOBOXManager boxes;  // thread-safe on its own; one link thread per box address
  CIODeviceRegistry registry{boxes};
};
