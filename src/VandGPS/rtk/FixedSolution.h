// Fixed solution: the second stage of the real-time kinematic engine. It takes
// over the integer double-difference ambiguities that the float solution
// resolved (getResultsFrom) and positions the rover at every matched pair with
// the ambiguities held at those integers, by least squares per epoch or by a
// three-state filter of the coordinate correction across epochs. Every fixed
// epoch is followed by checks that only feed the reports: an
// ambiguity-function search around the fixed position, the ambiguities
// recomputed from it, and a position from every subset of three fixed
// ambiguities (FixedSolution_ambiguities.cpp).
//
// The integers belong to one reference satellite. When the epoch refinement
// has to take another reference (the old one is gone), the set is carried
// over to it: each integer minus the new reference's, the old reference
// entered with minus the new reference's integer, the new one dropped, the
// PRNs kept in ascending order. A new reference outside the set leaves no
// usable set.
//
// Each step linearises the equations about the position of the previous
// step: XiStation2 moves there and the filter's correction is re-based to it
// (the position it stands for unchanged), so a rover that travels far from
// where it was fixed keeps millimetre equations.
//
// When the fixed set can no longer carry a position (fewer than 3 ambiguities
// or equations) after it was handed over, needMoreAmbs asks the engine for a
// new initialisation.
//
// A step is computed into temporaries and committed at its end: an exception
// of the linear algebra leaves the solution as it was. The checks run after
// the commit; their failures become report text.
#pragma once

#include "core/Logger.h"
#include "core/VandMatrix.h"
#include "rtk/GNSSEquationMaker.h"
#include "rtk/GNSSSolution.h"

#include <string>
#include <vector>

namespace VANDREL {

class FixedSolution : public GNSSSolution {
public:
    FixedSolution();
    ~FixedSolution() override;

    // Loads a fixed set: the integers (cycles, element k for prnsFixedin[k],
    // ascending PRNs), the base and the rover position the float solution
    // linearised about. `refSatin` is the reference satellite the integers
    // belong to (the float solution's refSat); 0 means that the reference is
    // the solution's own `refSat` as it stands at the next process2 (a caller
    // may set refSat itself before that call). A set whose reference is still
    // unknown (0) then gives no position ("no ambs 2").
    // The filter's correction is re-based to X2in, so the position it stands
    // for stays where it was; P, K, wasfixed and needMoreAmbs keep their values.
    void getResultsFrom(Vector<double> AMBFixedin, std::vector<unsigned int> prnsFixedin, Vector<double> X1in,
                        Vector<double> X2in, unsigned int refSatin = 0);
    // Forgets the fixed set and the fixed state (prnsFixed, AMBFixed,
    // wasfixed, needMoreAmbs); the filter state stays.
    void fullReset();
    // One fixed epoch of a matched pair; true when a fixed position (X2) was
    // formed. lsorkalman 0: filter, 1: least squares, other: the correction
    // of the last real step. tauin: time constant of the filter's age weight
    // exp(1/tauin); 0, negative or non-finite means no age weighting. thin:
    // antenna height (m), taken off the fixed position.
    bool process2(bool makereport, std::string& remprns, bool intp, int tolsnr, unsigned short tolelv,
                  unsigned int lsorkalman, double tauin, float thin, Epoch& be, Epoch& re);
    // "\n" and mxmymz, fixed, 3 decimals.
    std::string getMxmymz();

    // Ambiguity helpers (FixedSolution_ambiguities.cpp). Each overwrites
    // ATANonAcc and ATbNonAcc with the normal equations of the equations given.
    //
    // Real-valued ambiguities of the rows of Ain, bin for the correction
    // dSolin; AMB2 receives those for a zero correction.
    Vector<double> findNewAmbs2(Vector<double>& AMB2, Matrix<double>& Ain, Vector<double>& bin,
                                Vector<double>& dSolin);
    // The same for the correction that the integers Ambin give.
    Vector<double> findNewAmbs(Matrix<double>& Ain, Vector<double>& bin, Vector<double>& Ambin);
    // A position from every subset of three fixed ambiguities, sorted into
    // those whose recomputed ambiguities (from Aorig, borig, rows named by
    // `prns`) agree with the fixed ones within 0.1 cycle and the rest; a text
    // with one line per subset and the mean and spread of each group. A
    // subset whose matrices fail is reported on its own line.
    std::string allCombinationCoorinates(unsigned int refsat, Matrix<double> Aow, std::vector<unsigned int> prnsow,
                                         Vector<double>& X2, Matrix<double>& Ain, Matrix<double>& Aorig,
                                         Vector<double>& bin, Vector<double>& borig, Vector<double>& Ambin,
                                         std::vector<unsigned int> prnsFixed, std::vector<unsigned int> prns,
                                         float th);
    // The older fixed step on equations given to it (rows named by prnsin,
    // linearised about X2in), reporting to a log; a null logger means no log.
    // soltype 0: filter, 1: least squares. Its outcome text goes to soltypestr.
    bool process(unsigned int refsat, Matrix<double> Aow, std::vector<unsigned int> prnsow, Vector<double> X2in,
                 unsigned int soltype, std::vector<unsigned int> prnsin, Matrix<double> A, Vector<double> b,
                 double tauin, float thin, Logger* lg, Epoch& be, Epoch& re);

    bool needMoreAmbs;
    Matrix<double> P;      // filter covariance of the correction (m^2)
    Matrix<double> Q;      // process noise added before every filter step
    Matrix<double> R;      // measurement noise
    Matrix<double> K;      // gain of the last filter step
    Matrix<double> ident;
    Vector<double> oldSol; // correction of the previous step (m, ECEF)
    Vector<double> dSol12; // correction of this step: the fixed antenna is XiStation2 - dSol12
    Vector<double> AMBFixed;              // fixed integers (cycles), element k for prnsFixed[k]
    std::vector<unsigned int> prnsFixed;  // their PRNs, ascending
    Vector<double> mxmymz; // dSol12 - oldSol of the last step
    std::string soltypestr;
    Vector<double> X2;     // the fixed ground mark, ECEF m
    bool wasfixed;
    GNSSEquationMaker DDEqs;
    std::string strFxdprngone;
    std::string strFxdprnpopup;
    std::string strFxdambInfo;
    std::string strFxdamb;
    std::string strFxdambsByVec;
    std::string strFxdHIcorrection;
    std::string strFxdAllCombs;

    // The AFV check after every fixed epoch (a 16 x 16 x 16 cube search, a
    // few milliseconds); a host short of time may switch it off.
    bool afvCheck = true;

private:
    void clrFixStaticRep();
    std::string genFixStaticRep();

    // The equations of one epoch and the fixed set brought to the same
    // satellites: rows without an integer and integers without a row leave,
    // each with its PRN.
    struct Matched {
        Matrix<double> A;
        Vector<double> b;
        std::vector<unsigned int> prns;
        Vector<double> amb;                    // the fixed set after pruning
        std::vector<unsigned int> fixedPrns;
        std::vector<std::pair<std::size_t, unsigned int>> rowsDropped; // index at removal, PRN
        std::vector<unsigned int> ambsDropped;
        Vector<double> ambCurrent;             // the integer of each row of A
    };
    // At most 16 rows (the ambiguity columns); those beyond leave this epoch.
    static void boundRows(Matched& mt);
    // The DOPs of the reference and the rows' satellites as report text, or
    // "none (...)" when the geometry has none.
    std::string dopText(unsigned int ref, const Matrix<double>& Aow, std::vector<unsigned int> prnsow,
                        std::vector<unsigned int> prns, Vector<double> X);
    static Matched match(const Matrix<double>& A, const Vector<double>& b, const std::vector<unsigned int>& prns,
                         const Vector<double>& amb, const std::vector<unsigned int>& fixedPrns);
    // A filter (mode 0) or least-squares (mode 1) step on the normal
    // equations N, u with the integers amb, computed into a Step; nothing
    // of the solution changes. `computed` is false for any other mode.
    struct Step {
        bool computed = false;
        Matrix<double> P, K;
        Vector<double> dSol, mxmymz;
    };
    // `prior` is the correction the step starts from.
    Step solve(const Matrix<double>& N, const Vector<double>& u, const Vector<double>& amb, unsigned int mode,
               double tau, const Vector<double>& prior) const;
    // The state of a computed step taken over, once the step is complete.
    void commitStep(const Step& step);
    // Carries a fixed set from reference oldRef over to newRef; false (and
    // nothing changed) when newRef has no integer in the set.
    static bool rereference(Vector<double>& amb, std::vector<unsigned int>& prns, unsigned int oldRef,
                            unsigned int newRef);
    // The ground mark th below an antenna position along its local vertical;
    // `offset` receives the earth-centred offset taken off.
    static Vector<double> groundMark(const Vector<double>& antenna, float th, Vector<double>& offset);

    // Reference satellite of AMBFixed; 0 until the first process2 after a
    // hand-over takes the solution's refSat.
    unsigned int ambRef = 0;
    // A fixed set was handed over since construction or the last fullReset.
    bool setHanded = false;
    // A filter or least-squares step has run: oldSol is a correction of
    // XiStation2.
    bool stepped = false;
};

} // namespace VANDREL
