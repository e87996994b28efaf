// The reply pieces every web command shares: the four header lines and the
// front end's error pages. Everything goes to standard output.
#pragma once

// "Content-Type: <contentType>", the three no-cache lines and the empty line
// that ends the header block, each ended by CR LF.
void CgiHeaderLines(const char* contentType);

// The header lines (text/html) and "<html><head><title>Error</title></head>
// <body><H1>message</H1></body></html>" as one line.
void CgiErrorPage(const char* message);
