#include "rtk/RTK.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <exception>

namespace VANDREL {

namespace {

constexpr int HistoryLength = 4;

// The receiver second of an epoch time: to the nearest whole second, halves
// away from zero.
double wholeSecond(double tow) { return std::round(tow); }

bool sameSecond(const Epoch& a, const Epoch& b)
{
    return a.rxTow != 0.0 && b.rxTow != 0.0 && wholeSecond(a.rxTow) == wholeSecond(b.rxTow);
}

void push(Epoch* history, const Epoch& newest)
{
    // Each epoch moves one place down by exchange; the oldest, now last,
    // takes the newest's values.
    for (int i = 0; i + 1 < HistoryLength; ++i)
        history[i].swapValues(history[i + 1]);
    history[HistoryLength - 1] = newest;
}

} // namespace

RTK::RTK() : RTK(std::string(), std::string(), std::string(), 0) {}

RTK::RTK(std::string, std::string, std::string, int)
    : FLOAT(nullptr), FIXED(nullptr), reonitializenow(false), baseEpochs(nullptr), roveEpochs(nullptr),
      rawData(nullptr), rawLen(0), rawbase(false), parseOrProcess(0)
{
    baseEpochs = new Epoch[HistoryLength];
    roveEpochs = new Epoch[HistoryLength];
    rawData = new char[RawBufferSize];
    FLOAT = new FloatSolution;
    FIXED = new FixedSolution;
}

RTK::RTK(const RTK&) : RTK() {}

RTK::~RTK()
{
    delete[] baseEpochs;
    delete[] roveEpochs;
    delete[] rawData;
    delete FLOAT;
    delete FIXED;
}

std::string RTK::preprocess(char* data, int len, bool base, int justParseBaseRTCMmsgs, double X, double Y, double Z,
                            float hi, float th, std::string omitsats, float goodADOP, unsigned long goodSNR,
                            short ingnoreRatioFor, double tau, bool checkLLI, unsigned short elvCutOff,
                            bool interpolate, short numIntpPoints, int basetype, int initype, double Xini,
                            double Yini, double Zini)
{
    // A setting that is no number would reach the positions as nan or inf:
    // the call is refused before anything is stored or parsed.
    const struct {
        double value;
        const char* name;
    } numbers[] = {{X, "X (base X)"},
                   {Y, "Y (base Y)"},
                   {Z, "Z (base Z)"},
                   {hi, "hi (base antenna height)"},
                   {th, "th (rover antenna height)"},
                   {goodADOP, "goodADOP (ADOP threshold)"},
                   {tau, "tau (fixed solution time constant)"},
                   {Xini, "Xini (known point X)"},
                   {Yini, "Yini (known point Y)"},
                   {Zini, "Zini (known point Z)"}};
    for (const auto& n : numbers)
        if (!std::isfinite(n.value))
            return std::string("error: the setting ") + n.name + " is not a finite number\n\n";

    updateX = X;
    updateY = Y;
    updateZ = Z;
    updateHi = hi;
    updateTh = th;
    updateOmitsats = omitsats;
    updateADOP = goodADOP;
    updateSNR = goodSNR;
    updatedSolTolMM = ingnoreRatioFor;
    updateTau = tau;
    updateCheckLLI = checkLLI;
    updateElvCutOff = elvCutOff;
    updateInterpolate = interpolate;
    updateNumIntpPoints = numIntpPoints;
    updateBasetype = basetype;
    updateInitype = initype;
    updateXini = Xini;
    updateYini = Yini;
    updateZini = Zini;
    parseOrProcess = justParseBaseRTCMmsgs;
    rawbase = base;

    // Mode 0 goes on from its own last report, whatever texts the
    // parse-only modes returned in between.
    if (parseOrProcess == 0)
        retval = reportval;

    // A chunk longer than the buffer is parsed in pieces of the buffer's
    // size. No bytes (also a null chunk or a negative length) are parsed as
    // a chunk of length 0, which drains what the decoder holds.
    if (data != nullptr && len > 0) {
        for (int done = 0; done < len;) {
            const int piece = len - done < RawBufferSize ? len - done : RawBufferSize;
            std::memcpy(rawData, data + done, static_cast<std::size_t>(piece));
            rawLen = piece;
            parseRawData();
            done += piece;
        }
    } else {
        rawLen = 0;
        parseRawData();
    }
    if (parseOrProcess != 0)
        return retval;
    if (retval == lestretval)
        retval = "void";
    else
        lestretval = retval;
    reportval = retval;
    return retval;
}

std::string RTK::preprocess(std::string, double, double, double, float, float, std::string, float, unsigned long,
                            short, double, bool, unsigned short, bool, short)
{
    return std::string();
}

void RTK::killAllNativeThreads() {}

void RTK::reinitialeze() { reonitializenow = true; }

void RTK::parseRawData()
{
    Epoch& epoch = rawbase ? baseEpoch : roveEpoch;
    const unsigned short interval = updateNumIntpPoints > 0 ? static_cast<unsigned short>(updateNumIntpPoints) : 0;
    const unsigned short kindBefore = epoch.rawtype;
    const double towBefore = epoch.rxTow;
    unsigned char caught = epoch.parse(rawLen > 0 ? rawData : nullptr, rawLen, updateInterpolate, interval,
                                       updateCheckLLI, parseOrProcess);
    // The call that recognises the stream kind reports nothing, though it may
    // have taken the first epoch over.
    bool epochDone = (caught & 1) != 0 ||
                     (kindBefore == 0 && epoch.rawtype != 0 && epoch.rxTow != 0.0 && epoch.rxTow != towBefore);
    unsigned char any = caught;

    // Every epoch the chunk completes, in stream order: the decoders stop
    // behind each one and hand out the next on a call without new bytes.
    while (epochDone) {
        if (parseOrProcess == 0)
            takeEpoch(rawbase);
        const unsigned char next = epoch.parseNext(updateInterpolate, interval, updateCheckLLI, parseOrProcess);
        any |= next;
        epochDone = (next & 1) != 0;
    }

    if (parseOrProcess == 1) {
        retval = "Messages marked in red can\nbe saved \nCurrent RTCM 3.x messages:" + baseEpoch.getParse();
    } else if (parseOrProcess == 2) {
        retval = !rawbase && any != 0 ? roveEpoch.getParse() : std::string("void");
    }
}

void RTK::takeEpoch(bool base)
{
    // An epoch enters its history also when the same call decoded an
    // ephemeris: losing the epoch would lose the pair.
    push(base ? baseEpochs : roveEpochs, base ? baseEpoch : roveEpoch);
    if (tryMatch())
        processRawData();
}

bool RTK::tryMatch()
{
    Epoch* B = baseEpochs;
    Epoch* R = roveEpochs;
    const int newest = HistoryLength - 1;
    int b = -1, r = -1;
    if (sameSecond(B[newest], R[newest])) {
        b = newest;
        r = newest;
    }
    for (int lag = 1; b < 0 && lag < HistoryLength; ++lag) {
        if (sameSecond(B[newest], R[newest - lag])) {
            b = newest;
            r = newest - lag;
        } else if (sameSecond(R[newest], B[newest - lag])) {
            r = newest;
            b = newest - lag;
        }
    }
    if (b < 0)
        return false;
    finBaseEpoch = B[b];
    finRoveEpoch = R[r];
    B[b].rxTow = 0.0;
    R[r].rxTow = 0.0;
    return true;
}

void RTK::processRawData()
{
    Vector<double> Xbase{updateX, updateY, updateZ};
    Vector<double> Xini{updateXini, updateYini, updateZini};
    // The signal-to-noise tolerance as the solutions take it, clamped to int.
    const int tolsnr = updateSNR > static_cast<unsigned long>(INT_MAX) ? INT_MAX : static_cast<int>(updateSNR);
    try {
        if (reonitializenow) {
            FLOAT->fullReset();
            FIXED->fullReset();
            reonitializenow = false;
        }
        if (updateInitype == 0 || updateInitype == 1) {
            if (!FLOAT->initialized) {
                FLOAT->process2(false, updateInitype, updateOmitsats, updateInterpolate, tolsnr, updateElvCutOff,
                                static_cast<double>(updateADOP), updatedSolTolMM, updateTh, updateHi, Xbase, Xini,
                                finBaseEpoch, finRoveEpoch);
            } else if (!FLOAT->ambspassedover) {
                FLOAT->ambspassedover = true;
                // The integers travel with the reference satellite they were
                // resolved against.
                FIXED->getResultsFrom(FLOAT->FXDAmbs, FLOAT->FXDprns, FLOAT->XiStation1, FLOAT->XiStation2,
                                      FLOAT->refSat);
            }
            if (FLOAT->preprocess) {
                FLOAT->preprocess = false;
                reinitialeze();
            }
            FIXED->process2(false, updateOmitsats, updateInterpolate, tolsnr, updateElvCutOff, 0, updateTau,
                            updateTh, finBaseEpoch, finRoveEpoch);
            if (FIXED->needMoreAmbs)
                reinitialeze();
        }
        retval = (FLOAT->initialized ? FIXED->getGuiReport() : FLOAT->getGuiReport()) + "\n\n";
    } catch (const std::exception& e) {
        // A failure inside a solution must not end the host: it is reported
        // and both solutions start again from the next pair.
        retval = std::string("error: ") + e.what() + "\n\n";
        reinitialeze();
    } catch (...) {
        retval = "error: unknown failure in the solutions\n\n";
        reinitialeze();
    }
}

} // namespace VANDREL
