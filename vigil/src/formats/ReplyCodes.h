// The reply codes of the recorder's protocols, named once for the recorder
// that sends them and the clients that compare them. The live (QVSP),
// playback (QVPP) and event (QVEN) services share the login's codes; the
// text session's failure is "606 FAIL". A client gives itself the codes
// marked "client" for what it could not get an answer to; the recorder
// never sends them. The values cross the network: none may change.
//
// Plain constants: no state.
#pragma once

enum QvReplyCode : int {
  kReplyServerNotConnected = 600,  // client: no connection, or no answer on it
  kReplyInvalidUser = 601,         // no account of that name
  kReplyPasswordIncorrect = 602,   // a wrong password, or one too long to send
  kReplyMaxUserReached = 603,      // every login place is taken
  kReplyMaxConnection = 604,       // QVSP: no stream sender to be had
  kReplyNoPrivilege = 605,         // the account may not do what it asked (login denied)
  kReplyNoAnswer = 606,            // client: the server could not be reached; text session: a failure
  kReplyNoLivePrivilege = 607,     // client: the account may not view live video
  kReplyKicked = 608,              // client: the recorder sent the viewer off
  kReplyLoginTimeout = 609,        // client: the login's keep-alive ran out
  kReplyAccountRemoved = 610,      // client: the account went while logged in
};

// The playback service's names of the same codes; 607 there is a backup's
// file list that could not be made.
enum QVPP_ERROR_CODE {
  QVPP_ERROR_SUCCESS = 0,
  QVPP_ERROR_SERVER_NOT_CONNECTED = kReplyServerNotConnected,
  QVPP_ERROR_INVALID_USER = kReplyInvalidUser,
  QVPP_ERROR_PASSWORD_INCORRECT = kReplyPasswordIncorrect,
  QVPP_ERROR_MAX_USER_REACHED = kReplyMaxUserReached,
  QVPP_ERROR_NO_PRIVILEGE = kReplyNoPrivilege,
  QVPP_ERROR_GET_BACKUP_INFO_FAILED = 607,
};

// The text session's acknowledgement of a method, both ways: the protocol
// word, the body's length and the body (the method's word).
constexpr char kTextAckOkFormat[] = "ACK %s 200 OK\r\nContent-Length:%d\r\n\r\n%s";
constexpr char kTextAckFailFormat[] = "ACK %s 606 FAIL\r\nContent-Length:%d\r\n\r\n%s";
// What tells the two apart in an acknowledgement's first line.
constexpr char kTextAckOk[] = "200 OK";
constexpr char kTextAckFail[] = "606 FAIL";
