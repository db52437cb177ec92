// Ellipsoid: helpers that apply RTCM 3 transformation messages to
// coordinates: the projection parameters of message 1025 (DF170 projection
// type, DF171/DF172 natural origin, DF173 scale in ppm, DF174/DF175 false
// easting/northing) and the residual grid of message 1023 (DF200-DF215).
#include "geodesy/Ellipsoid.h"

#include "core/BitsWork.h"

#include <cmath>

namespace VANDREL {

// Only projection type 1 (transverse Mercator) is taken; the latitude of the
// natural origin, B0 and the series constants are not touched.
void Ellipsoid::setRTCM1025params(int prj, double lato, double lono, double sfppm, double fn, double fe)
{
    (void)lato;
    if (prj != 1)
        return;
    falseE = fe;
    L0 = lono;
    falseN = fn;
    scaleTM = sfppm / 1000000.0;
}

int Ellipsoid::cubeNo(int row, int col)
{
    if (row < 0 || row > 2 || col < 0 || col > 2)
        return 0;
    return 3 * row + col + 1;
}

// Copies the four nodes of cell `cubeNo` in the order north-west, north-east,
// south-west, south-east.
void Ellipsoid::fillIn(int cubeNo, int* src, int* dst)
{
    if (cubeNo < 1 || cubeNo > 9 || !src || !dst)
        return;
    const int row = (cubeNo - 1) / 3;
    const int col = (cubeNo - 1) % 3;
    const int nw = 4 * row + col;
    dst[0] = src[nw];
    dst[1] = src[nw + 1];
    dst[2] = src[nw + 4];
    dst[3] = src[nw + 5];
}

// Message 1023 (ellipsoidal grid): rtcm1023[2], [3] the grid origin as packed
// DDMMSS.s, [4], [5] the node spacing in arc-seconds, [6], [7] the mean
// latitude and longitude offsets in arc-seconds, [8] the mean height offset in
// metres; dpi/dli/dhi the 16 node residuals (0.00003" and 0.001 m) of the 4 x 4
// grid centred on the origin, row 0 the northernmost, column 0 the westernmost.
//
// A position outside the grid is left unchanged. A position on one of the
// inner node lines takes the cell north of the row line or west of the column
// line; bilinear interpolation is continuous there, so either cell gives the
// same residual.
void Ellipsoid::applyRTCM1023toBLH(double* rtcm1023, int* dpi, int* dli, int* dhi, short network, bool add)
{
    if (!rtcm1023 || !dpi || !dli || !dhi)
        return;

    const double phi0 = BitsWork::ddmmss2d(rtcm1023[2]);
    const double lambda0 = BitsWork::ddmmss2d(rtcm1023[3]);
    const double dPhi = rtcm1023[4] / 3600.0;
    const double dLambda = rtcm1023[5] / 3600.0;
    if (!(dPhi > 0.0) || !(dLambda > 0.0) || !std::isfinite(dPhi) || !std::isfinite(dLambda))
        return;

    const double phiNW = phi0 + dPhi / 2.0 + dPhi;
    const double lambdaNW = lambda0 - (dLambda / 2.0 + dLambda);

    int row = 0;
    double southEdge = 0.0;
    for (int i = 1; i <= 3 && row == 0; ++i) {
        const double south = phiNW - i * dPhi;
        const double north = phiNW - (i - 1) * dPhi;
        if (south <= Bcalc && Bcalc <= north) {
            row = i;
            southEdge = south;
        }
    }
    int column = 0;
    double westEdge = 0.0;
    for (int j = 1; j <= 3 && column == 0; ++j) {
        const double east = lambdaNW + j * dLambda;
        const double west = lambdaNW + (j - 1) * dLambda;
        if (west <= Lcalc && Lcalc <= east) {
            column = j;
            westEdge = west;
        }
    }
    const int cell = cubeNo(row - 1, column - 1);
    if (cell == 0)
        return; // outside the grid: no residual exists

    int nodesPhi[4], nodesLambda[4], nodesH[4];
    fillIn(cell, dpi, nodesPhi);
    fillIn(cell, dli, nodesLambda);
    fillIn(cell, dhi, nodesH);

    // BilinearInterpolation(q11 (x1,y1), q12 (x1,y2), q21 (x2,y1), q22 (x2,y2), ...):
    // x is the longitude, y the latitude; nodes are NW, NE, SW, SE.
    const double x1 = westEdge, x2 = westEdge + dLambda;
    const double y1 = southEdge, y2 = southEdge + dPhi;
    auto interpolate = [&](const int* q) {
        return static_cast<float>(BitsWork::BilinearInterpolation(q[2], q[0], q[3], q[1], x1, x2, y1, y2, Lcalc,
                                                                  Bcalc));
    };
    const float rPhi = interpolate(nodesPhi);
    const float rLambda = interpolate(nodesLambda);
    const float rH = interpolate(nodesH);

    const double s = add ? 1.0 : -1.0;
    Bcalc = Bcalc + s * rtcm1023[6] / 3600.0;
    Bcalc = Bcalc + s * 0.00003 * rPhi / 3600.0;
    Lcalc = Lcalc + s * rtcm1023[7] / 3600.0;
    Lcalc = Lcalc + s * 0.00003 * rLambda / 3600.0;

    bool heightPresent = rtcm1023[8] != 0.0;
    for (int k = 0; k < 16 && !heightPresent; ++k)
        heightPresent = dhi[k] != 0;
    if (heightPresent) {
        const double sh = (network == 1 || network == 2) ? -s : s;
        Hcalc = Hcalc + sh * rtcm1023[8];
        Hcalc = Hcalc + sh * 0.001 * rH;
    } else {
        Hcalc = 0.0;
    }
}

} // namespace VANDREL
