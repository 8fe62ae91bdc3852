// A value or the one-line reason there is none: the std::expected<T,
// std::string> this compiler's library lacks, with the same member names so
// the switch is a rename. A parser returns ZEF_Result<T>{value} or
// ZEF_Failure{"why"}; ZEF_Result<void> says only "done" ({}) or why not.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

// The failure side, as std::unexpected.
struct ZEF_Failure {
  std::string message;
};

template <class T>
class [[nodiscard]] ZEF_Result {
 public:
  ZEF_Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  ZEF_Result(ZEF_Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return checked(); }
  const T& value() const& { return checked(); }
  T&& value() && { return std::move(checked()); }
  T& operator*() & { return checked(); }
  const T& operator*() const& { return checked(); }
  T&& operator*() && { return std::move(checked()); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &checked(); }

  // The reason; empty on a value.
  const std::string& error() const {
    static const std::string none;
    return has_value() ? none : std::get<1>(state_).message;
  }

 private:
  T& checked() {
    assert(has_value());
    return std::get<0>(state_);
  }
  const T& checked() const {
    assert(has_value());
    return std::get<0>(state_);
  }

  std::variant<T, ZEF_Failure> state_;
};

template <>
class [[nodiscard]] ZEF_Result<void> {
 public:
  ZEF_Result() = default;
  ZEF_Result(ZEF_Failure failure) : failure_(std::move(failure)), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }

  // The reason; empty when done.
  const std::string& error() const { return failure_.message; }

 private:
  ZEF_Failure failure_;
  bool failed_ = false;
};
