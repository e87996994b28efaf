// The engine's encoder factory (CH264Player::SetEncoderFactory).
#pragma once

#include <memory>

#include "Replon/engine/VideoEnc.h"

namespace replon {

std::unique_ptr<IVideoEnc> CreateVideoEncoder(VideoEncKind kind);

}  // namespace replon
