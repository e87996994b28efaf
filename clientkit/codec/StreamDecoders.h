// The factory of live-session decoders: the codec layer's decoders behind
// the sessions' decoder interface (net/StreamDecoder.h).
#pragma once

#include "clientkit/net/StreamDecoder.h"

namespace clientkit {

// CQvDecoder, CQvMJPGDecoder or CVivoDecoder by kind.
IStreamDecoder* NewStreamDecoder(StreamDecoderKind kind, void* owner);

}  // namespace clientkit
