// SPDX-License-Identifier: MIT
// The one way a call of the harness says that it failed: it returns an Outcome (done, or why not) or a
// Result (what it found, or why there is none). The why is in words for the user, whole, so that the
// caller passes it on or prints it as it is.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace common {

// Why something failed; turns into a failed Outcome or Result.
struct Failure {
    std::string why;
};

inline Failure fail(std::string why)
{
    return Failure{std::move(why)};
}

class [[nodiscard]] Outcome {
public:
    Outcome() = default;                                           // done
    Outcome(Failure f) : failed_(true), why_(std::move(f.why)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string &error() const { return why_; }

private:
    bool failed_ = false;
    std::string why_;
};

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Result(Failure f) : why_(std::move(f.why)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string &error() const { return why_; }
    Outcome outcome() const { return ok() ? Outcome() : Outcome(fail(why_)); }

    // The value; only when ok().
    const T &value() const & { return *value_; }
    T &value() & { return *value_; }
    T &&value() && { return std::move(*value_); }
    const T *operator->() const { return &*value_; }
    T *operator->() { return &*value_; }

private:
    std::optional<T> value_;
    std::string why_;
};

}  // namespace common
