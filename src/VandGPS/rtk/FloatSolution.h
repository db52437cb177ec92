// Float solution: the first stage of the real-time kinematic engine. Per
// matched pair it builds the double-difference equations, screens the
// satellites, sums the normal equations over a static occupation and resolves
// the integer ambiguities, either
//   - statically (initype 0): after more than minEpochs epochs the float
//     solution of the sum is resolved by MLAMBDA; the integers are accepted
//     when the ADOP is below the caller's threshold and the position they give
//     agrees within the position tolerance with that of an earlier,
//     independent accumulation; or
//   - at a known point (initype 1): the float ambiguities of the epoch are
//     rounded and accepted when each lies close to its integer and the
//     correction they imply is small.
// Unknowns: 0..2 the rover's X, Y, Z corrections (m), 3 the clock column
// (held at zero by the prior), 4..19 one float ambiguity per equation (cycles).
#pragma once

#include "core/ARMLambda.h"
#include "core/Logger.h"
#include "rtk/GNSSEquationMaker.h"
#include "rtk/GNSSSolution.h"

#include <sstream>
#include <string>
#include <vector>

namespace VANDREL {

class FloatSolution : public GNSSSolution {
public:
    FloatSolution();
    ~FloatSolution() override;
    FloatSolution(const FloatSolution&) = delete;
    FloatSolution& operator=(const FloatSolution&) = delete;

    bool process2(bool report, int initype, std::string& remprns, bool intp, int tolsnr, unsigned short tolelv,
                  double toladop, short tolpos, float th, float hi, Vector<double> Xbase, Vector<double> Xini,
                  Epoch& be, Epoch& re);
    Vector<double> getDSol12() const;
    void AbSave(Matrix<double>& A, Vector<double>& b);
    void resetATAATb();
    // Removes row `row` from every saved epoch and rebuilds the sum from them.
    void AsbsRemSV(unsigned short row);
    void fullReset();
    void resetAccumulation(bool resetambs);

    // Reports and dumps (FloatSolution_reports.cpp).
    void clrFltStaticLogRep();
    std::string genFltStaticRep();
    std::string getStats();
    std::string getAmbInfo();
    std::string getElapsedTime();
    std::string logATAATb2(unsigned int atarows);
    std::string logLambdaData2(const Matrix<double>& Cov, const Vector<double>& Flt, Vector<double>& Int);
    // The same dumps written to a log; a null logger writes nothing.
    void logATAATb(unsigned int atarows, Logger* lg);
    void logLambdaData(const Matrix<double>& Cov, const Vector<double>& Flt, Vector<double>& Int, Logger* lg);
    // The older step on equations given to it, reporting to a log.
    Vector<double> process(int initype, Vector<double>& XiStation2, Matrix<double> Ain, Vector<double> bin,
                           std::vector<unsigned int> prnsin, unsigned int criterionin, double updateADOP,
                           short updatedSolTolMM, Logger* lg);

    bool initialized;
    Vector<double> FXDAmbs;
    std::vector<unsigned int> FXDprns;
    Vector<double> FXDAmbsTemp;
    std::vector<unsigned int> FXDprnsTemp;
    bool preprocess;
    bool ambspassedover;
    Matrix<double> ATA;
    Vector<double> ATb;
    std::vector<unsigned int> prns;
    std::vector<unsigned int> prnss;
    std::vector<Matrix<double>> As;
    std::vector<Vector<double>> bs;
    std::vector<Vector<double>> iniposvec;
    int minEpochs;
    double AMBINITIAL;
    ARMLambda* MLAMBDA;
    Vector<double> dSol12;
    double ADOP;
    int stage;
    int criterion;
    GNSSEquationMaker DDEqs;
    std::string strFltprns;
    std::string strFltprngone;
    std::string strFltprnpopup;
    std::string strFltknptambs;
    std::string strFltknptsol;
    std::string strFltataatb;
    std::string strFltcand;
    std::string strFltmatch;
    std::string strFltlambda;

private:
    // The epoch's normal equations, added to the sum when static; false, with
    // the accumulation and its candidates dropped, below three equations.
    bool accumulate(Matrix<double>& A, Vector<double>& b, int initype);
    // The screening of a static accumulation: testers above the slip limit,
    // satellites gone from and new to the accumulation.
    void screen(bool report, Matrix<double>& A, Vector<double>& b, std::ostringstream& log, Logger* lg,
                bool checkTesters);
    // Known-point attempt on the epoch's normal equations: rounds the float
    // ambiguities, accepts them when close enough; returns the correction.
    Vector<double> knownPoint(std::size_t n, double ambtol, double postol);
    // Static resolution of the sum; `candidateBase` is the point the
    // correction is subtracted from.
    void staticResolution(std::size_t m, double toladop, double tol, const Vector<double>& candidateBase,
                          bool report, std::ostringstream& log, Logger* lg);
    // Rover position lowered by the antenna height th along the local vertical.
    Vector<double> lowered(const Vector<double>& X, float th) const;
};

} // namespace VANDREL
