#include "clientkit/codec/syncora/Syncora.h"

#include <cstring>
#include <memory>

#include "clientkit/codec/lav/LavVideo.h"
#include "clientkit/codec/qvaudio/QvAudioCodec.h"
#include "formats/PacketType.h"

namespace clientkit {

namespace {

struct Instance {
  int channels = 0;
};

struct Channel {
  lav::CLavVideo video;
  CAudioDecoderBase* audio = nullptr;
  bool aac = false;
  ~Channel() {
    if (audio != nullptr) audio->Release();
  }
};

bool IsAdts(const BYTE* p, DWORD n) { return n >= 7 && p[0] == 0xFF && (p[1] & 0xF6) == 0xF0; }

}  // namespace

int Syncora_Initial(SYNCORA_HANDLE* instance, SyncoraCallback4, SyncoraCallback2, int, int, int, DWORD, int) {
  if (instance == nullptr) return -1;
  *instance = new Instance;
  return 0;
}

int Syncora_CreateDecoderChannel(SYNCORA_HANDLE instance, SYNCORA_HANDLE* channel, const DWORD*) {
  if (instance == nullptr || channel == nullptr) return -1;
  ++static_cast<Instance*>(instance)->channels;
  *channel = new Channel;
  return 0;
}

int Syncora_DeleteDecoderChannel(SYNCORA_HANDLE instance, SYNCORA_HANDLE* channel) {
  if (instance == nullptr || channel == nullptr || *channel == nullptr) return -1;
  delete static_cast<Channel*>(*channel);
  *channel = nullptr;
  --static_cast<Instance*>(instance)->channels;
  return 0;
}

int Syncora_Release(SYNCORA_HANDLE* instance) {
  if (instance == nullptr || *instance == nullptr) return -1;
  delete static_cast<Instance*>(*instance);
  *instance = nullptr;
  return 0;
}

int Syncora_DecodeVideo(SYNCORA_HANDLE channel, const SyncoraInput* in, SyncoraVideoOutput* out, SyncoraStatus*) {
  if (channel == nullptr || in == nullptr || out == nullptr || in->data == nullptr) return -1;
  auto* c = static_cast<Channel*>(channel);
  const int n = static_cast<int>(in->bitstreamSize);
  const BYTE* bits = in->data + in->offset;
  const lav::VideoCodec kind = lav::ProbePayload(bits, n);
  if (kind != lav::VideoCodec::kNone && kind != c->video.Codec() && !c->video.Open(kind)) return -2;
  if (!c->video.IsOpen()) return -3;
  int w = 0, h = 0;
  if (c->video.Decode(bits, n, in->notKey == 0, out->buffer, static_cast<int>(out->bufferSize), &w, &h) !=
      lav::kDecoded)
    return -4;
  out->width = static_cast<DWORD>(w);
  out->height = static_cast<DWORD>(h);
  return 0;
}

int Syncora_DecodeAudio(SYNCORA_HANDLE channel, const SyncoraInput* in, SyncoraAudioOutput* out,
                        SyncoraStatus* status) {
  if (channel == nullptr || in == nullptr || out == nullptr || status == nullptr || in->data == nullptr) return -1;
  auto* c = static_cast<Channel*>(channel);
  const BYTE* bits = in->data + in->offset;
  const bool aac = IsAdts(bits, in->bitstreamSize);
  const int channels = in->audioChannels > 0 ? in->audioChannels : 1;
  const int rate = in->audioSamplingFreq > 0 ? static_cast<int>(in->audioSamplingFreq) : 8000;
  if (c->audio == nullptr || aac != c->aac) {
    if (c->audio != nullptr) c->audio->Release();
    c->aac = aac;
    c->audio = CreateAudioDecoder(aac ? kAudioCodecAac : kAudioCodecMulaw);
    if (c->audio == nullptr || !c->audio->Initialize(channels, 16, rate)) return -2;
  }
  int size = static_cast<int>(out->bufferSize);
  if (!c->audio->Decode(bits, static_cast<int>(in->bitstreamSize), out->buffer, &size)) return -3;
  status->bytes = static_cast<DWORD>(size);
  out->channels = static_cast<BYTE>(channels);
  out->samplingFreq = static_cast<DWORD>(rate);
  return 0;
}

}  // namespace clientkit
