// Double-difference carrier-phase equations of a base and a rover epoch of the
// same time, the slip testers of the rover satellites, and the
// ambiguity-function cube searches around a rover position.
//
// Equations (make2): one row per satellite that both receivers track well
// enough, the reference satellite excepted, rows in ascending PRN order with
// the PRN of row k in prns[k]. A has 20 columns:
//   0..2   difference of the rover's line-of-sight unit vectors (satellite
//          minus reference), X, Y, Z, over GPSL1Lambda (cycles per metre)
//   3      -1.0, the clock column
//   4..19  1.0 in column k + 4 of row k: the row's ambiguity (cycles)
// b is observed minus computed double difference in L1 cycles:
//   (L1corr_b(ref) - L1corr_r(ref)) - (L1corr_b(i) - L1corr_r(i))
//   - ((rho_b(ref) - rho_r(ref)) - (rho_b(i) - rho_r(i))) / GPSL1Lambda
// At most 16 double differences fit the ambiguity columns: with more common
// satellites the lowest ones (rover elevation) are left out before building.
//
// A maker carries state from epoch to epoch only in its testers (one per
// rover PRN, bounded windows) and its report texts. One thread at a time.
#pragma once

#include "core/PolyFitTester.h"
#include "core/VandMatrix.h"
#include "rtk/Epoch.h"

#include <string>
#include <vector>

namespace VANDREL {

class GNSSEquationMaker {
public:
    // Most double differences one set of equations holds (ambiguity columns).
    static constexpr unsigned MaxDoubleDifferences = 16;
    static constexpr unsigned Columns = 20;

    GNSSEquationMaker();
    virtual ~GNSSEquationMaker();

    // Builds A and b of the pair (see above). False, with `errors` set and
    // Aout, bout, prns and the testers unchanged, when 3 or fewer satellites
    // are common, or when refsat is not one of them.
    bool make2(bool report, unsigned short elvtol, unsigned int& refsat, std::vector<unsigned int>& prns,
               Vector<double>& X1, Vector<double>& X2, Epoch& be, Epoch& re, Matrix<double>& Aout,
               Vector<double>& bout);

    // The older all-in-one builder: ephemeris sync, omitted PRNs, the
    // signal-to-noise screen and the reference choice before the equations
    // (GNSSEquationMaker_make.cpp).
    bool make(std::string& remprns, bool intp, int snrtol, unsigned short elvtol, unsigned int& refsat,
              std::vector<unsigned int>& prns, Vector<double>& X1, Vector<double>& X2, Epoch& be, Epoch& re,
              Matrix<double>& Aout, Vector<double>& bout);

    std::string reportStartTime(Epoch& re);
    std::string reportAb(Matrix<double>& A, Vector<double>& b, std::vector<unsigned int>& prns);
    void clearReports();
    std::string reportSVAzElEtc(Epoch& be, Epoch& re);

    // Ambiguity-function cube searches (GNSSEquationMaker_cube.cpp): the best
    // value and its trial position go to maxAFVbigCube / X2afvBigCube
    // (searchWholeCube2, searchHalfCube) or maxAFVsmallCube / X2afvSmallCube
    // (searchWholeCube). False with fewer than 4 common satellites, a
    // reference that is 0, above 32 or not common, or a step that is not a
    // finite positive length.
    bool searchWholeCube2(float sidem, int cells, unsigned short cubeno, bool report, unsigned int& refsat,
                          Vector<double>& X1, Vector<double>& X2, Epoch& be, Epoch& re);
    bool searchHalfCube(float sidem, int cells, unsigned short cubeno, bool report, unsigned int& refsat,
                        Vector<double>& X1, Vector<double>& X2, Epoch& be, Epoch& re);
    bool searchWholeCube(float sidein, float deviderin, unsigned int& refsat, Vector<double>& X1,
                         Vector<double>& X2, Epoch& be, Epoch& re);
    float fitness(unsigned int& refsat, Vector<double>& X1, Vector<double>& X2, Epoch& be, Epoch& re);
    std::string genReps();

    double maxAFVbigCube = 0.0;
    Vector<double> X2afvBigCube = Vector<double>(3, 0.0);
    double maxAFVsmallCube = 0.0;
    Vector<double> X2afvSmallCube = Vector<double>(3, 0.0);
    std::string starttime;
    std::string commsats;
    std::string errors;
    std::string brtypes;
    std::string polyfits;
    std::string brpos;
    std::string bsnrcutoff;
    std::string rsnrcutoff;
    std::string ab;
    std::string cyclesliprove;
    std::string cycleslipbase;
    std::string sats;
    std::vector<PolyFitTester> ddpolys;

private:
    int maxcells;
    int xycells;
    int zcells;

    // The PRN indices (0..31) common to both epochs by their `allgood` flags,
    // ascending; the cube searches' view of the pair.
    std::vector<unsigned> commonByFlags(Epoch& be, Epoch& re) const;
    // Observed double differences (radians) of the rows of `common` against
    // the reference, with both epochs set to X1 and X2.
    std::vector<double> observedDD(const std::vector<unsigned>& common, unsigned ref, Vector<double>& X1,
                                   Vector<double>& X2, Epoch& be, Epoch& re);
    // Ambiguity function value of a trial rover position.
    double ambfunction(const std::vector<unsigned>& common, unsigned ref, const std::vector<double>& obsDD,
                       const Vector<double>& trial, Epoch& be, Epoch& re);
    // searchWholeCube2 (upperHalf false) and searchHalfCube (true).
    bool searchCube(bool upperHalf, float sidem, int cells, unsigned short cubeno, bool report, unsigned int& refsat,
                    Vector<double>& X1, Vector<double>& X2, Epoch& be, Epoch& re);
    // Checks shared by the searches; false with `errors` set (when `texts`).
    bool cubeArgumentsOk(unsigned int refsat, const std::vector<unsigned>& common, bool texts);
};

} // namespace VANDREL
