// The frame path's two receivers, which sit above core: the live server
// (its packet pools) and the record store. The frame path (DataCallback.h)
// hands every finished packet to the live side first, then to the store;
// the live side copies a main-stream packet once into a shared block and
// gives it back, and the store holds that block, not a copy of its own;
// the daemon's start-up registers both, and while either is missing the
// main stream's packets are dropped (sub-stream packets need only the live
// side).
//
// Threads: the registration is read on every receiver thread; set it before
// the cameras deliver (the daemon's start-up, a test's set-up) and remove it
// only once they stopped. The methods run on receiver threads holding the
// camera's data lock (see DataCallback.h for the lock order); they must not
// wait on a disk or a peer, since the receiver's socket waits with them.
#pragma once

#include <memory>
#include <vector>

#include "base/Types.h"
#include "core/IPCamConstLite.h"

// One packet's bytes, its packet header then its payload, copied once on
// the frame path and then only shared: whoever holds it reads, none writes.
typedef std::shared_ptr<const std::vector<BYTE>> PacketBytes;

// The live server's side.
class ILivePacketSink {
 public:
  virtual ~ILivePacketSink() = default;
  // The camera's stream header for the main-stream pool.
  virtual void PutLiveHeader(long ch, BYTE* header, int length) = 0;
  // One packet (header bytes, then payload) for the pool of source.
  virtual void PutLivePacket(eLiveSourceType source, long ch, BYTE* header, int headerLength, BYTE* payload,
                             int payloadLength, BOOL isAudio, RECORDING_STATUS status) = 0;
  // The same for a main-stream packet the store takes too: the packet's
  // bytes as one shared block, made whether the pool keeps them or not, for
  // the store to hold in place of a copy of its own. By default
  // PutLivePacket, and no block (the store then copies).
  virtual PacketBytes PutSharedLivePacket(long ch, BYTE* header, int headerLength, BYTE* payload, int payloadLength,
                                          BOOL isAudio, RECORDING_STATUS status) {
    PutLivePacket(kLiveSourceOriginal, ch, header, headerLength, payload, payloadLength, isAudio, status);
    return nullptr;
  }
};

// The record store's side.
class IRecordPacketSink {
 public:
  virtual ~IRecordPacketSink() = default;
  virtual void SetFileHeader(DWORD channel_index, BYTE* pFileHeader, int headerLen) = 0;
  // dwTime: the packet's time on the GetMsCount clock (PacketReadyCallback).
  virtual BOOL HandlePacket(long channel_index, BYTE* pHeader, int headerLen, BYTE* pBuffer, int bufferLen,
                            PacketType packet_type, BOOL isAudio, DWORD dwTime) = 0;
  // The same for a packet already in a shared block (headerLen bytes of
  // packet header, then the payload): a store that keeps it keeps the
  // block. By default, HandlePacket on the block's bytes.
  virtual BOOL HandleSharedPacket(long channel_index, const PacketBytes& bytes, int headerLen, PacketType packet_type,
                                  BOOL isAudio, DWORD dwTime) {
    if (!bytes || headerLen < 0 || static_cast<size_t>(headerLen) > bytes->size()) return FALSE;
    BYTE* data = const_cast<BYTE*>(bytes->data());
    return HandlePacket(channel_index, data, headerLen, data + headerLen, static_cast<int>(bytes->size()) - headerLen,
                        packet_type, isAudio, dwTime);
  }
};

// Registers the receivers (null removes one).
void SetFrameSinks(ILivePacketSink* live, IRecordPacketSink* store);
ILivePacketSink* LivePacketSink();
IRecordPacketSink* RecordPacketSink();
