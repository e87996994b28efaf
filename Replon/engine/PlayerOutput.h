// IPlayerOutput: what the engine's tick draws into, on the engine thread.
// Each display slot has one waiting picture, a newer one replacing it
// unshown; the display turn shows what waits. The window's renderer is the
// engine's own output (CRendererOutput); a test may hand the engine another.
#pragma once

#include "base/Types.h"
#include "clientkit/net/DecodedPicture.h"

namespace replon {

class IPlayerOutput {
 public:
  virtual ~IPlayerOutput() = default;
  // False while there is nothing to draw on: a turn then is not taken.
  virtual bool IsInitialised() const = 0;
  // The slot's next picture, copied: the bytes may go once it returns.
  virtual void QueueFrame(int slot, const BYTE* picture, int length, BOOL paddedRows) = 0;
  // The decoder's frame as the slot's next picture, held until a later one shows.
  virtual void QueueFrame(int slot, const clientkit::CDecodedPicture& picture) = 0;
  // The display turn: takes what waits, then draws and presents.
  virtual void Render(BOOL waitVerticalBlank) = 0;
};

}  // namespace replon
