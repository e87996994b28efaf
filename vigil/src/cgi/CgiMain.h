// STAND-IN for the CGI front end until the web commands are built: it answers
// every request with a short plain-text page saying so.
#pragma once

// The CGI handler: one HTTP request per process.
int cgi_main(int argc, char** argv);
