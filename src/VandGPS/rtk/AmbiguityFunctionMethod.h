// Ambiguity function method: a solution that, once the solution base has
// prepared the pair, searches a cube of trial rover positions around the rover
// position for the best ambiguity function value (searchWholeCube2, in the
// caller's thread) and reports it.
//
// The object also owns a launcher thread that, on request (requestCubes),
// starts two cube threads and waits for them; the cube threads take private
// copies of the last refined pair and place their half of the cube, and score
// nothing. The launcher starts with the object and is stopped and joined by
// its destructor; the cube threads are joined by the launcher, so no thread
// outlives the object.
//
// Locking: cubesLauncherMutex guards the launcher's flags and everything a
// cube thread copies (sidem, cells, refSat, XiStation1, XiStation2,
// tolelvcopy, ebasecopy, erovecopy). processAFM holds it while it changes
// them; the launcher holds it only to take a request and to end one, a cube
// thread only while it copies. Nobody waits on the condition but the
// launcher.
#pragma once

#include "rtk/GNSSEquationMaker.h"
#include "rtk/GNSSSolution.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VANDREL {

class AmbiguityFunctionMethod : public GNSSSolution {
public:
    AmbiguityFunctionMethod();
    ~AmbiguityFunctionMethod() override;
    AmbiguityFunctionMethod(const AmbiguityFunctionMethod&) = delete;
    AmbiguityFunctionMethod& operator=(const AmbiguityFunctionMethod&) = delete;

    // One call per matched pair: the preprocessing of the solution base until
    // it is complete (true), then the refinement of the pair and a search of a
    // cube of side `sidemin` m with `cellsin` positions per axis around
    // XiStation2, against the prepared base position XiStation1. Result: the
    // refinement's (false: "\nno solution", the reference was replaced).
    bool processAFM(bool report, int initype, std::string& remprns, bool intp, int tolsnr, unsigned short tolelv,
                    float sidemin, short cellsin, float th, float hi, Vector<double> Xbase, Vector<double> Xini,
                    Epoch& be, Epoch& re);

    // Asks the launcher for one launch of the two cube threads on the last
    // refined pair. False when the launcher does not run or is still busy
    // with a launch (a request is never queued).
    bool requestCubes();
    // A launch is requested or under way.
    bool cubesBusy();
    // Launches finished, and the text of the last one ("\ncube threads: n" or
    // a creation failure).
    int cubesLaunches();
    std::string cubesReport();
    // The launcher thread exists (it failed to start when false; strerror
    // then says so).
    bool launcherStarted() const { return cubesLauncherStarted; }

    std::vector<unsigned int> prns;
    std::vector<unsigned int> prnss;
    GNSSEquationMaker topCubeEq;
    GNSSEquationMaker botCubeEq;

private:
    // Thread bodies: the launcher (arg: the object) and one cube thread (arg:
    // its CubeArg).
    static void* spawnCubes(void* arg);
    static void* searchCube(void* arg);
    struct CubeArg {
        AmbiguityFunctionMethod* self = nullptr;
        int cube = 0;
    };

    std::thread cubesLauncherThread;
    std::mutex cubesLauncherMutex;
    std::condition_variable cubesLauncherCond;
    bool cubesLauncherRunning = false;
    bool cubesLauncherStarted = false; // written by the constructor only
    bool cubesLauncherStop = false;
    std::array<std::thread, 2> cubesThreads;
    int launches = 0;                  // under cubesLauncherMutex
    std::string launchReport;          // under cubesLauncherMutex
    unsigned short tolelvcopy = 0;
    Epoch ebasecopy;
    Epoch erovecopy;
    float sidem = 3.0f;
    short cells = 40;
};

} // namespace VANDREL
