/*
 * Keeps a sliding window of time and value pairs and measures how far the newest value lies from a
 * quadratic fitted through the whole window. Points enter through fetch, which also sets the
 * window length; GetDiff then fits a centred copy, and report1 formats that result. Reading
 * changes no state, so both can be called repeatedly between points.
 */
#include "core/PolyFitTester.h"

#include "core/DecimalWriter.h"
#include "core/VandConstants.h"

#include <Eigen/Dense>

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace VANDREL {

namespace {
constexpr unsigned MinWindow = 4; // a degree-2 fit through 3 points has no residual
}

template <typename T>
bool PolyFit<T>::fit(const std::vector<T>& t, const std::vector<T>& y)
{
    coef_.clear();
    const std::size_t n = t.size();
    const std::size_t m = degree_ + 1;
    if (n != y.size() || n <= m)
        return false;
    Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> a(n, m);
    Eigen::Matrix<T, Eigen::Dynamic, 1> b(n);
    for (std::size_t i = 0; i < n; ++i) {
        T p = 1;
        for (std::size_t j = 0; j < m; ++j, p *= t[i])
            a(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = p;
        b(static_cast<Eigen::Index>(i)) = y[i];
    }
    const auto qr = a.colPivHouseholderQr();
    // Points at the same time give equal rows, so fewer than m distinct times leave the rank short
    // and no unique polynomial.
    if (qr.rank() < static_cast<Eigen::Index>(m))
        return false;
    const Eigen::Matrix<T, Eigen::Dynamic, 1> c = qr.solve(b);
    if (!c.allFinite())
        return false;
    coef_.assign(c.data(), c.data() + m);
    return true;
}

template <typename T>
T PolyFit<T>::evaluate(T t) const
{
    T sum = 0;
    // Horner's scheme from the highest power: {1, 2, 3} at t = 2 runs 3, 8, 17. Without
    // coefficients the sum stays 0.
    for (std::size_t j = coef_.size(); j-- > 0;)
        sum = sum * t + coef_[j];
    return sum;
}

// The member templates are defined in this source file, so other files can link only against the
// type instantiated here.
template class PolyFit<double>;

void PolyFitTester::fetch(unsigned short points, double tow, double value)
{
    const unsigned window = points < MinWindow ? MinWindow : points;
    window_ = window;
    double t = tow;
    if (!times_.empty()) {
        // Stored times run on past the week's end, so the last one is reduced first: 604799
        // followed by tow 0 gives dt -604799, then 1, and stores 604800.
        double dt = tow - std::fmod(times_.back(), SecondsPerWeek);
        if (dt < -HalfWeek)
            dt += SecondsPerWeek; // the week rolled over between the points
        t = times_.back() + dt;
    }
    times_.push_back(t);
    values_.push_back(value);
    while (times_.size() > window) {
        times_.erase(times_.begin());
        values_.erase(values_.begin());
    }
}

double PolyFitTester::GetDiff() const
{
    if (times_.empty() || times_.size() < static_cast<std::size_t>(window_))
        return NotFilled;
    // Times centred on the newest point and values taken relative to it keep
    // the fit well conditioned whatever the time of week and the ambiguity.
    const double t0 = times_.back();
    const double y0 = values_.back();
    std::vector<double> t(times_.size()), y(values_.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        t[i] = times_[i] - t0;
        y[i] = values_[i] - y0;
    }
    // fit() overwrites coefficients, so this const method works on a copy.
    PolyFit<double> fit = fit_;
    if (!fit.fit(t, y))
        return NotFilled;
    // The newest value is 0 after centring, leaving only the negated fit. That point also pulls
    // the curve: values 0, 0, 0, 1 at even spacing give 0.05.
    const double diff = -fit.evaluate(0.0);
    return std::isfinite(diff) ? diff : NotFilled;
}

std::string PolyFitTester::report1() const
{
    double diff = GetDiff();
    if (std::abs(diff) < 5e-5)
        diff = 0.0; // no "-0.0000" for a fit that meets the newest point
    std::string out = "\npolyfit PRN: " + std::to_string(id_) + " points: " + std::to_string(times_.size()) +
                      " diff: ";
    appendFixed(out, diff, 0, 4);
    return out;
}

} // namespace VANDREL
