#include "IPCamNAS/Samsung5/SVNPDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/QvAssert.h"

namespace {

// The most talk payload one packet carries.
constexpr int kTalkPayload = kSvnpTalkPacketSize - kSvnpTalkHeaderSize;
constexpr int kTalkWarnAbove = 1000;

// Copies text into a field of size bytes; false when it does not fit.
bool Fits(const char* text, size_t size) { return text != nullptr && strnlen(text, size) < size; }

}  // namespace

CSVNPDevice::CSVNPDevice() : m_Buffer(new BYTE[kBufferSize]()) {}

void CSVNPDevice::TransSVNPHeaderToArray(BYTE* out, const SVNP_PACKET& packet) {
  const SVNP_HEADER& h = packet.stHeader;
  out[0] = h.majorversion;
  out[1] = h.minorversion;
  out[2] = h.object_type;
  SvnpPut16(out + 3, h.model_ID);
  memcpy(out + 5, h.Object_ID, kSvnpObjectIdSize);
  SvnpPut16(out + 15, h.device_session_ID);
  SvnpPut16(out + 17, h.sequence);
  out[19] = h.direction;
  out[20] = h.command_ID;
  out[21] = h.command_sub;
  out[22] = h.command_type;
  SvnpPut32(out + 23, h.length);
  out[27] = static_cast<BYTE>(((h.is_encrypted & 1) << 7) | (h.reserverd1 & 0x7F));
  SvnpPut32(out + 28, h.v_sequence);
  SvnpPut32(out + 32, h.v_requestor);
  out[36] = h.ConnPairID;
  out[37] = h.ProtocolRevisionID;
  SvnpPut16(out + 38, h.rescode);
  SvnpPut16(out + 40, h.headerCRC);
}

void CSVNPDevice::TransSVNPHeaderFromArray(const BYTE* in, SVNP_PACKET& packet) {
  SVNP_HEADER& h = packet.stHeader;
  h.majorversion = in[0];
  h.minorversion = in[1];
  h.object_type = in[2];
  h.model_ID = SvnpGet16(in + 3);
  memcpy(h.Object_ID, in + 5, kSvnpObjectIdSize);
  h.device_session_ID = SvnpGet16(in + 15);
  h.sequence = SvnpGet16(in + 17);
  h.direction = in[19];
  h.command_ID = in[20];
  h.command_sub = in[21];
  h.command_type = in[22];
  h.length = SvnpGet32(in + 23);
  h.is_encrypted = static_cast<uint8_t>(in[27] >> 7);
  h.reserverd1 = static_cast<uint8_t>(in[27] & 0x7F);
  h.v_sequence = SvnpGet32(in + 28);
  h.v_requestor = SvnpGet32(in + 32);
  h.ConnPairID = in[36];
  h.ProtocolRevisionID = in[37];
  h.rescode = SvnpGet16(in + 38);
  h.headerCRC = SvnpGet16(in + 40);
}

void CSVNPDevice::TransMediaHeaderFromArray(const BYTE* in, SVNP_MEDIA_PACKET& packet) {
  SVNP_MEDIA_HEADER& h = packet.stHeader;
  h.major_version = in[0] & 0x0F;
  h.minor_version = in[0] >> 4;
  h.payload_length = in[1] | (in[2] << 8) | ((in[3] & 0x0Fu) << 16);
  h.media_type = (in[3] >> 4) | ((in[4] & 0x03u) << 4);
  h.is_extension = (in[4] >> 2) & 1;
  h.is_marker = (in[4] >> 3) & 1;
  h.is_sequence_reset = (in[4] >> 4) & 1;
  h.is_metadata = (in[4] >> 5) & 1;
  h.is_ptz_position = (in[4] >> 6) & 1;
  h.reserved = (in[4] >> 7) & 1;
  h.frame_sequence = SvnpGet16(in + 5);
  h.packet_sequence = SvnpGet16(in + 7);
  h.media_session_id = SvnpGet32(in + 9);
  memcpy(h.Object_ID, in + 13, kSvnpObjectIdSize);
}

void CSVNPDevice::TransMediaVideoHeaderFromArray(const BYTE* in, SVNP_MEDIA_PACKET& packet) {
  SVNP_MEDIA_VIDEO_HEADER& h = packet.stVideoHeader;
  h.media_type = in[0];
  h.codec_type = in[1];
  h.frame_number = SvnpGet16(in + 2);
  h.time_stamp = SvnpGet32(in + 4);
  h.flags = SvnpGet32(in + 8);
  h.frame_width = SvnpGet16(in + 12);
  h.frame_height = SvnpGet16(in + 14);
  memcpy(h.frame_time, in + 16, sizeof(h.frame_time));
  h.frame_tz = SvnpGet32(in + 52);
  h.frame_size = SvnpGet32(in + 56);
}

void CSVNPDevice::TransMediaAudioHeaderFromArray(const BYTE* in, SVNP_MEDIA_PACKET& packet) {
  SVNP_MEDIA_AUDIO_HEADER& h = packet.stAudioHeader;
  h.media_type = in[0];
  h.codec_type = in[1];
  h.time_stamp = SvnpGet32(in + 2);
  h.frame_size = in[6] | (in[7] << 8) | ((in[8] & 0x0Fu) << 16);
  h.reserved = (in[8] >> 4) | (static_cast<uint32_t>(in[9]) << 4);
}

int CSVNPDevice::MakeSVNPHeader(uint8_t command, uint8_t sub, int32_t sequence, int32_t length,
                                SVNP_HEADER& header) const {
  header = SVNP_HEADER();
  header.majorversion = 1;
  header.minorversion = 0;
  header.command_ID = command;
  header.command_sub = sub;
  header.device_session_ID = m_stDeviceInfo.device_session_ID;
  header.object_type = m_stDeviceInfo.object_type;
  header.model_ID = m_stDeviceInfo.model_ID;
  memcpy(header.Object_ID, m_stDeviceInfo.Object_ID, kSvnpObjectIdSize);
  header.direction = 1;
  header.sequence = static_cast<uint16_t>(sequence);
  header.length = static_cast<uint32_t>(length);
  return 0;
}

void CSVNPDevice::EncLoginData(SVNP_REQ_LOGIN& login, const SvnpLoginKeys& keys) {
  uint8_t key = 0;
  for (char c : keys.idKey) key ^= static_cast<uint8_t>(c);
  for (uint8_t m : login.mac) key ^= m;
  for (int i = 0; i < 21; ++i) {
    login.id[i] ^= key;
    key = KeyStep(key) ^ keys.table[i];
  }
  key = 0;
  for (char c : keys.pwKey) key ^= static_cast<uint8_t>(c);
  for (uint8_t m : login.mac) key ^= m;
  for (int i = 0; i < 21; ++i) {
    login.password[i] ^= key;
    key = KeyStep(key) ^ keys.table[63 - i];
  }
}

void CSVNPDevice::BuildTalkPacket(const BYTE* data, int count, uint16_t sequence, BYTE (&out)[kSvnpTalkPacketSize]) {
  memset(out, 0, sizeof(out));
  out[0] = 1;  // major version; minor 0
  SvnpPut32(out + 2, static_cast<uint32_t>(count));
  SvnpPut32(out + 6, SVNP_MEDIA_AUDIO);
  SvnpPut32(out + 10, 1);  // extension
  SvnpPut32(out + 14, 1);  // marker
  SvnpPut16(out + 34, sequence);
  SvnpPut32(out + 38, 2);  // media session
  if (data != nullptr && count > 0)
    memcpy(out + kSvnpTalkHeaderSize, data, static_cast<size_t>(std::min(count, kTalkPayload)));
}

void CSVNPDevice::ClearState() {
  m_stLoginInfo = SVNP_LOGIN_INFO();
  m_stDeviceInfo = SVNP_TAG_DEVICE_INFO();
  m_FrameSeq = 0;
}

int CSVNPDevice::Connect(const char* host, int port, const char* user, const char* password, bool forced) {
  if (IsConnected()) return -1;
  if (!Fits(host, sizeof(m_stLoginInfo.szIP)) || !Fits(user, 21) || !Fits(password, 21)) return kRefused;
  m_DeviceSession.Connect(host, port, 1);
  snprintf(m_stLoginInfo.szIP, sizeof(m_stLoginInfo.szIP), "%s", host);
  m_stLoginInfo.nPort = port;
  const int login = LogIn(user, password, forced);
  if (login != 0) {
    m_DeviceSession.Disconnect();
    ClearState();
    return login;
  }
  snprintf(m_stLoginInfo.szID, sizeof(m_stLoginInfo.szID), "%s", user);
  snprintf(m_stLoginInfo.szPW, sizeof(m_stLoginInfo.szPW), "%s", password);
  const int media = ConnectMedia();
  if (media != 0) {
    LogOut();
    m_MediaSession.Disconnect();
    m_DeviceSession.Disconnect();
    ClearState();
    return media;
  }
  m_nStatus = 1;
  return 0;
}

int CSVNPDevice::LogIn(const char* user, const char* password, bool forced) {
  if (!Fits(user, 21) || !Fits(password, 21)) return kRefused;
  SvnpLoginKeys keys;
  if (!SvnpLoadLoginKeys(&keys)) return kRefused;
  SVNP_PACKET packet;
  packet.stHeader.majorversion = 1;
  packet.stHeader.command_ID = SVNP_CMD_LOGIN;
  packet.stHeader.direction = 1;
  packet.stHeader.length = kSvnpLoginSize;
  SVNP_REQ_LOGIN login;
  memcpy(login.id, user, strlen(user));
  memcpy(login.password, password, strlen(password));
  login.mode = forced ? 1 : 0;
  EncLoginData(login, keys);
  BYTE body[kSvnpLoginSize];
  SvnpLoginToArray(login, body);
  packet.SetData(body, sizeof(body));
  if (SendSVNPPacket(packet) != 0) return -2;
  SVNP_PACKET reply;
  if (ReceiveSVNPPacket(reply) < 0) return -2;
  if (reply.stHeader.rescode != 0) return reply.stHeader.rescode;
  m_stDeviceInfo.device_session_ID = reply.stHeader.device_session_ID;
  memcpy(m_stDeviceInfo.Object_ID, reply.stHeader.Object_ID, kSvnpObjectIdSize);
  m_stDeviceInfo.object_type = reply.stHeader.object_type;
  m_stDeviceInfo.model_ID = reply.stHeader.model_ID;
  return 0;
}

int CSVNPDevice::ConnectMedia() {
  m_stLoginInfo.nMediaProtocol = 1;
  m_stLoginInfo.nMediaPort = m_stLoginInfo.nPort;
  m_MediaSession.Connect(m_stLoginInfo.szIP, m_stLoginInfo.nMediaPort, 1);
  SVNP_PACKET pair;
  MakeSVNPHeader(SVNP_CMD_PAIR_CONNS, 0, 0, 0, pair.stHeader);
  pair.stHeader.ConnPairID = kSvnpConnPairId;
  pair.stHeader.model_ID = 0;
  memset(pair.stHeader.Object_ID, 0, kSvnpObjectIdSize);
  BYTE bytes[kSvnpHeaderSize];
  TransSVNPHeaderToArray(bytes, pair);
  if (m_MediaSession.Send(bytes, sizeof(bytes)) != 0) return -1;
  SVNP_PACKET reply;
  if (ReceiveSVNPPacket(reply) < 0) return -2;
  return 0;
}

int CSVNPDevice::LogOut() {
  SVNP_PACKET packet;
  MakeSVNPHeader(SVNP_CMD_LOGOUT, 0, 0, 0, packet.stHeader);
  return SendSVNPPacket(packet) == 0 ? 0 : -2;
}

int CSVNPDevice::Disconnect() {
  if (!IsConnected()) return -1;
  LogOut();
  m_MediaSession.Disconnect();
  m_DeviceSession.Disconnect();
  m_nStatus = 0;
  ClearState();
  return 0;
}

int CSVNPDevice::Reconnect() {
  if (!IsConnected()) return -1;
  const SVNP_LOGIN_INFO info = m_stLoginInfo;
  Disconnect();
  return Connect(info.szIP, info.nPort, info.szID, info.szPW, false);
}

void CSVNPDevice::SendAlive() {
  SVNP_PACKET packet;
  MakeSVNPHeader(SVNP_CMD_MEDIA_INFO, 0, 0, 0, packet.stHeader);
  SendSVNPPacket(packet);
}

int CSVNPDevice::SendRequest(const SVNP_REQUEST& request) {
  if (!IsConnected()) return -1;
  SVNP_PACKET packet;
  MakeSVNPHeader(request.nCommand1, request.nCommand2, request.nSeqID, request.GetDataSize(), packet.stHeader);
  if (request.GetDataSize() > 0) packet.SetData(request.GetData(), request.GetDataSize());
  return SendSVNPPacket(packet);
}

int CSVNPDevice::SendSVNPPacket(const SVNP_PACKET& packet) {
  BYTE head[kSvnpHeaderSize];
  TransSVNPHeaderToArray(head, packet);
  if (m_DeviceSession.Send(head, sizeof(head)) != 0) return -1;
  if (packet.GetDataSize() > 0 && m_DeviceSession.Send(packet.GetData(), packet.GetDataSize()) != 0) return -1;
  return 0;
}

int CSVNPDevice::ReceiveSVNPPacket(SVNP_PACKET& packet) {
  BYTE head[kSvnpHeaderSize];
  if (m_DeviceSession.Receive(head, sizeof(head)) != 0) return -1;
  TransSVNPHeaderFromArray(head, packet);
  if (!IsValidHeader(packet.stHeader)) return -1;
  if (packet.stHeader.length != 0) {
    if (packet.CreateData(static_cast<int32_t>(packet.stHeader.length)) != 0) return -1;
    if (m_DeviceSession.Receive(packet.GetData(), packet.GetDataSize()) != 0) return -1;
  } else {
    packet.CSVNPData::ReleaseData();
  }
  if (packet.stHeader.command_ID == SVNP_EVENT_DEVICE && packet.GetDataSize() >= 3) {
    const BYTE kind = packet.GetData()[2];
    if (kind == 0 || kind == 16) return kMotionEvent;
  }
  return 0;
}

int CSVNPDevice::ReceiveMediaPacket(SVNP_MEDIA_PACKET& packet) {
  BYTE head[kSvnpVideoHeaderSize];
  if (m_MediaSession.Receive(head, kSvnpMediaHeaderSize) != 0) return -1;
  TransMediaHeaderFromArray(head, packet);
  if (!IsValidHeader(packet.stHeader)) return -1;
  packet.CSVNPData::ReleaseData();
  int remaining = static_cast<int>(packet.stHeader.payload_length);
  // A payload shorter than the headers it announces is read off and dropped,
  // so the stream stays in step.
  auto dropRest = [&] {
    m_MediaSession.Receive(m_Buffer.get(), remaining);
    return -1;
  };
  if (packet.stHeader.is_metadata == 1) {
    if (remaining < kSvnpMetadataHeaderSize) return dropRest();
    BYTE meta[kSvnpMetadataHeaderSize];
    if (m_MediaSession.Receive(meta, sizeof(meta)) != 0) return -1;
    packet.stMetadataHeader.metadataID = SvnpGet32(meta);
    memcpy(packet.stMetadataHeader.reserved, meta + 4, sizeof(packet.stMetadataHeader.reserved));
    packet.stMetadataHeader.payloadLength = SvnpGet32(meta + 16);
    packet.stMetadataHeader.payload = meta[20];
    remaining -= kSvnpMetadataHeaderSize;
  }
  if (packet.stHeader.media_type == SVNP_MEDIA_VIDEO) {
    if (packet.stHeader.packet_sequence == 0) {
      if (remaining < kSvnpVideoHeaderSize) return dropRest();
      if (m_MediaSession.Receive(head, kSvnpVideoHeaderSize) != 0) return -1;
      TransMediaVideoHeaderFromArray(head, packet);
      remaining -= kSvnpVideoHeaderSize;
    }
    return m_MediaSession.Receive(m_Buffer.get(), remaining) == 0 ? 0 : -1;
  }
  if (packet.stHeader.media_type == SVNP_MEDIA_AUDIO) {
    if (remaining < kSvnpAudioHeaderSize) return dropRest();
    if (m_MediaSession.Receive(head, kSvnpAudioHeaderSize) != 0) return -1;
    TransMediaAudioHeaderFromArray(head, packet);
    if (!IsValidHeader(packet.stAudioHeader)) return -1;
    const int size = static_cast<int>(packet.stAudioHeader.frame_size);
    if (size == 0) return 0;
    if (packet.CreateData(size) != 0) return -1;
    return m_MediaSession.Receive(packet.GetData(), size) == 0 ? 0 : -1;
  }
  return -1;
}

int CSVNPDevice::SendAudioData(const BYTE* data, int count) {
  BYTE packet[kSvnpTalkPacketSize];
  BuildTalkPacket(data, count, static_cast<uint16_t>(m_FrameSeq), packet);
  ++m_FrameSeq;
  if (count > kTalkWarnAbove) QV_ASSERT_FAILF("SVNP talk data of %d bytes", count);
  return m_MediaSession.Send(packet, sizeof(packet)) == 0 ? 1 : 0;
}

int CSVNPDevice::SendMediaInit() {
  BYTE packet[kSvnpHeaderSize] = {};
  SvnpPut16(packet + 15, m_stDeviceInfo.device_session_ID);
  return m_MediaSession.Send(packet, sizeof(packet)) == 0 ? 0 : -1;
}

bool CSVNPDevice::TakePending(int* microseconds) {
  if (!m_bPending) return false;
  if (microseconds != nullptr) *microseconds = m_nPendingTime;
  m_bPending = false;
  m_nPendingTime = 0;
  return true;
}
