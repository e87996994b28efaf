// STAND-IN: the point-of-sale video tagger until the point-of-sale text tagging is built.
//
// What the live server uses of a tagger: the device's settings record, and,
// for the text sessions, a connection to a
// point-of-sale serial box whose raw text is handed to a callback, and a
// one-off connection test. This stand-in knows the box kinds "KTX-R47" and
// "KTX-R47_A" and, for both, connects to the box's address and port over
// TCP and relays every chunk it reads; any other kind makes no receiver.
//
// Threads: a tagger is used by one owner thread; its receiver thread calls
// the raw-text callback. VideoTagger_Release stops the receiver before it
// returns, so no callback runs afterwards.
#pragma once

#include <vector>

#include "base/QvString_linux.h"
#include "base/Types.h"

// One camera whose video a POS device's text belongs to, with the overlay
// rectangle in the viewer's coordinates (bUseDefault: the viewer's own).
struct ECamera_Association {
  DWORD CameraId = 0;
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

typedef void (*PosRawDataCallback)(unsigned char* data, int dataLen, void* context);

class IVideoTagger {
 public:
  virtual ~IVideoTagger() = default;
  virtual EPOS_Setting* GetSetting() { return &m_Setting; }
  // Connects to the box; with bSync waits (polling every 100 ms, at most
  // the box wait) until connected. 1 when connected (at once without
  // bSync), else 0 after disconnecting; 0 for an unknown box kind.
  virtual int PosConnect(PosRawDataCallback callback, void* context, BOOL bSync) = 0;
  // 1 when a connection to the box can be made, else 0 (also for an
  // unknown kind).
  virtual int TestConnection() = 0;

  EPOS_Setting m_Setting;
};

// A new tagger; the callbacks and the index are not used by the stand-in.
IVideoTagger* VideoTagger_Create(void* displayCallback, void* streamCallback, void* context, int posIndex);
// Stops the receiver and deletes the tagger; nothing for null.
void VideoTagger_Release(IVideoTagger* tagger);
// The longest synchronous wait for a box (5000 ms unless changed; for tests).
void VideoTagger_SetBoxWaitMs(DWORD ms);
