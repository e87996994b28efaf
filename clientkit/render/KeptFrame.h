// KeepFrame: a window's own copy of a presented frame. The render target
// draws its next turn into the memory it presented, so the window must copy;
// the copy goes into the memory of the frame kept before when nobody else
// shares that one and it has the same shape, so a steady stream of frames
// costs no new block a frame. The caller holds whatever lock guards kept.
#pragma once

#include <QImage>

namespace clientkit {

void KeepFrame(QImage& kept, const QImage& frame);

}  // namespace clientkit
