// What a live session needs of its decoder, and how it gets one: the
// decoders live in a layer above this one (codec), which hands a factory
// to whoever builds sessions (the live engine, the POS preview).
#pragma once

#include <vector>

#include "base/Types.h"
#include "clientkit/net/DecodedPicture.h"

namespace clientkit {

enum class StreamDecoderKind { kQv, kMJPG, kVivo };

// owner, bytes, byte count, the 16 words of the frame record (0 kind: 1
// video, 0 audio; 2 width; 3 height or bits; 6 presentation time),
// channels, sample rate, context. On the decoder's thread.
typedef void (*StreamDecodeCallBack)(void* owner, BYTE* data, int size, const DWORD* info, int channels, int sampleRate,
                                     void* context);

// owner, a video picture handed over without a copy (the callee may keep
// copies of it), the 16 words of its frame record, context. On the
// decoder's thread.
typedef void (*StreamPictureCallBack)(void* owner, const CDecodedPicture& picture, const DWORD* info, void* context);

class IStreamDecoder {
 public:
  virtual ~IStreamDecoder() = default;
  virtual BOOL Open(const BYTE* header, int headerLength) = 0;
  virtual BOOL Start() = 0;
  virtual BOOL Stop() = 0;
  virtual BOOL Close() = 0;
  virtual BOOL SetOption(const char* name, int value) = 0;
  virtual BOOL SetCallBack(StreamDecodeCallBack callback, void* context) = 0;
  // Video pictures the decoder can hand over uncopied go to callback in
  // place of the video part of the other callback. FALSE: it cannot.
  virtual BOOL SetPictureCallBack(StreamPictureCallBack, void*) { return FALSE; }
  virtual BOOL GetVideoSize(int* width, int* height) = 0;
  // result: ms since the previous frame, key flag, packet count.
  virtual void ParseFrameHeader(const BYTE* frame, DWORD result[3]) = 0;
  virtual void GetQueueCount(int* audio, int* video) = 0;
  virtual BOOL InputData(const BYTE* data, int length, int key, const std::vector<DWORD>& times) = 0;
};

// A new decoder of kind whose callbacks carry owner; null when none can be made.
typedef IStreamDecoder* (*StreamDecoderFactory)(StreamDecoderKind kind, void* owner);

}  // namespace clientkit
