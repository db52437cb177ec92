// Ambiguity-function cube searches: a trial rover position scores the mean
// cosine of its double-difference phase residuals (1.0 where every residual is
// a whole number of cycles), evaluated on a regular grid along the
// earth-centred axes around a given rover position.
#include "rtk/GNSSEquationMaker.h"

#include "rtk/AmbiguityFunctionValue.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

namespace VANDREL {

namespace {

// Four satellites give a reference and three double differences, one for each coordinate of the
// rover position, so a set must be larger than this.
constexpr unsigned MinMatches = 3;

} // namespace

// The reference arrives as a PRN counted from 1, while the common set holds array indices counted
// from 0: PRN 5 is found as index 4. When texts is false, errors keeps its former content.
bool GNSSEquationMaker::cubeArgumentsOk(unsigned int refsat, const std::vector<unsigned>& common, bool texts)
{
    bool refCommon = false;
    for (unsigned i : common)
        refCommon |= i + 1 == refsat;
    if (refsat >= 1 && refsat <= 32 && refCommon)
        return true;
    if (texts) {
        std::ostringstream e;
        e.imbue(std::locale::classic());
        e << "\nreference satellite " << refsat << " is not tracked by both receivers ";
        errors = e.str();
    }
    return false;
}

namespace {

// The shared walk of searchWholeCube2 and searchHalfCube: Z planes outer, X
// rows, Y inner; offsets accumulated in single precision.
template <typename Score>
void walkGrid(float half, float step, int zplanes, float zstart, int cells, unsigned short cubeno, bool report,
              std::ostringstream& grid, Score score)
{
    // The offsets start at -half and stop one step short of +half. With half 1, step 0.5 and 4
    // cells, X and Y take -1, -0.5, 0 and 0.5.
    float zoff = zstart;
    for (int iz = 0; iz < zplanes; ++iz, zoff += step) {
        float xoff = -half;
        for (int ix = 0; ix < cells; ++ix, xoff += step) {
            float yoff = -half;
            for (int iy = 0; iy < cells; ++iy, yoff += step) {
                // Scoring runs with or without a report, because the callback also records the
                // best value.
                const double afv = score(xoff, yoff, zoff);
                if (report)
                    grid << std::setw(6) << afv;
            }
            if (report)
                grid << "\n";
        }
        if (report)
            grid << cubeno << " new plane: " << iz + 1 << " --" << "\n";
    }
}

// The offsets of one axis in walk order: from `start`, accumulated in
// single precision.
std::vector<float> offsets(float start, float step, int count)
{
    // The additions must stay the same as in walkGrid, rounding included, so that both ways of
    // scoring visit the same trial positions. A count of zero or less gives an empty list.
    std::vector<float> o;
    float v = start;
    for (int k = 0; k < count; ++k, v += step)
        o.push_back(v);
    return o;
}

} // namespace

// The arguments are checked first, then afv::scoreGrid is asked to score the whole grid; if it
// returns false, walkGrid scores one trial at a time through afv::rangeValue. The big-cube result
// is reset only after the checks, so a rejected call leaves the previous best value and position
// in place.
bool GNSSEquationMaker::searchCube(bool upperHalf, float sidem, int cells, unsigned short cubeno, bool report,
                                   unsigned int& refsat, Vector<double>& X1, Vector<double>& X2, Epoch& be, Epoch& re)
{
    errors.clear();
    ab.clear();
    const std::vector<unsigned> common = afv::commonByFlags(be, re);
    if (report)
        ab = "\ncomnSats: " + std::to_string(common.size());
    if (common.size() <= MinMatches) {
        errors = "\nless than 4 satellites are tracked ";
        clearReports();
        return false;
    }
    if (!cubeArgumentsOk(refsat, common, true))
        return false;
    // The side matters only when there are cells to divide it into. Writing the test as a negation
    // makes NaN fail it too.
    if (cells > 0 && !(std::isfinite(sidem) && sidem > 0.0f)) {
        errors = "\ncube side must be a positive length ";
        return false;
    }
    const unsigned ref = refsat - 1;
    // The observed part does not depend on the trial position, so one evaluation serves the whole
    // grid.
    const std::vector<double> obsDD = afv::observedDD(common, ref, X1, X2, be, re);

    // A side of 2 m with 4 cells gives a step of 0.5 and a half of 1. The test on cells keeps a
    // zero count from dividing.
    const float step = cells > 0 ? sidem / static_cast<float>(cells) : 0.0f;
    const float half = sidem / 2.0f;
    xycells = cells;
    // Integer division drops an odd plane: 5 cells give 2 planes, and 4 cells of 0.5 m give planes
    // at 0 and 0.5.
    if (upperHalf)
        zcells = cells / 2;
    maxAFVbigCube = 0.0;
    X2afvBigCube = Vector<double>(3, 0.0);
    // The half-cube search also restarts the small-cube result, which searchWholeCube itself never
    // resets.
    if (upperHalf) {
        maxAFVsmallCube = 0.0;
        X2afvSmallCube = Vector<double>(3, 0.0);
    }
    Vector<double> trial(3, 0.0);
    bool scored = false;
    // The whole cube's planes run from -half, the upper half's from the
    // centre up.
    const int zplanes = upperHalf ? zcells : xycells;
    const std::vector<float> xy = offsets(-half, step, xycells), z = offsets(upperHalf ? 0.0f : -half, step, zplanes);
    std::string text;
    if (afv::scoreGrid(common, ref, obsDD, X2, xy, z, be, re, report ? &text : nullptr, cubeno, maxAFVbigCube,
                       X2afvBigCube)) {
        // The walk's last trial, where it leaves the rover's satellites.
        trial = Vector<double>{X2[0] + xy.back(), X2[1] + xy.back(), X2[2] + z.back()};
        afv::settle(common, trial, re);
        if (report)
            ab += "\n" + text;
        return true;
    }
    std::ostringstream grid;
    grid.imbue(std::locale::classic());
    // Three decimals in a field of six characters leave room for a sign, as in -0.123.
    grid << std::fixed << std::setprecision(3) << std::right;
    if (report)
        grid << "\n";
    walkGrid(half, step, zplanes, upperHalf ? 0.0f : -half, xycells, cubeno, report, grid,
             [&](float dx, float dy, float dz) {
                 trial[0] = X2[0] + dx;
                 trial[1] = X2[1] + dy;
                 trial[2] = X2[2] + dz;
                 scored = true;
                 const double afv = afv::rangeValue(common, ref, obsDD, trial, be, re);
                 // The strict comparison keeps the first of equal trials in walk order. As the
                 // maximum starts at 0.0, a grid without a positive value leaves it there, with
                 // the position still all zeros.
                 if (afv > maxAFVbigCube) {
                     maxAFVbigCube = afv;
                     X2afvBigCube = trial;
                 }
                 return afv;
             });
    // Without a scored trial the vector still holds zeros, which must not be passed on as a rover
    // position.
    if (scored)
        afv::settle(common, trial, re);
    if (report)
        ab += grid.str();
    return true;
}

bool GNSSEquationMaker::searchWholeCube2(float sidem, int cells, unsigned short cubeno, bool report,
                                         unsigned int& refsat, Vector<double>& X1, Vector<double>& X2, Epoch& be,
                                         Epoch& re)
{
    return searchCube(false, sidem, cells, cubeno, report, refsat, X1, X2, be, re);
}

bool GNSSEquationMaker::searchHalfCube(float sidem, int cells, unsigned short cubeno, bool report,
                                       unsigned int& refsat, Vector<double>& X1, Vector<double>& X2, Epoch& be,
                                       Epoch& re)
{
    return searchCube(true, sidem, cells, cubeno, report, refsat, X1, X2, be, re);
}

// Unlike searchCube, this search writes no texts, and it compares with the best value already
// stored. Successive calls therefore keep one running best until searchHalfCube resets it.
bool GNSSEquationMaker::searchWholeCube(float sidein, float deviderin, unsigned int& refsat, Vector<double>& X1,
                                        Vector<double>& X2, Epoch& be, Epoch& re)
{
    const std::vector<unsigned> common = afv::commonByFlags(be, re);
    if (common.size() <= MinMatches)
        return false;
    if (!cubeArgumentsOk(refsat, common, false))
        return false;
    // A side of 1 with a divider of 4 gives steps of 0.25 from -0.5 to 0.25. A zero divider makes
    // the step infinite or NaN, and the test below rejects both.
    const float step = sidein / deviderin;
    const float half = sidein / 2.0f;
    if (!std::isfinite(step) || !(step > 0.0f) || !std::isfinite(half))
        return false;
    const unsigned ref = refsat - 1;
    const std::vector<double> obsDD = afv::observedDD(common, ref, X1, X2, be, re);
    Vector<double> trial(3, 0.0);
    bool scored = false;
    // Each loop ends when its offset reaches +half or stops growing (a step
    // below the float resolution of the offset).
    for (float zoff = -half; zoff < half;) {
        for (float xoff = -half; xoff < half;) {
            for (float yoff = -half; yoff < half;) {
                trial[0] = X2[0] + xoff;
                trial[1] = X2[1] + yoff;
                trial[2] = X2[2] + zoff;
                scored = true;
                const double afv = afv::rangeValue(common, ref, obsDD, trial, be, re);
                if (afv > maxAFVsmallCube) {
                    maxAFVsmallCube = afv;
                    X2afvSmallCube = trial;
                }
                // At an offset of -1024 a step of 0.00001 is lost in float rounding, so without
                // this test the loop would never end. The break leaves only the innermost loop;
                // the outer two test their own offsets.
                const float next = yoff + step;
                if (!(next > yoff))
                    break;
                yoff = next;
            }
            const float next = xoff + step;
            if (!(next > xoff))
                break;
            xoff = next;
        }
        const float next = zoff + step;
        if (!(next > zoff))
            break;
        zoff = next;
    }
    if (scored)
        afv::settle(common, trial, re);
    return true;
}

float GNSSEquationMaker::fitness(unsigned int&, Vector<double>&, Vector<double>&, Epoch&, Epoch&)
{
    return std::numeric_limits<float>::quiet_NaN();
}

std::string GNSSEquationMaker::genReps() { return std::string(); }

} // namespace VANDREL
