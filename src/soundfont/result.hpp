// A value or the plain-sentence reason there is none.
//
// Any thread that reads a sample library; allocates (the error text). Never
// on the audio thread.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace sf2 {

template <class T>
struct Result {
  std::optional<T> value;
  std::string error;

  Result(T v) : value(std::move(v)) {}
  static Result fail(std::string why) {
    Result r;
    r.error = std::move(why);
    return r;
  }
  bool ok() const { return value.has_value(); }
  explicit operator bool() const { return ok(); }
  T& operator*() { return *value; }
  const T& operator*() const { return *value; }
  T* operator->() { return &*value; }
  const T* operator->() const { return &*value; }

 private:
  Result() = default;
};

}  // namespace sf2
