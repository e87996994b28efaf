// The Vivotek family's HTTP access: every configuration question and order
// that the family puts to a camera is one HTTP/1.0 exchange through
// CVivoHttpHelper, and every answer is read with the family's CGI readers.
// Also the percent-encoder for texts that go into URLs and the builder of
// Basic credentials.
//
// CVivoHttpHelper: one object per caller and thread (created on the stack,
// used for one or a few exchanges in sequence, each on its own connection).
// The readers, the encoder and the builder keep no state; any thread.
#pragma once

#include "base/HttpHelper.h"
#include "base/Types.h"

class CVivoHttpHelper : public CHttpHelper {
 public:
  CVivoHttpHelper();
  ~CVivoHttpHelper() override;

  // One exchange: GET (or POST when fPOST) of sUrlCommand, the answer's body
  // into pReadBuff (ReadBuff_Size bytes, may be null) as a terminated text.
  // A POST sends the text before the first '?' as the path and the rest as
  // the body, followed by an uncounted CR LF. A positive timeout bounds the
  // connect. TRUE only for status 200 with a body that fits (or no body
  // asked for); on failure pReadBuff keeps what it held. A host or command
  // holding CR or LF is refused before connecting.
  BOOL HttpOperation(const char* sUrlCommand, char* pReadBuff, int ReadBuff_Size, BOOL fPOST, int timeout);
};

// The text after opt (first occurrence anywhere in header): CR, LF and '='
// (and blanks with fTrimSpace) skipped, then single quotes; up to CR, LF,
// ';', a quote or the end. FALSE when opt is missing (ret untouched) or the
// value does not fit in ret_size - 1 characters (ret keeps what fitted).
BOOL vivoGetOptionAsString(const char* header, const char* opt, char* ret, int ret_size, BOOL fTrimSpace);
// The unsigned ("%u") or signed ("%d") number after opt; FALSE, ret
// untouched, when missing or not a number.
BOOL vivoGetOptionAsDWORD(const char* header, const char* opt, unsigned long& ret);
BOOL vivoGetOptionAsInt(const char* header, const char* opt, int& ret);

// Copies src into dst (dst_str_len bytes, REQUIRES >= 1). With encode
// exactly TRUE every byte but ASCII letters and digits becomes "%XX"; a unit
// that does not fit ends the copy (never split). Always terminated; TRUE.
BOOL ConvertHTTPString(const char* src, char* dst, int dst_str_len, BOOL encode);

// The Base64 text of "user:password" into auth (auth_size bytes). FALSE,
// auth untouched, when either text is not terminated within 32 bytes or the
// joined text passes 63 characters; FALSE with auth emptied when the result
// does not fit.
BOOL vivoBuild64Auth(const char* user, const char* password, char* auth, int auth_size);
