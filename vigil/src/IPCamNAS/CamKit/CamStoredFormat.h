// The video format a channel's record stores ("cameraparam.ini"), as the
// families that stream what the recorder was set to read it on connect.
//
// Reads and writes the channel's file; any thread, one channel's connect at
// a time.
#pragma once

#include "core/IPCamConstLite.h"

// The stored format of the channel named by record, reading what wanted
// names. A channel with nothing stored gets fallback, size and quality "0"
// and audio on when the model has audio, written to its file, and fallback
// is the answer.
eCompressType CamStoredFormat(const LITE_CONNECT_PARAM& record, CAMERA_PARAM_INI wanted, eCompressType fallback,
                              bool modelHasAudio);
