#include "rtk/AmbiguityFunctionValue.h"

#include "core/DecimalWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VANDREL::afv {

namespace {
constexpr double RadiansPerCycle = 6.283185308;       // 2 x the system's rounded pi
// Ranges are in metres and phases in cycles, hence two factors; one wavelength, about 0.1903 m,
// gives one full turn.
constexpr double RadiansPerMetre = 33.01836164914249; // 2 x 3.141592654 / GPSL1Lambda
} // namespace

std::vector<unsigned> commonByFlags(const Epoch& be, const Epoch& re)
{
    std::vector<unsigned> common;
    for (unsigned i = 0; i < 32; ++i)
        if (be.pCurrentGPSSats[i].allgood && re.pCurrentGPSSats[i].allgood)
            common.push_back(i);
    return common;
}

std::vector<double> observedDD(const std::vector<unsigned>& common, unsigned ref, const Vector<double>& X1,
                               const Vector<double>& X2, Epoch& be, Epoch& re)
{
    GPSSatellite* bs = be.pCurrentGPSSats;
    GPSSatellite* rs = re.pCurrentGPSSats;
    const Matrix<double> vertical1 = GPSSatellite::localVerticalAt(X1, be.rawtype);
    const Matrix<double> vertical2 = GPSSatellite::localVerticalAt(X2, re.rawtype);
    for (unsigned i : common) {
        bs[i].getRhoFromFixedPosWithPCVcorrection(X1, be.rawtype, vertical1);
        rs[i].getRhoFromFixedPosWithPCVcorrection(X2, re.rawtype, vertical2);
    }
    std::vector<double> dd;
    for (unsigned i : common)
        if (i != ref)
            dd.push_back(((bs[ref].L1corr - rs[ref].L1corr) - (bs[i].L1corr - rs[i].L1corr)) * RadiansPerCycle);
    return dd;
}

namespace {

// The mean cosine of the residuals, with the rover satellites' ranges set
// for the trial position.
double meanCosine(const std::vector<unsigned>& common, unsigned ref, const std::vector<double>& obsDD, Epoch& be,
                  Epoch& re)
{
    const GPSSatellite* bs = be.pCurrentGPSSats;
    const GPSSatellite* rs = re.pCurrentGPSSats;
    double sum = 0.0;
    std::size_t row = 0;
    for (unsigned i : common) {
        if (i == ref)
            continue;
        const double calcDD = ((bs[ref].rhoFromFixedPosition - rs[ref].rhoFromFixedPosition) -
                               (bs[i].rhoFromFixedPosition - rs[i].rhoFromFixedPosition)) *
                              RadiansPerMetre;
        // Rows pair up by order alone, so common and ref must be those given to observedDD. The
        // cosine ignores whole cycles: a residual of 2.25 cycles scores like 0.25, namely 0.
        sum += std::cos(obsDD[row++] - calcDD);
    }
    // Needs a satellite besides the reference; an empty obsDD gives 0/0, which is NaN.
    return sum / static_cast<double>(obsDD.size());
}

} // namespace

void settle(const std::vector<unsigned>& common, const Vector<double>& trial, Epoch& re)
{
    const Matrix<double> vertical = GPSSatellite::localVerticalAt(trial, re.rawtype);
    for (unsigned i : common)
        re.pCurrentGPSSats[i].getRhoFromFixedPosWithPCVcorrection(trial, re.rawtype, vertical);
}

double value(const std::vector<unsigned>& common, unsigned ref, const std::vector<double>& obsDD,
             const Vector<double>& trial, Epoch& be, Epoch& re)
{
    settle(common, trial, re);
    return meanCosine(common, ref, obsDD, be, re);
}

double rangeValue(const std::vector<unsigned>& common, unsigned ref, const std::vector<double>& obsDD,
                  const Vector<double>& trial, Epoch& be, Epoch& re)
{
    for (unsigned i : common)
        re.pCurrentGPSSats[i].getRhoFromFixedPos(trial);
    return meanCosine(common, ref, obsDD, be, re);
}

} // namespace VANDREL::afv

namespace VANDREL::afv {

namespace {

// The range from a satellite's rotated position to `p`, as
// GPSSatellite::getRhoFromFixedPos works it out.
double rangeTo(const GPSSatellite& s, const double p[3])
{
    const double dx = s.Xrotated - p[0];
    const double dy = s.Yrotated - p[1];
    const double dz = s.Zrotated - p[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// rangeValue at `trial`, without writing the ranges into the satellites.
double exactValue(const std::vector<unsigned>& common, unsigned ref, const std::vector<double>& obsDD,
                  const double trial[3], const Epoch& be, const Epoch& re)
{
    const GPSSatellite* bs = be.pCurrentGPSSats;
    const GPSSatellite* rs = re.pCurrentGPSSats;
    const double refRange = rangeTo(rs[ref], trial);
    double sum = 0.0;
    std::size_t row = 0;
    for (unsigned i : common) {
        if (i == ref)
            continue;
        const double calcDD = ((bs[ref].rhoFromFixedPosition - refRange) -
                               (bs[i].rhoFromFixedPosition - rangeTo(rs[i], trial))) *
                              RadiansPerMetre;
        sum += std::cos(obsDD[row++] - calcDD);
    }
    return sum / static_cast<double>(obsDD.size());
}

double ulp(double x) { return std::fabs(x) * 2.220446049250313e-16 + 5e-324; }

// e^(-i g o) for each offset o of one axis, into re[k * stride], im[k *
// stride]: stepped by e^(-i g step) from the first offset, each times
// e^(-i g delta) for the offset's distance delta from the arithmetic
// sequence (its single-precision rounding, exact in double), to third
// order; the error of a few units in the last place per step stays far
// below the bound of scoreGrid.
void phasors(double g, const std::vector<float>& o, double* re, double* im, std::size_t stride)
{
    const double start = static_cast<double>(o[0]);
    const double step = o.size() > 1 ? static_cast<double>(o[1]) - start : 0.0;
    double er = std::cos(g * start), ei = -std::sin(g * start);
    const double sr = std::cos(g * step), si = -std::sin(g * step);
    for (std::size_t k = 0; k < o.size(); ++k) {
        const double x = g * (static_cast<double>(o[k]) - (start + static_cast<double>(k) * step));
        double dr = 1.0 - x * x / 2.0, di = -(x - x * x * x / 6.0);
        if (!(std::fabs(x) < 1e-3)) {
            dr = std::cos(x);
            di = -std::sin(x);
        }
        re[k * stride] = er * dr - ei * di;
        im[k * stride] = er * di + ei * dr;
        const double nr = er * sr - ei * si;
        ei = er * si + ei * sr;
        er = nr;
    }
}

// The three-digit groups "000" to "999".
struct ThreeDigits {
    char text[3000];
    constexpr ThreeDigits() : text()
    {
        for (int k = 0; k < 1000; ++k) {
            text[3 * k] = static_cast<char>('0' + k / 100);
            text[3 * k + 1] = static_cast<char>('0' + k / 10 % 10);
            text[3 * k + 2] = static_cast<char>('0' + k % 10);
        }
    }
};
constexpr ThreeDigits kThreeDigits;

// "%6.3f" of a value known only to within `tol` (tol1000: 1000 tol and
// the product's own rounding), when that settles every digit and the sign;
// false when it does not.
inline bool fixed3(double v, double tol, double tol1000, char* out)
{
    const double a = std::fabs(v);
    if (!(a < 9.0) || a <= tol)
        return false;
    const double m = a * 1000.0;
    const int whole = static_cast<int>(m); // m >= 0: the whole part
    const double fraction = m - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) <= tol1000)
        return false;
    const int k = whole + (fraction > 0.5 ? 1 : 0);
    const int units = k / 1000;
    out[0] = v < 0.0 ? '-' : ' ';
    out[1] = static_cast<char>('0' + units);
    out[2] = '.';
    std::memcpy(out + 3, kThreeDigits.text + 3 * (k - 1000 * units), 3);
    return true;
}

} // namespace

bool scoreGrid(const std::vector<unsigned>& common, unsigned ref, const std::vector<double>& obsDD,
               const Vector<double>& X2, const std::vector<float>& xy, const std::vector<float>& z, const Epoch& be,
               const Epoch& re, std::string* grid, unsigned short cubeno, double& best, Vector<double>& bestAt)
{
    const std::size_t n = obsDD.size(), cells = xy.size(), planes = z.size();
    if (n == 0 || cells == 0 || planes == 0 || cells > 128 || planes > 128 || X2.size() < 3 || ref >= 32)
        return false;
    const GPSSatellite* bs = be.pCurrentGPSSats;
    const GPSSatellite* rs = re.pCurrentGPSSats;
    const double centre[3] = {X2[0], X2[1], X2[2]};

    // Each row's residual, linearised about the centre: obsDD - calcDD is
    // a - g . d for the offset d, so its cosine is the real part of
    // e^(ia) e^(-i gx dx) e^(-i gy dy) e^(-i gz dz).
    double offsetMax = 0.0;
    for (float o : xy)
        offsetMax = std::max(offsetMax, std::fabs(static_cast<double>(o)));
    for (float o : z)
        offsetMax = std::max(offsetMax, std::fabs(static_cast<double>(o)));
    double unit[32][3] = {}, centreRange[32] = {};
    double rangeMin = 0.0, rangeMax = 0.0;
    for (unsigned i : common) {
        const double r = rangeTo(rs[i], centre);
        centreRange[i] = r;
        unit[i][0] = (rs[i].Xrotated - centre[0]) / r;
        unit[i][1] = (rs[i].Yrotated - centre[1]) / r;
        unit[i][2] = (rs[i].Zrotated - centre[2]) / r;
        rangeMin = rangeMin == 0.0 ? r : std::min(rangeMin, r);
        rangeMax = std::max(rangeMax, r);
    }
    std::vector<double> ea(2 * n);                 // e^(ia), re and im
    std::vector<double> fx(2 * n * cells), fz(2 * n * planes);
    std::vector<double> fyRe(n * cells), fyIm(n * cells); // apart, for the inner loop
    double argMax = 0.0;
    std::size_t row = 0;
    for (unsigned i : common) {
        if (i == ref)
            continue;
        const double c0 = ((bs[ref].rhoFromFixedPosition - centreRange[ref]) -
                           (bs[i].rhoFromFixedPosition - centreRange[i])) *
                          RadiansPerMetre;
        const double a = obsDD[row] - c0;
        argMax = std::max({argMax, std::fabs(obsDD[row]), std::fabs(c0), std::fabs(a)});
        ea[2 * row] = std::cos(a);
        ea[2 * row + 1] = std::sin(a);
        double g[3];
        for (int k = 0; k < 3; ++k)
            g[k] = RadiansPerMetre * (unit[ref][k] - unit[i][k]);
        phasors(g[0], xy, &fx[2 * row * cells], &fx[2 * row * cells + 1], 2);
        phasors(g[1], xy, &fyRe[row * cells], &fyIm[row * cells], 1);
        phasors(g[2], z, &fz[2 * row * planes], &fz[2 * row * planes + 1], 2);
        ++row;
    }
    // The bound of |linearised - exact| of one value: per range 8 units in
    // the last place (the exact range and the centre's are each within 2.5:
    // the differences, their squares and sum, the root), twice the
    // curvature |d|^2 / 2(r - |d|) over the grid and the rounding of the
    // trial position; two rover ranges per residual; four times the
    // roundings of the residual's differences; the products and cosines.
    const double d = offsetMax * std::sqrt(3.0);
    const double curvature = rangeMin > 2.0 * d ? d * d / (rangeMin - d) : HUGE_VAL;
    const double perRange = 8.0 * ulp(rangeMax) + curvature + 2.0 * ulp(std::max({std::fabs(centre[0]),
                                                                                std::fabs(centre[1]),
                                                                                std::fabs(centre[2])}));
    const double tol = 2.0 * RadiansPerMetre * perRange + 8.0 * ulp(argMax) + 1e-12;
    if (!(tol < 1e-4) || !std::isfinite(argMax))
        return false;

    // The linearised values, walk order: row iz * cells + ix of the product
    // of [Re w | -Im w] (w = e^(ia) e^(-i gz dz) e^(-i gx dx) per row of
    // the double differences) with [Re; Im] of e^(-i gy dy), over n.
    Eigen::MatrixXd wl(planes * cells, 2 * n), yr(2 * n, cells);
    for (std::size_t iz = 0; iz < planes; ++iz) {
        for (std::size_t ix = 0; ix < cells; ++ix) {
            const auto k = static_cast<Eigen::Index>(iz * cells + ix);
            for (std::size_t r = 0; r < n; ++r) {
                const double* zf = &fz[2 * (r * planes + iz)];
                const double* xf = &fx[2 * (r * cells + ix)];
                const double zr = ea[2 * r] * zf[0] - ea[2 * r + 1] * zf[1];
                const double zi = ea[2 * r] * zf[1] + ea[2 * r + 1] * zf[0];
                wl(k, static_cast<Eigen::Index>(r)) = zr * xf[0] - zi * xf[1];
                wl(k, static_cast<Eigen::Index>(n + r)) = -(zr * xf[1] + zi * xf[0]);
            }
        }
    }
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t iy = 0; iy < cells; ++iy) {
            yr(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(iy)) = fyRe[r * cells + iy];
            yr(static_cast<Eigen::Index>(n + r), static_cast<Eigen::Index>(iy)) = fyIm[r * cells + iy];
        }
    const Eigen::MatrixXd sums = wl * yr;
    std::vector<double> approx(planes * cells * cells);
    double approxMax = -HUGE_VAL;
    const double perRow = 1.0 / static_cast<double>(n); // within the bound's spare
    for (std::size_t k = 0; k < planes * cells; ++k)
        for (std::size_t iy = 0; iy < cells; ++iy) {
            const double v = sums(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(iy)) * perRow;
            approx[k * cells + iy] = v;
            approxMax = std::max(approxMax, v);
        }
    if (!std::isfinite(approxMax))
        return false;

    // The exact values where they decide: every trial that may be the best
    // (within twice the bound of the best linearised value, and not surely
    // at or below the best coming in, which nothing below can replace) and
    // every value whose text the bound leaves open.
    const double candidate = std::max(approxMax - 2.0 * tol, best - tol);
    // Each value's text, 6 characters, in walk order; the exact value
    // where the bound leaves the text or the best open.
    const std::size_t count = planes * cells * cells;
    std::vector<char> texts(grid ? 6 * count : 0);
    const double tol1000 = tol * 1000.0 + 1e-6;
    double top = best;
    Vector<double> topAt;
    double t[3];
    for (std::size_t iz = 0; iz < planes; ++iz) {
        for (std::size_t ix = 0; ix < cells; ++ix) {
            for (std::size_t iy = 0; iy < cells; ++iy) {
                const std::size_t j = (iz * cells + ix) * cells + iy;
                char* text = grid ? &texts[6 * j] : nullptr;
                const bool textKnown = grid == nullptr || fixed3(approx[j], tol, tol1000, text);
                if (approx[j] < candidate && textKnown)
                    continue;
                t[0] = X2[0] + xy[ix];
                t[1] = X2[1] + xy[iy];
                t[2] = X2[2] + z[iz];
                const double exact = exactValue(common, ref, obsDD, t, be, re);
                if (exact > top) {
                    top = exact;
                    topAt = Vector<double>{t[0], t[1], t[2]};
                }
                if (grid) {
                    // Right-aligned in 6 columns; a longer text (no value
                    // of a mean cosine) leaves the walk to the caller.
                    char exactText[kFixedTextMax];
                    const std::size_t len = static_cast<std::size_t>(writeFixed(exactText, exact, 3) - exactText);
                    if (len > 6)
                        return false;
                    std::memset(text, ' ', 6 - len);
                    std::memcpy(text + 6 - len, exactText, len);
                }
            }
        }
    }
    if (topAt.size() == 3) {
        best = top;
        bestAt = topAt;
    }
    if (grid) {
        grid->reserve(grid->size() + 6 * count + planes * (cells + 32));
        for (std::size_t iz = 0; iz < planes; ++iz) {
            for (std::size_t ix = 0; ix < cells; ++ix) {
                grid->append(&texts[6 * (iz * cells + ix) * cells], 6 * cells);
                grid->push_back('\n');
            }
            grid->append(std::to_string(cubeno) + " new plane: " + std::to_string(iz + 1) + " --\n");
        }
    }
    return true;
}

} // namespace VANDREL::afv
