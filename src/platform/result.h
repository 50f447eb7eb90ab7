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

// What kind of failure it was: what code that must tell failures apart
// (give up or try again, keep a record for later, send a laboratory to its
// backups) looks at. The text is for people and is never compared.
enum class ErrorKind {
    Other,        // nothing to tell it apart by
    TooLarge,     // larger than the reader takes
    Busy,         // another program holds a lock this one needs, past the wait
    Unreachable,  // a folder, file or server that cannot be reached or opened
    ReadOnly,     // may be read and not written
    Full,         // no room left on the disk or the server
    Damaged,      // an integrity check found the data broken
    NotAnArchive, // another program's file or database
    NewerSchema,  // written by a newer version of the program
    Refused,      // the archive itself refused this record (and would again)
    NoAnswer,     // a server that did not answer within the time given it
    Rewound,      // a chain that no longer holds the newest link this workstation saw
    Exists,       // a file of that name is already there, and is never replaced
};

// Why something failed. `text` is what the user or the caller is told, in
// the system's own words where the system has words for it; `number` is the
// number that goes with it where there is one: the operating system's error
// number (errno on Linux, GetLastError on Windows) for a failure of the
// system, a status event's code for a refused input, the SQL engine's code
// for the archive, 0 otherwise; `kind` what kind of failure it was.
struct Error {
    QString text;
    int number = 0;
    ErrorKind kind = ErrorKind::Other;

    friend bool operator==(const Error &, const Error &) = default;
};

// [[nodiscard]]: a result that is dropped is a failure nobody heard of.
// tl::expected itself is not marked so, and an alias cannot be: the
// result is a class of its own with tl::expected's whole interface.
template <typename T = void> class [[nodiscard]] Result : public tl::expected<T, Error> {
public:
    using tl::expected<T, Error>::expected;
    // What tl::expected's own operations (map, and_then) give back.
    Result(tl::expected<T, Error> other) // NOLINT(google-explicit-constructor)
        : tl::expected<T, Error>(std::move(other))
    {
    }

    // Two results compare as tl::expected's do; without this, the base's
    // comparisons with an expected and with a value would both fit.
    friend bool operator==(const Result &a, const Result &b)
    {
        return static_cast<const tl::expected<T, Error> &>(a) ==
               static_cast<const tl::expected<T, Error> &>(b);
    }
};

// `return failure(text, number);` from a function that returns a Result.
inline tl::unexpected<Error> failure(QString text, int number = 0)
{
    return tl::unexpected<Error>(Error{std::move(text), number});
}

// The same for a failure of a kind that callers tell apart.
inline tl::unexpected<Error> failure(ErrorKind kind, QString text, int number = 0)
{
    return tl::unexpected<Error>(Error{std::move(text), number, kind});
}

} // namespace viloris
