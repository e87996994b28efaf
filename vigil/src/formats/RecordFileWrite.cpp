#include "formats/RecordFileWrite.h"

#include "formats/QvFileTail.h"

std::vector<BYTE> BuildRecordTail(qv::MD5_CTX* ctx, DWORD status, DWORD cameraId,
                                  const std::vector<IFrameInfo>& index) {
  CQvFileTail tail;
  QvFileTail_Encryption digest;
  QvFileTail_Status st;
  st.dwStatus = status;
  QvFileTail_CameraID cam;
  cam.dwCamID = cameraId;
  const bool ok = tail.Push(&digest, sizeof(digest)) && tail.Push(&st, sizeof(st)) && tail.Push(&cam, sizeof(cam)) &&
                  (index.empty() || tail.PushIFrameInfo(index)) && tail.Encrypt(ctx);
  if (!ok) return {};
  return std::vector<BYTE>(tail.GetBuf(), tail.GetBuf() + tail.GetLen());
}

bool CopyRecordPackets(FILE* in, const RecordFileScan& scan, size_t first, size_t last, const RecordBytesSink& put,
                       RecordFileScan& placed) {
  placed.packets.clear();
  if (in == nullptr || last > scan.packets.size() || !put(scan.header, kRecordHeaderSize)) return false;
  std::vector<BYTE> bytes;
  DWORD at = kRecordHeaderSize;
  for (size_t i = first; i < last; ++i) {
    RecordPacketInfo p = scan.packets[i];
    if (!ReadRecordPacket(in, p, bytes) || !put(bytes.data(), bytes.size())) return false;
    p.pos = at;
    at += static_cast<DWORD>(bytes.size());
    placed.packets.push_back(p);
  }
  return true;
}
