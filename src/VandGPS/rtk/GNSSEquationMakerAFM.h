// Ambiguity function value of single trial rover positions on private copies
// of an epoch pair: getdata stores the pair, the two station positions and
// the reference satellite; calcAFV scores the stored rover position moved by
// whole centimetres along the earth-centred axes (1.0 where every
// double-difference phase residual is a whole number of cycles).
//
// Each calcAFV call starts again from the stored pair, so calls are
// independent. One thread at a time.
#pragma once

#include "core/VandMatrix.h"
#include "rtk/Epoch.h"

#include <string>

namespace VANDREL {

class GNSSEquationMakerAFM {
public:
    GNSSEquationMakerAFM();
    virtual ~GNSSEquationMakerAFM();

    // Copies the reference PRN, the base and rover positions (earth-centred
    // X, Y, Z, m) and the two epochs.
    void getdata(unsigned int& refsatin, Vector<double>& X1in, Vector<double>& X2in, Epoch& bein, Epoch& rein);

    // AFV at X2 + (dx, dy, dz) / 100 m. 0.0 with 3 or fewer common satellites
    // (flags `allgood` in both epochs), with a reference that is not one of
    // them, or before getdata gave positions.
    float calcAFV(int dx, int dy, int dz);

    std::string strreport;
    float maxAfv = 0.0f;
    unsigned int refsat = 0;
    Vector<double> X1;
    Vector<double> X2;
    Epoch be;
    Epoch re;
};

} // namespace VANDREL
