// The reply pieces every web command shares: the four header lines and the
// front end's error pages. Everything goes to standard output.
#pragma once

// "Content-Type: <contentType>", the three no-cache lines and the empty line
// that ends the header block, each ended by CR LF.
void CgiHeaderLines(const char* contentType);

// The header lines (text/html) and "<html><head><title>Error</title></head>
// <body><H1>message</H1></body></html>" as one line.
void CgiErrorPage(const char* message);

// The header lines with "Content-type" (lower-case "t", as some pages' own
// parsers expect), the three no-cache lines and, when contentLength is 0 or
// more, "Content-Length"; then the empty line.
void CgiLowerHeaderLines(const char* contentType, long contentLength = -1);
