// CHuntAudioReceiver reads a Hunt camera's audio stream ("HTAD" frames, or
// "3297" data frames whose type 0, the stream description, is dropped) and
// hands every audio frame to the frame callback with the audio flag set.
// CHuntMDReceiver reads the video stream for its motion marks only and
// reports each data frame's state (1 for a mark, 0 for any other), without
// hold time; the driver takes motion from its video receiver instead.
//
// Threads: Connect/Disconnect on the owner's thread; callbacks on the
// receiver's thread. After a failure a receiver waits to be disconnected.
#pragma once

#include <atomic>

#include "IPCamNAS/Hunt/HuntStream.h"
#include "core/DataCallback.h"

class CHuntAudioReceiver : public CHuntStreamReceiver {
 public:
  CHuntAudioReceiver();
  ~CHuntAudioReceiver() override;

  // multiAudio: ask for the channel's own audio instead of audio 0.
  BOOL Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel, long bufferSize,
               BOOL multiAudio, fnDataCallback fn, LPVOID context);

 protected:
  void RunStream() override;

 private:
  BOOL m_bSupportMultiAudio;
  std::atomic<fnDataCallback> m_fn;
  std::atomic<LPVOID> m_context;
};

class CHuntMDReceiver : public CHuntStreamReceiver {
 public:
  CHuntMDReceiver();
  ~CHuntMDReceiver() override;

  BOOL Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel,
               eCompressType compressType, fnMotionCallback fn, long id);

 protected:
  void RunStream() override;

 private:
  std::atomic<fnMotionCallback> m_fn;
  std::atomic<long> m_ID;
};
