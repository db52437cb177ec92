// The library's real-time kinematic positioning entry. A host hands every
// chunk it reads from a base and a rover stream to preprocess, with the whole
// set of settings each time; the engine parses the chunk into the current
// epoch of its stream, keeps the last four complete epochs of each stream,
// pairs a base and a rover epoch of the same receiver second and runs the
// float and then the fixed solution on every new pair, returning the report
// of the solution in charge ("void" when nothing new was reported). Two
// parse-only modes return decoder texts: 1 the base stream's RTCM 3 message
// list, 2 the rover stream's decoded text.
//
// One object serves one base and rover pair, from one thread at a time. No
// exception leaves the engine: a failure of a solution becomes the report
// "error: ..." and a restart of both solutions from the next pair. A call
// with a setting that is not a finite number (coordinates, antenna heights,
// ADOP threshold, time constant) is refused as a whole with the report
// "error: the setting <name> is not a finite number": nothing of it is
// stored or parsed.
#pragma once

#include "rtk/Epoch.h"
#include "rtk/FixedSolution.h"
#include "rtk/FloatSolution.h"

#include <string>

namespace VANDREL {

class RTK {
public:
    // Bytes one call takes in one piece; a longer chunk is parsed in pieces.
    static constexpr int RawBufferSize = 4096;

    RTK();
    RTK(std::string path1in, std::string path2in, std::string path3in, int logcntin);
    // A fresh engine: nothing of the source is copied.
    RTK(const RTK&);
    RTK& operator=(const RTK&) = delete;
    virtual ~RTK();

    std::string preprocess(char* data, int len, bool base, int justParseBaseRTCMmsgs, double X, double Y, double Z,
                           float hi, float th, std::string omitsats, float goodADOP, unsigned long goodSNR,
                           short ingnoreRatioFor, double tau, bool checkLLI, unsigned short elvCutOff,
                           bool interpolate, short numIntpPoints, int basetype, int initype, double Xini,
                           double Yini, double Zini);
    // Kept for hosts of the RINEX path: does nothing, returns "".
    std::string preprocess(std::string rinex, double X, double Y, double Z, float hi, float th, std::string omitsats,
                           float goodRatio, unsigned long numberOfRisingRatios, short ingnoreRatioFor, double tau,
                           bool checkLLI, unsigned short elvCutOff, bool interpolate, short numIntpPoints);
    void killAllNativeThreads();
    // Restart both solutions from the next matched pair on.
    void reinitialeze();

    FloatSolution* FLOAT;
    FixedSolution* FIXED;
    bool reonitializenow;

private:
    void parseRawData();
    void processRawData();
    // One epoch completed by the stream's decoder: into the history, then a
    // match tried.
    void takeEpoch(bool base);
    bool tryMatch();

    Epoch baseEpoch;
    Epoch roveEpoch;
    Epoch* baseEpochs;
    Epoch* roveEpochs;
    Epoch finBaseEpoch;
    Epoch finRoveEpoch;
    char* rawData;
    int rawLen;
    bool rawbase;
    int parseOrProcess;
    std::string retval;
    std::string lestretval;
    // What the last mode-0 call returned: where the next mode-0 call starts,
    // so that a parse-only text never comes back as a report.
    std::string reportval;

    double updateX = 0.0, updateY = 0.0, updateZ = 0.0;
    std::string updateOmitsats;
    float updateADOP = 0.0f;
    unsigned long updateSNR = 0;
    short updatedSolTolMM = 0;
    double updateTau = 0.0;
    bool updateCheckLLI = false;
    unsigned short updateElvCutOff = 0;
    bool updateInterpolate = false;
    short updateNumIntpPoints = 0;
    float updateHi = 0.0f, updateTh = 0.0f;
    int updateBasetype = 0, updateInitype = 0;
    double updateXini = 0.0, updateYini = 0.0, updateZini = 0.0;
};

} // namespace VANDREL
