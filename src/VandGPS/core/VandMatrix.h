// Vector and Matrix of the library: a thin layer over Eigen 3 with checked
// element access and exceptions for singular systems. Everything Eigen offers
// (products, transpose, blocks, decompositions) stays available.
#pragma once

#include "core/VandExceptions.h"

#include <Eigen/Dense>

#include <cstddef>
#include <initializer_list>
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

// Inverse of a square matrix by Gauss-Jordan elimination with partial
// pivoting. Throws SingularMatrixException only when a pivot is exactly zero or
// the result is not finite: an ill-conditioned but regular matrix (a prior with
// 1e-20 on the diagonal beside 1e16) inverts.
template <typename T>
Matrix<T> inverse(const Matrix<T>& m)
{
    if (m.rows() != m.cols() || m.rows() == 0)
        throw InvalidRequest("inverse of a non-square or empty matrix");
    Eigen::PartialPivLU<Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>> lu(m);
    const auto& u = lu.matrixLU();
    for (Eigen::Index i = 0; i < u.rows(); ++i)
        if (u(i, i) == T(0))
            throw SingularMatrixException("matrix is singular");
    Matrix<T> inv(lu.inverse());
    if (!inv.allFinite())
        throw SingularMatrixException("matrix inverse is not finite");
    return inv;
}

// Inverse of a square matrix that also refuses a numerically degenerate one
// (rank below full at Eigen's default threshold, or a non-finite result): the
// policy for a geometry such as a single-point fix, where a near-singular
// normal matrix means the satellites cannot fix the position.
template <typename T>
Matrix<T> inverseStrict(const Matrix<T>& m)
{
    if (m.rows() != m.cols() || m.rows() == 0)
        throw InvalidRequest("inverse of a non-square or empty matrix");
    if (!m.allFinite())
        throw SingularMatrixException("matrix is not finite");
    Eigen::FullPivLU<Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>> lu(m);
    if (!lu.isInvertible())
        throw SingularMatrixException("matrix is singular");
    Matrix<T> inv(lu.inverse());
    if (!inv.allFinite())
        throw SingularMatrixException("matrix inverse is not finite");
    return inv;
}

template <typename T>
Matrix<T> transpose(const Matrix<T>& m)
{
    return Matrix<T>(m.transpose());
}

} // namespace VANDREL
