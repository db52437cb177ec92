// The ambiguity function value of a trial rover position: the mean cosine of
// its double-difference phase residuals, 1.0 where every residual is a whole
// number of cycles. The cube searches of GNSSEquationMaker and the single
// trials of GNSSEquationMakerAFM score their positions here.
#pragma once

#include "core/VandMatrix.h"
#include "rtk/Epoch.h"

#include <string>
#include <vector>

namespace VANDREL::afv {

// The PRN indices (0..31) of the satellites whose `allgood` flags are set in
// both epochs, ascending.
std::vector<unsigned> commonByFlags(const Epoch& be, const Epoch& re);

// Observed double differences (radians) of the satellites `common` (PRN
// indices 0..31, ascending) against the reference index `ref`, one per
// satellite but the reference, after the ranges and corrected phases of
// both epochs' satellites are set for the base at X1 and the rover at X2.
std::vector<double> observedDD(const std::vector<unsigned>& common, unsigned ref, const Vector<double>& X1,
                               const Vector<double>& X2, Epoch& be, Epoch& re);

// The value at the rover position `trial` against the observed double
// differences `obsDD` of observedDD (the rover satellites' ranges are set
// for `trial`).
double value(const std::vector<unsigned>& common, unsigned ref, const std::vector<double>& obsDD,
             const Vector<double>& trial, Epoch& be, Epoch& re);

// The same value from the ranges alone: the phase-centre correction of the
// rover's phases, which the value does not read, is not worked out. A walk
// over many trial positions scores them so and then calls settle at its last
// one, which leaves the satellites as value() would have.
double rangeValue(const std::vector<unsigned>& common, unsigned ref, const std::vector<double>& obsDD,
                  const Vector<double>& trial, Epoch& be, Epoch& re);

// Sets the ranges and corrected phases of the rover satellites `common` for
// `trial`.
void settle(const std::vector<unsigned>& common, const Vector<double>& trial, Epoch& re);

// The values of a grid of trial positions X2 + (xy[ix], xy[iy], z[iz]),
// walked Z outer, X, Y inner, with the best of them (strictly greater than
// `best` as it comes in, the first in walk order among equals) and its trial
// position; with `grid`, every value as "%6.3f" text, a line feed after each
// X row and "<cubeno> new plane: <n> --" and a line feed after each plane.
// The results are those of rangeValue at every trial, bit for bit, though
// only the values that can matter are worked out so: the rest are
// bounded from the double differences' linearisation about X2, whose error
// (the ranges' rounding and curvature over the grid) is bounded in turn.
// Nothing of the epochs changes. False, with nothing done, where that bound
// is not small (a grid of metres, values that are not finite, more than 128
// positions per axis): the caller then scores every trial itself.
bool scoreGrid(const std::vector<unsigned>& common, unsigned ref, const std::vector<double>& obsDD,
               const Vector<double>& X2, const std::vector<float>& xy, const std::vector<float>& z, const Epoch& be,
               const Epoch& re, std::string* grid, unsigned short cubeno, double& best, Vector<double>& bestAt);

} // namespace VANDREL::afv
