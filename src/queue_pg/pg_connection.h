// One libpq connection with the little the store needs: statements with
// parameters (text, or bytes for the CP932 texts of a page), their results
// as strings, and errors as text. Nothing here throws: every failure is a
// result that says why.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace beepline::queue::pg {

// One parameter of a statement: text, raw bytes (a bytea) or SQL NULL.
struct Param {
  std::optional<std::string> value;
  bool bytes = false;
};

inline Param Text(std::string_view text) { return {std::string(text), false}; }
inline Param Bytes(std::string_view bytes) { return {std::string(bytes), true}; }
inline Param Int(std::int64_t value) { return {std::to_string(value), false}; }
inline Param Bool(bool value) { return {value ? "t" : "f", false}; }
inline Param Null() { return {std::nullopt, false}; }
template <typename T>
Param Maybe(const std::optional<T>& value) {
  return value ? Int(*value) : Null();
}

class Result {
 public:
  Result() = default;
  explicit Result(PGresult* result) : m_result(result, &::PQclear) {}

  // A statement that ran (with or without rows).
  bool Ok() const;
  // The SQLSTATE of a failure ("23505" for a unique violation), or "".
  std::string State() const;
  std::string Error() const;

  int Rows() const { return m_result ? ::PQntuples(m_result.get()) : 0; }
  bool IsNull(int row, int column) const { return ::PQgetisnull(m_result.get(), row, column) != 0; }
  std::string Get(int row, int column) const;
  // The same without a copy, valid while the result lives; a bytea column
  // only in the binary form.
  std::string_view View(int row, int column) const {
    return {::PQgetvalue(m_result.get(), row, column),
            static_cast<std::size_t>(::PQgetlength(m_result.get(), row, column))};
  }
  // A bytea column as its bytes.
  std::string GetBytes(int row, int column) const;
  std::int64_t GetInt(int row, int column) const;
  std::optional<std::int64_t> GetMaybeInt(int row, int column) const;
  bool GetBool(int row, int column) const;
  // The number of rows a change touched.
  std::int64_t Changed() const;

 private:
  bool Binary(int column) const { return ::PQfformat(m_result.get(), column) == 1; }

  std::shared_ptr<PGresult> m_result;
};

class Connection {
 public:
  // Connects with conninfo, adding a connect timeout when it has none so
  // that an unreachable server is a failure rather than a wait without end.
  explicit Connection(const std::string& conninfo);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Ok() const;
  // Why the connection failed or was lost, on one line.
  std::string Error() const;
  PGconn* Raw() const { return m_conn; }

  Result Exec(const std::string& sql, const std::vector<Param>& params = {});
  // The same with the result in binary form, which costs both sides less
  // for many rows: the getters read either form.
  Result ExecBinary(const std::string& sql, const std::vector<Param>& params = {});
  // Several statements of the program's own text, without parameters (the
  // schema's steps); never for anything that holds a value from outside.
  Result ExecScript(const char* sql);
  // Exec for a statement this connection runs again and again: its text is
  // prepared on the server the first time, so that later runs are neither
  // parsed nor planned again (the plan is kept for any parameters: only for
  // statements whose best plan does not hang on their values).
  Result ExecSaved(const std::string& sql, const std::vector<Param>& params = {});

 private:
  struct Values {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
  };
  static Values ValuesOf(const std::vector<Param>& params);
  Result Run(const std::string& sql, const std::vector<Param>& params, int resultFormat);

  PGconn* m_conn = nullptr;
  // The statements prepared on this connection, by text, and their names.
  std::unordered_map<std::string, std::string> m_saved;
  int m_savedCount = 0;
};

// The message of libpq or the server without its line breaks.
std::string OneLine(std::string_view text);

}  // namespace beepline::queue::pg
