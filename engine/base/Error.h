#pragma once
// Errors and Expected values of the engines. Engine code does not throw: a call
// that can fail returns Expected<T>, whose error says where and what went wrong.

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace base {

struct Error {
    std::string message;   // what was wrong, in English, for logs and stderr
    int64_t offset = -1;   // byte offset in the input where it was found, -1 when none
    std::string context;   // where: a tag name, a file name, a function

    Error() = default;
    explicit Error(std::string msg, int64_t off = -1, std::string ctx = {})
        : message(std::move(msg)), offset(off), context(std::move(ctx)) {}

    // "context at offset N: message", leaving out what is unknown.
    std::string describe() const
    {
        std::string s;
        if (!context.empty())
            s += context;
        if (offset >= 0)
            s += (s.empty() ? "at offset " : " at offset ") + std::to_string(offset);
        if (!s.empty())
            s += ": ";
        return s + message;
    }
};

// The error half of an Expected, so that `return unexpected(Error{...})` reads well.
struct Unexpected {
    Error error;
};
inline Unexpected unexpected(Error e) { return Unexpected{std::move(e)}; }
inline Unexpected unexpected(std::string message, int64_t offset = -1, std::string context = {})
{
    return Unexpected{Error(std::move(message), offset, std::move(context))};
}

template <typename T>
class [[nodiscard]] Expected {
public:
    Expected(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    Expected(Unexpected u) : m_v(std::in_place_index<1>, std::move(u.error)) {}
    template <typename U, typename = std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Unexpected> && !std::is_same_v<std::decay_t<U>, Expected>>>
    Expected(U&& value) : m_v(std::in_place_index<0>, T(std::forward<U>(value))) {}

    bool hasValue() const { return m_v.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value() & { assert(hasValue()); return std::get<0>(m_v); }
    const T& value() const& { assert(hasValue()); return std::get<0>(m_v); }
    T&& value() && { assert(hasValue()); return std::get<0>(std::move(m_v)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const { assert(!hasValue()); return std::get<1>(m_v); }
    Error&& takeError() { assert(!hasValue()); return std::get<1>(std::move(m_v)); }

private:
    std::variant<T, Error> m_v;
};

// Success is one null pointer: parsers return a Status for every record, and
// an empty Error would cost two strings each time.
template <>
class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Unexpected u) : m_error(std::make_unique<Error>(std::move(u.error))) {}
    Expected(const Expected& o) : m_error(o.m_error ? std::make_unique<Error>(*o.m_error) : nullptr) {}
    Expected(Expected&&) noexcept = default;
    Expected& operator=(const Expected& o)
    {
        m_error = o.m_error ? std::make_unique<Error>(*o.m_error) : nullptr;
        return *this;
    }
    Expected& operator=(Expected&&) noexcept = default;

    bool hasValue() const { return !m_error; }
    explicit operator bool() const { return hasValue(); }
    void value() const { assert(hasValue()); }
    const Error& error() const { assert(m_error); return *m_error; }
    Error&& takeError() { assert(m_error); return std::move(*m_error); }

private:
    std::unique_ptr<Error> m_error;
};

using Status = Expected<void>;

// A deliberately ignored failure: greppable, and says why at the call site.
template <typename T>
inline void ignoreError(Expected<T>&&, const char* /*why*/) {}

} // namespace base

// TRY(expr): evaluates an Expected; on failure returns its error from the
// enclosing function (which must return an Expected), otherwise yields the value.
#define TRY(expr)                                                           \
    ({                                                                      \
        auto _try_result = (expr);                                          \
        if (!_try_result)                                                   \
            return ::base::Unexpected{_try_result.takeError()};             \
        std::move(_try_result).value();                                     \
    })

// TRY_STATUS(expr): the same for Expected<void>.
#define TRY_STATUS(expr)                                                    \
    do {                                                                    \
        auto _try_status = (expr);                                          \
        if (!_try_status)                                                   \
            return ::base::Unexpected{_try_status.takeError()};             \
    } while (0)
