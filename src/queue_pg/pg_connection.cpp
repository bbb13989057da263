/*
 * Wraps libpq so that callers see values and error text instead of raw results. Exec and
 * ExecBinary go through Run, while ExecSaved prepares a statement once and then runs it by name;
 * both turn their parameters into libpq's arrays with ValuesOf. What comes back is owned by a
 * Result, whose number, boolean and bytea getters ask for the column's format and decode text or
 * binary accordingly. The names of prepared statements belong to one connection's session and are
 * forgotten when the server no longer knows them.
 */
#include "queue_pg/pg_connection.h"

#include <charconv>
#include <cstring>

namespace beepline::queue::pg {

// A run of line breaks becomes one blank: in "a\r\nb" the first break adds it and the second finds
// it there, giving "a b". Breaks at the start add nothing, and blanks at the end are cut.
std::string OneLine(std::string_view text) {
  std::string line;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

bool Result::Ok() const {
  if (!m_result) return false;
  const ExecStatusType status = ::PQresultStatus(m_result.get());
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string Result::State() const {
  if (!m_result) return {};
  const char* state = ::PQresultErrorField(m_result.get(), PG_DIAG_SQLSTATE);
  // A failure that libpq raised itself, such as a lost connection, has no SQLSTATE, so an empty
  // state does not mean success.
  return state ? state : "";
}

std::string Result::Error() const {
  if (!m_result) return "no answer from the database";
  // The primary message comes without the severity prefix. Failures that have no such field fall
  // back to the whole message.
  const char* primary = ::PQresultErrorField(m_result.get(), PG_DIAG_MESSAGE_PRIMARY);
  if (primary != nullptr) return OneLine(primary);
  return OneLine(::PQresultErrorMessage(m_result.get()));
}

std::string Result::Get(int row, int column) const {
  const char* value = ::PQgetvalue(m_result.get(), row, column);
  // The explicit length keeps zero bytes of a binary value. SQL NULL reads as an empty string
  // here, so ask IsNull where the two differ.
  return std::string(value, static_cast<std::size_t>(::PQgetlength(m_result.get(), row, column)));
}

std::string Result::GetBytes(int row, int column) const {
  if (Binary(column)) return Get(row, column);
  const char* text = ::PQgetvalue(m_result.get(), row, column);
  const std::size_t length = static_cast<std::size_t>(::PQgetlength(m_result.get(), row, column));
  // The hex form ("\\x" and two digits a byte), which servers send since
  // 9.0, is decoded here at once; anything else goes through libpq.
  if (length >= 2 && text[0] == '\\' && text[1] == 'x' && length % 2 == 0) {
    const auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    std::string out;
    // Two characters of prefix, then two digits a byte: "\x4142" has length 6 and gives (6 - 2) /
    // 2 = 2 bytes.
    out.resize((length - 2) / 2);
    bool valid = true;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const int high = digit(text[2 + 2 * i]);
      const int low = digit(text[3 + 2 * i]);
      valid = valid && high >= 0 && low >= 0;
      // '4' and '1' make 0x41. A bad digit still writes a byte, but valid is false by then and the
      // whole string is dropped.
      out[i] = static_cast<char>((high << 4) | (low & 0xF));
    }
    if (valid) return out;
  }
  std::size_t decoded = 0;
  unsigned char* bytes = ::PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &decoded);
  if (bytes == nullptr) return {};
  // The bytes are copied first because libpq allocated them and they are freed just below.
  std::string out(reinterpret_cast<const char*>(bytes), decoded);
  ::PQfreemem(bytes);
  return out;
}

bool Result::GetBool(int row, int column) const {
  const char* value = ::PQgetvalue(m_result.get(), row, column);
  if (Binary(column)) return ::PQgetlength(m_result.get(), row, column) == 1 && value[0] != 0;
  return value[0] == 't';
}

std::int64_t Result::GetInt(int row, int column) const {
  if (Binary(column)) {
    // A smallint, integer or bigint: its bytes, most significant first.
    const auto* bytes =
        reinterpret_cast<const unsigned char*>(::PQgetvalue(m_result.get(), row, column));
    const int length = ::PQgetlength(m_result.get(), row, column);
    if (length != 2 && length != 4 && length != 8) return 0;
    // Starts as all ones for a negative number, which extends the sign: the smallint bytes FF FE
    // leave ones above them and give -2. For a bigint the eight shifts push the starting value out
    // entirely.
    std::uint64_t value = (bytes[0] & 0x80) != 0 ? ~std::uint64_t{0} : 0;
    for (int i = 0; i < length; ++i) value = (value << 8) | bytes[i];
    return static_cast<std::int64_t>(value);
  }
  const std::string text = Get(row, column);
  std::int64_t value = 0;
  // Text that is no number leaves value at 0, and so does NULL; GetMaybeInt tells NULL from a real
  // 0.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::optional<std::int64_t> Result::GetMaybeInt(int row, int column) const {
  if (IsNull(row, column)) return std::nullopt;
  return GetInt(row, column);
}

std::int64_t Result::Changed() const {
  if (!m_result) return 0;
  // libpq gives an empty string for commands that count no rows, which reads as 0 here.
  const char* count = ::PQcmdTuples(m_result.get());
  std::int64_t value = 0;
  std::from_chars(count, count + std::strlen(count), value);
  return value;
}

Connection::Connection(const std::string& conninfo) {
  bool hasTimeout = false;
  char* error = nullptr;
  // Parsed only to learn whether the caller set a timeout. A string that does not parse is still
  // passed on below, where the connection attempt fails and Error() has the reason.
  if (PQconninfoOption* options = ::PQconninfoParse(conninfo.c_str(), &error)) {
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
      if (std::strcmp(option->keyword, "connect_timeout") == 0 && option->val != nullptr &&
          option->val[0] != '\0') {
        hasTimeout = true;
      }
    }
    ::PQconninfoFree(options);
  }
  if (error != nullptr) ::PQfreemem(error);
  // The final 1 given to PQconnectdbParams makes it expand dbname as a connection string. Later
  // entries override earlier ones, so a connect_timeout pushed after it would replace the
  // caller's; hence the check of hasTimeout.
  std::vector<const char*> keywords{"dbname", "fallback_application_name"};
  std::vector<const char*> values{conninfo.c_str(), "beepline"};
  if (!hasTimeout) {
    keywords.push_back("connect_timeout");
    values.push_back("10");
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  m_conn = ::PQconnectdbParams(keywords.data(), values.data(), 1);
}

Connection::~Connection() {
  // A connection that failed still holds memory and must be finished too.
  if (m_conn != nullptr) ::PQfinish(m_conn);
}

bool Connection::Ok() const { return m_conn != nullptr && ::PQstatus(m_conn) == CONNECTION_OK; }

std::string Connection::Error() const {
  if (m_conn == nullptr) return "out of memory";
  return OneLine(::PQerrorMessage(m_conn));
}

Result Connection::Exec(const std::string& sql, const std::vector<Param>& params) {
  return Run(sql, params, 0);
}

Result Connection::ExecBinary(const std::string& sql, const std::vector<Param>& params) {
  return Run(sql, params, 1);
}

// The arrays point into the strings of params and copy nothing, so params must outlive the libpq
// call that uses them. A null pointer stands for SQL NULL, and the format is 1 for raw bytes and 0
// for text.
Connection::Values Connection::ValuesOf(const std::vector<Param>& params) {
  Values out;
  for (const Param& param : params) {
    out.values.push_back(param.value ? param.value->data() : nullptr);
    out.lengths.push_back(param.value ? static_cast<int>(param.value->size()) : 0);
    out.formats.push_back(param.bytes ? 1 : 0);
  }
  return out;
}

Result Connection::Run(const std::string& sql, const std::vector<Param>& params, int resultFormat) {
  const Values v = ValuesOf(params);
  // No parameter types are given, so the server infers them from the statement; where it cannot,
  // the SQL needs a cast such as $1::integer.
  return Result(::PQexecParams(m_conn, sql.c_str(), static_cast<int>(params.size()), nullptr,
                               v.values.data(), v.lengths.data(), v.formats.data(), resultFormat));
}

// Looks the text up in m_saved, prepares it if absent, and runs it by name. If the server has lost
// the name, a second round prepares and runs it again, but only outside a transaction.
Result Connection::ExecSaved(const std::string& sql, const std::vector<Param>& params) {
  for (int tries = 0;; ++tries) {
    auto saved = m_saved.find(sql);
    if (saved == m_saved.end()) {
      // The counter only goes up, so a statement prepared again gets a new name and cannot clash
      // with an old one.
      const std::string name = "beepline_" + std::to_string(++m_savedCount);
      Result prepared(::PQprepare(m_conn, name.c_str(), sql.c_str(), 0, nullptr));
      // A statement that cannot be prepared (a transaction that failed, a
      // lost connection) fails as Exec would, and is prepared next time.
      if (!prepared.Ok()) return prepared;
      saved = m_saved.emplace(sql, name).first;
    }
    const Values v = ValuesOf(params);
    Result result(::PQexecPrepared(m_conn, saved->second.c_str(), static_cast<int>(params.size()),
                                   v.values.data(), v.lengths.data(), v.formats.data(), 0));
    // The session's statements were dropped (DISCARD ALL): the statement is
    // prepared again, and run again at once when no transaction was open.
    if (result.State() != "26000") return result;
    // Forgotten before the decision to retry, so that a later call prepares it even when this one
    // gives up.
    m_saved.erase(saved);
    // Inside a transaction the error has already aborted it, so a retry would fail as well and the
    // caller has to roll back. The limit on tries keeps the loop to two rounds.
    if (tries > 0 || ::PQtransactionStatus(m_conn) != PQTRANS_IDLE) return result;
  }
}

// PQexec takes several statements in one string, stops at the first failure and returns the last
// result: "BEGIN; SELECT ..." yields the rows of the SELECT.
Result Connection::ExecScript(const char* sql) { return Result(::PQexec(m_conn, sql)); }

}  // namespace beepline::queue::pg
