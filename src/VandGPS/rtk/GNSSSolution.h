// Common base of the solutions of a base and rover pair (float, fixed,
// ambiguity function method, on-the-fly): the two station positions, the
// reference satellite, the current epoch's normal equations, the
// preprocessing progress and the report texts handed to the host; the
// operations the solutions share on double-difference equations (row removal,
// weighting, solution with known integers), DOPs and the report texts; and
// the preparation of an epoch pair (GNSSSolution_prep.cpp).
//
// The equations are those of GNSSEquationMaker: A with `size` (20) columns,
// 0..2 coordinates, 3 the clock column, 4..19 the ambiguity of row k in
// column 4 + k; b one element per double difference.
#pragma once

#include "core/VandMatrix.h"
#include "rtk/Epoch.h"

#include <string>
#include <vector>

namespace VANDREL {

class GNSSSolution {
public:
    GNSSSolution();
    virtual ~GNSSSolution();

    std::string getGuiReport();
    std::string getLogReport();

    // Weighted normal equations of the double differences (every
    // undifferenced phase with sigma 0.01, the correlation of the shared
    // reference kept): ATAcur = Anorm^T C Anorm, ATbcur = Anorm^T C bnorm.
    void decorrelate(Matrix<double>& A, Vector<double>& b, Matrix<double>& ATAcur, Vector<double>& ATbcur);
    void decorrelateb(Vector<double>& b, Vector<double>& bnorm);
    Vector<double> fixedLS(Matrix<double>& A, Vector<double>& b, Vector<double>& ambs);
    // Reduces an undifferenced design matrix to the reference satellite and
    // the kept satellites (rows of PRNs it does not hold stay 0).
    void trimAow(unsigned int refSat, Matrix<double>& Aow, std::vector<unsigned int>& prnsow,
                 std::vector<unsigned int>& prnsToKeep);
    Vector<float> comuteDOPs(Matrix<double>& A, Vector<double>& XYZ);
    void makeGuiLogReports(double X, double Y, double Z, Epoch& ep, std::string extragui, std::string extralog);
    void clearGuiLogReports();

    // Epoch-pair preparation (GNSSSolution_prep.cpp).
    bool refineEpochs(bool report, std::string& remprns, bool intp, int snrtol, unsigned short elvtol,
                      unsigned int& refsat, Epoch& be, Epoch& re, std::vector<unsigned int>& prns);
    std::string prep1(Epoch& be, Epoch& re, unsigned short tolElM, int iniType, float th, float hi,
                      Vector<double> Xbase, Vector<double> Xini);

    unsigned int size;
    Matrix<double> ATANonAcc;
    Vector<double> ATbNonAcc;
    Vector<double> XiStation1;
    Vector<double> XiStation2;
    unsigned int refSat;
    bool preprocessed;

protected:
    // Removes equation `row` from A and b (never below 3 equations; a row
    // outside the equations changes nothing) and rebuilds the ambiguity block.
    void AbRemSV(unsigned short row, Matrix<double>& Aold, Vector<double>& bold);
    void bRemSV(unsigned short row, Vector<double>& bold);
    bool findInVec(std::vector<unsigned int>& vec, unsigned int prn);
    bool findInVec(std::vector<unsigned int>& vec, unsigned int prn, unsigned short& pos);
    // Coordinate corrections of ATANonAcc, ATbNonAcc with the ambiguities
    // held at `ambs`.
    Vector<double> fixedDirect(Vector<double>& ambs);
    std::string reportStartTime(Epoch& re);
    std::string reportSVAzElEtc(Epoch& be, Epoch& re);
    void clearReports();
    std::string reportDistToBase(Vector<double>& X2, Vector<double>& X1);
    bool prep();
    // The highest satellite at the base among those ready in both epochs at
    // cut-off `elev`; `current` when none is.
    unsigned int chooseReference(Epoch& be, Epoch& re, unsigned short elev, unsigned int current);

    std::string starttime;
    std::string commsats;
    std::string soltype;
    std::string strerror;
    std::string cyclesliprove;
    std::string cycleslipbase;
    std::string brpos;
    std::string bsnrcutoff;
    std::string rsnrcutoff;
    std::string brtypes;
    std::string logrep;
    std::string guirep;
    int epochCntr;
    int ephwaitcnt;
};

} // namespace VANDREL
