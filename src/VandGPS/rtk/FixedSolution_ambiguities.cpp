// Ambiguities recomputed from a fixed position, positions from every subset
// of three fixed ambiguities, and the older fixed step on given equations.
#include "rtk/FixedSolution.h"

#include "core/Stats.h"
#include "core/VandExceptions.h"
#include "rtk/PairReports.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <optional>

namespace VANDREL {

namespace {

// The blocks of the normal equations of n double differences: the
// ambiguities' own block, the coordinates against the ambiguities and the
// ambiguities' right side.
struct AmbiguityBlocks {
    Matrix<double> ambCov;     // n x n
    Matrix<double> coordAmb;   // 3 x n
    Vector<double> ambRight;   // n
};

// Ambiguity i sits at index 4 + i, behind the three coordinates and index 3, which the blocks
// skip. With n = 5 the ambiguity block covers rows and columns 4..8, so N needs at least 9 of
// each.
AmbiguityBlocks blocksOf(const Matrix<double>& N, const Vector<double>& u, std::size_t n)
{
    return {subMatrix(N, 4, 4, n, n), subMatrix(N, 0, 4, 3, n), subVector(u, 4, n)};
}

// The real-valued ambiguities of normal equations for any coordinate
// correction d: inv (ambRight - coordAmb^T d).
struct AmbiguitiesOf {
    // Must stay declared before inv: members are initialised in declaration order, and the
    // initialiser of inv reads k.ambCov.
    AmbiguityBlocks k;
    Matrix<double> inv;
    AmbiguitiesOf(const Matrix<double>& N, const Vector<double>& u, std::size_t n)
        : k(blocksOf(N, u, n)), inv(inverse(k.ambCov))
    {
    }
    Vector<double> at(const Vector<double>& d) const
    {
        // The ambiguity rows of the normal equations read coordAmb^T d + ambCov a = ambRight. With
        // d held, this solves them for a. The inverse is kept, so another d costs only matrix
        // products.
        return Vector<double>(inv * (k.ambRight - k.coordAmb.transpose() * d));
    }
};

void checkEquations(const Matrix<double>& A, const Vector<double>& b, std::size_t columns, const char* what)
{
    if (A.rows() == 0 || A.rows() != b.size() || A.cols() != columns)
        throw InvalidRequest(std::string(what) + ": the equations do not fit the normal equations");
    // Each row owns one ambiguity column, and the unknowns have room for 16 of them, at indices
    // 4..19.
    if (A.rows() > GNSSEquationMaker::MaxDoubleDifferences)
        throw InvalidRequest(std::string(what) + ": more than 16 double differences");
}

void emptyStream(std::ostringstream& s)
{
    // str() replaces the text and clear() resets the error state. Neither touches the formatting
    // flags, so a stream switched to fixed notation stays that way for later lines.
    s.str(std::string());
    s.clear();
}

} // namespace

// Returns the ambiguities that go with the correction dSolin and sets AMB2 to those of a zero
// correction. Each successful call replaces ATANonAcc and ATbNonAcc with the normal equations of
// the given rows, and allCombinationCoorinates reads them back from there.
Vector<double> FixedSolution::findNewAmbs2(Vector<double>& AMB2, Matrix<double>& Ain, Vector<double>& bin,
                                           Vector<double>& dSolin)
{
    // Working on copies keeps the caller's equations unchanged. The correction is copied too, so
    // it is already secured when AMB2 is written.
    Matrix<double> A = Ain;
    Vector<double> b = bin;
    const Vector<double> d = dSolin;
    checkEquations(A, b, size, "findNewAmbs2");
    if (d.size() != 3)
        throw InvalidRequest("findNewAmbs2: the correction needs X, Y and Z");
    const std::size_t n = A.rows();
    decorrelate(A, b, ATANonAcc, ATbNonAcc);
    const AmbiguitiesOf ambs(ATANonAcc, ATbNonAcc, n);
    const Vector<double> byVec = ambs.at(d);
    // With d = 0 the coupling term drops out and only inv * ambRight remains.
    AMB2 = Vector<double>(ambs.inv * ambs.k.ambRight);
    return byVec;
}

// Goes from integers to a position correction and back to real-valued ambiguities, one per row of
// Ain. There may be fewer integers than rows; the rows without one still get an ambiguity from the
// correction.
Vector<double> FixedSolution::findNewAmbs(Matrix<double>& Ain, Vector<double>& bin, Vector<double>& Ambin)
{
    Matrix<double> A = Ain;
    Vector<double> b = bin;
    Vector<double> amb = Ambin;
    checkEquations(A, b, size, "findNewAmbs");
    if (amb.size() > A.rows())
        throw InvalidRequest("findNewAmbs: more integers than double differences");
    const std::size_t n = A.rows();
    decorrelate(A, b, ATANonAcc, ATbNonAcc);
    // fixedDirect is given only the integers, so decorrelate must have filled ATANonAcc and
    // ATbNonAcc for these rows first.
    const Vector<double> d = fixedDirect(amb);
    const AmbiguityBlocks k = blocksOf(ATANonAcc, ATbNonAcc, n);
    return Vector<double>(inverse(k.ambCov) * (k.ambRight - k.coordAmb.transpose() * d));
}

// Solves the position from each three of the n integers and tests each result against all n.
// Positions that reproduce the whole set go to the fine statistics, the others to the coarse ones.
// With fewer than three integers no subset is tried and only the totals are written.
std::string FixedSolution::allCombinationCoorinates(unsigned int refsat, Matrix<double> Aow,
                                                    std::vector<unsigned int> prnsow, Vector<double>& X2in,
                                                    Matrix<double>& Ain, Matrix<double>& Aorig, Vector<double>& bin,
                                                    Vector<double>& borig, Vector<double>& Ambin,
                                                    std::vector<unsigned int> prnsFixedin,
                                                    std::vector<unsigned int> prns, float th)
{
    const std::size_t n = Ambin.size();
    Stats<double> fineX, fineY, fineZ, coarX, coarY, coarZ;
    std::string out;
    // The sizes matter only when the loop will run. Four columns are needed because columns 0..3
    // of each picked row are copied below.
    if (n >= 3 && (Ain.rows() < n || bin.size() < n || prnsFixedin.size() < n || Ain.cols() < 4))
        throw InvalidRequest("allCombinationCoorinates: fewer equations or PRNs than integers");

    // Every subset of three positions, by a mask of n flags stepped from
    // 0..0111 to 1110..0 in lexicographic order.
    std::vector<int> mask(n, 0);
    // Setting the last three flags gives the smallest arrangement, from which next_permutation
    // reaches all others. For n = 5 it starts at 00111 (positions 2 3 4), goes on to 01011 (1 3 4)
    // and ends at 11100 (0 1 2), ten subsets in all.
    for (std::size_t i = 0; i < n && i < 3; ++i)
        mask[n - 1 - i] = 1;
    bool more = n >= 3;
    // Every subset's ambiguities come from the same unpruned equations: their
    // normal equations (which findNewAmbs2 leaves in ATANonAcc, ATbNonAcc)
    // are formed once, by the first subset that gets that far.
    std::optional<AmbiguitiesOf> unpruned;
    // Kept beside the inverse because the decorrelate call of each later subset overwrites
    // ATANonAcc and ATbNonAcc.
    Matrix<double> unprunedN;
    Vector<double> unprunedU;
    while (more) {
        std::vector<std::size_t> pick;
        for (std::size_t j = 0; j < n; ++j)
            if (mask[j])
                pick.push_back(j);
        out += "\n";
        for (std::size_t j : pick)
            out += std::to_string(j) + " ";
        // The subset's line, written whole once it is complete.
        std::string line;
        try {
            // The three rows, their integers and PRNs.
            Matrix<double> A3(3, size, 0.0);
            Vector<double> b3(3, 0.0), amb3(3, 0.0);
            std::vector<unsigned int> prn3;
            for (std::size_t k = 0; k < 3; ++k) {
                for (std::size_t c = 0; c < 4; ++c)
                    A3(k, c) = Ain(pick[k], c);
                // The ambiguity column follows the place in the subset, not the original row.
                // Positions 1 3 4 get their ones at (0,4), (1,5) and (2,6), matching the order of
                // amb3.
                A3(k, k + 4) = 1.0;
                b3[k] = bin[pick[k]];
                amb3[k] = Ambin[pick[k]];
                prn3.push_back(prnsFixedin[pick[k]]);
            }
            // A fresh copy for each subset, since trimming to one subset's satellites must not
            // shorten the matrix for the next.
            Matrix<double> aow = Aow;
            trimAow(refsat, aow, prnsow, prn3);
            const Vector<float> dops = comuteDOPs(aow, X2in);
            bool dopsOk = true;
            // All five values must be below 10. Exactly 10 is refused, and so is a NaN, because
            // its comparison is false.
            for (std::size_t i = 0; i < 5; ++i)
                dopsOk = dopsOk && dops[i] < 10.0f;
            if (dopsOk) {
                decorrelate(A3, b3, ATANonAcc, ATbNonAcc);
                Vector<double> dSol = fixedDirect(amb3);
                Vector<double> offset;
                // The solved correction is the approximate position minus the true one, hence the
                // subtraction. groundMark then applies the antenna height th.
                const Vector<double> X = groundMark(Vector<double>(X2in.head(3) - dSol), th, offset);
                Vector<double> allAmbs;
                if (unpruned) {
                    // Puts the members in the state findNewAmbs2 would have left, so both branches
                    // end with the unpruned normal equations in them.
                    ATANonAcc = unprunedN;
                    ATbNonAcc = unprunedU;
                    allAmbs = unpruned->at(dSol);
                } else {
                    Vector<double> AMB2(3, 0.0);
                    allAmbs = findNewAmbs2(AMB2, Aorig, borig, dSol);
                    unprunedN = ATANonAcc;
                    unprunedU = ATbNonAcc;
                    // Filled only after findNewAmbs2 has succeeded. If that call throws, unpruned
                    // stays empty and the next subset tries again.
                    unpruned.emplace(unprunedN, unprunedU, Aorig.rows());
                }
                // A fixed satellite's recomputed ambiguity is found by its PRN
                // among the rows of the unpruned equations.
                bool perfect = true;
                for (std::size_t i = 0; i < n && perfect; ++i) {
                    const auto at = std::find(prns.begin(), prns.end(), prnsFixedin[i]);
                    const std::size_t j = static_cast<std::size_t>(at - prns.begin());
                    // The tolerance is 0.1 cycle: for the integer 12, a recomputed 12.08 passes
                    // and 12.15 makes the subset coarse. A PRN that is not among prns has nothing
                    // to compare with and is passed over.
                    if (at != prns.end() && j < allAmbs.size() && std::abs(allAmbs[j] - Ambin[i]) > 0.1)
                        perfect = false;
                }
                (perfect ? fineX : coarX).Add(X[0]);
                (perfect ? fineY : coarY).Add(X[1]);
                (perfect ? fineZ : coarZ).Add(X[2]);
                line = " dops:" + pairreports::fixedElements(dops, 7, 3) + "  " +
                       pairreports::fixedElements(X, 13, 3) + pairreports::fixedElements(allAmbs, 0, 3);
            } else {
                line = "a dop > 10.";
            }
            out += line;
        } catch (const Exception& e) {
            // A failing subset costs only its own line; the loop goes on. Since line is appended
            // last, no half-written result precedes this message, just the positions.
            out += std::string("subset failed: ") + e.what();
        }
        // Returns false once the last arrangement has been used, which ends the loop.
        more = std::next_permutation(mask.begin(), mask.end());
    }
    // The means and spreads of both groups, in fixed notation with 3 decimals.
    const std::pair<const char*, double> totals[] = {
        {"\nfine X:", fineX.Average()}, {" Y:", fineY.Average()},   {" Z:", fineZ.Average()},
        {"\nerr:", fineX.StdDev()},     {" : ", fineY.StdDev()},    {" : ", fineZ.StdDev()},
        {"\ncoar X:", coarX.Average()}, {" Y:", coarY.Average()},   {" Z:", coarZ.Average()},
        {"\nerr:", coarX.StdDev()},     {" : ", coarY.StdDev()},    {" : ", coarZ.StdDev()}};
    for (const auto& [label, value] : totals) {
        out += label;
        appendFixed(out, value, 0, 3);
    }
    out += "\n";
    return out;
}

// Works on local copies of the carried integers, PRNs and reference, and assigns the members in
// the commit block. Returns true only when a step was solved.
bool FixedSolution::process(unsigned int refsat, Matrix<double> Aow, std::vector<unsigned int> prnsow,
                            Vector<double> X2in, unsigned int soltype, std::vector<unsigned int> prnsin,
                            Matrix<double> A, Vector<double> b, double tauin, float thin, Logger* lg, Epoch& be,
                            Epoch& re)
{
    (void)be;
    (void)re;
    auto write = [lg](const std::string& t) {
        if (lg)
            lg->writeTxt(t);
    };
    if (A.rows() != b.size() || A.rows() != prnsin.size() || (A.rows() > 0 && A.cols() != size))
        throw InvalidRequest("process: equations, misclosures and PRNs do not fit");
    if (X2in.size() < 3)
        throw InvalidRequest("process: the rover position needs X, Y and Z");
    // The full equations are kept because the reports recompute an ambiguity for each satellite,
    // including those that matching drops.
    Matrix<double> Aorig = A;
    Vector<double> borig = b;
    std::vector<unsigned int> prns = prnsin;
    std::ostringstream log = pairreports::textStream();

    // Zero means that no reference is stored with the integers, so the current one is taken.
    unsigned int setRef = ambRef != 0 ? ambRef : refsat;
    Vector<double> amb = AMBFixed;
    std::vector<unsigned int> fixedPrns = prnsFixed;
    // The integers are differences against a reference satellite and fit the new equations only if
    // both use the same one. When the change fails, the set is emptied, which leads to "no ambs 2"
    // and an ambRef of 0. A set of two or fewer is not converted and keeps its old reference.
    if (setRef != refsat && fixedPrns.size() > 2) {
        if (rereference(amb, fixedPrns, setRef, refsat)) {
            setRef = refsat;
        } else {
            fixedPrns.clear();
            amb = Vector<double>();
        }
    }

    Matched mt;
    Step step;
    bool solved = false;
    std::string outcome;
    if (fixedPrns.size() >= 3 && prns.size() >= 3) {
        mt = match(A, b, prns, amb, fixedPrns);
        for (const auto& [i, prn] : mt.rowsDropped) {
            emptyStream(log);
            log << "FIX rem A row:" << i << " prn:" << prn;
            write(log.str());
        }
        for (unsigned int prn : mt.ambsDropped) {
            emptyStream(log);
            log << "FIX rem AMB prn:" << prn;
            write(log.str());
        }
        // The matched set replaces the carried one even when fewer than three integers remain, so
        // dropped satellites are not carried into the next epoch.
        fixedPrns = mt.fixedPrns;
        amb = mt.amb;
        emptyStream(log);
        log << "amb:" << mt.amb.size() << " sat:" << mt.A.rows();
        write(log.str());
        if (mt.amb.size() < 3 || mt.A.rows() < 3) {
            outcome = "\nno ambs 1";
        } else {
            boundRows(mt);
            if (lg) {
                emptyStream(log);
                // Fixed notation with 3 decimals from here on: the DOPs and
                // the integers ("765.000").
                log << std::fixed << std::setprecision(3) << std::right << std::showpoint
                    << "dops for this fixed solution: " << dopText(refsat, Aow, prnsow, mt.prns, X2in);
                write(log.str());
                emptyStream(log);
                log << "AMBFixed  : " << mt.ambCurrent << "\nprnsFixed : ";
                for (unsigned int p : mt.prns)
                    log << p << " ";
                write(log.str());
            }
            outcome = "fixed";
            Matrix<double> N;
            Vector<double> u;
            decorrelate(mt.A, mt.b, N, u);
            step = solve(N, u, mt.ambCurrent, soltype, tauin, oldSol);
            // Stored only after solve has returned, so these assignments are not reached if it
            // throws.
            ATANonAcc = N;
            ATbNonAcc = u;
            solved = true;
        }
    } else {
        outcome = "\nno ambs 2";
    }

    // Commit.
    AMBFixed = amb;
    prnsFixed = fixedPrns;
    ambRef = prnsFixed.empty() ? 0 : setRef;
    soltypestr = outcome;
    if (!solved) {
        // This return comes before commitStep, so X2 is not recomputed. More ambiguities are
        // requested only if wasfixed or setHanded is set.
        if (wasfixed || setHanded)
            needMoreAmbs = true;
        return false;
    }
    // Has to come before the next lines, which compute X2 and the reports from dSol12.
    commitStep(step);
    Vector<double> offset;
    X2 = groundMark(Vector<double>(X2in.head(3) - dSol12), thin, offset);

    // Reports only.
    if (lg) {
        // The solution is already committed, so a failure here becomes a log line and leaves the
        // return value alone.
        try {
            Vector<double> AMB2(3, 0.0);
            Vector<double> d = dSol12;
            const Vector<double> byVec = findNewAmbs2(AMB2, Aorig, borig, d);
            std::ostringstream t = pairreports::textStream();
            t << "AmbsByVec : " << byVec << "\nKnPtAmbs  : " << AMB2;
            write(t.str());
        } catch (const std::exception& e) {
            write(std::string("AmbsByVec : failed: ") + e.what());
        }
        std::ostringstream t = pairreports::textStream();
        t << "deltas    : " << offset[0] << " " << offset[1] << " " << offset[2];
        write(t.str());
    }
    try {
        Vector<double> X2c(X2in.head(3));
        allCombinationCoorinates(refsat, Aow, prnsow, X2c, mt.A, Aorig, mt.b, borig, mt.ambCurrent, mt.prns,
                                 prnsin, thin);
    } catch (const std::exception&) {
        // the subset text is not kept by this step
    }
    return true;
}

} // namespace VANDREL
