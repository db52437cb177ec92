// On-the-fly solution: hands the ambiguity search of each epoch pair to a
// worker thread, so that the caller's epoch rate never waits for a search.
//
// Per matched pair, after the solution base has prepared the pairs:
//   - process refines the pair, makes its double-difference equations in the
//     caller's thread, stores copies of what the cube-search worker needs,
//     wakes the worker when it is idle and adds the report of the last search
//     the worker finished to the log. The worker solves the float
//     ambiguities, with the position held fixed, at every point of a
//     horizontal grid 1.5 m wide (61 x 61 points, 0.025 m apart, along the
//     earth-centred X and Y axes) around the rover position, and reports the
//     points whose ambiguities all lie within 0.15 cycles of integers;
//   - processAFM does the same with the launcher worker, which starts eight
//     cube threads per request and waits for them (they compute nothing).
// A third worker body, AFM, exists for completeness; nothing starts it.
//
// Threads and locks. Each worker has its own mutex, condition variable, stop
// flag, running flag and results, read and written only under its mutex. A
// worker holds its mutex only to take a job (it copies the job inputs) and to
// publish its report, never during the job itself. The caller changes the job
// inputs (refSat, XiStation1, XiStation2, tolelvcopy, ebasecopy, erovecopy)
// only while it holds every worker's mutex, always taken in the order
// otfMutex, AFMMutex, cubesLauncherMutex; a worker never holds two at once
// except the AFM worker, which takes cubesLauncherMutex after its own (the
// same order) because it shares the launcher's results. Only workers wait on
// a condition, each on its own with only its own mutex held. The destructor
// stops every started worker and joins it; a busy worker ends after its
// current job. No thread outlives the object; no exception leaves a thread.
#pragma once

#include "rtk/GNSSEquationMaker.h"
#include "rtk/GNSSSolution.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace VANDREL {

class OnTheFlySolution : public GNSSSolution {
public:
    OnTheFlySolution();
    ~OnTheFlySolution() override;
    OnTheFlySolution(const OnTheFlySolution&) = delete;
    OnTheFlySolution& operator=(const OnTheFlySolution&) = delete;

    // One call per matched pair. During preprocessing: prep1, true. Then:
    // refinement and equations in this thread, the pair handed to the
    // cube-search worker when it is idle; the result is make2's (false:
    // "\nno solution").
    bool process(bool report, int initype, std::string& remprns, bool intp, int tolsnr, unsigned short tolelv,
                 float th, float hi, Vector<double> Xbase, Vector<double> Xini, Epoch& be, Epoch& re);
    // The same with the launcher worker; the result is the refinement's.
    // False with "\ncan not create thread: cubesThread" when the launcher
    // cannot be started (the next call tries again).
    bool processAFM(bool report, int initype, std::string& remprns, bool intp, int tolsnr, unsigned short tolelv,
                    float th, float hi, Vector<double> Xbase, Vector<double> Xini, Epoch& be, Epoch& re);

    // What the host may ask of the workers, each under the worker's mutex.
    bool cubeSearchBusy();            // a search is requested or under way
    std::string cubeSearchReport();   // the last finished search's report
    bool launcherBusy();
    std::string launcherReport();     // the last finished launcher job's report
    int launcherRuns();               // launcher jobs finished
    bool cubeSearchStarted() const { return isCubeSearchThreadStarted; }
    bool launcherStarted() const { return cubesLauncherStarted; }

    // The cube-search worker's own equation maker after its last job: jobs
    // done, testers held and the most points one tester holds (its window).
    struct WorkerTesters {
        int jobs = 0;
        std::size_t testers = 0;
        std::size_t mostPoints = 0;
    };
    WorkerTesters cubeSearchTesters();

    // The grid screen of the cube search: every ambiguity within `tol`
    // cycles of its nearest integer (halves rounded away from zero), bound
    // included.
    static bool nearIntegers(const Vector<double>& ambs, double tol);

    GNSSEquationMaker Equations;

private:
    // Thread bodies (arg: the object). They are started by the object itself.
    static void* cubeSearch(void* arg);
    static void* AFMcubeThreadsLauncher(void* arg);
    static void* AFMoneLittleCube(void* arg);
    static void* AFM(void* arg);

    // The caller's hold of every worker's mutex, in the fixed order.
    struct AllWorkers {
        explicit AllWorkers(OnTheFlySolution& s) : otf(s.otfMutex), afm(s.AFMMutex), launcher(s.cubesLauncherMutex)
        {
        }
        std::lock_guard<std::mutex> otf;
        std::lock_guard<std::mutex> afm;
        std::lock_guard<std::mutex> launcher;
    };

    // Worker loops behind the thread bodies.
    void cubeSearchLoop();
    void launcherLoop();
    void afmLoop();
    // Stops a started worker and joins it.
    static void stopAndJoin(std::thread& t, std::mutex& m, std::condition_variable& c, bool& stop);
    // The text of XiStation2 in the hand-over log.
    std::string handOverText();

    unsigned short tolelvcopy = 0;
    Epoch ebasecopy;
    Epoch erovecopy;
    std::thread threadCubeSearch;
    std::mutex otfMutex;
    std::condition_variable condCubeSearch;
    std::thread threadAFMSearch;
    std::mutex AFMMutex;
    std::condition_variable condAFMSearch;
    bool otfstop = false;
    bool afmstop = false;
    bool cubeSearchRunning = false;
    bool AFMSearchRunning = false;
    bool isCubeSearchThreadStarted = false; // caller's thread only
    bool isAFMSearchThreadStarted = false;  // caller's thread only; nothing sets it
    std::string cubeSearchResults;
    std::string atfSearchResults;
    int runs = 0;
    WorkerTesters cubeSearchCounts;         // under otfMutex
    std::thread cubesLauncherThread;
    std::mutex cubesLauncherMutex;
    std::condition_variable cubesLauncherCond;
    bool cubesLauncherRunning = false;
    bool cubesLauncherStarted = false;      // caller's thread only
    bool cubesLauncherStop = false;
};

} // namespace VANDREL
