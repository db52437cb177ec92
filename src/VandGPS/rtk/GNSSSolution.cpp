/*
 * Turns double-difference equations into weighted normal equations, solves them for the rover
 * position with given ambiguities, and computes dilution-of-precision values and report texts.
 * fixedLS lets decorrelate fill ATANonAcc and ATbNonAcc, and fixedDirect reads them, so those two
 * members must belong to the current equations before fixedDirect is called alone. The weight
 * matrices depend only on the number of rows and are cached per thread. The report builder gathers
 * text members that must be filled beforehand, and the two clearing methods empty separate groups
 * of them.
 */
#include "rtk/GNSSSolution.h"

#include "geodesy/Ellipsoid.h"
#include "rtk/GNSSEquationMaker.h"
#include "rtk/PairReports.h"

#include <cmath>
#include <cstring>
#include <iomanip>

namespace VANDREL {

// ATANonAcc and ATbNonAcc take their dimensions from size, so size must be declared before them in
// the class: members are initialised in declaration order. The 20 columns are three coordinates,
// the clock and 16 ambiguities.
GNSSSolution::GNSSSolution()
    : size(20), ATANonAcc(size, size, 0.0), ATbNonAcc(size, 0.0), XiStation1(3, 0.0), XiStation2(3, 0.0), refSat(0),
      preprocessed(false), epochCntr(0), ephwaitcnt(0)
{
}

GNSSSolution::~GNSSSolution() = default;

std::string GNSSSolution::getGuiReport() { return guirep; }
std::string GNSSSolution::getLogReport() { return logrep; }
bool GNSSSolution::prep() { return true; }

// Removes one satellite's row and renumbers the ambiguity columns. Taking row 1 out of five moves
// old row 2 to row 1, and its ambiguity from column 6 to column 5. The caller has to drop the same
// entry from its own PRN list to keep the rows matched.
void GNSSSolution::AbRemSV(unsigned short row, Matrix<double>& Aold, Vector<double>& bold)
{
    const std::size_t m = Aold.rows();
    // At least three rows must remain, so a set of three or fewer is left unchanged without any
    // notice. Testing m < 1 first keeps the unsigned m - 1 from wrapping.
    if (m < 1 || m - 1 <= 2 || row >= m || bold.size() != m || Aold.cols() < 4)
        return;
    const std::size_t cols = Aold.cols();
    Matrix<double> A(m - 1, cols, 0.0);
    Vector<double> b(m - 1, 0.0);
    for (std::size_t i = 0, k = 0; i < m; ++i) {
        if (i == row)
            continue;
        for (std::size_t c = 0; c < 4; ++c)
            A(k, c) = Aold(i, c);
        b[k] = bold[i];
        ++k;
    }
    // Only columns 0 to 3 were copied; the ambiguity diagonal is rebuilt here so that row k again
    // owns column k + 4.
    for (std::size_t k = 0; k < m - 1 && k + 4 < cols; ++k)
        A(k, k + 4) = 1.0;
    Aold = A;
    bold = b;
}

// The limit is lower than in AbRemSV: two entries may remain here, so a vector of three can still
// be shortened.
void GNSSSolution::bRemSV(unsigned short row, Vector<double>& bold)
{
    const std::size_t n = bold.size();
    if (n < 1 || n - 1 <= 1 || row >= n)
        return;
    Vector<double> b(n - 1, 0.0);
    for (std::size_t i = 0, k = 0; i < n; ++i)
        if (i != row)
            b[k++] = bold[i];
    bold = b;
}

bool GNSSSolution::findInVec(std::vector<unsigned int>& vec, unsigned int prn)
{
    for (unsigned int p : vec)
        if (p == prn)
            return true;
    return false;
}

// Gives the position of the first match; pos keeps its old value when the PRN is absent.
bool GNSSSolution::findInVec(std::vector<unsigned int>& vec, unsigned int prn, unsigned short& pos)
{
    for (std::size_t i = 0; i < vec.size(); ++i)
        if (vec[i] == prn) {
            pos = static_cast<unsigned short>(i);
            return true;
        }
    return false;
}

namespace {

// Whitening of m double differences that share one reference satellite:
// every undifferenced phase has sigma 0.01; D maps the 2(m + 1) undifferenced
// phases onto the double differences, C = (D D^T)^-1 is their weight matrix,
// L its lower Cholesky factor.
void formWeighting(std::size_t m, Matrix<double>& C, Matrix<double>& Linv)
{
    const double sigma = 0.01;
    Matrix<double> D(m, 2 * (m + 1), 0.0);
    // Column 0 is the reference at one receiver and columns 1 to m its other satellites; columns m
    // + 1 onwards repeat this for the second receiver. Negating the whole second block would not
    // change D D^T, which has 0.0004 on the diagonal and 0.0002 elsewhere, the latter from the
    // shared reference.
    for (std::size_t i = 0; i < m; ++i) {
        D(i, 0) = sigma;
        D(i, i + 1) = -sigma;
        D(i, m + 1) = sigma;
        D(i, m + 2 + i) = -sigma;
    }
    // For a single double difference D D^T is 0.0004, so C is 2500, L is 50 and Linv is 0.02.
    C = inverse(Matrix<double>(D * D.transpose()));
    Eigen::LLT<Eigen::MatrixXd> llt(C);
    if (llt.info() != Eigen::Success)
        throw Exception("Cholesky fails - eigenvalue <= 0");
    const Eigen::MatrixXd L = llt.matrixL();
    Linv = inverse(Matrix<double>(L));
}

struct Weighting {
    Matrix<double> C, Linv;
};

// The same for every set of m double differences: formed once per thread
// and count (up to 16; a larger set is formed into `spare`).
const Weighting& weighting(std::size_t m, Weighting& spare)
{
    struct Formed {
        bool done = false;
        Weighting w;
    };
    // The row count is the index, hence one element more than the maximum; element 0 stays unused
    // because both callers reject empty input. Being per thread, the table needs no lock.
    thread_local Formed formed[GNSSEquationMaker::MaxDoubleDifferences + 1];
    // The returned reference then points into the caller's spare, which has to outlive it.
    if (m > GNSSEquationMaker::MaxDoubleDifferences) {
        formWeighting(m, spare.C, spare.Linv);
        return spare;
    }
    Formed& f = formed[m];
    if (!f.done) {
        formWeighting(m, f.w.C, f.w.Linv);
        // Set only after the matrices are formed, so a call that threw is tried again next time.
        f.done = true;
    }
    return f.w;
}

} // namespace

// Multiplies A and b by Linv and forms the normal matrix and right-hand side with C as weight.
// Both outputs are replaced, not added to, and take their size from the columns of A.
void GNSSSolution::decorrelate(Matrix<double>& A, Vector<double>& b, Matrix<double>& ATAcur, Vector<double>& ATbcur)
{
    const std::size_t m = A.rows();
    if (m == 0 || b.size() != m)
        throw InvalidRequest("decorrelate: equations and misclosures differ in size");
    Weighting spare;
    const Weighting& w = weighting(m, spare);
    const Matrix<double> Anorm(w.Linv * A);
    const Vector<double> bnorm(w.Linv * b);
    ATAcur = Matrix<double>(Anorm.transpose() * w.C * Anorm);
    ATbcur = Vector<double>(Anorm.transpose() * w.C * bnorm);
}

// Applies the same factor as decorrelate to misclosures alone, for use where no design matrix is
// needed.
void GNSSSolution::decorrelateb(Vector<double>& b, Vector<double>& bnorm)
{
    if (b.size() == 0)
        throw InvalidRequest("decorrelateb: no misclosures");
    Weighting spare;
    bnorm = Vector<double>(weighting(b.size(), spare).Linv * b);
}

// Solves N11 x = u1 - N12 ambs for the three coordinates, with the ambiguities in the row order of
// the equations. The clock column 3 takes no part.
Vector<double> GNSSSolution::fixedDirect(Vector<double>& ambs)
{
    const std::size_t n = ambs.size();
    // With 20 columns, 16 ambiguities pass and 17 throw.
    if (n + 4 > ATANonAcc.cols() || ATANonAcc.rows() < 3 || ATbNonAcc.size() < 3)
        throw InvalidRequest("fixedDirect: more ambiguities than the normal equations hold");
    const Matrix<double> N11(ATANonAcc.block(0, 0, 3, 3));
    const Vector<double> u1(ATbNonAcc.head(3));
    const Matrix<double> N12(ATANonAcc.block(0, 4, 3, static_cast<Eigen::Index>(n)));
    return Vector<double>(inverse(N11) * (u1 - N12 * ambs));
}

// The normal equations stay in the members, so further ambiguity sets for the same A and b can go
// straight to fixedDirect.
Vector<double> GNSSSolution::fixedLS(Matrix<double>& A, Vector<double>& b, Vector<double>& ambs)
{
    decorrelate(A, b, ATANonAcc, ATbNonAcc);
    return fixedDirect(ambs);
}

// Puts the reference in row 0 and the kept satellites after it in the order given: reference 5
// with 3 and 9 gives rows 5, 3, 9. A PRN not found leaves its row zero. prnsow is not changed and
// still describes the old rows.
void GNSSSolution::trimAow(unsigned int refSatIn, Matrix<double>& Aow, std::vector<unsigned int>& prnsow,
                           std::vector<unsigned int>& prnsToKeep)
{
    Matrix<double> trimmed(prnsToKeep.size() + 1, 4, 0.0);
    auto copyRow = [&](unsigned int prn, std::size_t to) {
        for (std::size_t i = 0; i < prnsow.size() && i < Aow.rows(); ++i)
            if (prnsow[i] == prn) {
                for (std::size_t c = 0; c < 4 && c < Aow.cols(); ++c)
                    trimmed(to, c) = Aow(i, c);
                return;
            }
    };
    copyRow(refSatIn, 0);
    for (std::size_t i = 0; i < prnsToKeep.size(); ++i)
        copyRow(prnsToKeep[i], i + 1);
    Aow = trimmed;
}

Vector<float> GNSSSolution::comuteDOPs(Matrix<double>& A, Vector<double>& XYZ)
{
    if (A.cols() != 4)
        throw InvalidRequest("comuteDOPs: the design matrix needs 4 columns");
    const Matrix<double> Q = inverseStrict(Matrix<double>(A.transpose() * A));
    // The subset search asks for many DOPs at one position: its local frame
    // is kept for the next call (per thread), keyed by the position's bits.
    struct Place {
        double xyz[3] = {0.0, 0.0, 0.0};
        Matrix<double> F; // rows east, north, up of the local frame
        bool known = false;
    };
    thread_local Place last;
    const double xyz[3] = {XYZ[0], XYZ[1], XYZ[2]};
    // Comparing bits means that any change of position, however small, rebuilds the frame.
    if (!last.known || std::memcmp(last.xyz, xyz, sizeof xyz) != 0) {
        Ellipsoid wgs;
        wgs.XYZtoBLHrad(xyz[0], xyz[1], xyz[2]);
        const double phi = wgs.GetB(), lam = wgs.GetL();
        Matrix<double> F(3, 3, 0.0);
        // At latitude 0 and longitude 0 the rows become east (0, 1, 0), north (0, 0, 1) and up (1,
        // 0, 0). F(0, 2) stays zero because east has no Z part.
        F(0, 0) = -std::sin(lam);
        F(0, 1) = std::cos(lam);
        F(1, 0) = -std::sin(phi) * std::cos(lam);
        F(1, 1) = -std::sin(phi) * std::sin(lam);
        F(1, 2) = std::cos(phi);
        F(2, 0) = std::cos(phi) * std::cos(lam);
        F(2, 1) = std::cos(phi) * std::sin(lam);
        F(2, 2) = std::sin(phi);
        last = Place{{xyz[0], xyz[1], xyz[2]}, F, true};
    }
    const Matrix<double>& F = last.F;
    const Matrix<double> Qenu(F * Q.block(0, 0, 3, 3) * F.transpose());
    Vector<float> dops(5, 0.0f);
    // The order is geometry, time, position, horizontal, vertical. With east, north and up
    // variances 1, 1 and 4 and a clock variance of 3, the results are 3, 1.732, 2.449, 1.414 and
    // 2.
    dops[0] = static_cast<float>(std::sqrt(Q.trace()));
    dops[1] = static_cast<float>(std::sqrt(Q(3, 3)));
    dops[2] = static_cast<float>(std::sqrt(Qenu.trace()));
    dops[3] = static_cast<float>(std::sqrt(Qenu(0, 0) + Qenu(1, 1)));
    dops[4] = static_cast<float>(std::sqrt(Qenu(2, 2)));
    return dops;
}

std::string GNSSSolution::reportStartTime(Epoch& re) { return "\n-+-- start:" + pairreports::timeFields(re); }

std::string GNSSSolution::reportSVAzElEtc(Epoch& be, Epoch& re) { return pairreports::satelliteTable(be, re); }

void GNSSSolution::makeGuiLogReports(double X, double Y, double Z, Epoch& ep, std::string extragui,
                                     std::string extralog)
{
    std::ostringstream s = pairreports::textStream();
    s << std::fixed << std::setprecision(3) << ":" << ":\n" << X << ":\n" << Y << ":\n" << Z << ":" << commsats
      << "\n" << soltype << "\n" << std::setprecision(1) << ep.PDOP << " " << ep.HDOP << " " << ep.VDOP << " "
      << ep.TDOP << strerror << "\nbc: " << cycleslipbase << "\nrc: " << cyclesliprove << extragui
      << "\n-+-----+-\n";
    guirep = s.str();
    // The earlier log is wrapped inside the new one, so it grows with each call until
    // clearGuiLogReports empties it.
    logrep = "\n         --- start ---" + logrep + guirep + extralog;
}

void GNSSSolution::clearGuiLogReports()
{
    guirep.clear();
    logrep.clear();
    commsats.clear();
    strerror.clear();
    soltype.clear();
    cycleslipbase.clear();
    cyclesliprove.clear();
}

void GNSSSolution::clearReports()
{
    starttime.clear();
    brtypes.clear();
    brpos.clear();
    bsnrcutoff.clear();
    rsnrcutoff.clear();
}

// The sign of the differences cancels in the squares, so the order of the two positions does not
// matter. Differences of 3, 4 and 0 print 5.000 on a new line.
std::string GNSSSolution::reportDistToBase(Vector<double>& X2, Vector<double>& X1)
{
    const double dx = X2[0] - X1[0], dy = X2[1] - X1[1], dz = X2[2] - X1[2];
    std::ostringstream s = pairreports::textStream();
    s << "\n" << std::fixed << std::setprecision(3) << std::left << std::sqrt(dx * dx + dy * dy + dz * dz);
    return s.str();
}

} // namespace VANDREL
