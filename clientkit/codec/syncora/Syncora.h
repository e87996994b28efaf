// The audio/video synchroniser library of the camera maker's streams: an
// instance, decoder channels, and a video and an audio decode per packet.
// Ours decodes by what the payload holds (best effort): H.264, MPEG-4 or
// JPEG pictures into YV12; AAC (ADTS) or G.711 mu-law audio into 16-bit PCM.
// Results: 0 or more on success, negative on failure.
#pragma once

#include <cstdint>

#include "base/Types.h"

namespace clientkit {

typedef void* SYNCORA_HANDLE;
typedef int (*SyncoraCallback4)(void*, void*, void*, void*);
typedef int (*SyncoraCallback2)(void*, void*);

// The input record (116 bytes on the original platform; addresses are
// pointer-sized here).
struct SyncoraInput {
  const BYTE* data;  // the packet data; the bitstream starts offset bytes in
  DWORD offset;
  DWORD bitstreamSize;
  DWORD streamType;
  DWORD frameNumber;
  DWORD notKey;  // 1 unless an I-frame or audio
  DWORD firstUnitSecond;
  DWORD firstUnitMilliSecond;
  DWORD reserved8;
  DWORD audioSamplingFreq;
  BYTE audioChannels;
  BYTE reserved41[3];
  DWORD reserved11[15];
  DWORD one;  // word 26: 1
  DWORD reserved27[2];
};

// Video: width, height out; buffer size and address in.
struct SyncoraVideoOutput {
  DWORD width;
  DWORD height;
  DWORD bufferSize;
  DWORD reserved3;
  BYTE* buffer;
  DWORD reserved[10];
};

// Audio: buffer size and address in; channels and sampling rate out.
struct SyncoraAudioOutput {
  DWORD reserved0;
  DWORD bufferSize;
  BYTE* buffer;
  DWORD reserved3[11];
  DWORD samplingFreq;  // word 14
  BYTE reserved15[1];
  BYTE channels;  // byte 60 on the original platform
  BYTE reserved61[2];
};

// Word 2: the decoded byte count (audio).
struct SyncoraStatus {
  DWORD reserved0;
  DWORD reserved1;
  DWORD bytes;
  DWORD reserved[5];
};

int Syncora_Initial(SYNCORA_HANDLE* instance, SyncoraCallback4 first, SyncoraCallback2 second, int a, int b, int c,
                    DWORD version, int d);
int Syncora_CreateDecoderChannel(SYNCORA_HANDLE instance, SYNCORA_HANDLE* channel, const DWORD options[4]);
int Syncora_DeleteDecoderChannel(SYNCORA_HANDLE instance, SYNCORA_HANDLE* channel);
int Syncora_Release(SYNCORA_HANDLE* instance);
int Syncora_DecodeVideo(SYNCORA_HANDLE channel, const SyncoraInput* in, SyncoraVideoOutput* out, SyncoraStatus* status);
int Syncora_DecodeAudio(SYNCORA_HANDLE channel, const SyncoraInput* in, SyncoraAudioOutput* out, SyncoraStatus* status);

}  // namespace clientkit
