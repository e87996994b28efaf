// The CGI front end: one web request per process. The command comes from
// the first program argument or the "cmd" parameter; access is checked; the
// command's handler runs from the command table.
#pragma once

#include <map>
#include <string>

#include "cgi/CgiParams.h"

typedef int (*CGI_DISPATCH_FUNC)();

// Who may run a command.
enum CGI_ACCESS {
  CGI_ACCESS_ACCOUNT,  // any appliance account: the command only reads
  CGI_ACCESS_ADMIN,    // the administrator: it changes settings or drives a device
  CGI_ACCESS_POS       // a POS transfer: the body's "Authorization" decides
};

struct CgiCommand {
  const char* name;
  CGI_DISPATCH_FUNC func;
  CGI_ACCESS access;
};

struct ltstr {
  bool operator()(const char* a, const char* b) const;
};
typedef std::map<const char*, const CgiCommand*, ltstr> CgiDispatchMap;

// The 57 commands in table order, and the lookup built from them.
extern const CgiCommand DispatchMappings[];
extern const int DispatchMappingsCount;
const CgiDispatchMap& Dispatch();

// The request entry; returns the handler's result, or 0.
int cgi_main(int argc, char** argv);

// The access check of every command but the POS transfers. A process that a
// web server started needs REMOTE_USER naming an appliance account, and for
// an administrator's command that account must be "admin". A command line
// from a shell runs as the administrator.
bool CheckAccess(CGI_ACCESS access, bool startedByWebServer);

// The POS transfers' check: "Authorization" of the POST body, the Base64 text
// of "user:password", names an account with that password and the
// POS-settings right.
bool CheckPosAuthorization();
// The user that "Authorization" names; "" when it does not decode.
std::string PosAuthorizationUser();

// Records a web-session value; nothing is kept, so always false.
bool UpdatePHPSession(const char* name, void* value);

// The handler of "testcgi": the header lines and the number of channels.
int cgi_test();
