// The SVNP vocabulary and the in-memory records of its packets: commands,
// object types, result codes, the header records of control and media
// packets, the login record, and the body holders that carry a packet
// between the device session and the receiver thread.
//
// Wire layout (every integer little-endian, records packed, offsets from the
// record's start):
//   control header, 42 bytes: 0 majorversion, 1 minorversion, 2 object_type,
//     3 model_ID(2), 5 Object_ID(10), 15 device_session_ID(2), 17 sequence(2),
//     19 direction, 20 command_ID, 21 command_sub, 22 command_type,
//     23 length(4), 27 is_encrypted (bit 7) | reserverd1 (bits 0-6),
//     28 v_sequence(4), 32 v_requestor(4), 36 ConnPairID,
//     37 ProtocolRevisionID, 38 rescode(2), 40 headerCRC(2)
//   login body, 51 bytes: 0 id(21), 21 password(21), 42 mode, 43 mac(6),
//     49 dataCRC(2)
//   media header, 23 bytes: 0 major (bits 0-3) | minor (4-7);
//     payload_length 20 bits (bytes 1, 2, bits 0-3 of 3); media_type 6 bits
//     (bits 4-7 of 3 low, bits 0-1 of 4 high); byte 4 bits 2-7 is_extension,
//     is_marker, is_sequence_reset, is_metadata, is_ptz_position, reserved;
//     5 frame_sequence(2), 7 packet_sequence(2), 9 media_session_id(4),
//     13 Object_ID(10)
//   metadata header, 21 bytes: 0 metadataID(4), 4 reserved(12),
//     16 payloadLength(4), 20 payload
//   video header, 60 bytes: 0 media_type, 1 codec_type, 2 frame_number(2),
//     4 time_stamp(4), 8 flags(4), 12 frame_width(2), 14 frame_height(2),
//     16 frame_time(36), 52 frame_tz(4), 56 frame_size(4)
//   audio header, 10 bytes: 0 media_type, 1 codec_type, 2 time_stamp(4),
//     frame_size 20 bits (bytes 6, 7, bits 0-3 of 8), reserved 12 bits
//   media request body, 128 bytes: 0 cmd, 1 mode, 2 Object_ID(10),
//     12 start_time(36), 48 end_time(36), 84 frame_tz, 88 replay_frames,
//     92 v_tile_id, 96 media_session_id, 100 event_type (4 each),
//     104 StreamingType, 105 ConnInfo(23; conn_pair_id first)
//   object list body: 0 count(2), 2 listen info(7), 9 talk info(7), then
//     count records of 102 bytes: 0 Object_type, 1 Object_ID(10),
//     11 Object_Parent(10), 21 Object_Name(41), ...
//   video setting, 22 bytes: 0 Object_ID(10), 10 ChangedType, 12 Codec_type,
//     14 Frame_rate, 16 Quality, 18 Width, 20 Height (2 each)
//   talk packet, 1023 bytes: the media header in its 52-byte in-memory
//     form (major, minor, then payload_length, media_type, the six flags as
//     4 bytes each, frame_sequence(2), packet_sequence(2),
//     media_session_id(4), Object_ID(10)), the payload, zero bytes.
//
// Plain data; no thread concerns.
#pragma once

#include <cstdint>

#include "base/Types.h"

// Sizes on the wire.
constexpr int kSvnpHeaderSize = 42;
constexpr int kSvnpLoginSize = 51;
constexpr int kSvnpMediaHeaderSize = 23;
constexpr int kSvnpMetadataHeaderSize = 21;
constexpr int kSvnpVideoHeaderSize = 60;
constexpr int kSvnpAudioHeaderSize = 10;
constexpr int kSvnpMediaRequestSize = 128;
constexpr int kSvnpObjectListHead = 16;
constexpr int kSvnpObjectRecordSize = 102;
constexpr int kSvnpObjectNameOffset = 21;
constexpr int kSvnpObjectNameSize = 41;
constexpr int kSvnpVideoSettingSize = 22;
constexpr int kSvnpTalkHeaderSize = 52;
constexpr int kSvnpTalkPacketSize = 1023;
constexpr int kSvnpObjectIdSize = 10;
static_assert(kSvnpTalkHeaderSize == 2 + 8 * 4 + 2 + 2 + 4 + kSvnpObjectIdSize, "talk header layout");
static_assert(kSvnpObjectNameOffset + kSvnpObjectNameSize <= kSvnpObjectRecordSize, "object record layout");

// Validity limits of the header lengths.
constexpr uint32_t kSvnpMaxLength = 0x80000;
constexpr uint32_t kSvnpMaxAudioFrame = 0x4000;

// The protocol's vocabulary, whole: the recorder itself sends and reads only
// some of it. Three command names share the value 103.
enum SvnpCommand : uint8_t {
  SVNP_CMD_NONE = 0,
  SVNP_CMD_LOGIN = 1,
  SVNP_CMD_LOGOUT = 2,
  SVNP_CMD_GET_CAPACITY = 3,
  SVNP_CMD_OBJECT_LIST = 4,
  SVNP_CMD_EXOBJECT_LIST = 5,
  SVNP_CMD_DATA_SEARCH = 6,
  SVNP_CMD_MEDIA_INFO = 7,  // the keep-alive
  SVNP_CMD_MEDIA_REQUEST = 8,
  SVNP_CMD_REPLAY_CONTROL = 9,
  SVNP_CMD_SEARCH_CONTROL = 10,
  SVNP_EVENT_DEVICE = 11,
  SVNP_CMD_CAMERA_OSDMENU = 12,
  SVNP_CMD_PTZ_DIR = 13,
  SVNP_CMD_PRESET = 15,
  SVNP_CMD_SENSOR_RESET = 34,
  SVNP_CMD_HEARTBEAT = 40,
  SVNP_CMD_DOWNLOAD_DATA = 41,
  SVNP_CMD_DEVICE_INFO = 42,
  SVNP_CMD_GET_OBJECTLIST_ADV = 43,
  SVNP_CMD_VIDEO_INFO = 44,
  SVNP_CMD_PAIR_CONNS = 45,
  SVNP_CMD_PTZ_MOVE = 46,
  SVNP_CMD_FW_VERSION = 100,
  SVNP_CMD_ALARM_OUT = 103,
  SVNP_CMD_DIGITAL_OUT = 103,
  SVNP_EVENT_FW_UPDATE_STATUS = 103,
  SVNP_CMD_OBJECT_CHANGED = 105,
  SVNP_CMD_VIDEO_INFO_CHANGED = 106,
  SVNP_CMD_GET_IV_RULE = 107,
  SVNP_CMD_PTZ_POS = 109
};

enum SvnpObjectType : uint8_t {
  SVNP_OTYPE_NONE = 0,
  SVNP_OTYPE_DVR = 1,
  SVNP_OTYPE_ENCODER = 2,
  SVNP_OTYPE_IPDOME = 3,
  SVNP_OTYPE_CAMERA = 4,
  SVNP_OTYPE_ALARM_IN = 5,
  SVNP_OTYPE_CHANNEL = 6,
  SVNP_OTYPE_REPLAY = 7,
  SVNP_OTYPE_LAYOUT = 8,
  SVNP_OTYPE_SITE = 9,
  SVNP_OTYPE_SITE_MAP = 10,
  SVNP_OTYPE_LOGICAL = 11,
  SVNP_OTYPE_PHYSICAL = 12,
  SVNP_OTYPE_SYSTEM = 13,
  SVNP_OTYPE_DEVICE = 14,
  SVNP_OTYPE_ROOT = 15,
  SVNP_OTYPE_ALL = 16,
  SVNP_OTYPE_SCHEDULE = 17,
  SVNP_OTYPE_ALARM_OUT = 20
};

enum SvnpResult : int {
  SVNP_ERR_SUCCESS = 0,
  SVNP_ERR_RES_INVALID_PACKET_LENGTH = 4097,
  SVNP_ERR_RES_INVALID_CRC_HEADER = 4098,
  SVNP_ERR_RES_INVALID_CRC_DATA = 4099,
  SVNP_ERR_RES_INVALID_FORMAT = 4100,
  SVNP_ERR_RES_INVALID_COMMAND = 4101,
  SVNP_ERR_RES_VERSION_NOT_SUPPORTED = 4102,
  SVNP_ERR_RES_CONTINUE = 4103,
  SVNP_ERR_RES_BAD_REQUEST = 4104,
  SVNP_ERR_RES_UNAUTHORIZED = 4105,
  SVNP_ERR_RES_NOT_ALLOWED = 4106,
  SVNP_ERR_RES_RESPONSE_TIMEOUT = 4107,
  SVNP_ERR_RES_INVALID_RANGE = 4108,
  SVNP_ERR_RES_INTERNAL_SERVER_ERROR = 4109,
  SVNP_ERR_RES_SERVICE_UNAVAILABLE = 4110,
  SVNP_ERR_RES_LOGIN_INVAILID_ID = 4353,
  SVNP_ERR_RES_LOGIN_INVAILID_PASSWORD = 4354,
  SVNP_ERR_RES_LOGIN_USER_FULL = 4355,
  SVNP_ERR_RES_LOGIN_USER_CONFLICT = 4356,
  SVNP_ERR_RES_LOGIN_NEW_SESSION = 4357,
  SVNP_ERR_RES_UNSUPPORTED_MEDIA_TYPE = 4433,
  SVNP_ERR_RES_NOT_ENOUGH_BANDWIDTH = 4434,
  SVNP_ERR_RES_UNKNOWN = 4609,
  SVNP_ERR_RES_REQUEST_VLOSS = 4610
};

enum SvnpMediaType { SVNP_MEDIA_UNKNOW = 0, SVNP_MEDIA_VIDEO = 1, SVNP_MEDIA_AUDIO = 2 };
enum SvnpMediaRequestCmd : uint8_t { SVNP_MREQ_OPEN = 1, SVNP_MREQ_CLOSE = 2 };

// The pairing packet's connection pair number.
constexpr uint8_t kSvnpConnPairId = 100;

struct SVNP_HEADER {
  uint8_t majorversion = 0;
  uint8_t minorversion = 0;
  uint8_t object_type = 0;
  uint16_t model_ID = 0;
  uint8_t Object_ID[kSvnpObjectIdSize] = {};
  uint16_t device_session_ID = 0;
  uint16_t sequence = 0;
  uint8_t direction = 0;
  uint8_t command_ID = 0;
  uint8_t command_sub = 0;
  uint8_t command_type = 0;
  uint32_t length = 0;
  uint8_t is_encrypted = 0;  // 0 or 1
  uint8_t reserverd1 = 0;    // seven bits
  uint32_t v_sequence = 0;
  uint32_t v_requestor = 0;
  uint8_t ConnPairID = 0;
  uint8_t ProtocolRevisionID = 0;
  uint16_t rescode = 0;
  uint16_t headerCRC = 0;
};

struct SVNP_MEDIA_HEADER {
  uint8_t major_version = 0;
  uint8_t minor_version = 0;
  uint32_t payload_length = 0;
  uint32_t media_type = 0;
  uint32_t is_extension = 0;
  uint32_t is_marker = 0;
  uint32_t is_sequence_reset = 0;
  uint32_t is_metadata = 0;
  uint32_t is_ptz_position = 0;
  uint32_t reserved = 0;
  uint16_t frame_sequence = 0;
  uint16_t packet_sequence = 0;
  uint32_t media_session_id = 0;
  uint8_t Object_ID[kSvnpObjectIdSize] = {};
};

struct SVNP_MEDIA_METADATA_HEADER {
  uint32_t metadataID = 0;
  uint8_t reserved[12] = {};
  uint32_t payloadLength = 0;
  uint8_t payload = 0;
};

struct SVNP_MEDIA_VIDEO_HEADER {
  uint8_t media_type = 0;
  uint8_t codec_type = 0;
  uint16_t frame_number = 0;
  uint32_t time_stamp = 0;
  uint32_t flags = 0;  // not decoded
  uint16_t frame_width = 0;
  uint16_t frame_height = 0;
  uint8_t frame_time[36] = {};  // not decoded
  uint32_t frame_tz = 0;
  uint32_t frame_size = 0;
};

struct SVNP_MEDIA_AUDIO_HEADER {
  uint8_t media_type = 0;
  uint8_t codec_type = 0;
  uint32_t time_stamp = 0;
  uint32_t frame_size = 0;  // 20 bits
  uint32_t reserved = 0;    // 12 bits
};

struct SVNP_REQ_LOGIN {
  uint8_t id[21] = {};
  uint8_t password[21] = {};
  uint8_t mode = 0;
  uint8_t mac[6] = {};
  uint16_t dataCRC = 0;
};

struct SVNP_VIDEO_SETTING {
  uint8_t Object_ID[kSvnpObjectIdSize] = {};
  uint16_t ChangedType = 0;
  uint16_t Codec_type = 0;
  uint16_t Frame_rate = 0;
  uint16_t Quality = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
};

struct SVNP_LOGIN_INFO {
  char szIP[64] = "";
  int nPort = 0;
  char szID[64] = "";
  char szPW[64] = "";
  int nMediaProtocol = 0;
  int nMediaPort = 0;
};

struct SVNP_TAG_DEVICE_INFO {
  uint8_t object_type = 0;
  uint16_t model_ID = 0;
  uint8_t Object_ID[kSvnpObjectIdSize] = {};
  uint16_t device_session_ID = 0;
};

// The login scrambling's inputs: the device family's two key texts and its
// 64-byte table. All three are settings; the key texts default to the
// family's own, the table has no built-in value.
constexpr const char* kSvnpDefaultIdKey = "QRT_KMW3.4";
constexpr const char* kSvnpDefaultPwKey = "KMW7.1_QX_RTZ";
struct SvnpLoginKeys {
  char idKey[10] = {};
  char pwKey[13] = {};
  uint8_t table[64] = {};
};

// The keys from "Samsung5Settings.ini" in the settings folder, section
// "SVNP": "IdKey" (10 characters; empty or missing: kSvnpDefaultIdKey),
// "PwKey" (13 characters; empty or missing: kSvnpDefaultPwKey) and
// "EncTable" (128 hexadecimal digits). False, keys untouched, when the file
// or the table is missing or a value is not valid.
bool SvnpLoadLoginKeys(SvnpLoginKeys* keys);

// Owner of one body buffer.
class CSVNPData {
 public:
  CSVNPData() = default;
  virtual ~CSVNPData() { ReleaseBuffer(); }
  CSVNPData(const CSVNPData&) = delete;
  CSVNPData& operator=(const CSVNPData&) = delete;

  // size zero bytes (old buffer released); -1 for a size of 0 or less or
  // without memory, else 0.
  int CreateData(int32_t size);
  // A copy of size bytes of data; -1 without data or for a size of 0 or less.
  int SetData(const BYTE* data, int32_t size);
  virtual void ReleaseData() { ReleaseBuffer(); }
  BYTE* GetData() const { return m_pData; }
  int32_t GetDataSize() const { return m_nDataSize; }

 protected:
  void ReleaseBuffer();

  BYTE* m_pData = nullptr;
  int32_t m_nDataSize = 0;
};

struct SVNP_PACKET : public CSVNPData {
  SVNP_HEADER stHeader;
  void ReleaseData() override {
    ReleaseBuffer();
    stHeader = SVNP_HEADER();
  }
};

struct SVNP_MEDIA_PACKET : public CSVNPData {
  SVNP_MEDIA_HEADER stHeader;
  SVNP_MEDIA_VIDEO_HEADER stVideoHeader;
  SVNP_MEDIA_AUDIO_HEADER stAudioHeader;
  SVNP_MEDIA_METADATA_HEADER stMetadataHeader;
  void ReleaseData() override {
    ReleaseBuffer();
    stHeader = SVNP_MEDIA_HEADER();
    stVideoHeader = SVNP_MEDIA_VIDEO_HEADER();
    stAudioHeader = SVNP_MEDIA_AUDIO_HEADER();
    stMetadataHeader = SVNP_MEDIA_METADATA_HEADER();
  }
};

struct SVNP_REQUEST : public CSVNPData {
  uint8_t nCommand1 = 0;
  uint8_t nCommand2 = 0;
  int32_t nSeqID = 0;
};

struct SVNP_RESPONSE : public CSVNPData {
  uint8_t nCommand1 = 0;
  uint8_t nCommand2 = 0;
  int32_t nSeqID = 0;
};

// Little-endian field helpers of the wire records.
inline uint16_t SvnpGet16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t SvnpGet32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void SvnpPut16(BYTE* p, uint32_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
inline void SvnpPut32(BYTE* p, uint32_t v) {
  SvnpPut16(p, v);
  SvnpPut16(p + 2, v >> 16);
}

// The login record's 51 wire bytes.
void SvnpLoginToArray(const SVNP_REQ_LOGIN& login, BYTE* out);
// A video setting from 22 wire bytes.
SVNP_VIDEO_SETTING SvnpVideoSettingFromArray(const BYTE* in);
