// Peers of the mail client tests: the Python servers of tools/ (aiosmtpd,
// the scripted SMTP peer, the scripted DNS responder) run as child
// processes on 127.0.0.1 with their output lines collected (ScriptPeer), and
// the test certificates made with the openssl command line.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/ScriptPeer.h"
#include "support/TestRoot.h"

namespace mailtest {

using vigiltest::ScriptPeer;
using vigiltest::ToolPath;

// The key pass phrase of the test client certificate.
inline const char* KeyPass() { return "pemsecret"; }

// Makes, in dir: ca.pem/ca.key and ca2.pem (a second CA); server.pem/.key
// (localhost and 127.0.0.1, from ca), other.pem/.key (the same names from
// ca2), wrongname.pem/.key (wrong.example, from ca), and client.pem (a
// certificate from ca with its key encrypted under KeyPass()). Elliptic-curve
// keys keep it quick.
inline bool MakeCertificates(const std::string& dir) {
  std::string script =
      "set -e; cd '" + dir +
      "';"
      " key='-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes';"
      " openssl req -x509 $key -keyout ca.key -out ca.pem -days 2 -subj /CN=MailTestCA1;"
      " openssl req -x509 $key -keyout ca2.key -out ca2.pem -days 2 -subj /CN=MailTestCA2;"
      " sign() { openssl req $key -keyout $1.key -out $1.csr -subj /CN=$1 -addext \"subjectAltName=$3\";"
      "   openssl x509 -req -in $1.csr -CA $2.pem -CAkey $2.key -CAcreateserial -out $1.pem -days 2"
      "     -copy_extensions copy; };"
      " sign server ca 'DNS:localhost,IP:127.0.0.1';"
      " sign other ca2 'DNS:localhost,IP:127.0.0.1';"
      " sign wrongname ca 'DNS:wrong.example';"
      " sign clientcert ca 'DNS:recorder';"
      " openssl pkey -in clientcert.key -aes256 -passout pass:" +
      std::string(KeyPass()) +
      " -out client.key.enc;"
      " cat clientcert.pem client.key.enc > client.pem";
  return vigiltest::RunCommand("(" + script + ") >/dev/null 2>&1") == 0;
}

}  // namespace mailtest
