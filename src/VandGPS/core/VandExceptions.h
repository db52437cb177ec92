// Exception types of the library's linear algebra and numerics. Callers that
// solve equations catch these where a matrix is singular or an index is bad;
// an exception's text form (operator<<) names its kind and says what failed,
// for example "SingularMatrixException: Singular matrix".
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>

namespace VANDREL {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& what) : std::runtime_error(what) {}
    // The kind of failure, the class name.
    virtual const char* name() const noexcept { return "Exception"; }
    // What failed, as given when thrown.
    std::string getText() const { return what(); }
};

// A request the object cannot satisfy (wrong sizes, empty input, bad arguments).
class InvalidRequest : public Exception {
public:
    explicit InvalidRequest(const std::string& what) : Exception(what) {}
    const char* name() const noexcept override { return "InvalidRequest"; }
};

// An element index outside the vector or matrix.
class IndexOutOfBounds : public InvalidRequest {
public:
    explicit IndexOutOfBounds(const std::string& what) : InvalidRequest(what) {}
    const char* name() const noexcept override { return "IndexOutOfBounds"; }
};

// Inversion or solution of a singular (or numerically singular) system, or
// the factorisation of a matrix that is not positive definite.
class SingularMatrixException : public Exception {
public:
    explicit SingularMatrixException(const std::string& what) : Exception(what) {}
    const char* name() const noexcept override { return "SingularMatrixException"; }
};

// Text form: the kind, a colon and a blank, then what failed; no line end.
std::ostream& operator<<(std::ostream& s, const Exception& e);

} // namespace VANDREL
