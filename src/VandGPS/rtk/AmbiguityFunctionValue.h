// The ambiguity function value of a trial rover position: the mean cosine of
// its double-difference phase residuals, 1.0 where every residual is a whole
// number of cycles. The cube searches of GNSSEquationMaker and the single
// trials of GNSSEquationMakerAFM score their positions here.
#pragma once

#include "core/VandMatrix.h"
#include "rtk/Epoch.h"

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

} // namespace VANDREL::afv
