/*
 * Sets up a throwaway folder with the program, a password file and a configuration, starts
 * lighttpd or Apache over it, and talks to it through the curl command. The constructor has
 * WriteShadow hash the accounts and cuts the web server's password file out of the same text, so
 * both logins accept the same passwords. Get and Post only build curl arguments; Curl runs them
 * and splits the raw answer into status, headers and body. RunCgi bypasses the server and forks
 * the program itself over two pipes. Either way the program gets the variables that
 * PassedEnvironment collects.
 */
#include "support/CgiServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vigiltest {

namespace {

// Makes s one word for the shell. Inside single quotes only the quote itself is special, so it is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A sanitizer's options with the suppressions file they name copied into
// dir: the server's account may not read the checkout's.
std::string OwnSuppressions(const std::string& options, const std::string& dir, const char* name) {
  const std::string key = "suppressions=";
  size_t at = options.find(key);
  // The key counts only at the start or right after the ':' separator, so the tail of
  // "print_suppressions=0" is not taken for it.
  if (at == std::string::npos || (at > 0 && options[at - 1] != ':')) return options;
  const size_t start = at + key.size();
  const size_t end = options.find(':', start);
  const std::string from = options.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // Named after the variable, so the copies for several sanitizers do not overwrite one another.
  const std::string to = dir + "/" + name + ".supp";
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  // When the copy fails, the options keep naming the file they named before.
  if (ec) return options;
  chmod(to.c_str(), 0644);
  // With dir "/tmp/d" and name "TSAN_OPTIONS", "a=1:suppressions=/src/t.supp:b=2" becomes
  // "a=1:suppressions=/tmp/d/TSAN_OPTIONS.supp:b=2".
  return options.substr(0, start) + to + (end == std::string::npos ? "" : options.substr(end));
}

// What every CGI process gets of the test's own environment; with a dir,
// the suppressions files are the copies there.
std::vector<std::string> PassedEnvironment(const std::string& dir = "") {
  std::vector<std::string> env;
  for (const char* name :
       {"VIGIL_ROOT", "VIGIL_IPC_KEY_BASE", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"}) {
    // A variable the test does not have is left out, not passed as an empty one.
    if (const char* v = getenv(name))
      env.push_back(std::string(name) + "=" + (dir.empty() ? std::string(v) : OwnSuppressions(v, dir, name)));
  }
  // The test builds' timing hooks.
  for (char** e = environ; *e != nullptr; ++e)
    if (strncmp(*e, "VIGIL_TEST_", 11) == 0) env.push_back(*e);
  return env;
}

}  // namespace

std::string HttpReply::Header(const std::string& name) const {
  size_t pos = 0;
  // The search starts behind the first line break, so the status line is never compared.
  while ((pos = headers.find('\n', pos)) != std::string::npos) {
    ++pos;
    // The colon is part of the comparison: "Content" does not match "Content-Type:". Upper and
    // lower case are the same.
    if (strncasecmp(headers.c_str() + pos, (name + ":").c_str(), name.size() + 1) != 0) continue;
    size_t start = pos + name.size() + 1;
    while (start < headers.size() && headers[start] == ' ') ++start;
    size_t end = headers.find_first_of("\r\n", start);
    return headers.substr(start, end - start);
  }
  return "";
}

std::string WriteShadow(const CTestRoot& root, const Accounts& accounts) {
  std::string text;
  for (const auto& a : accounts) {
    std::string hash;
    // The salt comes from the account's name, so the same name and password give the same hash
    // each time.
    RunCommand("openssl passwd -6 -salt " + Quote("s" + a.first) + " " + Quote(a.second), &hash);
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
    // The fields after the hash complete the nine of a shadow line; the web server's password file
    // needs only the first two.
    text += a.first + ":" + hash + ":19000:0:99999:7:::\n";
  }
  MakeDirs(root.Path("/etc"));
  // Whole or not at all: a request running beside this one reads the file
  // meanwhile, and a half-written one fails its login.
  static std::atomic<unsigned> s_writes{0};
  const std::string path = root.Path("/etc/shadow");
  // The process id and the counter keep writers in other processes and threads off this file. It
  // lies in the target's folder because rename replaces a file in one step only within a file
  // system.
  const std::string tmp = path + ".new" + std::to_string(getpid()) + "-" + std::to_string(++s_writes);
  if (!WriteFile(tmp, text) || rename(tmp.c_str(), path.c_str()) != 0) unlink(tmp.c_str());
  return text;
}

namespace {

// A hard link when the build lies on the same file system, else a copy;
// readable and runnable by every account.
void PlaceProgram(const std::string& program, const std::string& at) {
  if (link(program.c_str(), at.c_str()) != 0) {
    std::error_code ec;
    std::filesystem::copy_file(program, at, ec);
  }
  // A hard link shares its mode with the build's own file, so that one changes too.
  chmod(at.c_str(), 0755);
}

}  // namespace

CCgiServer::CCgiServer(const CTestRoot& root, const std::string& vigilBinary, const Accounts& accounts, Kind kind) {
  char templ[] = "/tmp/vigil-cgi-XXXXXX";
  m_dir = mkdtemp(templ);
  m_port = FreeTcpPort();
  const std::string d = m_dir;
  MakeDirs(d + "/htdocs/cgi-bin");
  // mkdtemp makes the folder for its owner alone; the server's account must be able to enter it.
  chmod(d.c_str(), 0755);
  // The program itself, not a link into the build: the server's account
  // (Apache's "nobody") may not reach a checkout in a private folder.
  PlaceProgram(vigilBinary, d + "/htdocs/cgi-bin/cgi_main");
  const std::string shadow = WriteShadow(root, accounts);
  std::string passwords;
  size_t pos = 0;
  // Keeps the name and hash of each line: "ann:$6$sann$H:19000:0:99999:7:::" becomes
  // "ann:$6$sann$H". WriteShadow ends every line with a line break, so end is always found.
  while (pos < shadow.size()) {
    size_t end = shadow.find('\n', pos);
    const std::string line = shadow.substr(pos, end - pos);
    const size_t second = line.find(':', line.find(':') + 1);
    passwords += line.substr(0, second) + "\n";
    pos = end + 1;
  }
  WriteFile(d + "/htpasswd", passwords);
  std::vector<std::string> env = PassedEnvironment(d);

  std::string conf;
  if (kind == kLighttpd) {
    conf += "server.document-root = \"" + d + "/htdocs\"\n";
    conf += "server.bind = \"127.0.0.1\"\nserver.port = " + std::to_string(m_port) + "\n";
    conf += "server.errorlog = \"" + d + "/error.log\"\n";
    conf += "server.modules = ( \"mod_auth\", \"mod_authn_file\", \"mod_setenv\", \"mod_cgi\" )\n";
    // Turns off lighttpd's delay before it answers wrong credentials, which would slow tests of
    // failed logins.
    conf += "server.feature-flags = ( \"auth.delay-invalid-creds\" => \"disable\" )\n";
    conf += "cgi.assign = ( \"/cgi_main\" => \"\" )\n";
    conf += "setenv.add-environment = (";
    for (size_t i = 0; i < env.size(); ++i) {
      // Split at the first '=' only: a value such as "suppressions=/x" has more of them and must
      // stay whole.
      const size_t eq = env[i].find('=');
      conf += (i ? ", " : " ") + std::string("\"") + env[i].substr(0, eq) + "\" => \"" + env[i].substr(eq + 1) + "\"";
    }
    conf += " )\n";
    conf += "auth.backend = \"htpasswd\"\nauth.backend.htpasswd.userfile = \"" + d + "/htpasswd\"\n";
    // Anchored at both ends, so just the bare query goes without a login:
    // "cmd=pos_upload_setting&x=1" still needs one.
    conf += "$HTTP[\"querystring\"] !~ \"^cmd=pos_(upload|commit|download)_setting$\" {\n";
    conf +=
        "  auth.require = ( \"/cgi-bin/\" => ( \"method\" => \"basic\", \"realm\" => \"nvr\", "
        "\"require\" => \"valid-user\" ) )\n}\n";
    WriteFile(d + "/lighttpd.conf", conf);
    // -D keeps lighttpd in the foreground, so the process m_server starts remains the server and
    // can be stopped through it.
    m_server.Start({"lighttpd", "-D", "-f", d + "/lighttpd.conf"}, d + "/server.log", m_port);
  } else {
    const std::string mods = "/usr/lib/apache2/modules/";
    conf += "ServerRoot \"" + d + "\"\nServerName 127.0.0.1\n";
    conf += "Listen 127.0.0.1:" + std::to_string(m_port) + "\n";
    conf += "PidFile \"" + d + "/httpd.pid\"\nErrorLog \"" + d + "/error.log\"\nLogLevel warn\n";
    // Locks and run-time files go to the test's folder as well, so Apache needs no write access to
    // the system's folders and shares nothing there with another instance.
    conf += "Mutex file:" + d + " default\nDefaultRuntimeDir \"" + d + "\"\n";
    for (const char* m :
         {"mpm_prefork", "authz_core", "authz_user", "authn_core", "authn_file", "auth_basic", "cgi", "env", "alias"}) {
      conf += std::string("LoadModule ") + m + "_module " + mods + "mod_" + m + ".so\n";
    }
    // Only root can switch accounts. Started by anyone else, Apache keeps the caller's account,
    // which already owns these files.
    if (geteuid() == 0) {
      conf += "User nobody\nGroup nogroup\n";
      // Apache runs the CGI as that account: it must read the accounts and
      // settings of the root and take their locks.
      RunCommand("chmod -R a+rwX " + Quote(root.Path("")));
    }
    conf += "StartServers 1\nMinSpareServers 1\nMaxSpareServers 2\nTimeout 10\n";
    conf += "ScriptAlias /cgi-bin/ \"" + d + "/htdocs/cgi-bin/\"\n";
    // The same Basic login as the lighttpd runs, the three POS transfers excepted.
    conf += "<Directory \"" + d + "/htdocs/cgi-bin\">\n  AuthType Basic\n  AuthName \"nvr\"\n";
    conf += "  AuthBasicProvider file\n  AuthUserFile \"" + d + "/htpasswd\"\n";
    conf += "  <If \"%{QUERY_STRING} =~ /^cmd=pos_(upload|commit|download)_setting$/\">\n    Require all granted\n";
    conf += "  </If>\n  <Else>\n    Require valid-user\n  </Else>\n</Directory>\n";
    for (const std::string& e : env) {
      const size_t eq = e.find('=');
      conf += "SetEnv " + e.substr(0, eq) + " \"" + e.substr(eq + 1) + "\"\n";
    }
    WriteFile(d + "/httpd.conf", conf);
    m_server.Start({"apache2", "-d", d, "-f", d + "/httpd.conf", "-DFOREGROUND"}, d + "/server.log", m_port);
  }
}

CCgiServer::~CCgiServer() {
  // Stopped by hand because m_server's own destructor would run only after this body, when the
  // folder the server works in is already gone.
  m_server.Stop();
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
}

std::string CCgiServer::Log() const { return ReadFile(m_dir + "/server.log") + ReadFile(m_dir + "/error.log"); }

HttpReply CCgiServer::Curl(const std::string& args) {
  std::string out;
  // -i puts the headers into the output, which the parsing below relies on; -g stops curl from
  // expanding brackets and braces in a query. If curl gets no answer, the output is empty and
  // status stays 0.
  RunCommand("curl -s -g -i --max-time 60 " + args, &out);
  HttpReply reply;
  // Skip interim answers ("HTTP/1.1 100 Continue").
  size_t start = 0;
  for (;;) {
    size_t end = out.find("\r\n\r\n", start);
    if (end == std::string::npos) {
      reply.headers = out.substr(start);
      break;
    }
    reply.headers = out.substr(start, end + 4 - start);
    reply.body = out.substr(end + 4);
    // "HTTP/1.1" is 8 characters long, so an interim status line has " 100 " at position 8. The
    // loop then starts again behind its blank line and overwrites headers and body with the next
    // answer's.
    if (reply.headers.compare(0, 5, "HTTP/") == 0 && reply.headers.find(" 100 ") == 8) {
      start = end + 4;
      continue;
    }
    break;
  }
  const size_t space = reply.headers.find(' ');
  // atoi stops at the first character that is not a digit: "HTTP/1.1 200 OK" gives 200.
  if (reply.headers.compare(0, 5, "HTTP/") == 0 && space != std::string::npos)
    reply.status = atoi(reply.headers.c_str() + space + 1);
  return reply;
}

HttpReply CCgiServer::Get(const std::string& query, const std::string& user, const std::string& password) {
  std::string args;
  if (!user.empty()) args += "-u " + Quote(user + ":" + password) + " ";
  // The query goes into the URL as given, so the caller encodes it; Quote keeps its '&' from the
  // shell.
  return Curl(args + Quote("http://127.0.0.1:" + std::to_string(m_port) + "/cgi-bin/cgi_main?" + query));
}

HttpReply CCgiServer::Post(const std::string& query, const std::string& body, const std::string& user,
                           const std::string& password) {
  // One file serves all posts and each call overwrites it, so two posts must not overlap.
  // --data-binary sends it unchanged, line breaks included.
  const std::string file = m_dir + "/body";
  WriteFile(file, body);
  std::string args = "-H 'Content-Type: application/x-www-form-urlencoded' --data-binary @" + Quote(file) + " ";
  if (!user.empty()) args += "-u " + Quote(user + ":" + password) + " ";
  std::string url = "http://127.0.0.1:" + std::to_string(m_port) + "/cgi-bin/cgi_main";
  if (!query.empty()) url += "?" + query;
  return Curl(args + Quote(url));
}

std::string RunCgi(const std::string& vigilBinary, const std::vector<std::string>& env, const std::string& input,
                   const std::vector<std::string>& args, std::string* unread,
                   const std::vector<std::string>& launcher) {
  int in[2], out[2];
  // With O_CLOEXEC the program keeps only the copies dup2 makes as descriptors 0 and 1, not the
  // other pipe ends.
  if (pipe2(in, O_CLOEXEC) != 0) return "";
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return "";
  }
  std::vector<std::string> envText = PassedEnvironment();
  envText.insert(envText.end(), env.begin(), env.end());
  std::vector<char*> envp;
  // The pointers lead into envText's strings, so envText must not change from here until execve;
  // the same holds for argText and argv.
  for (std::string& e : envText) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::vector<std::string> argText = launcher;
  // With {"unshare", "-n"} this gives "unshare -n <vigilBinary> args", run from /usr/bin. The
  // launcher then needs the program's real path, so "cgi_main" is used only without one.
  argText.push_back(launcher.empty() ? "cgi_main" : vigilBinary);
  argText.insert(argText.end(), args.begin(), args.end());
  const std::string program = launcher.empty() ? vigilBinary : "/usr/bin/" + launcher[0];
  std::vector<char*> argv;
  for (std::string& a : argText) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and buffered output the child
    // inherited from the test.
    _exit(127);
  }
  // Without this the parent would itself hold the pipe open, and read would never report the end
  // of the output.
  close(out[1]);
  // The parent still holds the reading end, so a program that ends without reading causes no
  // SIGPIPE here.
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
  }
  std::string text;
  char buf[4096];
  // Only quiet polls count: 600 of them, 100 ms each, use up the limit, while polls that bring
  // output add nothing.
  for (int waited = 0; pid > 0 && waited < 60000;) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) {
      waited += 100;
      continue;
    }
    ssize_t n = read(out[0], buf, sizeof(buf));
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  // A result of 0 means the child is still running, and it is killed. If this call already
  // collected it, the waitpid below fails at once and does no harm.
  if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) kill(pid, SIGKILL);
  if (pid > 0) waitpid(pid, nullptr, 0);
  if (unread != nullptr) {
    unread->clear();
    // The writing end is still open here, so a blocking read of the emptied pipe would wait
    // forever instead of reporting its end.
    fcntl(in[0], F_SETFL, O_NONBLOCK);
    ssize_t n;
    while ((n = read(in[0], buf, sizeof(buf))) > 0) unread->append(buf, static_cast<size_t>(n));
  }
  close(in[0]);
  close(in[1]);
  close(out[0]);
  return text;
}

}  // namespace vigiltest
