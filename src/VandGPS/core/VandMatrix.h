// Vector and Matrix of the library: a thin layer over Eigen 3 with checked
// element access and exceptions for singular systems. Everything Eigen offers
// (products, transpose, blocks, decompositions) stays available; the free
// functions below add what the positioning code uses with checked sizes:
// sub-blocks, transpose, trace, norm, the Cholesky factor, the inverse under
// two policies, the SVD determinant and the text output that report texts are
// made of.
#pragma once

#include "core/VandExceptions.h"

#include <Eigen/Dense>

#include <cstddef>
#include <initializer_list>
#include <ios>
#include <ostream>
#include <string>

namespace VANDREL {

template <typename T>
class Vector : public Eigen::Matrix<T, Eigen::Dynamic, 1> {
    using Base = Eigen::Matrix<T, Eigen::Dynamic, 1>;

public:
    Vector() = default;
    explicit Vector(std::size_t n, T value = T()) : Base(Base::Constant(static_cast<Eigen::Index>(n), value)) {}
    Vector(std::initializer_list<T> values) : Base(static_cast<Eigen::Index>(values.size()))
    {
        Eigen::Index i = 0;
        for (const T& v : values)
            Base::coeffRef(i++) = v;
    }
    template <typename Other>
    Vector(const Eigen::MatrixBase<Other>& other) : Base(other) {}
    template <typename Other>
    Vector& operator=(const Eigen::MatrixBase<Other>& other)
    {
        Base::operator=(other);
        return *this;
    }

    std::size_t size() const { return static_cast<std::size_t>(Base::size()); }

    T& operator[](std::size_t i) { return Base::coeffRef(checked(i)); }
    const T& operator[](std::size_t i) const { return Base::coeffRef(checked(i)); }
    T& operator()(std::size_t i) { return Base::coeffRef(checked(i)); }
    const T& operator()(std::size_t i) const { return Base::coeffRef(checked(i)); }

private:
    Eigen::Index checked(std::size_t i) const
    {
        if (i >= size())
            throw IndexOutOfBounds("Vector index " + std::to_string(i) + " outside size " + std::to_string(size()));
        return static_cast<Eigen::Index>(i);
    }
};

template <typename T>
class Matrix : public Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> {
    using Base = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;

public:
    Matrix() = default;
    Matrix(std::size_t rows, std::size_t cols, T value = T())
        : Base(Base::Constant(static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(cols), value)) {}
    template <typename Other>
    Matrix(const Eigen::MatrixBase<Other>& other) : Base(other) {}
    template <typename Other>
    Matrix& operator=(const Eigen::MatrixBase<Other>& other)
    {
        Base::operator=(other);
        return *this;
    }

    std::size_t rows() const { return static_cast<std::size_t>(Base::rows()); }
    std::size_t cols() const { return static_cast<std::size_t>(Base::cols()); }

    T& operator()(std::size_t r, std::size_t c) { check(r, c); return Base::coeffRef(idx(r), idx(c)); }
    const T& operator()(std::size_t r, std::size_t c) const { check(r, c); return Base::coeffRef(idx(r), idx(c)); }

private:
    static Eigen::Index idx(std::size_t i) { return static_cast<Eigen::Index>(i); }
    void check(std::size_t r, std::size_t c) const
    {
        if (r >= rows() || c >= cols())
            throw IndexOutOfBounds("Matrix index (" + std::to_string(r) + "," + std::to_string(c) + ") outside " +
                                   std::to_string(rows()) + "x" + std::to_string(cols()));
    }
};

namespace detail {

// The inverse of `m` by the decomposition `Decomposition`: refused as
// InvalidRequest when m is not square or is empty, as SingularMatrixException
// when m is not finite, when `singular(decomposition)` holds (with GPSTk's
// text "Singular matrix", which hosts see in the engine's "error: ..."
// report) or when the inverse is not finite.
template <typename Decomposition, typename T, typename Singular>
Matrix<T> invertBy(const Matrix<T>& m, Singular singular)
{
    if (m.rows() != m.cols() || m.rows() == 0)
        throw InvalidRequest("inverse of a non-square or empty matrix");
    if (!m.allFinite())
        throw SingularMatrixException("matrix is not finite");
    const Decomposition lu(m);
    if (singular(lu))
        throw SingularMatrixException("Singular matrix");
    Matrix<T> inv(lu.inverse());
    if (!inv.allFinite())
        throw SingularMatrixException("matrix inverse is not finite");
    return inv;
}

} // namespace detail

// Inverse of a square matrix by LU decomposition with partial
// pivoting. Throws SingularMatrixException only when a pivot is exactly zero or
// the matrix or its inverse is not finite: an ill-conditioned but regular
// matrix (a prior with 1e-20 on the diagonal beside 1e16) inverts.
template <typename T>
Matrix<T> inverse(const Matrix<T>& m)
{
    using LU = Eigen::PartialPivLU<Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>>;
    return detail::invertBy<LU>(m, [](const LU& lu) {
        const auto& u = lu.matrixLU();
        for (Eigen::Index i = 0; i < u.rows(); ++i)
            if (u(i, i) == T(0))
                return true;
        return false;
    });
}

// Inverse of a square matrix that also refuses a numerically degenerate one
// (rank below full at Eigen's default threshold, or a non-finite result): the
// policy for a geometry such as a single-point fix, where a near-singular
// normal matrix means the satellites cannot fix the position.
template <typename T>
Matrix<T> inverseStrict(const Matrix<T>& m)
{
    using LU = Eigen::FullPivLU<Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>>;
    return detail::invertBy<LU>(m, [](const LU& lu) { return !lu.isInvertible(); });
}

template <typename T>
Matrix<T> transpose(const Matrix<T>& m)
{
    return Matrix<T>(m.transpose());
}

// The rows x cols block of m whose upper-left element is (row, col), as a
// matrix of its own. A block reaching outside m throws IndexOutOfBounds.
template <typename T>
Matrix<T> subMatrix(const Matrix<T>& m, std::size_t row, std::size_t col, std::size_t rows, std::size_t cols)
{
    if (row > m.rows() || rows > m.rows() - row || col > m.cols() || cols > m.cols() - col)
        throw IndexOutOfBounds("block of " + std::to_string(rows) + "x" + std::to_string(cols) + " at (" +
                               std::to_string(row) + "," + std::to_string(col) + ") outside " +
                               std::to_string(m.rows()) + "x" + std::to_string(m.cols()));
    return Matrix<T>(m.block(static_cast<Eigen::Index>(row), static_cast<Eigen::Index>(col),
                             static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(cols)));
}

// The `count` elements of v from index `start` on, as a vector of its own.
template <typename T>
Vector<T> subVector(const Vector<T>& v, std::size_t start, std::size_t count)
{
    if (start > v.size() || count > v.size() - start)
        throw IndexOutOfBounds("segment of " + std::to_string(count) + " at " + std::to_string(start) +
                               " outside size " + std::to_string(v.size()));
    return Vector<T>(v.segment(static_cast<Eigen::Index>(start), static_cast<Eigen::Index>(count)));
}

// Sum of the diagonal of a square matrix.
template <typename T>
T trace(const Matrix<T>& m)
{
    if (m.rows() != m.cols())
        throw InvalidRequest("trace of a non-square matrix");
    return m.trace();
}

// Euclidean length.
template <typename T>
T norm(const Vector<T>& v)
{
    return v.norm();
}

// Lower-triangular L with m = L * transpose(L), for a symmetric positive
// definite m (only its lower triangle is read). A matrix that is not
// positive definite, or not finite, throws SingularMatrixException.
template <typename T>
Matrix<T> cholesky(const Matrix<T>& m)
{
    if (m.rows() != m.cols() || m.rows() == 0)
        throw InvalidRequest("Cholesky factor of a non-square or empty matrix");
    if (!m.allFinite())
        throw SingularMatrixException("matrix is not finite");
    Eigen::LLT<Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>> llt(m);
    if (llt.info() != Eigen::Success)
        throw SingularMatrixException("matrix is not positive definite");
    Matrix<T> l(llt.matrixL().toDenseMatrix());
    if (!l.allFinite())
        throw SingularMatrixException("Cholesky factor is not finite");
    return l;
}

// Singular value decomposition of a matrix: call it on the matrix, then read
// the singular values (descending) or their product det(), which is the
// absolute value of the determinant for a square matrix.
template <typename T>
class SVD {
public:
    void operator()(const Matrix<T>& m)
    {
        if (m.rows() == 0 || m.cols() == 0)
            throw InvalidRequest("SVD of an empty matrix");
        if (!m.allFinite())
            throw InvalidRequest("SVD of a matrix that is not finite");
        values_ = Vector<T>(Eigen::JacobiSVD<Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>>(m).singularValues());
    }
    const Vector<T>& singularValues() const { return values_; }
    T det() const
    {
        if (values_.size() == 0)
            throw InvalidRequest("determinant before a decomposition");
        return values_.prod();
    }

private:
    Vector<T> values_;
};

// Text output of the report texts: each element is preceded by one blank and
// printed with the stream's format as it was on entry (width, precision,
// notation), the width restored for every element; the rows of a matrix are
// separated by line ends, with none after the last.
template <typename T>
std::ostream& operator<<(std::ostream& s, const Vector<T>& v)
{
    const std::streamsize width = s.width();
    for (std::size_t i = 0; i < v.size(); ++i) {
        s.width(0);
        s << ' ';
        s.width(width);
        s << v[i];
    }
    s.width(0);
    return s;
}

template <typename T>
std::ostream& operator<<(std::ostream& s, const Matrix<T>& m)
{
    const std::streamsize width = s.width();
    for (std::size_t r = 0; r < m.rows(); ++r) {
        if (r > 0)
            s << '\n';
        for (std::size_t c = 0; c < m.cols(); ++c) {
            s.width(0);
            s << ' ';
            s.width(width);
            s << m(r, c);
        }
    }
    s.width(0);
    return s;
}

} // namespace VANDREL
