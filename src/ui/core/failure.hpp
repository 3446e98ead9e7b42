#pragma once
// How a failed action becomes the line a screen shows: the service's own message when the
// service answered, otherwise the action's fixed fallback (the network's own wording is not a
// message for people). Every model goes through here instead of writing its own catch blocks.
//
//   Outcome<InboundMessage> got = co_await attempt(service::message(api, id), kLoadEmailFailed);
//   if (!got) { errorText_ = got.error; ... }

#include <exception>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/core/task.hpp"

namespace quillhaven {

// A failure whose message is written for people (a file that could not be read, say): shown as
// it stands, like the service's own messages.
class ShownError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string failureText(const std::exception& failure, std::string_view fallback);
std::string failureText(std::exception_ptr failure, std::string_view fallback);

// A value, or the text of the failure that took its place.
template <typename T>
struct Outcome {
    Outcome() {}
    std::optional<T> value;
    std::string error;
    explicit operator bool() const noexcept { return value.has_value(); }
    T& operator*() { return *value; }
    T* operator->() { return &*value; }
};

template <>
struct Outcome<void> {
    Outcome() {}
    bool ok = false;
    std::string error;
    explicit operator bool() const noexcept { return ok; }
};

// Awaits `task`; a failure becomes its text instead of an exception.
template <typename T>
Task<Outcome<T>> attempt(Task<T> task, std::string fallback) {
    Outcome<T> out;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out.ok = true;
        } else {
            out.value.emplace(co_await task);
        }
    } catch (const std::exception& e) {
        out.error = failureText(e, fallback);
    }
    co_return out;
}

}  // namespace quillhaven
