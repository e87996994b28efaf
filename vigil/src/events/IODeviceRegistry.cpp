// The I/O device registry (CIODeviceRegistry) and its records: camera and
// I/O-box records from "camera.ini" and "iobox.ini", pin ids and names,
// output switching, input and output snapshots.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "base/utils_files.h"
#include "base/utils_text.h"
#include "core/CameraControl.h"
#include "core/IPCamInfo.h"
#include "core/IPCamStatus.h"
#include "events/IODeviceRegistry.h"
#include "events/SettingsFile.h"

namespace {

// Camera channels 0-8 plus kRegistryBoxes box slots from 9 on: 9 + 16 = 25. ReadIOState sizes its
// caller's array by it.
const int kRegistrySlots = 25;
const int kRegistryBoxes = 16;
const int kPins = 16;
const DWORD kUnknownPin = 0xFFFFFFFF;

// Copies at most limit bytes and at most size - 1, so the terminator has room. size must be at
// least 1, because size - 1 is computed unsigned.
void CopyCut(char* dst, size_t size, const std::string& src, size_t limit) {
  size_t n = std::min(src.size(), std::min(limit, size - 1));
  memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// Reads the pins of one kind ("Input"/"Output") of section into pins and the
// slot's enable mask. ids: the box's "%sNNID" keys; null computes camera ids.
void ReadPins(CIniFile& ini, const std::string& section, const char* kind, int count, int slot, IOPinInfo* pins,
              std::atomic<DWORD>& enableMask, DWORD cameraBase, bool boxIds) {
  const bool input = strcmp(kind, "Input") == 0;
  for (int n = 0; n < count; ++n) {
    char key[32];
    snprintf(key, sizeof(key), "%s%02dEnable", kind, n);
    // A pin without the key counts as enabled, since the default is 1; a value other than 1 leaves
    // its mask bit clear.
    int enable = ini.GetIntValue(key, section, 1);
    snprintf(key, sizeof(key), "%s%02dName", kind, n);
    std::string name = ini.GetValue(key, section).substr(0, 255);
    if (n >= kPins) continue;  // read and dropped
    // Bits are only added here, so the caller zeroes the mask before a load. Pins 0 and 2 enabled
    // give 1 + 4 = 5.
    if (enable == 1) enableMask.fetch_or(1u << n);
    IOPinInfo& pin = pins[n];
    pin.eType = NormalOpen;
    // ApplyInputPolarity finds an input by exactly this "Input#n" text, so the two formats must
    // change together.
    pin.szName.Format(input ? "Input#%d" : "Output#%d", n);
    pin.szName4UI = name.empty() ? pin.szName : QvString(name);
    if (boxIds) {
      snprintf(key, sizeof(key), "%s%02dID", kind, n);
      // The id comes from the file as it stands; a pin without the key gets 0.
      pin.dwPinID = static_cast<DWORD>(ini.GetIntValue(key, section, 0));
    } else {
      pin.dwPinID = cameraBase + static_cast<DWORD>(n);
    }
    if (!input) {
      snprintf(key, sizeof(key), "%s%02dDuration", kind, n);
      pin.dwDuration = static_cast<DWORD>(ini.GetIntValue(key, section, 0));
    } else {
      // A load puts the input back to normally open here and in the record, so ApplyInputPolarity
      // has to run again afterwards to restore a rule's polarity.
      g_statInfo.g_IOIOSignalType[slot][n] = NormalOpen;
    }
  }
}

}  // namespace

// ---- IODevInfo --------------------------------------------------------------

IODevInfo::IODevInfo() {
  // These names have a space where ReadPins writes "#". Pins at or past the device's count keep
  // them, and ApplyInputPolarity does not match them.
  for (int n = 0; n < kPins; ++n) {
    DIs[n].szName.Format("Input %d", n);
    DOs[n].szName.Format("Output %d", n);
  }
}

// Goes through the assignment so that both ways of copying share one rule for status.
IODevInfo::IODevInfo(const IODevInfo& other) { *this = other; }

// Copies field by field: a field added to the record must be added here too, or copies lose its
// value.
IODevInfo& IODevInfo::operator=(const IODevInfo& other) {
  szName = other.szName;
  sDeviceName4UI = other.sDeviceName4UI;
  cam_id = other.cam_id;
  outputNum = other.outputNum;
  inputNum = other.inputNum;
  for (int n = 0; n < kPins; ++n) {
    DIs[n] = other.DIs[n];
    DOs[n] = other.DOs[n];
  }
  ip_addr = other.ip_addr;
  port = other.port;
  userdata = other.userdata;
  // Copies made by a vector as it grows or is rebuilt pass here too, since the type declares no
  // move. A caller that wants the input bits copies status itself, as GetIODevice by name does.
  status = 0;
  bIsIOBOX = other.bIsIOBOX;
  dwIOBOXID = other.dwIOBOXID;
  registry = other.registry;
  return *this;
}

// Changes the record and fills order without calling a device, so the registry can run it under
// its lock and send later. On FALSE both are left as they were.
BOOL IODevInfo::PrepareOutput(int pin, bool on, OutputOrder& order) {
  if (pin < 0 || pin >= kPins) {
    QV_ASSERT_FAILF("output pin %d", pin);
    return FALSE;
  }
  // on is the wanted state, level the electrical one: switching on a normally closed pin gives
  // level false. The start time below follows on, not level.
  order.level = DOs[pin].eType == NormalClose ? !on : on;
  DOs[pin].dwStartTime = on ? GetMsCount() : 0;
  order.bIsIOBOX = bIsIOBOX;
  order.dwIOBOXID = dwIOBOXID;
  order.cam_id = cam_id;
  order.pin = pin;
  return TRUE;
}

// On a copy, the new start time stays in that copy; the registry's own record and its output log
// do not change. TRUE means the pin was in range, as SendOutput's result is not passed on.
BOOL IODevInfo::SetOutput(int pin, bool on, int /*bSync*/) {
  OutputOrder order;
  if (!PrepareOutput(pin, on, order)) return FALSE;
  if (registry != nullptr) registry->SendOutput(order);
  return TRUE;
}

// Without a camera monitor the value is 0, the old count stays and the result is still TRUE. The
// monitor is asked by slot, for boxes as for cameras.
BOOL IODevInfo::ReadInput(DWORD& value) {
  value = 0;
  ICameraControl* cams = CameraControl();
  if (cams == nullptr) return TRUE;
  inputNum = cams->GetDINum(cam_id);
  value = cams->GetDIStatus(cam_id);
  return TRUE;
}

BOOL IODevInfo::ReadOutput(DWORD& value) {
  value = 0;
  ICameraControl* cams = CameraControl();
  if (cams == nullptr) return TRUE;
  outputNum = cams->GetDONum(cam_id);
  value = cams->GetDOStatus(cam_id);
  return TRUE;
}

// ---- Loading ------------------------------------------------------------------

BOOL CIODeviceRegistry::LoadIODevice(const char* iniFilename) {
  std::unique_ptr<CIniFile> ini = OpenSettingsFile(iniFilename);
  if (!ini) return FALSE;
  // The new list is built aside without the lock and swapped in whole, so callers find either the
  // old camera records or the new ones.
  std::vector<IODevInfo> cameras;
  for (int c = 0; c < MAX_NUM_OF_IPCAM; ++c) {
    // Sections count from 1 and channels from 0: channel 0 reads "Camera01".
    const std::string section = KeyName("Camera%02d", c + 1);
    LITE_CONNECT_PARAM param;
    memset(&param, 0, sizeof(param));
    CopyCut(param.CameraName, sizeof(param.CameraName), ini->GetValue("CameraName", section), 63);
    CopyCut(param.ModelName, sizeof(param.ModelName), ini->GetValue("ModelName", section), 31);
    CopyCut(param.HostIP, sizeof(param.HostIP), ini->GetValue("HostIP", section), 127);
    param.Brand = static_cast<LITE_BRAND>(ini->GetIntValue("Brand", section, -1));
    param.Manufacturer = static_cast<LITE_MANUFACTURER>(ini->GetIntValue("Manufacturer", section, -1));
    // An explicit 0 for Brand or Manufacturer skips the channel, while a missing key reads as -1
    // and goes on to IPCamGetIOInfo.
    if (param.Brand == 0 || param.Manufacturer == 0 || param.ModelName[0] == '\0' || param.HostIP[0] == '\0') continue;
    int di = 0, dout = 0;
    // A channel without pins gets no record, so a record's place in the list is not its channel;
    // lookups compare cam_id instead.
    if (!IPCamGetIOInfo(&param, di, dout) || (di <= 0 && dout <= 0)) continue;
    IODevInfo device;
    device.cam_id = c;
    device.szName.Format("Camera %d", c + 1);
    g_InputPinEnable[c] = 0;
    g_OutputPinEnable[c] = 0;
    // For channel 2 the base is 60064: input 3 gets 60067 and, with 16 added for outputs, output 3
    // gets 60083.
    const DWORD base = static_cast<DWORD>(60000 + 32 * c);
    ReadPins(*ini, section, "Input", di, c, device.DIs, g_InputPinEnable[c], base, false);
    ReadPins(*ini, section, "Output", dout, c, device.DOs, g_OutputPinEnable[c], base + 16, false);
    device.inputNum = di;
    device.outputNum = dout;
    device.registry = this;
    cameras.push_back(device);
    g_statInfo.g_dwInputMask[c] = 0;
  }
  {
    // The replaced records move into cameras and are freed when the function ends, after the lock
    // is released.
    CQvAutoLock lock(&m_lock);
    m_devices.swap(cameras);
  }
  // The list just swapped in holds cameras only; this appends the boxes. It takes the lock itself,
  // and its result does not alter the TRUE returned here.
  LoadIOBOXDevice("iobox.ini");
  return TRUE;
}

BOOL CIODeviceRegistry::LoadIOBOXDevice(const char* iniFilename) {
  std::unique_ptr<CIniFile> ini = OpenSettingsFile(iniFilename);
  if (!ini) return FALSE;
  // All box slots, 9 to 24, drop to no pins first, so a slot whose section has gone from the file
  // does not keep its old counts.
  for (int s = 9; s < kRegistrySlots; ++s) {
    if (g_systemInfo != nullptr) {
      g_systemInfo->UpdateDINum(s, 0);
      g_systemInfo->UpdateDONum(s, 0);
    }
  }
  // Comes after the file has opened, so an unreadable file leaves the present connections running.
  m_boxes.ReleaseAllIOBOX();
  std::vector<IODevInfo> boxes;
  // The box sections the file holds, numbered from 1: a count no page
  // writes costs nothing.
  const long long count = ini->GetIntValue("IOBOXCount", "INFORMATION", 0);
  for (int n : IniSectionIndices(*ini, "IOBOX%02d", count + 1)) {
    // "IOBOX00" would give p = -1 and slot 8, which belongs to a camera channel.
    if (n < 1) continue;
    const int p = n - 1;
    const std::string section = KeyName("IOBOX%02d", n);
    // Section 17 gives p = 16 and slot 25, one past the last slot.
    if (p >= kRegistryBoxes) {
      QV_ASSERT_FAILF("I/O box section %s past the 16th", section.c_str());
      continue;
    }
    int id = ini->GetIntValue("DeviceID", section, 0);
    int port = ini->GetIntValue("Port", section, 0);
    int addressId = ini->GetIntValue("AddressID", section, 0);
    std::string name = ini->GetValue("DeviceName", section).substr(0, 127);
    std::string kindText = ini->GetValue("DeviceType", section).substr(0, 63);
    std::string address = ini->GetValue("IPAddress", section).substr(0, 63);
    if (id < 50000 || id > 59999) {
      QV_ASSERT_FAILF("I/O box %s: DeviceID %d", section.c_str(), id);
      continue;
    }
    EIOType kind;
    if (kindText == "c24") kind = EIOTRPC24;
    else if (kindText == "c26") kind = EIOTRPC26;
    else if (kindText == "c28") kind = EIOTRPC28;
    else {
      QV_ASSERT_FAILF("I/O box %s: DeviceType %s", section.c_str(), kindText.c_str());
      continue;
    }
    const DWORD boxId = static_cast<DWORD>(id);
    // The box must be added before its pin counts are asked for below, because m_boxes looks them
    // up by this id.
    m_boxes.AddIOBOX(kind, boxId, address.c_str(), port, addressId);
    // The slot follows the section number, not the count of accepted boxes: if "IOBOX02" is
    // rejected, slot 10 stays without a record and "IOBOX03" still gets 11.
    const int slot = 9 + p;
    IODevInfo device;
    device.cam_id = slot;
    device.szName.Format("IOBox %d", id);
    device.sDeviceName4UI = name;
    device.bIsIOBOX = TRUE;
    device.dwIOBOXID = boxId;
    device.inputNum = m_boxes.GetInputPinCount(boxId);
    device.outputNum = m_boxes.GetOutputPinCount(boxId);
    g_InputPinEnable[slot] = 0;
    g_OutputPinEnable[slot] = 0;
    ReadPins(*ini, section, "Input", device.inputNum, slot, device.DIs, g_InputPinEnable[slot], 0, true);
    ReadPins(*ini, section, "Output", device.outputNum, slot, device.DOs, g_OutputPinEnable[slot], 0, true);
    g_statInfo.g_dwInputMask[slot] = 0;
    if (g_systemInfo != nullptr) {
      g_systemInfo->UpdateDINum(slot, device.inputNum);
      g_systemInfo->UpdateDONum(slot, device.outputNum);
    }
    // Indexed by the box's place p, unlike the tables above, which are indexed by slot.
    g_statInfo.g_IOBOXDeviceID[p] = boxId;
    device.registry = this;
    boxes.push_back(device);
  }
  CQvAutoLock lock(&m_lock);
  // Camera records are copied as they stand at this moment, with running output start times, but
  // their status returns to 0 until the next ReadDigitalInput. Boxes follow the cameras, which
  // matters to lookups that take the first match.
  std::vector<IODevInfo> kept;
  for (const IODevInfo& d : m_devices)
    if (!d.bIsIOBOX) kept.push_back(d);
  kept.insert(kept.end(), boxes.begin(), boxes.end());
  m_devices.swap(kept);
  return TRUE;
}

// ---- Lookups --------------------------------------------------------------

void CIODeviceRegistry::GetIODevice(std::vector<IODevInfo>& option) {
  CQvAutoLock lock(&m_lock);
  option = m_devices;
}

BOOL CIODeviceRegistry::GetIODevice(const QvString& szName, IODevInfo& device) {
  CQvAutoLock lock(&m_lock);
  for (const IODevInfo& d : m_devices) {
    if (d.szName == szName) {
      device = d;
      // The assignment above has just set status to 0, so it is copied separately, still under the
      // lock.
      device.status = d.status;
      return TRUE;
    }
  }
  return FALSE;
}

DWORD CIODeviceRegistry::GetIOPinID(int iChannelIndex, int iPin, int bInput) {
  CQvAutoLock lock(&m_lock);
  for (const IODevInfo& d : m_devices) {
    if (d.cam_id != iChannelIndex) continue;
    if (iPin < 0 || iPin >= kPins) {
      QV_ASSERT_FAILF("pin %d of slot %d", iPin, iChannelIndex);
      return kUnknownPin;
    }
    // Exactly 1 selects the input; any other value, nonzero ones included, selects the output.
    return bInput == 1 ? d.DIs[iPin].dwPinID : d.DOs[iPin].dwPinID;
  }
  QV_ASSERT_FAILF("no I/O device in slot %d", iChannelIndex);
  return kUnknownPin;
}

BOOL CIODeviceRegistry::GetIOPinName(int iChannelIndex, int bIsInput, int iIOIndex, QvString& sPinName) {
  sPinName.Format(bIsInput == 1 ? "Input %d" : "Output %d", iIOIndex);
  CQvAutoLock lock(&m_lock);
  for (const IODevInfo& d : m_devices) {
    if (d.cam_id != iChannelIndex) continue;
    if (iIOIndex < 0 || iIOIndex >= kPins) {
      QV_ASSERT_FAILF("pin %d of slot %d", iIOIndex, iChannelIndex);
      return FALSE;
    }
    const QvString& name = bIsInput == 1 ? d.DIs[iIOIndex].szName4UI : d.DOs[iIOIndex].szName4UI;
    // ReadPins gives each pin it loads a display name, so the default text remains only for pins
    // it did not fill, such as those past the device's count.
    if (!name.empty()) sPinName = name;
    return TRUE;
  }
  QV_ASSERT_FAILF("no I/O device in slot %d", iChannelIndex);
  return FALSE;
}

BOOL CIODeviceRegistry::SetIODevice(const std::vector<IODevInfo>& /*devices*/) {
  QV_ASSERT_FAILF("SetIODevice is not offered");
  return FALSE;
}

BOOL CIODeviceRegistry::GetIOBOXName(DWORD dwIOBOXID, QvString& sIOBOXName) {
  CQvAutoLock lock(&m_lock);
  for (const IODevInfo& d : m_devices) {
    if (d.dwIOBOXID != dwIOBOXID) continue;
    if (d.sDeviceName4UI.empty()) sIOBOXName.Format("IOBOX %u", static_cast<unsigned>(dwIOBOXID));
    else sIOBOXName = d.sDeviceName4UI;
    return TRUE;
  }
  QV_ASSERT_FAILF("unknown I/O box %u", static_cast<unsigned>(dwIOBOXID));
  sIOBOXName.Format("IOBOX %u", static_cast<unsigned>(dwIOBOXID));
  return FALSE;
}

// Compares device names only; the pin numbers are not looked at, and an empty list gives TRUE.
BOOL CIODeviceRegistry::HasDevices(const std::vector<std::pair<QvString, int>>& outputs) {
  CQvAutoLock lock(&m_lock);
  for (const auto& p : outputs) {
    bool found = false;
    for (const IODevInfo& d : m_devices) found = found || d.szName == p.first;
    if (!found) return FALSE;
  }
  return TRUE;
}

// ---- Outputs ----------------------------------------------------------------

namespace {

// The duration timer times an output from its newest wanted "on": one the
// lane drops because its device holds it already starts the time again, and
// an "off" not yet taken is not asked for once more by the timer's next turn.
void NoteWantedOn(IOPinInfo& output, bool on) { output.dwStartTime = on ? GetMsCount() : 0; }

}  // namespace

// Sends nothing and adds nothing to the output log. An unknown device or a pin outside 0..15 is
// ignored without a report.
void CIODeviceRegistry::NoteWanted(const QvString& device, int pin, bool on) {
  CQvAutoLock lock(&m_lock);
  for (IODevInfo& d : m_devices) {
    if (d.szName != device) continue;
    if (pin >= 0 && pin < kPins) NoteWantedOn(d.DOs[pin], on);
    return;
  }
}

// device and pin are written only on a match; on FALSE they keep the caller's values.
BOOL CIODeviceRegistry::NoteWanted(DWORD pinId, bool on, QvString& device, int& pin) {
  CQvAutoLock lock(&m_lock);
  for (IODevInfo& d : m_devices) {
    for (int n = 0; n < kPins; ++n) {
      if (d.DOs[n].dwPinID != pinId) continue;
      NoteWantedOn(d.DOs[n], on);
      device = d.szName;
      pin = n;
      return TRUE;
    }
  }
  return FALSE;
}

// The level is final: PrepareOutput has already applied the pin's polarity, so it must not be
// inverted again here. Boxes are addressed by box id, cameras by slot.
BOOL CIODeviceRegistry::SendOutput(const OutputOrder& order) {
  if (order.bIsIOBOX) return m_boxes.SetOutput(order.dwIOBOXID, order.pin, order.level ? TRUE : FALSE);
  ICameraControl* cams = CameraControl();
  return cams != nullptr && cams->SetDOLevel(order.cam_id, order.pin, order.level);
}

// dwDeviceID is compared with output pin ids, not device ids: 60019 is output 3 of camera channel
// 0.
BOOL CIODeviceRegistry::SetOutput(DWORD dwDeviceID, bool bStatus) {
  OutputOrder order;
  {
    // The record changes under the lock; the level goes out after it, so a
    // reload never frees a record in use and a slow camera holds no lock.
    CQvAutoLock lock(&m_lock);
    IODevInfo* found = nullptr;
    int pin = -1;
    for (IODevInfo& d : m_devices) {
      for (int n = 0; n < kPins && found == nullptr; ++n) {
        if (d.DOs[n].dwPinID == dwDeviceID) {
          found = &d;
          pin = n;
        }
      }
      if (found) break;
    }
    if (found == nullptr || !found->PrepareOutput(pin, bStatus, order)) return FALSE;
    // Holds the wanted state, not the inverted level, and is written before sending, so a switch
    // the device does not take is in the log too.
    m_outputLog.emplace_back(dwDeviceID, bStatus);
  }
  return SendOutput(order);
}

BOOL CIODeviceRegistry::SetOutput(int cam_id, int pin, bool on) {
  return SwitchFirst([cam_id](const IODevInfo& d) { return d.cam_id == cam_id; }, pin, on);
}

BOOL CIODeviceRegistry::SetOutput(const QvString& szName, int pin, bool on) {
  return SwitchFirst([&szName](const IODevInfo& d) { return d.szName == szName; }, pin, on);
}

// match runs with the lock held, so it should do no more than look at the record it is given.
BOOL CIODeviceRegistry::SwitchFirst(const std::function<bool(const IODevInfo&)>& match, int pin, bool on) {
  OutputOrder order;
  {
    CQvAutoLock lock(&m_lock);
    IODevInfo* found = nullptr;
    for (IODevInfo& d : m_devices)
      if (found == nullptr && match(d)) found = &d;
    if (found == nullptr || !found->PrepareOutput(pin, on, order)) return FALSE;
    // Indexing by pin relies on PrepareOutput having accepted it just above, so this has to stay
    // after that check.
    m_outputLog.emplace_back(found->DOs[pin].dwPinID, on);
  }
  return SendOutput(order);
}

// ---- Inputs -------------------------------------------------------------------

void CIODeviceRegistry::ReadIOState(int* aState) {
  if (aState == nullptr) return;
  // The caller's array must hold 25 x 32 = 800 ints.
  memset(aState, 0, sizeof(int) * kRegistrySlots * 32);
  CQvAutoLock lock(&m_lock);
  for (IODevInfo& d : m_devices) {
    // AddIODevice takes records as they are, so the slot is checked before it becomes an offset.
    if (d.cam_id < 0 || d.cam_id >= kRegistrySlots) continue;
    // Slot 9 starts at 288, which puts its output 2 at 288 + 16 + 2 = 306.
    int* slot = aState + 32 * d.cam_id;
    DWORD bits = 0;
    d.ReadInput(bits);
    // ReadInput has just refreshed inputNum. The kPins bound keeps inputs out of the slot's output
    // half, which starts at 16.
    for (int n = 0; n < d.inputNum && n < kPins; ++n) slot[n] = (bits >> n) & 1;
    d.ReadOutput(bits);
    for (int n = 0; n < d.outputNum && n < kPins; ++n) slot[16 + n] = (bits >> n) & 1;
  }
}

void CIODeviceRegistry::ReadDigitalInput() {
  CQvAutoLock lock(&m_lock);
  for (IODevInfo& d : m_devices) {
    DWORD bits = 0;
    d.ReadInput(bits);
    // Stored in the list's own record as the monitor gives them, with no polarity applied;
    // InputStatus and GetIODevice by name hand them out.
    d.status = bits;
  }
}

// Asks no device: the bits are as old as the last ReadDigitalInput, and 0 before the first one or
// after a reload.
BOOL CIODeviceRegistry::InputStatus(const QvString& szName, DWORD& status) {
  CQvAutoLock lock(&m_lock);
  for (const IODevInfo& d : m_devices) {
    if (d.szName != szName) continue;
    status = d.status;
    return TRUE;
  }
  return FALSE;
}

// Set even when the rule is disabled.
void CIODeviceRegistry::ApplyInputPolarity(const QvString& module, int slot, int pin, BOOL normallyClosed) {
  QvString pinName;
  pinName.Format("Input#%d", pin);
  CQvAutoLock lock(&m_lock);
  for (IODevInfo& device : m_devices) {
    if (device.szName != module) continue;
    for (int n = 0; n < 16; ++n) {
      if (device.DIs[n].szName != pinName) continue;
      device.DIs[n].eType = normallyClosed ? NormalClose : NormalOpen;
      // Pin 3 sets or clears bit value 8. slot comes from the caller and must be the module's own,
      // because the mask and signal table are reached through it and not through the record.
      if (normallyClosed) g_statInfo.g_dwInputMask[slot].fetch_or(1u << pin);
      else g_statInfo.g_dwInputMask[slot].fetch_and(~(1u << pin));
      if (pin < 16) g_statInfo.g_IOIOSignalType[slot][pin] = normallyClosed ? NormalClose : NormalOpen;
      return;
    }
    return;  // the first device of that name only
  }
}

// ---- Test seams ---------------------------------------------------------------

void CIODeviceRegistry::AddIODevice(const IODevInfo& device) {
  CQvAutoLock lock(&m_lock);
  m_devices.push_back(device);
  // Replaces whatever registry the given record named, so later copies of it send their outputs
  // through this one.
  m_devices.back().registry = this;
}

std::vector<std::pair<DWORD, bool>> CIODeviceRegistry::GetOutputLog() {
  CQvAutoLock lock(&m_lock);
  return m_outputLog;
}
