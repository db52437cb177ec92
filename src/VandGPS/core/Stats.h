// Running statistics of a series of values: count, average, sample standard
// deviation (divided by n - 1; 0 for one value or none), minimum and maximum.
// Values are accumulated by Welford's method, so a long series of nearly
// equal values keeps its small spread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace VANDREL {

template <typename T>
class Stats {
public:
    void Add(T x)
    {
        ++n_;
        if (n_ == 1) {
            min_ = max_ = x;
        } else {
            min_ = std::min(min_, x);
            max_ = std::max(max_, x);
        }
        const T delta = x - mean_;
        mean_ += delta / static_cast<T>(n_);
        m2_ += delta * (x - mean_);
    }
    void Reset() { *this = Stats(); }

    std::size_t N() const { return n_; }
    // 0 for no value.
    T Average() const { return mean_; }
    // Sample variance and deviation; 0 for one value or none.
    T Variance() const { return n_ > 1 ? m2_ / static_cast<T>(n_ - 1) : T(0); }
    T StdDev() const { return std::sqrt(Variance()); }
    // 0 for no value.
    T Minimum() const { return min_; }
    T Maximum() const { return max_; }

private:
    std::size_t n_ = 0;
    T mean_ = T(0);
    T m2_ = T(0);
    T min_ = T(0);
    T max_ = T(0);
};

} // namespace VANDREL
