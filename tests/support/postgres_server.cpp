/*
 * Runs a private PostgreSQL server for tests out of a temporary folder, driving initdb and pg_ctl
 * as child processes and using libpq for SQL. The constructor builds the cluster, starts it and
 * creates the test role; after that NewDatabase hands out connection strings to fresh databases. A
 * step that fails leaves its reason in m_problem. As the server refuses to run as root, a root
 * caller gives the folder to the postgres user and runs the tools under that account.
 */
#include "support/postgres_server.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace beepline::test {
namespace {

namespace fs = std::filesystem;

// The superuser that initdb makes: a name of its own, whoever runs it.
constexpr const char* kAdminRole = "beepline_admin";

// A value for a libpq connection string: quoted, with its quotes and
// backslashes escaped.
std::string Quoted(const std::string& value) {
  std::string out = "'";
  for (const char c : value) {
    // A value of it's becomes 'it\'s', and a single backslash comes out as two.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// Gives path and everything below it to uid, so that the server (which
// refuses to run as root) can use it.
void GiveTo(const fs::path& path, uid_t uid, gid_t gid) {
  ::chown(path.c_str(), uid, gid);
  // With an error code the walk ends quietly at the first entry it cannot read, where the plain
  // form would throw.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    ::lchown(it->path().c_str(), uid, gid);
  }
}

}  // namespace

PostgresServer::PostgresServer(bool durable)
    : m_data(m_folder / "data"),
      m_socket(m_folder / "sock"),
      m_log(m_folder / "server.log"),
      m_durable(durable) {
  std::error_code ec;
  // Made before the folder changes hands below, so that the postgres user comes to own it too and
  // can create its socket there.
  fs::create_directory(m_socket, ec);
  if (::geteuid() == 0) {
    const passwd* user = ::getpwnam("postgres");
    if (user == nullptr) {
      m_problem = "running as root, and there is no postgres user to run the server as";
      return;
    }
    // The folder is 0700: the postgres user is its owner from now on.
    GiveTo(m_folder.Path(), user->pw_uid, user->pw_gid);
  }
  const std::string initdb = std::string(kBinFolder) + "/initdb";
  if (::access(initdb.c_str(), X_OK) != 0) {
    m_problem = initdb + " is missing: install postgresql-15";
    return;
  }
  // Trust authentication is why the connection strings carry no password.
  const int made = RunTool({initdb, "-D", m_data.string(), "-U", kAdminRole, "--auth=trust",
                            "--no-sync", "--encoding=UTF8", "--locale=C", "--no-instructions"});
  if (made != 0) {
    m_problem = "initdb failed (status " + std::to_string(made) + ")";
    return;
  }
  if (!Start()) return;
  // The role may log in and create databases but is no superuser. If it cannot be made the server
  // is useless to tests, so it is stopped.
  if (!Admin(std::string("CREATE ROLE ") + kTestRole + " LOGIN CREATEDB")) {
    Stop();
  }
}

// The body runs before the members are destroyed, so the server is told to stop while its folder
// still exists.
PostgresServer::~PostgresServer() { Stop(); }

int PostgresServer::RunTool(const std::vector<std::string>& args) {
  std::vector<std::string> command;
  // The "--" ends runuser's own options; what follows, such as -D, belongs to the tool.
  if (::geteuid() == 0) command = {"/usr/sbin/runuser", "-u", "postgres", "--"};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of command, which must stay unchanged until the exec.
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The tools' own chatter goes to the server's log folder, not the
    // test's output; their standard input is nothing.
    const int out = ::open((m_folder / "tools.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    if (in >= 0) ::dup2(in, 0);
    // The tools run from the folder, which the postgres user can enter.
    if (::chdir(m_folder.Path().c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit status comes back as it is, 127 meaning that the exec failed; a tool ended by a signal
  // gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PostgresServer::Start() {
  if (m_running) return true;
  // An empty listen_addresses turns TCP off, leaving the socket folder as the way in, so servers
  // in separate folders do not compete for a port.
  const std::string options = "-c listen_addresses='' -c unix_socket_directories='" +
                              m_socket.string() + "' -c max_connections=60" +
                              (m_durable ? "" : " -c fsync=off") + " -c log_min_messages=warning";
  const int started = RunTool({std::string(kBinFolder) + "/pg_ctl", "-D", m_data.string(), "-l",
                               m_log.string(), "-w", "-t", "120", "-o", options, "start"});
  if (started != 0) {
    m_problem = "pg_ctl start failed (status " + std::to_string(started) + "):\n" + Log();
    // A server that came up after all, or half-way, is ended: it is ours.
    if (ServerPid() > 0) {
      RunTool(
          {std::string(kBinFolder) + "/pg_ctl", "-D", m_data.string(), "-m", "fast", "-w", "stop"});
    }
    return false;
  }
  m_running = true;
  return true;
}

bool PostgresServer::Stop() {
  // The flag alone is not enough: a live server found through its pid file is stopped even when
  // m_running is false.
  if (!m_running && ServerPid() == 0) return true;
  const int stopped = RunTool(
      {std::string(kBinFolder) + "/pg_ctl", "-D", m_data.string(), "-m", "fast", "-w", "stop"});
  m_running = false;
  if (stopped != 0) {
    m_problem = "pg_ctl stop failed (status " + std::to_string(stopped) + ")";
    return false;
  }
  return true;
}

pid_t PostgresServer::ServerPid() const {
  std::ifstream in(m_data / "postmaster.pid");
  long pid = 0;
  if (!(in >> pid) || pid <= 0) return 0;
  // Signal 0 only asks whether the process exists; EPERM means it does, under another user. A
  // stale pid file therefore gives 0.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM ? static_cast<pid_t>(pid) : 0;
}

std::string PostgresServer::Log() const {
  std::ifstream in(m_log);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string PostgresServer::ConnInfo(const std::string& database, const std::string& role) const {
  return "host=" + Quoted(m_socket.string()) + " dbname=" + Quoted(database) +
         " user=" + Quoted(role);
}

std::string PostgresServer::AdminConnInfo(const std::string& database) const {
  return "host=" + Quoted(m_socket.string()) + " dbname=" + Quoted(database) +
         " user=" + kAdminRole;
}

bool PostgresServer::Admin(const std::string& sql, const std::string& database) {
  PGconn* conn = ::PQconnectdb(AdminConnInfo(database).c_str());
  if (::PQstatus(conn) != CONNECTION_OK) {
    // The message belongs to conn, so it is copied before PQfinish frees it; a failed connection
    // needs that call too.
    m_problem = std::string("cannot connect to the test server: ") + ::PQerrorMessage(conn);
    ::PQfinish(conn);
    return false;
  }
  PGresult* result = ::PQexec(conn, sql.c_str());
  const bool ok =
      ::PQresultStatus(result) == PGRES_COMMAND_OK || ::PQresultStatus(result) == PGRES_TUPLES_OK;
  if (!ok) m_problem = sql + ": " + ::PQresultErrorMessage(result);
  ::PQclear(result);
  ::PQfinish(conn);
  return ok;
}

std::string PostgresServer::NewDatabase() {
  // The counter rises even when the creation fails, so names run case_1, case_2 and are not reused
  // by this object.
  const std::string name = "case_" + std::to_string(++m_databases);
  if (!Admin("CREATE DATABASE " + name + " OWNER " + kTestRole)) return {};
  return ConnInfo(name);
}

}  // namespace beepline::test
