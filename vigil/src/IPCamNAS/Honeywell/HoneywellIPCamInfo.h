// The Honeywell family's information module: its model table (two firmware
// lines: the "MDIP" megapixel models, whose web interface wants a form
// login with a session cookie under "/goform/", and the others under
// "/cgi-bin/"), the registry functions that answer from it, the camera
// session every request of the family goes through (form login, then XML
// documents posted to the login path), the reply-to-XML conversion, the
// encoder settings and model detection.
//
// The family is dormant: the shipped registry leaves its row out.
// kHoneywellInfoRow is the capability row that binds it once a registry
// lists it.
//
// Stateless apart from a session object's own cookie; the camera functions
// block for their requests.
#pragma once

#include <string>
#include <vector>

#include "IPCamNAS/CamKit/CamCall.h"
#include "IPCamNAS/CamKit/CamModelTable.h"
#include "base/QvString_linux.h"
#include "core/IPCamConstLite.h"
#include "xmldom/XmlParser.h"

constexpr int sm_HoneywellModelCount = 5;
extern const LITE_MODEL_PARAM sm_HoneywellModelParam[sm_HoneywellModelCount];
inline constexpr CamModelRows<LITE_MODEL_PARAM> kHoneywellModels{sm_HoneywellModelParam, sm_HoneywellModelCount};

extern const IPCamInfoItem kHoneywellInfoRow;

// TRUE when the name holds "MDIP" (case counts).
BOOL HoneywellIsMDIP(const char* modelName);
int HoneywellGetCamNumInfo(const char* modelName);
LITE_PROTOCOL HoneywellGetDefaultProtocol(const char* modelName);
// UDP only, for a listed model.
BOOL HoneywellIsProtocolEnabled(LITE_PROTOCOL protocol, const char* modelName);
int HoneywellSupportedProtocols(const char* modelName);
BOOL HoneywellIsSupportMD(const char* modelName);
BOOL HoneywellGetIOInfo(const char* modelName, int& diCount, int& doCount);
BOOL HoneywellGetWebInterfaceUrl(LITE_CONNECT_PARAM* param, QvString& url, void*);
LITE_MANUFACTURER HoneywellCheckManufacturer(LITE_BRAND brand, const char* modelName);
// MDIP models: the 640X368 MJPEG ranges; FALSE, sub untouched, otherwise.
BOOL HoneywellGetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub);
DUAL_STREAM_SUPPORT HoneywellIsSupportDualStreaming(LITE_CONNECT_PARAM* param);

// The text after opt (spaces, CR and LF skipped, so an empty value takes
// the next line) up to CR, LF or the end, cut to retSize - 1 characters.
// FALSE, ret untouched, when opt does not occur.
BOOL HoneywellGetOptionsAsString3(const char* header, const char* opt, char* ret, int retSize);

// Cuts the single-line XML document out of a camera reply: from its first
// '<' to the CR LF behind it (or, without one, or past 59,999 bytes, to
// srcSize bytes), every LF and space dropped, behind an XML declaration.
// FALSE, dst untouched, when the source holds no '<' or the result does not
// fit dstSize bytes.
BOOL TransferToXML(const char* pSrc, int srcSize, char* pDst, int dstSize);

BOOL HoneywellAutoDetectModule(LITE_CONNECT_PARAM* param, BOOL& socketFailed);
// FALSE only for unusable quality data; TRUE also for a camera that could
// not be reached (the fields then as far as they were set).
BOOL HoneywellGetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);
// Sends every group whatever the change flags say; always TRUE.
BOOL HoneywellSetVideoParam(LITE_CONNECT_PARAM* param, CAMERA_VIDEO_PARAM* video);

// One operation's exchange with a camera: the form login of its model's
// line ("lstUser=..&txtPassword=..", form-encoded), then XML documents
// posted to the same path, each on its own connection with the account's
// Basic credentials. An MDIP session sends back the cookie the camera set.
// Not thread-safe: one per operation.
class CHoneywellSession {
 public:
  static constexpr int kReplySize = 65536;

  CHoneywellSession(const char* host, long port, const char* user, const char* password, bool mdip);
  // The login path of the session's line.
  const char* Path() const { return m_mdip ? "/goform/loginHTTPAction" : "/cgi-bin/loginHTTPAction"; }
  // TRUE when the camera answered 200.
  bool Login();
  // Posts body; TRUE when the camera answered 200, its reply then in Reply().
  bool Post(const char* body);
  // Posts body and parses the reply (converted into dstSize bytes) under
  // title; FALSE when the post or the parse failed.
  bool Read(const char* body, const char* title, CXmlParser& xml, int dstSize = 4096);
  // The reply of the last request answered 200.
  const char* Reply() const { return m_reply.data(); }

 private:
  CCamHttpClient m_client;
  bool m_ok = false;  // SetCamera took the settings
  bool m_mdip;
  std::string m_user, m_password;
  std::vector<char> m_reply;
  std::vector<char> m_scratch;
};

// Converts the reply and parses it under title.
bool HoneywellParse(const char* reply, const char* title, CXmlParser& xml, int dstSize);
// The text of the first element named name; "" when there is none.
std::string HoneywellValue(CXmlParser& xml, const char* name);
