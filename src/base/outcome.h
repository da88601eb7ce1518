#pragma once
// The one way a lower layer fails: it gives an outcome, which holds either the value asked
// for or the reason there is none. The command handlers turn reasons into their messages.
// The interface is that of std::expected (has_value, value, error, *, ->), which GCC 12
// offers only to C++23, so the type can give way to it without touching the callers.

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

/// The reason a lower layer gives instead of a value; `fail(reason)` makes one.
template <typename reason_type>
struct failure {
  reason_type reason;
};

/// Wraps a reason so that it converts to any outcome with that kind of reason.
template <typename reason_type>
failure<std::decay_t<reason_type>> fail(reason_type&& reason) {
  return {std::forward<reason_type>(reason)};
}

/// Text reasons are written as string literals; they become strings.
inline failure<std::string> fail(const char* reason) { return {reason}; }

/// A value of type `value_type`, or the reason (by default a text) why there is none.
template <typename value_type, typename reason_type = std::string>
class [[nodiscard]] outcome {
 public:
  outcome(value_type value) : held_(std::in_place_index<0>, std::move(value)) {}
  template <typename given>
    requires std::is_convertible_v<given, reason_type>
  outcome(failure<given> failed) : held_(std::in_place_index<1>, std::move(failed.reason)) {}

  bool has_value() const { return held_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  value_type& value() & { return checked_value(*this); }
  const value_type& value() const& { return checked_value(*this); }
  value_type&& value() && { return std::move(checked_value(*this)); }
  value_type& operator*() & { return checked_value(*this); }
  const value_type& operator*() const& { return checked_value(*this); }
  value_type* operator->() { return &checked_value(*this); }
  const value_type* operator->() const { return &checked_value(*this); }

  /// The reason; only for an outcome without a value.
  const reason_type& error() const {
    assert(!has_value());
    return std::get<1>(held_);
  }

 private:
  // The value of `self`, const or not; only for an outcome that holds one.
  template <typename self_type>
  static auto& checked_value(self_type& self) {
    assert(self.has_value());
    return std::get<0>(self.held_);
  }

  std::variant<value_type, reason_type> held_;
};

/// The outcome of a step that gives nothing but success, or the reason it failed.
template <typename reason_type>
class [[nodiscard]] outcome<void, reason_type> {
 public:
  outcome() = default;
  template <typename given>
    requires std::is_convertible_v<given, reason_type>
  outcome(failure<given> failed) : failed_(true), reason_(std::move(failed.reason)) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }

  /// The reason; only for a failed outcome.
  const reason_type& error() const {
    assert(failed_);
    return reason_;
  }

 private:
  bool failed_ = false;
  reason_type reason_{};
};
