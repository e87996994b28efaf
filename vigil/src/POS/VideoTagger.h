// STAND-IN: the point-of-sale video tagger until the point-of-sale text tagging is built.
//
// What the live server's text sessions use of a tagger: a connection to a
// point-of-sale serial box whose raw text is handed to a callback, and a
// one-off connection test. This stand-in knows the box kinds "KTX-R47" and
// "KTX-R47_A" and, for both, connects to the box's address and port over
// TCP and relays every chunk it reads; any other kind makes no receiver.
//
// Threads: a tagger is used by one owner thread; its receiver thread calls
// the raw-text callback. VideoTagger_Release stops the receiver before it
// returns, so no callback runs afterwards.
#pragma once

#include "base/QvString_linux.h"
#include "base/Types.h"

// The settings of one POS device that the stand-in reads.
struct EPOS_Setting {
  QvString IP;
  DWORD Port = 0;
  QvString SerialBoxType;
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
