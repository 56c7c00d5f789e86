#pragma once
// The one error type that platform failures are turned into. Operations that expect a failure
// catch it where they call the platform and turn it into a result; the rest let it pass.

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

/// What kind of failure an error stands for, so callers can branch without parsing messages.
enum class ErrorKind {
    Os,          ///< a system call refused (errno)
    Resource,    ///< an embedded resource is missing
    Format,      ///< data that breaks its expected form (JSON, dates, numbers, hive files)
    Transfer,    ///< a network transfer failed
    HttpStatus,  ///< a transfer ended with a status outside 200-299
    Settings,    ///< the settings store could not be read or written
};

/// The platform's common error: a kind and the message the user may be shown, as UTF-8.
class Exception : public std::exception {
  public:
    Exception(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    ErrorKind kind() const noexcept { return kind_; }
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    ErrorKind kind_;
    std::string message_;
};

/// An operating-system error for `err` (an errno value), worded as "context: system text".
Exception OsError(int err, std::string_view context);

}  // namespace qv
