/*
 * Computes the fixed rover position epoch by epoch from a set of integer ambiguities handed over
 * beforehand. getResultsFrom loads the set and its reference satellite, and process2 then builds
 * the equations, carries the set to a new reference if needed, pairs rows with integers in match
 * and lets solve form the correction. The work runs on local copies that are committed together,
 * so an exception on the way leaves position, filter and integer set as they were. The position is
 * always XiStation2 minus a correction, so a change of one of them has to be matched in the other.
 * After the commit come the checks, which only write report text.
 */
#include "rtk/FixedSolution.h"

#include "core/VandExceptions.h"
#include "geodesy/Ellipsoid.h"
#include "rtk/PairReports.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <utility>

namespace VANDREL {

namespace {

// Only the text and the error state are reset; precision and fixed notation stay on the stream.
// process2 relies on that when it sets the format once and goes on writing later texts.
void emptyStream(std::ostringstream& s)
{
    s.str(std::string());
    s.clear();
}

// A diagonal 3 x 3 matrix of the square of a standard deviation that the
// solution holds in single precision.
Matrix<double> diagonalOf(float sigma)
{
    // A sigma of 0.05 gives about 0.0025 on the diagonal and zeros elsewhere.
    Matrix<double> m(3, 3, 0.0);
    const double s = static_cast<double>(sigma);
    for (std::size_t i = 0; i < 3; ++i)
        m(i, i) = s * s;
    return m;
}

// The age weight exp(1/tau) of a filter step; 1 (no weighting) for a time
// constant that is not a positive finite number, or whose weight is not.
double ageWeight(double tau)
{
    // Written as a negation so that NaN, which fails every comparison, also ends up without
    // weighting.
    if (!(tau > 0.0) || !std::isfinite(tau))
        return 1.0;
    // tau 100 gives about 1.01 and tau 1 about 2.718; tau 0.001 overflows to infinity and falls
    // back to 1.
    const double w = std::exp(1.0 / tau);
    return std::isfinite(w) ? w : 1.0;
}

} // namespace

// The filter starts from a zero correction with a variance of 1 m^2 per axis, far above the
// process noise (0.0025) and the measurement noise (0.000025), so the first step follows the
// measurement almost entirely.
FixedSolution::FixedSolution()
    : needMoreAmbs(false), P(diagonalOf(1.0f)), Q(diagonalOf(0.05f)), R(diagonalOf(0.005f)), K(3, 3, 0.0),
      ident(Matrix<double>(Eigen::MatrixXd::Identity(3, 3))), oldSol(3, 0.0), dSol12(3, 0.0), mxmymz(3, 0.0),
      X2(3, 0.0), wasfixed(false)
{
}

FixedSolution::~FixedSolution() = default;

void FixedSolution::getResultsFrom(Vector<double> AMBFixedin, std::vector<unsigned int> prnsFixedin,
                                   Vector<double> X1in, Vector<double> X2in, unsigned int refSatin)
{
    // Both checks come before the first assignment, so a rejected hand-over changes nothing.
    if (AMBFixedin.size() != prnsFixedin.size())
        throw InvalidRequest("getResultsFrom: the fixed integers and their PRNs differ in number");
    if (X1in.size() < 3 || X2in.size() < 3)
        throw InvalidRequest("getResultsFrom: station positions need X, Y and Z");
    // The correction of the last step stands for the position
    // XiStation2 - oldSol; taken to the new linearisation point it keeps
    // standing for that position.
    if (stepped) {
        // Along one axis: XiStation2 100 and oldSol 2 stand for 98. With X2in 103 the shift is 3,
        // oldSol becomes 5, and 103 - 5 is still 98. This must run before XiStation2 is
        // overwritten below.
        const Vector<double> shift(X2in.head(3) - XiStation2.head(3));
        oldSol += shift;
        dSol12 += shift;
    }
    AMBFixed = AMBFixedin;
    prnsFixed = prnsFixedin;
    XiStation1 = Vector<double>(X1in.head(3));
    XiStation2 = Vector<double>(X2in.head(3));
    if (refSatin >= 1 && refSatin <= 32)
        refSat = refSatin;
    // An out-of-range reference is stored as 0 while refSat keeps its value; process2 then takes
    // refSat as the reference of the set.
    ambRef = refSatin >= 1 && refSatin <= 32 ? refSatin : 0;
    // An empty set does not count as handed over, so on its own it never makes process2 ask for
    // new ambiguities.
    setHanded = !prnsFixed.empty();
}

// stepped, oldSol, P and K are left alone, so after the next hand-over the filter goes on from the
// last position instead of starting anew.
void FixedSolution::fullReset()
{
    prnsFixed.clear();
    AMBFixed = Vector<double>();
    ambRef = 0;
    setHanded = false;
    wasfixed = false;
    needMoreAmbs = false;
}

std::string FixedSolution::getMxmymz()
{
    std::ostringstream s = pairreports::textStream();
    s << "\n" << std::fixed << std::setprecision(3) << std::right << std::showpoint << mxmymz;
    return s.str();
}

void FixedSolution::clrFixStaticRep()
{
    strFxdprngone.clear();
    strFxdprnpopup.clear();
    strFxdambInfo.clear();
    strFxdamb.clear();
    strFxdambsByVec.clear();
    strFxdHIcorrection.clear();
    strFxdAllCombs.clear();
}

// The order here is the order in the report. Pieces the current epoch did not write are empty,
// because process2 clears them all at its start.
std::string FixedSolution::genFixStaticRep()
{
    return strFxdprngone + strFxdprnpopup + strFxdambInfo + strFxdamb + strFxdambsByVec + strFxdHIcorrection +
           strFxdAllCombs;
}

// Example: PRNs 5, 9, 12 with integers 10, 4, -3, old reference 7, new reference 9. The result is
// PRNs 5, 7, 12 with 6, -4, -7. The number of integers stays the same, and the PRNs must come in
// ascending for the result to be ascending.
bool FixedSolution::rereference(Vector<double>& amb, std::vector<unsigned int>& prns, unsigned int oldRef,
                                unsigned int newRef)
{
    if (amb.size() != prns.size() || oldRef < 1 || oldRef > 32)
        return false;
    const auto at = std::find(prns.begin(), prns.end(), newRef);
    // An old reference that already has an integer in the set would appear twice afterwards, so
    // such a set is refused.
    if (at == prns.end() || std::find(prns.begin(), prns.end(), oldRef) != prns.end())
        return false;
    // a(i, ref) = SD(i) - SD(ref): a(i, new) = a(i, old) - a(new, old), and
    // a(old, new) = -a(new, old).
    const double aNew = amb[static_cast<std::size_t>(at - prns.begin())];
    std::vector<unsigned int> p;
    std::vector<double> a;
    bool entered = false;
    for (std::size_t i = 0; i < prns.size(); ++i) {
        // This test stands before the skip of newRef: in the example above, 9 is the first PRN
        // beyond 7, and skipping it first would delay the entry of 7 until 12.
        if (!entered && prns[i] > oldRef) {
            p.push_back(oldRef);
            a.push_back(-aNew);
            entered = true;
        }
        if (prns[i] == newRef)
            continue;
        p.push_back(prns[i]);
        a.push_back(amb[i] - aNew);
    }
    // Reached when the old reference is higher than every PRN in the set; it then goes at the end.
    if (!entered) {
        p.push_back(oldRef);
        a.push_back(-aNew);
    }
    // The arguments are written only here, after all refusals, so a false result leaves them
    // untouched.
    prns = p;
    amb = Vector<double>(a.size(), 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        amb[i] = a[i];
    return true;
}

// Works in two passes: first the rows without an integer go, then the integers without a remaining
// row. What is left on both sides covers the same satellites, though possibly in a different
// order.
FixedSolution::Matched FixedSolution::match(const Matrix<double>& A, const Vector<double>& b,
                                            const std::vector<unsigned int>& prns, const Vector<double>& amb,
                                            const std::vector<unsigned int>& fixedPrns)
{
    if (A.rows() != b.size() || A.rows() != prns.size() || amb.size() != fixedPrns.size())
        throw InvalidRequest("fixed solution: equations, PRNs and integers differ in number");
    Matched m;
    auto has = [](const std::vector<unsigned int>& v, unsigned int p) {
        return std::find(v.begin(), v.end(), p) != v.end();
    };
    // Rows whose satellite has no integer leave the equations, PRN and all.
    std::vector<std::size_t> keep;
    // The recorded index counts only the rows kept so far. With rows for PRNs 2, 5, 9, 12 and no
    // integers for 5 and 9, both are reported at index 1.
    for (std::size_t i = 0; i < prns.size(); ++i) {
        if (has(fixedPrns, prns[i]))
            keep.push_back(i);
        else
            m.rowsDropped.emplace_back(keep.size(), prns[i]); // its index among the rows still there
    }
    const std::size_t cols = A.cols();
    m.A = Matrix<double>(keep.size(), cols, 0.0);
    m.b = Vector<double>(keep.size(), 0.0);
    for (std::size_t k = 0; k < keep.size(); ++k) {
        for (std::size_t c = 0; c < 4 && c < cols; ++c)
            m.A(k, c) = A(keep[k], c);
        // The ambiguity columns are rebuilt rather than copied, because dropping rows shifts the
        // others up: new row k must have its 1 in column k + 4, whatever column it had before.
        if (k + 4 < cols)
            m.A(k, k + 4) = 1.0;
        m.b[k] = b[keep[k]];
        m.prns.push_back(prns[keep[k]]);
    }
    // Integers whose satellite has no row leave the fixed set for good.
    std::vector<double> kept;
    for (std::size_t i = 0; i < fixedPrns.size(); ++i) {
        if (has(m.prns, fixedPrns[i])) {
            m.fixedPrns.push_back(fixedPrns[i]);
            kept.push_back(amb[i]);
        } else {
            m.ambsDropped.push_back(fixedPrns[i]);
        }
    }
    m.amb = Vector<double>(kept.size(), 0.0);
    for (std::size_t i = 0; i < kept.size(); ++i)
        m.amb[i] = kept[i];
    // Every row now has its integer: paired by PRN, whatever the order.
    m.ambCurrent = Vector<double>(m.prns.size(), 0.0);
    // The search cannot miss: a row was kept only if its PRN has an integer, and that integer was
    // kept because the row exists.
    for (std::size_t k = 0; k < m.prns.size(); ++k)
        m.ambCurrent[k] =
            m.amb[static_cast<std::size_t>(std::find(m.fixedPrns.begin(), m.fixedPrns.end(), m.prns[k]) -
                                           m.fixedPrns.begin())];
    return m;
}

FixedSolution::Step FixedSolution::solve(const Matrix<double>& N, const Vector<double>& u, const Vector<double>& amb,
                                         unsigned int mode, double tau, const Vector<double>& prior) const
{
    Step s;
    // Any other mode returns with computed false; commitStep then leaves the filter state and the
    // correction alone.
    if (mode != 0 && mode != 1)
        return s;
    const std::size_t m = amb.size();
    const Matrix<double> H = subMatrix(N, 0, 0, 3, 3);         // ATAVecPart
    // Columns 0 to 2 belong to the position and the ambiguities begin at column 4; column 3 is
    // left out. amb must therefore be in the order of the rows, which is why process2 passes
    // ambCurrent and not the set itself.
    const Matrix<double> Nva = subMatrix(N, 0, 4, 3, m);       // ATAAmbPart
    const Vector<double> uv = subVector(u, 0, 3);              // ATbVecPart
    // The integers are known, so their share moves to the right-hand side and only the three
    // coordinates remain to be solved.
    const Vector<double> measured(uv - Nva * amb);
    if (mode == 1) {
        // Least squares hands P and K through unchanged, so committing such a step does not
        // disturb a filter that is resumed later.
        s.P = P;
        s.K = K;
        s.dSol = Vector<double>(inverse(H) * measured);
    } else {
        // The weight divides the predicted covariance, and it has to enter S, the gain and the new
        // covariance alike for the three to stay consistent.
        const double w = ageWeight(tau);
        const Matrix<double> Pp(P + Q);
        const Matrix<double> Ht(H.transpose());
        const Matrix<double> S(H * Pp * (Ht / w) + R);
        s.K = Matrix<double>(Pp * Ht * inverse(S) / w);
        // The filter treats the reduced right-hand side as its measurement and H as the design
        // matrix; z is what the prior correction does not yet explain.
        const Vector<double> z(measured - H * prior);
        s.dSol = Vector<double>(prior + s.K * z);
        s.P = Matrix<double>((ident - s.K * H) * (Pp / w));
    }
    // A non-finite value must not reach commitStep, since P and oldSol would carry it into every
    // later filter step.
    if (!s.dSol.allFinite() || !s.P.allFinite() || !s.K.allFinite())
        throw SingularMatrixException("fixed solution: the correction is not finite");
    s.mxmymz = Vector<double>(s.dSol - prior);
    s.computed = true;
    return s;
}

Vector<double> FixedSolution::groundMark(const Vector<double>& antenna, float th, Vector<double>& offset)
{
    Ellipsoid wgs;
    // The order matters: this call sets the latitude and longitude read next, and ENUtoXYZ then
    // leaves the rotated height in dX, dY and dZ.
    wgs.XYZtoBLHrad(antenna[0], antenna[1], antenna[2]);
    const double phi = wgs.GetB(), lam = wgs.GetL();
    wgs.ENUtoXYZ(phi, lam, 0.0, 0.0, th);
    offset = Vector<double>{wgs.dX, wgs.dY, wgs.dZ};
    return Vector<double>{antenna[0] - wgs.dX, antenna[1] - wgs.dY, antenna[2] - wgs.dZ};
}

void FixedSolution::commitStep(const Step& step)
{
    // A filter or least-squares step becomes the solution's state; any other
    // mode keeps the correction of the last real step.
    if (step.computed) {
        P = step.P;
        K = step.K;
        dSol12 = step.dSol;
        mxmymz = step.mxmymz;
        // The next process2 subtracts oldSol from XiStation2 to get its linearisation point, which
        // is thus the position of this step.
        oldSol = dSol12;
        stepped = true;
    }
    wasfixed = true;
}

void FixedSolution::boundRows(Matched& mt)
{
    // At most 16 ambiguity columns: rows beyond stay out of this epoch.
    const std::size_t keep = GNSSEquationMaker::MaxDoubleDifferences;
    if (mt.A.rows() <= keep)
        return;
    // Only the rows and their integers are cut. amb and fixedPrns stay whole, so satellites beyond
    // the limit keep their integers for later epochs.
    mt.A = Matrix<double>(mt.A.topRows(static_cast<Eigen::Index>(keep)));
    mt.b = Vector<double>(mt.b.head(static_cast<Eigen::Index>(keep)));
    mt.prns.resize(keep);
    mt.ambCurrent = Vector<double>(mt.ambCurrent.head(static_cast<Eigen::Index>(keep)));
}

std::string FixedSolution::dopText(unsigned int ref, const Matrix<double>& Aow, std::vector<unsigned int> prnsow,
                                   std::vector<unsigned int> prns, Vector<double> X)
{
    std::ostringstream s = pairreports::textStream();
    // Without this catch, a geometry that has no DOPs would abort the whole epoch for the sake of
    // a report line.
    try {
        Matrix<double> trimmed = Aow;
        trimAow(ref, trimmed, prnsow, prns);
        s << std::fixed << std::setprecision(3) << std::right << std::showpoint << comuteDOPs(trimmed, X);
    } catch (const Exception& e) {
        s << "none (" << e.what() << ")";
    }
    return s.str();
}

bool FixedSolution::process2(bool makereport, std::string& remprns, bool intp, int tolsnr, unsigned short tolelv,
                             unsigned int lsorkalman, double tauin, float thin, Epoch& be, Epoch& re)
{
    // The texts as they were, for a step that ends in an exception (taken
    // over, not copied: every one of them starts empty).
    std::string savedTexts[] = {std::move(guirep),        std::move(logrep),         std::move(strerror),
                                std::move(soltype),       std::move(cyclesliprove),  std::move(cycleslipbase),
                                std::move(strFxdprngone), std::move(strFxdprnpopup), std::move(strFxdambInfo),
                                std::move(strFxdamb),     std::move(strFxdambsByVec), std::move(strFxdHIcorrection),
                                std::move(strFxdAllCombs)};
    // A moved-from string is valid but its content is unspecified, so each one is cleared
    // explicitly.
    guirep.clear();
    logrep.clear();
    strerror.clear();
    soltype.clear();
    cyclesliprove.clear();
    cycleslipbase.clear();
    clrFixStaticRep();
    std::ostringstream rep = pairreports::textStream();

    // Everything of the solution is worked on in copies and committed at the end.
    // The equations are linearised about the last step's position.
    Vector<double> lin = XiStation2, prior = oldSol, last = dSol12;
    // With XiStation2 100 and both corrections 2, lin becomes 98 and prior and last become 0: the
    // same position, now with equations formed right at it. Before the first step there is nothing
    // to move, and XiStation2 is used as handed over.
    if (stepped && oldSol.allFinite() && dSol12.allFinite()) {
        lin = Vector<double>(XiStation2 - oldSol);
        last = Vector<double>(dSol12 - oldSol);
        prior = Vector<double>(3, 0.0);
    }
    unsigned int ref = refSat;
    unsigned int setRef = ambRef != 0 ? ambRef : refSat;
    Vector<double> amb = AMBFixed;
    std::vector<unsigned int> fixedPrns = prnsFixed;
    std::vector<unsigned int> prns;
    Matrix<double> A(2, size, 0.0);
    Vector<double> b(2, 0.0);
    Matrix<double> Aorig, Aow, N, Nkeep;
    Vector<double> borig, u, ukeep;
    std::vector<unsigned int> prnsOrig, prnsow;
    Matched mt;
    Step step;
    bool solved = false;
    try {
        if (fixedPrns.size() > 2) {
            soltype = "fix mk eq";
            std::vector<unsigned int> scratch;
            // Has to run before make2, because it may change ref, and the equations must be formed
            // against the reference that is finally used.
            refineEpochs(true, remprns, intp, tolsnr, tolelv, ref, be, re, scratch);
            DDEqs.make2(true, tolelv, ref, prns, XiStation1, lin, be, re, A, b);
            if (setRef == 0) {
                // Integers of no known reference: they cannot be used.
                fixedPrns.clear();
                amb = Vector<double>();
            } else if (ref != setRef) {
                // A new reference: the integers follow it, or the set ends.
                if (makereport) {
                    emptyStream(rep);
                    rep << "\nfxd ref " << setRef << " -> " << ref;
                    strFxdprnpopup += rep.str();
                }
                // Works on the local copies; AMBFixed and ambRef follow only at the commit.
                if (rereference(amb, fixedPrns, setRef, ref)) {
                    setRef = ref;
                } else {
                    if (makereport) {
                        emptyStream(rep);
                        rep << "\nfxd ref " << ref << " has no integer: the fixed set ends";
                        strFxdprnpopup += rep.str();
                    }
                    fixedPrns.clear();
                    amb = Vector<double>();
                }
            }
        }
        // A starts with two rows and prns with none, so an epoch in which make2 did not run also
        // ends here with no usable rows.
        if (A.rows() != prns.size()) { // no equations this epoch
            prns.clear();
        }
        // The unpruned equations are kept because the checks after the commit also recompute
        // ambiguities of satellites that have no integer.
        Aorig = A;
        borig = b;
        prnsOrig = prns;
        Aow = re.getAow();
        prnsow = re.getprnsow();

        // Three coordinates need at least three equations. The count is tested again after match,
        // as pruning can take it below three: "no ambs 2" means too few before pairing, "no ambs
        // 1" too few after it.
        if (fixedPrns.size() >= 3 && prns.size() >= 3) {
            mt = match(A, b, prns, amb, fixedPrns);
            if (makereport) {
                for (const auto& [i, prn] : mt.rowsDropped) {
                    emptyStream(rep);
                    rep << "\nfxd rem A row:" << i << " prn:" << prn;
                    strFxdprngone += rep.str();
                }
                for (unsigned int prn : mt.ambsDropped) {
                    emptyStream(rep);
                    rep << "\nflt rem amb prn:" << prn;
                    strFxdprnpopup += rep.str();
                }
            }
            // The pruned set is committed even if the epoch gives no position, so integers dropped
            // here do not come back until a new hand-over.
            fixedPrns = mt.fixedPrns;
            amb = mt.amb;
            // Counted before boundRows, so the report may show more satellites than the 16 that
            // enter the solution.
            const std::size_t satCount = mt.A.rows();
            const std::size_t ambCount = mt.amb.size();
            if (makereport) {
                emptyStream(rep);
                rep << "\namb:" << ambCount << " sat:" << satCount;
                strFxdambInfo = rep.str();
            }
            if (ambCount < 3 || satCount < 3) {
                strerror = "no ambs 1";
            } else {
                boundRows(mt);
                if (makereport) {
                    emptyStream(rep);
                    // Fixed notation with 3 decimals from here on: the DOPs, the
                    // integers and the recomputed ambiguities read "765.000".
                    rep << std::fixed << std::setprecision(3) << std::right << std::showpoint
                        << "\ndops for this fixed solution: " << dopText(ref, Aow, prnsow, mt.prns, lin);
                    strFxdambInfo += rep.str();
                }
                soltype = "fixed";
                if (makereport) {
                    emptyStream(rep);
                    rep << "\nAMBFixed  : " << mt.ambCurrent << "\nprnsFixed : ";
                    for (unsigned int p : mt.prns)
                        rep << p << " ";
                    strFxdamb = rep.str();
                }
                decorrelate(mt.A, mt.b, N, u);
                step = solve(N, u, mt.ambCurrent, lsorkalman, tauin, prior);
                Nkeep = N;
                ukeep = u;
                solved = true;
            }
        } else {
            strerror = "no ambs 2";
        }
    } catch (...) {
        // Must list the same strings in the same order as savedTexts, as they are paired by index.
        // remprns and the two epochs are not put back.
        std::string* texts[] = {&guirep, &logrep, &strerror, &soltype, &cyclesliprove, &cycleslipbase,
                                &strFxdprngone, &strFxdprnpopup, &strFxdambInfo, &strFxdamb, &strFxdambsByVec,
                                &strFxdHIcorrection, &strFxdAllCombs};
        for (std::size_t i = 0; i < std::size(texts); ++i)
            *texts[i] = std::move(savedTexts[i]);
        throw;
    }

    // Commit.
    XiStation2 = lin;
    // XiStation2, oldSol and dSol12 move together, also in an epoch without a solution; storing
    // only some of them would shift the position they stand for.
    oldSol = prior;
    dSol12 = last;
    refSat = ref;
    AMBFixed = amb;
    prnsFixed = fixedPrns;
    ambRef = prnsFixed.empty() ? 0 : setRef;
    // A solution that never had a set does not ask for one. process2 itself never lowers
    // needMoreAmbs again; fullReset does.
    if (!solved) {
        if (wasfixed || setHanded)
            needMoreAmbs = true;
        makeGuiLogReports(0.0, 0.0, 0.0, re, "", "");
        return false;
    }
    ATANonAcc = Nkeep;
    ATbNonAcc = ukeep;
    commitStep(step);
    // Needs the committed dSol12. In a mode that computes no step this is the last correction, so
    // the position of the previous step is reported again.
    Vector<double> antenna(XiStation2 - dSol12);
    Vector<double> offset;
    X2 = groundMark(antenna, thin, offset);

    // Checks that only feed the reports: none of them can undo the fix.
    std::string afvText;
    if (afvCheck) {
        try {
            // The search result is used as text only; a failed search shows the errors and leaves
            // X2 and the return value as they are.
            if (!DDEqs.searchWholeCube2(0.16f, 16, 1, true, refSat, XiStation1, antenna, be, re))
                afvText = DDEqs.errors;
            else
                afvText = DDEqs.ab;
        } catch (const std::exception& e) {
            afvText = std::string("\nAFV check failed: ") + e.what();
        }
    }
    std::string ambsText;
    try {
        Vector<double> AMB2(3, 0.0);
        // A copy, because findNewAmbs2 takes its correction by non-const reference and the
        // committed one must not change.
        Vector<double> d = dSol12;
        const Vector<double> byVec = findNewAmbs2(AMB2, Aorig, borig, d);
        std::ostringstream t = pairreports::textStream();
        // Takes over the fixed notation with 3 decimals that was set on rep for the DOP text.
        t.copyfmt(rep);
        t << "AmbsByVec : " << byVec << "\nKnPtAmbs  : " << AMB2;
        ambsText = t.str();
    } catch (const std::exception& e) {
        ambsText = std::string("AmbsByVec : failed: ") + e.what();
    }
    if (makereport) {
        emptyStream(rep);
        rep << ambsText << "\n\n      *******      AFV Check      *******    \n" << afvText << "\n";
        rep << std::fixed << std::setw(10) << std::setprecision(3) << std::right << std::showpoint
            << "\nAFV Coords: " << DDEqs.X2afvBigCube << "\nAFV: " << std::setprecision(16) << DDEqs.maxAFVbigCube
            << "\nDiff: " << std::setprecision(3) << Vector<double>(DDEqs.X2afvBigCube - antenna)
            << "\n\n   *******    END AFV Check      *******    \n\n\n";
        strFxdambsByVec = rep.str();
        emptyStream(rep);
        rep << "deltas    : " << offset[0] << " " << offset[1] << " " << offset[2];
        strFxdHIcorrection = rep.str();
    }
    try {
        // Handed over as copies because the parameters are non-const references. The number of
        // subsets grows quickly: 5 rows give 10, the full 16 give 560.
        Matrix<double> Ain = mt.A;
        Vector<double> bin = mt.b;
        Vector<double> ambin = mt.ambCurrent;
        strFxdAllCombs = allCombinationCoorinates(refSat, Aow, prnsow, XiStation2, Ain, Aorig, bin, borig, ambin,
                                                  mt.prns, prnsOrig, thin);
    } catch (const std::exception& e) {
        strFxdAllCombs = std::string("\nsubset search failed: ") + e.what();
    }
    // Comes last because it gathers the texts written above, including the outcome of the checks.
    makeGuiLogReports(X2[0], X2[1], X2[2], re, getMxmymz() + strFxdamb, genFixStaticRep());
    return true;
}

} // namespace VANDREL
