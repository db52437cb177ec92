/*
 * Estimates a float solution for a rover from double differences gathered over many epochs and
 * tries to fix its integer ambiguities. process2 is called once per epoch: it builds the
 * equations, waits for steady slip testers, screens the satellites, adds the epoch to ATA and ATb,
 * and then fixes either from a known point or by integer search. Row i of the equations, entry i
 * of prns and ambiguity column 4 + i belong together, and prnss holds the same order for the
 * accumulation. As and bs keep the saved epochs so that the sums can be rebuilt without a
 * satellite. A searched fix is accepted only when two separate accumulations give nearly the same
 * position.
 */
#include "rtk/FloatSolution.h"

#include "core/VandConstants.h"
#include "geodesy/Ellipsoid.h"
#include "rtk/PairReports.h"

#include <cmath>
#include <iomanip>
#include <limits>

namespace VANDREL {

namespace {

constexpr double SlipLimit = 0.05; // cycles: a poly-fit difference above this fails the satellite

// The sign of the difference does not matter, and exactly 0.05 still passes.
bool testerFails(const PolyFitTester& t) { return std::abs(t.GetDiff()) > SlipLimit; }

void emptyStream(std::ostringstream& s)
{
    s.str(std::string());
    s.clear();
}

// ADOP = det(Q)^(1/(2k)) from the singular values' logarithms, so that the
// product of k small or large values neither underflows to 0 (which would
// pass any threshold) nor overflows; NaN when Q is not positive definite.
double ambiguityDop(const Matrix<double>& Qa)
{
    SVD<double> svd;
    svd(Qa);
    const Vector<double>& sv = svd.singularValues();
    double logSum = 0.0;
    for (std::size_t i = 0; i < sv.size(); ++i) {
        // Written so that a NaN singular value is caught along with zero. The NaN returned makes
        // the ADOP < toladop test in staticResolution false, so no fix is tried.
        if (!(sv[i] > 0.0) || !std::isfinite(sv[i]))
            return std::numeric_limits<double>::quiet_NaN();
        logSum += std::log(sv[i]);
    }
    // For k = 2 and singular values 0.04 and 0.01 the logarithms sum to about -7.824; divided by 4
    // and raised again this gives 0.141, the fourth root of 0.0004.
    return std::exp(logSum / (2.0 * static_cast<double>(sv.size())));
}

} // namespace

// AMBINITIAL stands in for integers that were not resolved. ADOP starts large, and MLAMBDA is
// owned by this object and freed in the destructor.
FloatSolution::FloatSolution()
    : initialized(false), preprocess(false), ambspassedover(false), ATA(size, size, 0.0), ATb(size, 0.0),
      minEpochs(8), AMBINITIAL(9e100), MLAMBDA(new ARMLambda), dSol12(3, 0.0), ADOP(30000.0), stage(0),
      criterion(0)
{
    resetATAATb();
}

FloatSolution::~FloatSolution() { delete MLAMBDA; }

Vector<double> FloatSolution::getDSol12() const { return dSol12; }

void FloatSolution::resetATAATb()
{
    // The prior: every unknown free but the clock column, which 1e16 holds at zero.
    ATA = Matrix<double>(size, size, 0.0);
    // Read as weights, 1e-20 leaves an unknown a standard deviation of 1e10, and 1e16 holds the
    // clock to 1e-8. Epochs are added on top of this, so a reset is not a plain zeroing.
    for (std::size_t i = 0; i < size; ++i)
        ATA(i, i) = 1e-20;
    ATA(3, 3) = 1e16;
    ATb = Vector<double>(size, 0.0);
}

// Only the coordinate columns are stored. The clock column is -1 and the ambiguity part is an
// identity, so AsbsRemSV can write both again.
void FloatSolution::AbSave(Matrix<double>& A, Vector<double>& b)
{
    As.push_back(Matrix<double>(A.leftCols(3)));
    bs.push_back(b);
}

// Takes one satellite's row out of every saved epoch and sums ATA and ATb again from the prior.
// Removing its column from the finished sums would not do, since its row also contributed to the
// coordinate terms. The caller removes the matching entry of prnss.
void FloatSolution::AsbsRemSV(unsigned short row)
{
    if (As.empty() || bs.empty())
        return;
    // All epochs are checked before anything changes, so a bad row index leaves the accumulation
    // whole. Epochs of one or two rows are exempt because they end it anyway.
    for (std::size_t i = 0; i < As.size() && i < bs.size(); ++i)
        if (As[i].rows() > 2 && (row >= As[i].rows() || row >= bs[i].size()))
            return; // not a row of the accumulation: nothing is removed
    resetATAATb();
    for (std::size_t i = 0; i < As.size() && i < bs.size(); ++i) {
        const std::size_t r = As[i].rows();
        // Taking a row from two leaves at most one, so the saved epochs and their PRN list are
        // given up. The emptied prnss tells screen that this happened.
        if (r <= 2) {
            As.clear();
            bs.clear();
            prnss.clear();
            return;
        }
        Matrix<double> a(r - 1, 3, 0.0);
        Vector<double> b(r - 1, 0.0);
        // k walks the old rows and j the new ones: with row 1 removed from four, rows 0, 2 and 3
        // become 0, 1 and 2.
        for (std::size_t k = 0, j = 0; k < r; ++k) {
            if (k == row)
                continue;
            for (std::size_t c = 0; c < 3; ++c)
                a(j, c) = As[i](k, c);
            b[j] = bs[i][k];
            ++j;
        }
        As[i] = a;
        bs[i] = b;
        Matrix<double> full(r - 1, size, 0.0);
        for (std::size_t k = 0; k < r - 1; ++k) {
            for (std::size_t c = 0; c < 3; ++c)
                full(k, c) = a(k, c);
            full(k, 3) = -1.0;
            // The ambiguity column follows the new row number, so the satellite that was in row 2
            // moves from column 6 to column 5 in each saved epoch alike.
            if (k + 4 < size)
                full(k, k + 4) = 1.0;
        }
        decorrelate(full, b, ATANonAcc, ATbNonAcc);
        ATA += ATANonAcc;
        ATb += ATbNonAcc;
    }
}

// Clearing preprocessed makes the next process2 call run prep1 again before any equations are
// made.
void FloatSolution::fullReset()
{
    resetATAATb();
    As.clear();
    bs.clear();
    iniposvec.clear();
    FXDprns.clear();
    prnss.clear();
    dSol12 = Vector<double>(3, 0.0);
    epochCntr = 0;
    ambspassedover = false;
    initialized = false;
    preprocessed = false;
}

// Milder than fullReset: the candidate positions in iniposvec stay available for comparison and
// prep1 is not run again. The fixed PRNs go only on request.
void FloatSolution::resetAccumulation(bool resetambs)
{
    epochCntr = 0;
    initialized = false;
    prnss.clear();
    resetATAATb();
    if (resetambs)
        FXDprns.clear();
    ambspassedover = false;
}

// Moves X down by th along the local vertical: the up vector at its latitude and longitude is
// turned into XYZ and subtracted. On the equator at longitude 0, a th of 2.0 takes 2.0 off X
// alone.
Vector<double> FloatSolution::lowered(const Vector<double>& X, float th) const
{
    Ellipsoid wgs;
    wgs.XYZtoBLHrad(X[0], X[1], X[2]);
    const double phi = wgs.GetB(), lam = wgs.GetL();
    wgs.ENUtoXYZ(phi, lam, 0.0, 0.0, th);
    return Vector<double>{X[0] - wgs.dX, X[1] - wgs.dY, X[2] - wgs.dZ};
}

// Forms this epoch's normal equations in ATANonAcc and ATbNonAcc, and adds them to the sums only
// for initype 0; other modes work from the single epoch. Equations whose rows don't match prns, or
// whose width is wrong, are refused like too few rows.
bool FloatSolution::accumulate(Matrix<double>& A, Vector<double>& b, int initype)
{
    if (prns.size() >= 3 && prns.size() == A.rows() && A.cols() == size) {
        decorrelate(A, b, ATANonAcc, ATbNonAcc);
        if (initype == 0) {
            AbSave(A, b);
            ATA += ATANonAcc;
            ATb += ATbNonAcc;
        }
        return true;
    }
    // Fewer than three equations: the accumulation and its candidates go.
    epochCntr = 0;
    resetATAATb();
    As.clear();
    bs.clear();
    iniposvec.clear();
    dSol12 = Vector<double>(3, 0.0);
    preprocess = true;
    return false;
}

// Makes the satellites of this epoch and of the accumulation the same set. The order matters: a
// satellite failing its slip test leaves prns first, so the next pass sees it as gone and takes it
// out of the saved epochs too.
void FloatSolution::screen(bool report, Matrix<double>& A, Vector<double>& b, std::ostringstream& log, Logger* lg,
                           bool checkTesters)
{
    if (checkTesters) {
        for (const PolyFitTester& t : DDEqs.ddpolys) {
            unsigned short p = 0;
            if (!testerFails(t) || !findInVec(prns, t.GetId(), p))
                continue;
            if (report) {
                emptyStream(log);
                log << "\nWARN polifit: " << t.GetId() << " diff: " << t.GetDiff() << " pos: " << p;
                strFltprngone += log.str();
            }
            // Row p of A and entry p of prns are the same satellite, so both must go together.
            prns.erase(prns.begin() + p);
            AbRemSV(p, A, b);
        }
    }
    soltype = "accumulating";
    // Satellites gone from this epoch leave every saved epoch.
    for (bool removed = true; removed && !prnss.empty();) {
        removed = false;
        for (std::size_t i = 0; i < prnss.size(); ++i) {
            if (findInVec(prns, prnss[i]))
                continue;
            emptyStream(log);
            if (lg)
                log << criterion << " FLT gone prn:" << prnss[i] << " rem from accumulated As and bs";
            else
                log << "\nflt gone prn:" << prnss[i] << " rem from accumulated As and bs";
            if (report)
                strFltprngone += log.str();
            if (lg)
                lg->writeTxt(log.str());
            AsbsRemSV(static_cast<unsigned short>(i));
            // AsbsRemSV may have emptied prnss itself; then there is nothing to erase and the loop
            // ends. Otherwise the search restarts, because the erase has shifted the later
            // positions.
            if (!prnss.empty()) {
                prnss.erase(prnss.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
            }
            break;
        }
    }
    // Satellites new to the accumulation stay out of it.
    for (bool removed = true; removed;) {
        removed = false;
        for (std::size_t i = 0; i < prns.size(); ++i) {
            if (findInVec(prnss, prns[i]))
                continue;
            emptyStream(log);
            if (lg)
                log << criterion << " FLT new prn:" << prns[i] << " rem from equations";
            else
                log << "\nflt new prn:" << prns[i] << " rem from equations";
            if (report)
                strFltprnpopup += log.str();
            if (lg)
                lg->writeTxt(log.str());
            AbRemSV(static_cast<unsigned short>(i), A, b);
            prns.erase(prns.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
            break;
        }
    }
}

// With the rover on a known point the coordinate correction is taken as zero, so one epoch's
// ambiguity block gives the ambiguities directly. They are accepted if each lies within ambtol of
// an integer and the position solved from the rounded values moves by no more than postol. The
// float values stay in FXDAmbsTemp. process2 returns right after this, so prnss and epochCntr are
// updated here.
Vector<double> FloatSolution::knownPoint(std::size_t n, double ambtol, double postol)
{
    const Matrix<double> N(ATANonAcc.block(4, 4, static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n)));
    const Vector<double> c(ATbNonAcc.segment(4, static_cast<Eigen::Index>(n)));
    Vector<double> a(inverse(N) * c);
    FXDAmbsTemp = a;
    FXDprnsTemp = prns;
    bool failed = false;
    for (std::size_t j = 0; j < a.size(); ++j) {
        // With ambtol 0.02, 5.012 passes and 5.03 fails. Negating the comparison makes a NaN fail
        // too, here and for the norm below.
        if (!(std::abs(a[j] - std::round(a[j])) <= ambtol))
            failed = true;
        a[j] = std::round(a[j]);
    }
    Vector<double> d = fixedDirect(a);
    if (!(d.norm() <= postol))
        failed = true;
    if (!failed) {
        FXDAmbs = a;
        FXDprns = prns;
        initialized = true;
        ambspassedover = false;
    }
    dSol12 = Vector<double>(d.head(3));
    prnss = prns;
    ++epochCntr;
    return d;
}

// Solves the summed equations, searches for integers and, once the ADOP is small enough, turns
// them into a candidate position. The candidate is compared with those of earlier accumulations: a
// match fixes the solution, otherwise the accumulation starts over and the candidate is kept for
// the next comparison.
void FloatSolution::staticResolution(std::size_t m, double toladop, double tol, const Vector<double>& candidateBase,
                                     bool report, std::ostringstream& log, Logger* lg)
{
    const Eigen::Index mm = static_cast<Eigen::Index>(m);
    Matrix<double> Q;
    try {
        // Only the first m unknowns have been observed; the ambiguity columns beyond them hold
        // nothing but the prior and are cut off.
        Q = inverse(Matrix<double>(ATA.topLeftCorner(mm, mm)));
    } catch (const Exception&) {
        return; // the summed normal matrix does not invert: no resolution this epoch
    }
    const Vector<double> x(Q * ATb.head(mm));
    if (!Q.allFinite() || !x.allFinite())
        return;
    if (lg && criterion == 0)
        logATAATb(static_cast<unsigned>(m), lg);
    const Matrix<double> Qa(Q.block(4, 4, mm - 4, mm - 4));
    const Vector<double> xa(x.segment(4, mm - 4));
    Vector<double> z(m - 4, AMBINITIAL);
    try {
        z = MLAMBDA->resolveIntegerAmbiguity(xa, Qa);
    } catch (const ARException&) {
        z = Vector<double>(m - 4, AMBINITIAL);
    }
    if (report)
        strFltlambda = logLambdaData2(Qa, xa, z);
    if (lg && criterion == 0)
        logLambdaData(Qa, xa, z, lg);
    ADOP = ambiguityDop(Qa);
    dSol12 = Vector<double>(x.head(3));
    soltype = "static ini";

    if (ADOP < toladop) {
        soltype = "static checking";
        FXDAmbs = z;
        // Values near zero, -0.0 included, are stored as a plain 0.0.
        for (std::size_t j = 0; j < FXDAmbs.size(); ++j)
            if (FXDAmbs[j] > -0.1 && FXDAmbs[j] < 0.1)
                FXDAmbs[j] = 0.0;
        const Vector<double> d = fixedDirect(FXDAmbs);
        const Vector<double> P(candidateBase.head(3) - d);
        emptyStream(log);
        log << std::fixed << std::showpoint;
        for (std::size_t i = 0; i < iniposvec.size(); ++i)
            log << "\ncanditade " << i << " : " << std::setw(13) << std::setprecision(3) << iniposvec[i];
        if (report)
            strFltcand = log.str();
        if (lg)
            lg->writeTxt(log.str());
        bool match = false;
        // The search runs before P is added, so P can't match itself and the first candidate never
        // fixes. With tol 0.010, a candidate 0.008 away in total distance matches.
        for (std::size_t i = 0; i < iniposvec.size(); ++i) {
            const Vector<double> err(P - iniposvec[i]);
            if (err.norm() <= tol) {
                emptyStream(log);
                log << "\nmatch found at stage:" << i << " err:" << err << " tol:" << tol;
                if (report)
                    strFltmatch = log.str();
                if (lg)
                    lg->writeTxt(log.str());
                initialized = true;
                ambspassedover = false;
                FXDprns = prns;
                match = true;
                break;
            }
        }
        iniposvec.push_back(P);
        if (!match) {
            resetATAATb();
            FXDprns.clear();
            prnss.clear();
            prns.clear();
            // process2 still copies the emptied prns to prnss and adds one, which brings the
            // counter to 0. The next epoch is then a first epoch again: it waits for the slip
            // testers and is not screened.
            epochCntr = -1;
        } else {
            iniposvec.clear();
            resetATAATb();
        }
        As.clear();
        bs.clear();
    } else {
        stage = static_cast<int>(iniposvec.size()) + 1;
        initialized = false;
        ambspassedover = false;
    }
    FXDAmbsTemp = z;
    FXDprnsTemp = prns;
}

// The first call only prepares and returns true. After that, false means the epoch gave no result:
// no equations, unsteady slip testers or too few rows. Once initialized is set, the accumulation
// is skipped and the position is reported from the stored dSol12.
bool FloatSolution::process2(bool report, int initype, std::string& remprns, bool intp, int tolsnr,
                             unsigned short tolelv, double toladop, short tolpos, float th, float hi,
                             Vector<double> Xbase, Vector<double> Xini, Epoch& be, Epoch& re)
{
    if (!preprocessed) {
        prep1(be, re, tolelv, initype, th, hi, Xbase, Xini);
        return true;
    }
    clearGuiLogReports();
    clrFltStaticLogRep();
    soltype = "flt mk eq";
    Matrix<double> A(2, size, 0.0);
    Vector<double> b(2, 0.0);

    std::vector<unsigned int> scratch;
    const bool refined = refineEpochs(true, remprns, intp, tolsnr, tolelv, refSat, be, re, scratch);
    const bool made = DDEqs.make2(true, tolelv, refSat, prns, XiStation1, XiStation2, be, re, A, b);
    strerror += DDEqs.errors;
    // Without equations the accumulation is dropped, but the candidates in iniposvec survive,
    // unlike when accumulate refuses an epoch.
    if (!refined || !made) {
        strerror = "\nflt can not make equations";
        makeGuiLogReports(0.0, 0.0, 0.0, re, "", "");
        epochCntr = 0;
        resetATAATb();
        As.clear();
        bs.clear();
        prns.clear();
        prnss.clear();
        return false;
    }
    preprocess = false;
    std::ostringstream log = pairreports::textStream();
    if (report) {
        log << pairreports::prnLists(prns, prnss, initialized, epochCntr);
        strFltprns = log.str();
    }

    // The first epoch of an accumulation waits until the slip testers of the
    // satellites in the equations are steady.
    if (epochCntr <= 0) {
        soltype = "poly fitting";
        for (const PolyFitTester& t : DDEqs.ddpolys)
            if (findInVec(prns, t.GetId()) && testerFails(t)) {
                soltype = "fill poly fit";
                makeGuiLogReports(0.0, 0.0, 0.0, re, "", "");
                return false;
            }
    }
    soltype = "first epoch";
    if (!initialized) {
        // On the first epoch prnss is still empty and screening would throw out every satellite as
        // new.
        if (epochCntr > 0 && initype == 0)
            screen(report, A, b, log, nullptr, true);
        if (report) {
            emptyStream(log);
            log << "\nA.rows: " << A.rows();
            log << std::fixed << std::showpoint << std::setw(13) << std::setprecision(7) << "\nX1\n" << XiStation1
                << "\nX2\n" << XiStation2;
            strFltprns += log.str();
        }
        if (accumulate(A, b, initype)) {
            if (report)
                strFltataatb = logATAATb2(static_cast<unsigned>(A.rows() + 4));
        } else {
            if (report)
                strerror = "\nflt less than 3 equations, preprocess = true";
            makeGuiLogReports(0.0, 0.0, 0.0, re, "", "");
            return false;
        }
        if (initype == 1) {
            soltype = "known point ini";
            // A tolpos of 10 gives a position tolerance of 0.010 and an ambiguity tolerance of
            // 0.020.
            const double postol = tolpos / 1000.0;
            const double ambtol = 2.0 * tolpos / 1000.0;
            const Vector<double> d = knownPoint(A.rows(), ambtol, postol);
            if (report) {
                emptyStream(log);
                log << "\nambs by kn pt: " << FXDAmbsTemp << " ambtol:" << ambtol;
                strFltknptambs = log.str();
                // The stream is not emptied in between, so this text also contains the
                // ambiguities.
                log << "\ndsol kn pt: " << std::fixed << std::setprecision(3) << std::right << std::showpoint << dSol12;
                strFltknptsol = log.str();
            }
            makeGuiLogReports(d[0], d[1], d[2], re, "", "");
            return true;
        }
        // The counter is raised only at the end of an epoch. Counting from 0 with minEpochs 8,
        // nine epochs just accumulate and the tenth is the first to be resolved. Until then the
        // correction is zero and the unchanged approximate position is reported.
        if (epochCntr <= minEpochs) {
            dSol12 = Vector<double>(3, 0.0);
            FXDprns.clear();
        } else if (initype == 0) {
            staticResolution(A.rows() + 4, toladop, tolpos / 1000.0, XiStation2, report, log, nullptr);
        }
    }

    // Must follow staticResolution, which may have emptied prns and set the counter to -1 to start
    // over.
    prnss = prns;
    ++epochCntr;
    const Vector<double> X = lowered(Vector<double>(XiStation2 - dSol12), th);
    std::string refLine;
    if (report) {
        emptyStream(log);
        log << "\nrefsat: " << refSat;
        refLine = log.str();
    }
    Vector<double> Xcopy = X;
    const std::string extragui = reportDistToBase(Xcopy, XiStation1) + refLine + getElapsedTime() + getStats() +
                                 getAmbInfo() + DDEqs.polyfits;
    const std::string extralog = genFltStaticRep() + strFltataatb + DDEqs.polyfits + "\n<----end---->\n";
    makeGuiLogReports(X[0], X[1], X[2], re, extragui, extralog);
    return true;
}

} // namespace VANDREL
