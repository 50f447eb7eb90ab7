#pragma once

// The one way a Viloris function says that it failed: it returns a
// Result<T>, which holds either the value or an Error. Clang 14 (the fuzz
// build) cannot use GCC 12's <expected>, so the result type is tl::expected
// from Debian's header-only libexpected-dev, which GCC, Clang and MinGW all
// build; its interface is that of std::expected, so the switch is one line
// once every compiler the project uses has it.

#include <QString>

#include <tl/expected.hpp>

#include <utility>

namespace viloris {

// Why something failed. `text` is what the user or the caller is told, in
// the system's own words where the system has words for it; `number` is the
// number that goes with it where there is one: the operating system's error
// number (errno on Linux, GetLastError on Windows) for a failure of the
// system, a status event's code for a refused input, 0 otherwise.
struct Error {
    QString text;
    int number = 0;

    friend bool operator==(const Error &, const Error &) = default;
};

template <typename T = void> using Result = tl::expected<T, Error>;

// `return failure(text, number);` from a function that returns a Result.
inline tl::unexpected<Error> failure(QString text, int number = 0)
{
    return tl::unexpected<Error>(Error{std::move(text), number});
}

} // namespace viloris
