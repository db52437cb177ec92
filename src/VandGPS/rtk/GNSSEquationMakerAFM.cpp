#include "rtk/GNSSEquationMakerAFM.h"

#include "rtk/AmbiguityFunctionValue.h"

#include <algorithm>
#include <vector>

namespace VANDREL {

namespace {
constexpr unsigned MinMatches = 3;
} // namespace

GNSSEquationMakerAFM::GNSSEquationMakerAFM() = default;
GNSSEquationMakerAFM::~GNSSEquationMakerAFM() = default;

void GNSSEquationMakerAFM::getdata(unsigned int& refsatin, Vector<double>& X1in, Vector<double>& X2in, Epoch& bein,
                                   Epoch& rein)
{
    refsat = refsatin;
    X1 = X1in;
    X2 = X2in;
    be = bein;
    re = rein;
}

float GNSSEquationMakerAFM::calcAFV(int dx, int dy, int dz)
{
    const std::vector<unsigned> common = afv::commonByFlags(be, re);
    if (common.size() <= MinMatches || X1.size() < 3 || X2.size() < 3)
        return 0.0f;
    if (refsat < 1 || refsat > 32 || std::find(common.begin(), common.end(), refsat - 1) == common.end())
        return 0.0f; // the double differences need a reference both receivers track
    const unsigned r = refsat - 1;

    const std::vector<double> obsDD = afv::observedDD(common, r, X1, X2, be, re);

    Vector<double> trial(3, 0.0);
    trial[0] = X2[0] + dx / 100.0;
    trial[1] = X2[1] + dy / 100.0;
    trial[2] = X2[2] + dz / 100.0;
    return static_cast<float>(afv::value(common, r, obsDD, trial, be, re));
}

} // namespace VANDREL
