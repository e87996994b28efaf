/*
 * Wraps a codec-layer decoder in an adapter so that a session can drive it through the
 * IStreamDecoder interface. NewStreamDecoder picks the decoder by kind and hands it to the
 * adapter, which passes the control calls straight on. Decoded data comes back the other way: the
 * decoder calls a static trampoline with the adapter as its context, and the trampoline calls the
 * session's callback with the session's own context.
 */
#include "clientkit/codec/StreamDecoders.h"

#include <memory>

#include "clientkit/codec/QvDecoder.h"
#include "clientkit/codec/QvMJPGDecoder.h"
#include "clientkit/codec/VivoDecoder.h"

namespace clientkit {

namespace {

class CStreamDecoderAdapter : public IStreamDecoder {
 public:
  // Takes ownership: the decoder is deleted with the adapter.
  explicit CStreamDecoderAdapter(CAVDecoder* decoder) : m_dec(decoder) {}
  BOOL Open(const BYTE* header, int headerLength) override { return m_dec->Open(header, headerLength); }
  BOOL Start() override { return m_dec->Start(); }
  BOOL Stop() override { return m_dec->Stop(); }
  BOOL Close() override { return m_dec->Close(); }
  BOOL SetOption(const char* name, int value) override { return m_dec->SetOption(name, value); }
  BOOL SetCallBack(StreamDecodeCallBack callback, void* context) override {
    // Stored before the trampoline is registered, so a call arriving at once already finds the
    // session's callback and context.
    m_callback = callback;
    m_context = context;
    return m_dec->SetCallBack(&CStreamDecoderAdapter::Trampoline, this);
  }
  BOOL SetPictureCallBack(StreamPictureCallBack callback, void* context) override {
    m_pictureCallback = callback;
    m_pictureContext = context;
    // Without a session callback the decoder is given null, not the trampoline, so it does not
    // take the adapter for a receiver of pictures.
    return m_dec->SetPictureCallBack(callback != nullptr ? &CStreamDecoderAdapter::PictureTrampoline : nullptr, this);
  }
  BOOL GetVideoSize(int* width, int* height) override { return m_dec->GetVideoSize(width, height); }
  void ParseFrameHeader(const BYTE* frame, DWORD result[3]) override { m_dec->ParseFrameHeader(frame, result); }
  void GetQueueCount(int* audio, int* video) override { m_dec->GetQueueCount(audio, video); }
  BOOL InputData(const BYTE* data, int length, int key, const std::vector<DWORD>& times) override {
    return m_dec->InputData(data, length, key, times);
  }

 private:
  static void Trampoline(void* owner, BYTE* data, int size, AVFrameInfo* info, int channels, int rate, void* ctx) {
    auto* self = static_cast<CStreamDecoderAdapter*>(ctx);
    if (self->m_callback != nullptr) self->m_callback(owner, data, size, info->word, channels, rate, self->m_context);
  }

  static void PictureTrampoline(void* owner, const CDecodedPicture& picture, AVFrameInfo* info, void* ctx) {
    auto* self = static_cast<CStreamDecoderAdapter*>(ctx);
    if (self->m_pictureCallback != nullptr) self->m_pictureCallback(owner, picture, info->word, self->m_pictureContext);
  }

  std::unique_ptr<CAVDecoder> m_dec;
  StreamDecodeCallBack m_callback = nullptr;
  void* m_context = nullptr;
  StreamPictureCallBack m_pictureCallback = nullptr;
  void* m_pictureContext = nullptr;
};

}  // namespace

// The caller owns the result; a value outside the listed kinds gives null.
IStreamDecoder* NewStreamDecoder(StreamDecoderKind kind, void* owner) {
  switch (kind) {
    case StreamDecoderKind::kQv: return new CStreamDecoderAdapter(new CQvDecoder(owner));
    case StreamDecoderKind::kMJPG: return new CStreamDecoderAdapter(new CQvMJPGDecoder(owner));
    case StreamDecoderKind::kVivo: return new CStreamDecoderAdapter(new CVivoDecoder(owner));
  }
  return nullptr;
}

}  // namespace clientkit
