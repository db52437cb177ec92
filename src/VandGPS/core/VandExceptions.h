// Exception types of the library's linear algebra and numerics. Callers that
// solve equations catch these where a matrix is singular or an index is bad.
#pragma once

#include <stdexcept>
#include <string>

namespace VANDREL {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& what) : std::runtime_error(what) {}
};

// A request the object cannot satisfy (wrong sizes, empty input, bad arguments).
class InvalidRequest : public Exception {
public:
    explicit InvalidRequest(const std::string& what) : Exception(what) {}
};

// An element index outside the vector or matrix.
class IndexOutOfBounds : public InvalidRequest {
public:
    explicit IndexOutOfBounds(const std::string& what) : InvalidRequest(what) {}
};

// Inversion or solution of a singular (or numerically singular) system.
class SingularMatrixException : public Exception {
public:
    explicit SingularMatrixException(const std::string& what) : Exception(what) {}
};

} // namespace VANDREL
