#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace tavrel::records {

/**
 * Why the store could not do what it was asked, built where the fault was seen; the faces
 * word it (a warning, or exit 3 when records are required).
 */
struct RecordsError {
    enum class Kind {
        None,
        BadLocation,  // the URL or path names no database we can use
        Unreachable,  // the database would not open or the server would not answer
        NewerSchema,  // written by a newer program: we refuse to touch it
        Migration,    // an older schema could not be brought up to date (left as it was)
        Query,        // a statement failed on an open database
        BadRecord,    // the record given to append is not one we can store
        NotFound,     // no record answers the question
        Corrupt,      // a stored record cannot be read back as one
        NoStore,      // asked to read, the location holds no records: no file, or no tables
        Tampered,     // the record no longer matches its SHA-256, or its block theirs
    };

    Kind kind = Kind::None;
    /** What went wrong, with the database's own words where it gave any. */
    QString message;

    bool failed() const { return kind != Kind::None; }
};

/** A value, or the error that stands in its place. */
template <typename T>
class RecordsResult {
public:
    RecordsResult(T value) : value_(std::move(value)) {}  // NOLINT: a result is its value
    RecordsResult(RecordsError error) : error_(std::move(error)) {}  // NOLINT

    bool ok() const { return value_.has_value(); }
    const RecordsError& error() const { return error_; }
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }

private:
    std::optional<T> value_;
    RecordsError error_;
};

}  // namespace tavrel::records
