// What every writer of a record file shares (layout in RecordFormat.h): the
// tail a close writes and the copy of a run of a file's packets into
// another, as the recorder's close and repair and the playback client's
// backup cut write them. One tail and one copy for all, so that a rule
// mended in one holds for every file written.
//
// No state: any thread may call these.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <vector>

#include "base/QvMD5.h"
#include "base/Types.h"
#include "formats/RecordFileReader.h"
#include "formats/RecordFormat.h"

// The tail bytes for the digest over every byte before them: the digest,
// status and camera-id blocks, then the I-frame index (none when empty).
// ctx is consumed.
// Empty when the tail cannot be built.
std::vector<BYTE> BuildRecordTail(qv::MD5_CTX* ctx, DWORD status, DWORD cameraId, const std::vector<IFrameInfo>& index);

// Where a copy's bytes go, one piece at a time: the stream header, then
// each packet whole. False stops the copy.
using RecordBytesSink = std::function<bool(const BYTE* data, size_t size)>;

// Copies the stream header of scan and its packets [first, last), read from
// in (the scanned file), to put in file order; placed receives those
// packets at their offsets in the copy, for its index. False when a read or
// a put fails.
bool CopyRecordPackets(FILE* in, const RecordFileScan& scan, size_t first, size_t last, const RecordBytesSink& put,
                       RecordFileScan& placed);
