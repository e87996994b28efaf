// The Panasonic family's information module, so far the lookups other
// subsystems call: the model groups the video-settings page asks about and
// the trimming of model names that Panasonic cameras report in camera search.
//
// The family is dormant: no shipped registry row names it.
//
// Stateless; any thread.
#pragma once

#include "core/IPCamConstLite.h"

// 1 when the record's ModelName is exactly (case-sensitive) one of the 19
// models with a settable bit rate (they also take a frame rate); else 0,
// also for a null record.
int PanasonicSupportBitRateModel(const LITE_CONNECT_PARAM* connParam);
// 1 for the six H.264 models (exact name); else 0.
int PanasonicSupportH264Model(const LITE_CONNECT_PARAM* connParam);

// Trims a reported model name in place: a text of more than 31 characters
// stays as it is; otherwise trailing blanks go, then one final "A", or, when
// the name does not end with "A", a final "CN" (names longer than 2). Null
// is left alone.
void PanasonicNormalizeModelName(char* ModelName);
