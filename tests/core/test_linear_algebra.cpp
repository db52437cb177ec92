#include "core/VandMatrix.h"

#include <gtest/gtest.h>

using VANDREL::Matrix;
using VANDREL::Vector;

TEST(LinearAlgebra, BadIndexThrowsCatchableException)
{
    Vector<double> v(3, 1.0);
    Matrix<double> m(2, 2, 0.0);
    EXPECT_THROW(v[3], VANDREL::IndexOutOfBounds);
    EXPECT_THROW(m(2, 0), VANDREL::IndexOutOfBounds);
    EXPECT_THROW(m(0, 2), VANDREL::Exception);
    EXPECT_NO_THROW(v[2]);
}

TEST(LinearAlgebra, SingularMatrixThrowsOnInverse)
{
    Matrix<double> m(2, 2, 1.0);
    EXPECT_THROW(VANDREL::inverse(m), VANDREL::SingularMatrixException);
    EXPECT_THROW(VANDREL::inverse(Matrix<double>(2, 3)), VANDREL::InvalidRequest);
}

TEST(LinearAlgebra, InverseAndProductsBehaveAsEigen)
{
    Matrix<double> m(2, 2);
    m(0, 0) = 4; m(0, 1) = 7; m(1, 0) = 2; m(1, 1) = 6;
    Matrix<double> inv = VANDREL::inverse(m);
    Matrix<double> id = m * inv;
    EXPECT_NEAR(id(0, 0), 1.0, 1e-12);
    EXPECT_NEAR(id(0, 1), 0.0, 1e-12);
    EXPECT_NEAR(inv(0, 0), 0.6, 1e-12);
    Vector<double> x{1.0, 2.0};
    Vector<double> y = m * x;
    EXPECT_DOUBLE_EQ(y[0], 18.0);
    EXPECT_DOUBLE_EQ(y[1], 14.0);
    EXPECT_DOUBLE_EQ(VANDREL::transpose(m)(0, 1), 2.0);
}
