// Cycle-slip test of one double-difference series: a degree-2 least-squares
// polynomial over the last points, and the newest point's departure from it.
// A carrier-phase double difference that keeps lock follows a smooth curve over
// a few seconds; a slip shows as a jump of whole cycles at the newest point.
#pragma once

#include <string>
#include <vector>

namespace VANDREL {

// Least-squares polynomial of a fixed degree through (t, y) points.
template <typename T>
class PolyFit {
public:
    explicit PolyFit(unsigned degree = 2) : degree_(degree) {}
    // Fits the points; returns false (and no coefficients) when there are not
    // more points than coefficients or the times do not determine the fit.
    bool fit(const std::vector<T>& t, const std::vector<T>& y);
    T evaluate(T t) const;
    const std::vector<T>& coefficients() const { return coef_; }

private:
    unsigned degree_;
    std::vector<T> coef_; // c0 + c1 t + c2 t^2 ...
};

class PolyFitTester {
public:
    // What GetDiff returns until the window is full: finite and far above any
    // slip threshold, so a series that is still filling never passes.
    static constexpr double NotFilled = 1.0;

    PolyFitTester() = default;
    virtual ~PolyFitTester() = default;
    PolyFitTester(const PolyFitTester&) = default;
    PolyFitTester& operator=(const PolyFitTester&) = default;

    void SetId(unsigned id) { id_ = id; }
    unsigned GetId() const { return id_; }

    // Adds one point (time in seconds of week, value in cycles) to a window of
    // the last `points` points (at least 4); older points leave the window.
    void fetch(unsigned short points, double tow, double value);

    // Newest value minus the degree-2 fit of the window at the newest time
    // (cycles); NotFilled while the window holds fewer points than it may.
    double GetDiff() const;

    // "\npolyfit PRN: <id> points: <n> diff: <GetDiff>"
    std::string report1() const;

    std::size_t points() const { return times_.size(); }

private:
    unsigned id_ = 0;
    double window_ = 0.0; // the window length last asked for, in points
    std::vector<double> times_;  // continuous seconds (a week roll-over unwrapped)
    std::vector<double> values_; // cycles
    PolyFit<double> fit_{2};
};

} // namespace VANDREL
