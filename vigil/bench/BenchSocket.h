// Small blocking-socket steps the benchmarks' own clients and fake cameras
// share: loopback connects, whole sends, one reply at a time, and the RTSP
// set-up of a stream.
//
// Threads: any; each call works on the socket it is given.
#pragma once

#include <cstddef>
#include <string>

// A TCP connection to 127.0.0.1:port whose sends and receives give up after
// 10 s; -1 when it cannot connect.
int ConnectLoopback(int port);
// Sends all of the bytes; false when the connection failed first.
bool SendAll(int fd, const char* data, size_t size);
bool SendAll(int fd, const std::string& text);
// One reply (head and Content-Length body) read from a blocking socket,
// starting with the bytes already in *rest; the bytes that came behind it
// are left in *rest.
bool ReadReply(int fd, std::string* reply, std::string* rest);
// The status code of a reply's first line; 0 when it has none.
int ReplyCode(const std::string& reply);
// A header's value ("" when absent); the name as sent.
std::string HeaderValue(const std::string& reply, const std::string& name);
// DESCRIBE url, SETUP of its first video track (or its first track) with
// the Transport header given, PLAY, each answered 200; the session goes to
// *session and the bytes that came behind PLAY's reply to *rest.
bool PlayRtsp(int fd, const std::string& url, const std::string& transport, std::string* session, std::string* rest);
