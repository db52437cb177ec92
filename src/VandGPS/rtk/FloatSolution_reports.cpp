// Texts of the float solution: its report members, the status lines of the
// position report, the dumps of its normal equations and of the integer
// resolution, and the older step that reports to a log.
#include "rtk/FloatSolution.h"

#include "rtk/PairReports.h"

#include <cmath>
#include <iomanip>

namespace VANDREL {

// Empties exactly the nine strings that genFltStaticRep joins, so a text left from an earlier
// epoch cannot show up in the next report. strFltataatb belongs to neither method. A string added
// to one of the two must be added to the other as well.
void FloatSolution::clrFltStaticLogRep()
{
    strFltprns.clear();
    strFltprngone.clear();
    strFltprnpopup.clear();
    strerror.clear();
    strFltknptambs.clear();
    strFltknptsol.clear();
    strFltcand.clear();
    strFltmatch.clear();
    strFltlambda.clear();
}

std::string FloatSolution::genFltStaticRep()
{
    return strFltprns + strFltprngone + strFltprnpopup + strerror + strFltknptambs + strFltknptsol + strFltcand +
           strFltmatch + strFltlambda;
}

// Gives text only while the ambiguities are unresolved. Until then MLAMBDA is dereferenced without
// a test, so it has to point to a live object whenever initialized is false.
std::string FloatSolution::getStats()
{
    if (initialized)
        return std::string();
    std::ostringstream s = pairreports::textStream();
    s << "\nratio: " << std::fixed << std::setprecision(1) << std::right << std::showpoint << MLAMBDA->squaredRatio
      << " ADOP: " << std::setprecision(4) << ADOP << " stage: " << std::setprecision(0) << std::noshowpoint << stage;
    return s.str();
}

std::string FloatSolution::getAmbInfo()
{
    std::ostringstream s = pairreports::textStream();
    s << "\nprns:";
    for (unsigned p : prns)
        s << " " << p;
    s << "\nambs:" << std::fixed << std::setprecision(3) << std::right << std::showpoint << FXDAmbsTemp;
    return s.str();
}

// Counts one second per epoch and starts at zero with the first, so the text is real time only for
// epochs one second apart. An epochCntr of 3726 gives t = 3725 and the text 1:2:5, without padding
// zeros. Counts of 0 and 1 both give 0:0:0, and a negative count gives an empty text.
std::string FloatSolution::getElapsedTime()
{
    const int c = epochCntr;
    if (c < 0)
        return std::string();
    const int t = c > 0 ? c - 1 : 0;
    std::ostringstream s = pairreports::textStream();
    s << "\n" << t / 3600 << ":" << (t / 60) % 60 << ":" << t % 60;
    return s.str();
}

namespace {

// The leading block of at most m rows and columns that a matrix holds.
Matrix<double> leading(const Matrix<double>& M, std::size_t m)
{
    // Eigen requires a corner to lie inside its matrix, so both sizes are clamped first: m = 24 on
    // a 20 x 20 matrix gives the whole matrix instead of an invalid block.
    const Eigen::Index r = static_cast<Eigen::Index>(std::min<std::size_t>(m, M.rows()));
    const Eigen::Index c = static_cast<Eigen::Index>(std::min<std::size_t>(m, M.cols()));
    return Matrix<double>(M.topLeftCorner(r, c));
}

Vector<double> leading(const Vector<double>& v, std::size_t m)
{
    return Vector<double>(v.head(static_cast<Eigen::Index>(std::min<std::size_t>(m, v.size()))));
}

// The normal-equation dump without its heading. The blocks shown never
// reach beyond the 20 x 20 normal equations, whatever m is asked for.
std::string normalEquations(const FloatSolution& f, std::size_t m)
{
    std::ostringstream s = pairreports::textStream();
    s << std::fixed << std::showpoint << std::setw(13) << std::setprecision(7);
    s << "\nATACut:\n" << leading(f.ATA, m) << "\nATbCut:\n" << leading(f.ATb, m) << "\nATANonAcc:\n"
      << leading(f.ATANonAcc, m) << "\nATbNonAcc:\n" << leading(f.ATbNonAcc, m);
    s << "\nATAVec = [\n" << std::fixed << std::showpoint << std::setw(13) << std::setprecision(7) << std::right
      << leading(f.ATANonAcc, 3) << "]";
    // The epoch's own matrix is split by unknowns: ATAVec shows columns 0 to 2, ATAAmb shows the
    // same rows from column 4 on, and clock column 3 is left out. With m = 12 there are 8
    // ambiguity columns. The test against 4 keeps the unsigned subtraction from wrapping round for
    // a small m.
    const std::size_t cols = std::min<std::size_t>(m, f.ATANonAcc.cols());
    const Eigen::Index amb = cols > 4 ? static_cast<Eigen::Index>(cols - 4) : 0;
    const Eigen::Index rows = static_cast<Eigen::Index>(std::min<std::size_t>(3, f.ATANonAcc.rows()));
    s << "\nATAAmb = [\n" << std::setw(13) << Matrix<double>(f.ATANonAcc.block(0, 4, rows, amb)) << "]";
    s << "\nATbVec = [\n" << std::setw(13) << leading(f.ATbNonAcc, 3) << "]'";
    return s.str();
}

std::string lambdaData(const Matrix<double>& Cov, const Vector<double>& Flt, Vector<double>& Int,
                       const std::vector<unsigned int>& prns)
{
    // The satellite list is the caller's prns at the time of the call, not something derived from
    // Cov. It names the right rows only while prns still belongs to the equations that Cov and Flt
    // came from.
    std::ostringstream s = pairreports::textStream();
    s << "AMBCov = [\n" << std::fixed << std::showpoint << std::setw(13) << std::setprecision(7) << std::right << Cov
      << "]" << "\nAMBFlt = [" << std::fixed << std::setw(7) << std::setprecision(2) << Flt << "]'" << std::flush
      << std::setprecision(0) << "\nAMBInt = [" << Int << "]'" << "\nfinal prns: " << std::flush;
    for (unsigned p : prns)
        s << p << " ";
    return s.str();
}

} // namespace

std::string FloatSolution::logATAATb2(unsigned int atarows)
{
    return "\n-- strFltataatb --" + normalEquations(*this, atarows);
}

std::string FloatSolution::logLambdaData2(const Matrix<double>& Cov, const Vector<double>& Flt, Vector<double>& Int)
{
    return "\n-- strFltlambda --\n" + lambdaData(Cov, Flt, Int, prns);
}

void FloatSolution::logATAATb(unsigned int atarows, Logger* lg)
{
    if (lg)
        lg->writeTxt(normalEquations(*this, atarows));
}

void FloatSolution::logLambdaData(const Matrix<double>& Cov, const Vector<double>& Flt, Vector<double>& Int,
                                  Logger* lg)
{
    if (lg)
        lg->writeTxt(lambdaData(Cov, Flt, Int, prns));
}

// Takes one epoch through screening, accumulation and then either the known-point or the static
// resolution. Once initialized is set, all of that is skipped and only the bookkeeping at the end
// runs. The known-point return and the return for too few equations leave before that bookkeeping,
// so they do not reach the update of prnss or the increment of epochCntr.
Vector<double> FloatSolution::process(int initype, Vector<double>& XiStation2in, Matrix<double> Ain,
                                      Vector<double> bin, std::vector<unsigned int> prnsin, unsigned int criterionin,
                                      double updateADOP, short updatedSolTolMM, Logger* lg)
{
    Matrix<double> A = Ain;
    Vector<double> b = bin;
    preprocess = false;
    criterion = static_cast<int>(criterionin);
    prns = prnsin;
    soltype = "first epoch";
    std::ostringstream log = pairreports::textStream();
    auto write = [lg](const std::string& t) {
        if (lg)
            lg->writeTxt(t);
    };
    if (criterion == 0) {
        // The text stays in the stream: the known-point line below follows it.
        log << pairreports::prnLists(prns, prnss, initialized, epochCntr);
        write(log.str());
    }
    // Holds the count as it was on entry, so that both comparisons with minEpochs refer to the
    // same epoch although epochCntr is incremented between them. With minEpochs = 10, entry 10
    // still returns a zero correction, while entry 11 is the first to attempt the static
    // resolution and keep its dSol12.
    const int entry = epochCntr;
    if (!initialized) {
        // The first epoch has no earlier satellites to be compared with, and a known-point attempt
        // rests on its own epoch alone, so neither is screened.
        if (epochCntr > 0 && initype == 0)
            screen(false, A, b, log, lg, false);
        if (!accumulate(A, b, initype)) {
            // Drops the satellite list gathered so far, leaving only the reason in the message.
            // str() empties the text, whereas clear() merely resets the stream's state flags.
            log.str(std::string());
            log.clear();
            log << criterion << " less than 3 equations, preprocess = true";
            write(log.str());
            return dSol12;
        }
        if (initype == 1) {
            soltype = "known point ini";
            // Millimetres become metres here, and the same number then serves as both tolerances:
            // 50 gives 0.05 cycles for the ambiguities and 0.05 m for the position.
            const double tol = updatedSolTolMM / 1000.0;
            knownPoint(A.rows(), tol, tol);
            if (criterion == 0) {
                std::ostringstream k = pairreports::textStream();
                k << std::fixed << std::showpoint << std::setprecision(7) << "Ambs by kn pt: " << FXDAmbsTemp
                  << " ambtol:" << tol;
                write(k.str());
            }
            log << " dsol kn pt: " << std::fixed << std::setprecision(3) << std::right << std::showpoint << dSol12;
            write(log.str());
            return dSol12;
        }
        // The size passed on counts the three coordinates, the clock and one ambiguity for each
        // row left after screening: 8 rows make 12 unknowns.
        if (entry > minEpochs && initype == 0)
            staticResolution(A.rows() + 4, updateADOP, updatedSolTolMM / 1000.0, XiStation2in, false, log, lg);
    }
    // This epoch's satellites become the earlier list that the next call works against.
    prnss = prns;
    ++epochCntr;
    if (entry <= minEpochs)
        dSol12 = Vector<double>(3, 0.0);
    return dSol12;
}

} // namespace VANDREL
