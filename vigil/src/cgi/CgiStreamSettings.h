// The per-channel sub-stream ("dualstreaming.ini") and lens
// ("lenssetting.ini") switches that a camera change resets.
#pragma once

#include "base/Types.h"

// "Enable" of the channel's section ("Camera%02d", ch + 1) in
// "dualstreaming.ini" set to enabled, the file saved and marked for the
// flash backup, "SSUPDATED" (type ch + 1) sent when the daemon's queue
// exists. FALSE, nothing changed, for a channel outside 0 to
// NUM_OF_IPCAM - 1 or a file that does not open.
BOOL Set2ndStreamSetting(int channel_index, int enabled);

// The channel's sub-stream switched off ("Enable" 0).
BOOL Clear2ndStreamSetting(int channel_index);
// The channel's lens settings back to none ("Enable" 0, "CameraPosition"
// "Wall").
BOOL ClearLensSetting(int channel_index);
