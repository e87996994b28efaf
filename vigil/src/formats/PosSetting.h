// The settings of a point-of-sale device (EPOS_Setting) with the cameras its
// text belongs to (ECamera_Association), and the settings file of all
// devices, "PosSetup.xml" in the POS folder of the recording disk.
//
// The file: root "PosSetup", server elements "Server%05d" (ServerIP,
// ServerType, ServerVersion, PosInfo), devices "Pos%05d" named by their
// position in the written list, each with its twenty values and an
// "Association" of "Camera%05d" elements. Numbers and flags are written
// "%u" and read with atol, so a flag of 2 survives a round trip.
//
// CQvPosSettingXML reads and writes a plain list of records; the device
// list (VideoTaggerContainer.h) reads into its device objects through the
// same document walk (PosSetupReader below).
//
// Threads: the records are plain values. Reads and writes of one file are
// not locked against each other; callers use one thread at a time.
#pragma once

#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"

class CXmlUtil;

// One camera of a device; the rectangle is the viewer's, stored and passed on.
struct ECamera_Association {
  DWORD CameraId = 0;  // its remainder by 10000 is the camera's number
  BOOL bUseDefault = TRUE;
  DWORD left = 0;
  DWORD top = 0;
  DWORD right = 0;
  DWORD bottom = 0;
  void Reset() { *this = ECamera_Association(); }
};

// The settings of one POS device; construction gives the reset values.
// Status "Deleted" marks a removed device.
struct EPOS_Setting {
  std::vector<ECamera_Association> vAssociation;
  DWORD PosId = 0;
  QvString Status = "OK";
  QvString Name;
  QvString IP;
  DWORD Port = 4000;
  BOOL bActive = FALSE;
  BOOL bShowOSD = TRUE;
  BOOL bDisplayTimeout = FALSE;
  DWORD DisplayTimeout = 10;
  BOOL bRecord = TRUE;
  DWORD ScrollDelayTime = 1;
  QvString TagFilterName = "Default";
  QvString SerialBoxType = "KTX-R47";
  QvString Baudrate = "9600";
  QvString DataBits = "8";
  QvString Parity = "None";
  QvString StopBits = "1";
  QvString DataSourceType = "SerialBox";
  QvString FlowControl = "None";
  QvString FIFOStatus = "Enable";
  void Reset() { *this = EPOS_Setting(); }
};

// The name of the settings file in the POS folder.
constexpr const char* POS_SETUP_FILE = "PosSetup.xml";

class CQvPosSettingXML {
 public:
  // Reads the POS folder's "PosSetup.xml" (created empty when missing) into
  // vPosSetting and the last server element's values. A "Pos%05d" index
  // without its element leaves a record of reset values. TRUE also when the
  // document does not parse (nothing changed); FALSE without a POS folder.
  static BOOL GetPosSettingFromXML(std::vector<EPOS_Setting>& vPosSetting, QvString& sServerIP, QvString& sServerType,
                                   QvString& sServerVersion);
  // Writes the list as a whole "PosSetup.xml" to sXmlFile, or to the POS
  // folder's file when it is null (nothing without a POS folder).
  static void FlushPosSettingToXML(std::vector<EPOS_Setting> vPosSetting, const char* sXmlFile);
};

// The shared writer: removes the file at path and writes the devices in
// order (the server values are always the constants).
void WritePosSetupFile(const char* path, const std::vector<const EPOS_Setting*>& devices);

// The shared document walk of both readers.
class PosSetupReader {
 public:
  virtual ~PosSetupReader() = default;
  // Loads path and walks it: FALSE when a child count fails (an assertion
  // line; what was read stays), TRUE otherwise, also for a document that
  // does not load (then nothing is called).
  BOOL Read(const char* path);

 protected:
  // The document loaded: the targets are emptied.
  virtual void Clear() = 0;
  virtual void ServerValues(const QvString& ip, const QvString& type, const QvString& version) = 0;
  // A "PosInfo" opened and counted.
  virtual void PosInfoOpened() {}
  // Device j of a "PosInfo": the record to read into, or null to skip it.
  // exists tells whether its element is there.
  virtual EPOS_Setting* BeginDevice(bool exists) = 0;
  // After the device's values and cameras were read; complete is false when
  // the walk stops inside it.
  virtual void EndDevice(bool complete) = 0;

 private:
  // FALSE when the association count failed.
  BOOL ReadDevice(CXmlUtil& xml, EPOS_Setting& s);
};
