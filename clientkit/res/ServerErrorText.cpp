/*
 * Turns a reply code into a message by way of a table row that holds a string id and an English
 * text. The translator's string table is asked first; the row's English text is translated when
 * that gives nothing.
 */
#include "clientkit/res/ServerErrorText.h"

#include "base/Types.h"
#include "clientkit/res/QvTrans.h"
#include "formats/ReplyCodes.h"

namespace clientkit {

namespace {

struct ErrorRow {
  int code;
  UINT stringId;
  // Also the lookup key of the fallback, so a changed wording no longer matches its entry in the
  // language files.
  const char* english;
};

constexpr ErrorRow kErrors[] = {
    {kReplyServerNotConnected, 131, "Live streaming server can not be connected"},
    {kReplyInvalidUser, 132, "User does not exist. Please enter user name again"},
    {kReplyPasswordIncorrect, 133, "Password is incorrect. Please enter password again"},
    {kReplyMaxUserReached, 134, "Maximum user reached. Please try later."},
    {kReplyMaxConnection, 135, "Maximum connection reached. Please try later."},
    {kReplyNoPrivilege, 136, "Login denied. Please enter user name and password again"},
    {kReplyNoAnswer, 137, "Live streaming server can not be connected"},
    {kReplyNoLivePrivilege, 32927,
     "No privilege for remote live view.\nPlease check user account setting on the server."},
    {kReplyKicked, 32932, "Live viewer is kicked by live streaming server"},
    {kReplyLoginTimeout, 32933, "User login timeout"},
    {kReplyAccountRemoved, 32934, "User account was removed"},
};
// The starting row of the search, kept when no code matches; its own code is not compared.
constexpr ErrorRow kInternalError = {0, 138, "Internal Server Error"};

}  // namespace

std::string GetServerErrorText(int code) {
  const ErrorRow* row = &kInternalError;
  for (const ErrorRow& r : kErrors)
    if (r.code == code) row = &r;
  std::string text;
  // LoadString returns TRUE even for an id without text, so the empty string is the sign to fall
  // back.
  QvTrans().LoadString(text, row->stringId);
  if (text.empty()) {
    // The module's string table is optional: the English text, translated.
    text = row->english;
    QvTrans().TranslateText(text);
  }
  return text;
}

}  // namespace clientkit
