/*
 * Answers what cameras and I/O boxes can do by reading the settings files at each call. The camera
 * queries share ForEachCameraRecord, which builds a connection record per channel and hands it to
 * a callback that asks the camera library about motion detection or pins. The box functions work
 * on tables owned by the caller: one fills the box table, one searches it, and one collects pins
 * per box.
 */
#include "record/ScheduleDevices.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Globals.h"
#include "base/IniFile.h"
#include "base/utils_files.h"
#include "core/IPCamConstLite.h"
#include "core/IPCamInfo.h"

namespace {

// Visits the camera record of every channel from camera.ini; false when
// the file cannot be located.
template <typename Visit>
bool ForEachCameraRecord(Visit visit) {
  char* path = GetIniLocation("camera.ini", INI_PERM_RO);
  if (path == nullptr) return false;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  // The limit keeps callbacks inside caller arrays of MAX_NUM_OF_IPCAM entries. Entries from count
  // upwards are not visited and keep what the caller put there.
  const int count = std::min(NUM_OF_IPCAM.load(), MAX_NUM_OF_IPCAM);
  for (int ch = 0; ch < count; ++ch) {
    char section[24];
    // Sections are numbered from 1, so channel 0 reads Camera01.
    snprintf(section, sizeof(section), "Camera%02d", ch + 1);
    LITE_CONNECT_PARAM p;
    memset(&p, 0, sizeof(p));
    const std::string model = ini.GetValue("ModelName", section);
    // The record was zeroed and the last byte is not copied over, so a model name that is too long
    // is cut but still terminated.
    strncpy(p.ModelName, model.c_str(), sizeof(p.ModelName) - 1);
    p.Brand = static_cast<LITE_BRAND>(atoi(ini.GetValue("Brand", section).c_str()));
    p.Manufacturer = static_cast<LITE_MANUFACTURER>(atoi(ini.GetValue("Manufacturer", section).c_str()));
    visit(ch, p);
  }
  return true;
}

}  // namespace

BOOL GetMDInfo(BOOL* md) {
  if (md == nullptr) return FALSE;
  return ForEachCameraRecord([&](int ch, LITE_CONNECT_PARAM& p) { md[ch] = IPCamIsSupportMD(&p); }) ? TRUE : FALSE;
}

BOOL CheckMD(int camid) {
  if (camid < 0 || camid >= NUM_OF_IPCAM.load() || !IsCameraChannel(camid)) return FALSE;
  // Starts as all FALSE because GetMDInfo fills only the configured channels.
  BOOL md[MAX_NUM_OF_IPCAM] = {FALSE};
  return GetMDInfo(md) && md[camid] ? TRUE : FALSE;
}

BOOL GetDIONum(int* diNums, int* doNums) {
  if (diNums == nullptr || doNums == nullptr) return FALSE;
  return ForEachCameraRecord([&](int ch, LITE_CONNECT_PARAM& p) {
    // Zeroed first, so a model for which the library sets no counts is reported with no pins.
    diNums[ch] = doNums[ch] = 0;
    IPCamGetIOInfo(&p, diNums[ch], doNums[ch]);
  })
             ? TRUE
             : FALSE;
}

BOOL CheckDI(int camid, int& diNum, int& doNum) {
  if (camid < 0 || camid >= NUM_OF_IPCAM.load() || !IsCameraChannel(camid)) return FALSE;
  BOOL answered = FALSE;
  // Every channel is visited but only camid is asked, so a FALSE result can mean a missing file or
  // a model without an answer.
  const bool found = ForEachCameraRecord([&](int ch, LITE_CONNECT_PARAM& p) {
    if (ch == camid) answered = IPCamGetIOInfo(&p, diNum, doNum);
  });
  return found && answered ? TRUE : FALSE;
}

BOOL GetIOBoxDIONum(int& iobox_count, IOBoxInfo* boxes) {
  if (boxes == nullptr) return FALSE;
  char* path = GetIniLocation("iobox.ini", INI_PERM_RO);
  if (path == nullptr) return FALSE;
  CIniFile ini(path, INI_MODE_RO);
  free(path);
  if (!ini.IsOpened()) return FALSE;
  // The table has kMaxIOBoxes entries whatever the file claims.
  iobox_count = std::max(0, std::min(ini.GetIntValue("IOBOXCount", "INFORMATION", 0), kMaxIOBoxes));
  // Clears the whole table, so boxes from an earlier call do not remain behind a shorter list.
  for (int i = 0; i < kMaxIOBoxes; ++i) boxes[i] = IOBoxInfo();
  for (int k = 1; k <= iobox_count; ++k) {
    char section[24];
    snprintf(section, sizeof(section), "IOBOX%02d", k);
    IOBoxInfo& box = boxes[k - 1];
    // A box without a DeviceID gets -1, which keeps it apart from the 0 of an empty entry.
    box.devno = ini.GetIntValue("DeviceID", section, -1);
    const std::string type = ini.GetValue("DeviceType", section);
    // An unknown type stays in the table with no pins, so positions still match the section
    // numbers.
    if (type == "c24") box.donum = 16;
    else if (type == "c26") box.dinum = 16;
    else if (type == "c28") box.dinum = box.donum = 4;
  }
  return TRUE;
}

int get_iobox_index(int deviceID, const IOBoxInfo* iobox_info, int box_count) {
  if (iobox_info == nullptr) return -1;
  for (int i = 0; i < std::min(box_count, kMaxIOBoxes); ++i) {
    if (iobox_info[i].devno == deviceID) return i;
  }
  return -1;
}

// The caller must zero the table before the first pin, since identifier 0 marks a free row. A pin
// given twice is stored twice.
void _add_devic_info(int (*devinfo)[kMaxIOBoxPins + 2], int iobox_count, int max_pin, int devno, int diPin) {
  if (devinfo == nullptr) return;
  max_pin = std::min(max_pin, kMaxIOBoxPins);
  int slot = -1;
  for (int i = 0; i < iobox_count && slot < 0; ++i) {
    if (devinfo[i][0] == devno) slot = i;
  }
  for (int i = 0; i < iobox_count && slot < 0; ++i) {
    if (devinfo[i][0] == 0) {
      slot = i;
      devinfo[i][0] = devno;
      devinfo[i][1] = 0;
    }
  }
  if (slot < 0 || devinfo[slot][1] >= max_pin) return;
  // Pins start at index 2: with 3 pins stored, the new one goes to index 5 and the count becomes
  // 4.
  devinfo[slot][2 + devinfo[slot][1]++] = diPin;
}
