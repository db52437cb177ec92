/*
 * Refines matched pairs in the caller's thread and leaves the slow ambiguity search to a
 * background worker. Both process methods start their worker on first need, then, with all worker
 * mutexes held, store the job inputs and raise a running flag. The worker loops wait for that
 * flag, take the job, work unlocked, and publish the report and drop the flag under one lock. A
 * report therefore reaches the log on a later call than the one that asked for it.
 */
#include "rtk/OnTheFlySolution.h"

#include "rtk/PairReports.h"
#include "rtk/WorkerThreads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <memory>
#include <sstream>

namespace VANDREL {

namespace {

constexpr double AmbiguityTolerance = 0.15; // cycles
constexpr unsigned LittleCubes = 8;         // cube threads per launcher job

// A report stream of a worker: fixed point, 3 decimals, right-aligned, with
// the decimal point shown.
std::ostringstream workerStream()
{
    std::ostringstream s = pairreports::textStream();
    s << std::fixed << std::setprecision(3) << std::right << std::showpoint;
    return s;
}

double secondsSince(std::clock_t start)
{
    return static_cast<double>(std::clock() - start) / static_cast<double>(CLOCKS_PER_SEC);
}

// What the cube-search worker keeps from its start to its end: its own
// equation maker, a solution object for the weighting, the equations and
// normal equations, and the inputs of its current job.
struct CubeSearchWork {
    // Separate from the object's Equations, which the caller's thread goes on using during a
    // search; one shared maker would need a lock for the whole job.
    GNSSEquationMaker maker;
    GNSSSolution weights;
    Matrix<double> A = Matrix<double>(2, GNSSEquationMaker::Columns, 0.0);
    Vector<double> b = Vector<double>(2, 0.0);
    Matrix<double> N = Matrix<double>(GNSSEquationMaker::Columns, GNSSEquationMaker::Columns, 0.0);
    Vector<double> u = Vector<double>(GNSSEquationMaker::Columns, 0.0);
    std::vector<unsigned int> prns;
    Vector<double> trdX1, trdX2;
    unsigned int trdRefSat = 0;
    unsigned short trdTolelv = 0;
    Epoch trdbe, trdre;

    // One search on the inputs taken; the report, also when a step throws.
    std::string run();
};

std::string CubeSearchWork::run()
{
    const std::clock_t start = std::clock();
    std::ostringstream rep = workerStream();
    rep << "\nin-thread work begins...";
    try {
        // The equations at the grid's centre come first. When they cannot be made, the grid is
        // skipped and the report still gets its closing lines.
        if (maker.make2(true, trdTolelv, trdRefSat, prns, trdX1, trdX2, trdbe, trdre, A, b)) {
            weights.decorrelate(A, b, N, u);
            const float side = 1.5f;
            const float step = side / 60.0f;
            const float half = side / 2.0f;
            Vector<double> trial(3, 0.0);
            // Offsets start at -0.75 m and grow by 1.5 / 60 = 0.025 m. They are float sums, so
            // rounding builds up and decides whether the point near +0.75 is still visited;
            // another type, start or step can change the number of points.
            for (float xoff = -half; xoff < half; xoff += step) {
                for (float yoff = -half; yoff <= half; yoff += step) {
                    // A point that cannot be evaluated (a singular block, a
                    // failed weighting) is skipped; the search goes on.
                    try {
                        trial[0] = trdX2[0] + xoff;
                        trial[1] = trdX2[1] + yoff;
                        trial[2] = trdX2[2];
                        maker.make2(false, trdTolelv, trdRefSat, prns, trdX1, trial, trdbe, trdre, A, b);
                        weights.decorrelate(A, b, N, u);
                        // At most 16 ambiguities fit the normal equations.
                        const std::size_t n = std::min<std::size_t>(A.rows(), GNSSEquationMaker::MaxDoubleDifferences);
                        const auto ni = static_cast<Eigen::Index>(n);
                        // The ambiguities start at index 4. Solving with this block and the
                        // matching part of u alone keeps the first four unknowns at zero. With 7
                        // rows in A it takes rows and columns 4 to 10 of N and elements 4 to 10 of
                        // u.
                        const Matrix<double> block(N.block(4, 4, ni, ni));
                        const Vector<double> ambs(inverse(block) * u.segment(4, ni));
                        if (OnTheFlySolution::nearIntegers(ambs, AmbiguityTolerance))
                            rep << "\n" << ambs << "<+" << xoff << " " << yoff;
                    } catch (const std::exception&) {
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        rep << "\nsearch ended: " << e.what();
    } catch (...) {
        // The handler inside the grid takes std::exception only, so anything else thrown at a
        // point ends the whole search here. Hits already written stay in the report.
        rep << "\nsearch ended";
    }
    rep << maker.starttime << "\nelapsped time: " << secondsSince(start) << "\n";
    return rep.str();
}

} // namespace

OnTheFlySolution::OnTheFlySolution()
{
    logrep.clear();
    guirep.clear();
}

void OnTheFlySolution::stopAndJoin(std::thread& t, std::mutex& m, std::condition_variable& c, bool& stop)
{
    {
        std::lock_guard<std::mutex> hold(m);
        // Set under the mutex, so that a worker which has just found its condition false cannot
        // miss the notification: it gives the mutex up only by going to sleep.
        stop = true;
    }
    c.notify_all();
    // The mutex must be free here. The worker needs it to return from its wait or to publish its
    // job, so joining with it held would deadlock.
    t.join();
}

// The threads use members of this object and must be gone before those are destroyed; destroying a
// std::thread that is still joinable would also end the program.
OnTheFlySolution::~OnTheFlySolution()
{
    // Each worker is stopped with only its own mutex held, and joined with
    // none held; a busy worker ends after its job.
    if (isCubeSearchThreadStarted)
        stopAndJoin(threadCubeSearch, otfMutex, condCubeSearch, otfstop);
    if (isAFMSearchThreadStarted)
        stopAndJoin(threadAFMSearch, AFMMutex, condAFMSearch, afmstop);
    if (cubesLauncherStarted)
        stopAndJoin(cubesLauncherThread, cubesLauncherMutex, cubesLauncherCond, cubesLauncherStop);
}

// The comparison is negated so that NaN, for which it is false, is rejected. With a tolerance of
// 0.15, 12.9 passes (0.1 from 13) and 12.8 fails (0.2). An empty vector passes.
bool OnTheFlySolution::nearIntegers(const Vector<double>& ambs, double tol)
{
    for (std::size_t i = 0; i < ambs.size(); ++i)
        if (!(std::fabs(ambs[i] - std::round(ambs[i])) <= tol))
            return false;
    return true;
}

std::string OnTheFlySolution::handOverText()
{
    std::ostringstream s = pairreports::textStream();
    s << "\namb search cube..." << "\nXiStation2: " << std::fixed << std::setw(10) << std::setprecision(3)
      << std::right << std::showpoint << XiStation2;
    return s.str();
}

bool OnTheFlySolution::process(bool, int initype, std::string& remprns, bool intp, int tolsnr,
                               unsigned short tolelv, float th, float hi, Vector<double> Xbase, Vector<double> Xini,
                               Epoch& be, Epoch& re)
{
    if (!preprocessed) {
        AllWorkers hold(*this);
        prep1(be, re, tolelv, initype, th, hi, Xbase, Xini);
        return true;
    }
    bool refused = false;
    if (!isCubeSearchThreadStarted) {
        // A failed start does not end the call: the equations are still made and the next call
        // tries again. A request raised meanwhile stays in cubeSearchRunning and is taken once a
        // start succeeds.
        isCubeSearchThreadStarted = workerthreads::start(threadCubeSearch, &cubeSearch, this);
        refused = !isCubeSearchThreadStarted;
    }
    clearGuiLogReports();
    soltype = "on-the-fly";

    bool built = false;
    std::string handOver, results;
    {
        AllWorkers hold(*this);
        std::vector<unsigned int> refinedPrns, prns;
        // A lost reference has been replaced by the refinement; the equation
        // making decides.
        refineEpochs(true, remprns, intp, tolsnr, tolelv, refSat, be, re, refinedPrns);
        Matrix<double> A(2, size, 0.0);
        Vector<double> b(2, 0.0);
        built = Equations.make2(true, tolelv, refSat, prns, XiStation1, XiStation2, be, re, A, b);
        if (built) {
            // Stored even while a search runs, since the worker uses its own copies. A worker that
            // was asked but has not yet taken its job gets this newer pair; during a search the
            // pair is passed over, as there is no queue.
            tolelvcopy = tolelv;
            ebasecopy = be;
            erovecopy = re;
            handOver = handOverText() + Equations.starttime;
            // Empty while a search is under way. The same report can be added twice if the next
            // pair arrives before the worker has taken its job.
            results = cubeSearchResults;
            if (!cubeSearchRunning) {
                cubeSearchRunning = true;
                condCubeSearch.notify_all();
            }
        }
    }
    if (built)
        logrep += handOver + results;
    else
        strerror = "\nno solution";
    if (refused)
        strerror += "\ncan not create thread: cubeSearch";
    // XiStation2 is read without a lock because the workers only copy it; changes come from the
    // caller's thread.
    makeGuiLogReports(XiStation2[0], XiStation2[1], XiStation2[2], re, "", "");
    return built;
}

bool OnTheFlySolution::processAFM(bool, int initype, std::string& remprns, bool intp, int tolsnr,
                                  unsigned short tolelv, float th, float hi, Vector<double> Xbase,
                                  Vector<double> Xini, Epoch& be, Epoch& re)
{
    if (!preprocessed) {
        AllWorkers hold(*this);
        prep1(be, re, tolelv, initype, th, hi, Xbase, Xini);
        return true;
    }
    if (!cubesLauncherStarted) {
        cubesLauncherStarted = workerthreads::start(cubesLauncherThread, &AFMcubeThreadsLauncher, this);
        // Unlike in process, a failed start ends the call before the refinement, and the earlier
        // reports are not cleared.
        if (!cubesLauncherStarted) {
            strerror = "\ncan not create thread: cubesThread";
            return false;
        }
    }
    clearGuiLogReports();
    soltype = "afm2";

    bool refined = false;
    int finished = 0;
    std::string handOver, results;
    {
        AllWorkers hold(*this);
        std::vector<unsigned int> refinedPrns;
        refined = refineEpochs(true, remprns, intp, tolsnr, tolelv, refSat, be, re, refinedPrns);
        if (refined) {
            tolelvcopy = tolelv;
            ebasecopy = be;
            erovecopy = re;
            handOver = handOverText();
            results = atfSearchResults;
            if (!cubesLauncherRunning) {
                cubesLauncherRunning = true;
                cubesLauncherCond.notify_all();
            }
        }
        // Taken even when the refinement failed. A job requested just above is not counted yet,
        // since the launcher needs this mutex to publish.
        finished = runs;
    }
    if (refined)
        logrep += handOver + results;
    else
        strerror = "\nno solution";
    std::ostringstream run = pairreports::textStream();
    run << "\nruns: " << finished;
    makeGuiLogReports(XiStation2[0], XiStation2[1], XiStation2[2], re, run.str(), "");
    return refined;
}

bool OnTheFlySolution::cubeSearchBusy()
{
    std::lock_guard<std::mutex> hold(otfMutex);
    return cubeSearchRunning;
}

// Empty from the moment the worker takes a job until it publishes the new report.
std::string OnTheFlySolution::cubeSearchReport()
{
    std::lock_guard<std::mutex> hold(otfMutex);
    return cubeSearchResults;
}

bool OnTheFlySolution::launcherBusy()
{
    std::lock_guard<std::mutex> hold(cubesLauncherMutex);
    return cubesLauncherRunning;
}

std::string OnTheFlySolution::launcherReport()
{
    std::lock_guard<std::mutex> hold(cubesLauncherMutex);
    return atfSearchResults;
}

int OnTheFlySolution::launcherRuns()
{
    std::lock_guard<std::mutex> hold(cubesLauncherMutex);
    return runs;
}

OnTheFlySolution::WorkerTesters OnTheFlySolution::cubeSearchTesters()
{
    std::lock_guard<std::mutex> hold(otfMutex);
    return cubeSearchCounts;
}

// ---- workers ----------------------------------------------------------------

void* OnTheFlySolution::cubeSearch(void* arg)
{
    try {
        static_cast<OnTheFlySolution*>(arg)->cubeSearchLoop();
    } catch (...) {
        // The loop catches what its jobs throw; this is the last guard, so
        // that nothing ends the host.
    }
    return nullptr;
}

void OnTheFlySolution::cubeSearchLoop()
{
    // Created with the first job and kept until the loop ends, so the maker's ddpolys carry over
    // from job to job.
    std::unique_ptr<CubeSearchWork> work;
    int jobs = 0;
    for (;;) {
        bool taken = false;
        {
            std::unique_lock<std::mutex> hold(otfMutex);
            // The predicate also covers a request raised before the worker got here, whose
            // notification it did not hear, and spurious wake-ups.
            condCubeSearch.wait(hold, [this] { return otfstop || cubeSearchRunning; });
            // Tested before the request, so a job not yet taken is dropped on stop.
            if (otfstop)
                return;
            cubeSearchResults.clear();
            try {
                if (!work)
                    work = std::make_unique<CubeSearchWork>();
                work->trdX1 = XiStation1;
                work->trdX2 = XiStation2;
                work->trdRefSat = refSat;
                work->trdTolelv = tolelvcopy;
                work->trdbe = ebasecopy;
                work->trdre = erovecopy;
                // Set last: if creating the work or copying an input throws, a half-filled job is
                // not run, yet the request is still answered and the flag dropped below.
                taken = true;
            } catch (...) {
            }
        }
        std::string report = taken ? work->run() : std::string("\nin-thread work begins...\nno memory for the job\n");
        ++jobs;
        WorkerTesters counts;
        counts.jobs = jobs;
        if (work) {
            counts.testers = work->maker.ddpolys.size();
            for (const PolyFitTester& t : work->maker.ddpolys)
                counts.mostPoints = std::max(counts.mostPoints, t.points());
        }
        {
            std::lock_guard<std::mutex> hold(otfMutex);
            // The swap allocates nothing, which keeps the lock short. Dropping the flag in the
            // same block means that a caller who sees the worker idle also finds its report and
            // counts.
            cubeSearchResults.swap(report);
            cubeSearchCounts = counts;
            cubeSearchRunning = false;
        }
    }
}

void* OnTheFlySolution::AFMcubeThreadsLauncher(void* arg)
{
    try {
        static_cast<OnTheFlySolution*>(arg)->launcherLoop();
    } catch (...) {
    }
    return nullptr;
}

void OnTheFlySolution::launcherLoop()
{
    int jobs = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(cubesLauncherMutex);
            cubesLauncherCond.wait(hold, [this] { return cubesLauncherStop || cubesLauncherRunning; });
            if (cubesLauncherStop)
                return;
            atfSearchResults.clear();
            // The job reads none of the job inputs, so none are copied.
        }
        std::string report;
        try {
            const std::clock_t start = std::clock();
            std::ostringstream rep = workerStream();
            rep << "\nlaunching cubes";
            ++jobs;
            std::array<std::thread, LittleCubes> cubes;
            unsigned started = 0;
            for (std::thread& t : cubes) {
                // The first failed start ends the launch. If the third fails, the report says 2 of
                // 8 started, and the unused thread objects are passed over by the joinable test.
                if (!workerthreads::start(t, &AFMoneLittleCube, this))
                    break;
                ++started;
            }
            for (std::thread& t : cubes)
                if (t.joinable())
                    t.join();
            if (started < LittleCubes)
                rep << "\ncan not create thread: AFMoneLittleCube (" << started << " of " << LittleCubes
                    << " started)";
            rep << "\nelapsped time: " << secondsSince(start) << "\n";
            report = rep.str();
        } catch (...) {
            report = "\nlaunching cubes\nlaunch ended\n";
        }
        {
            std::lock_guard<std::mutex> hold(cubesLauncherMutex);
            atfSearchResults.swap(report);
            runs = jobs;
            cubesLauncherRunning = false;
        }
    }
}

// Ignores its argument and touches no shared state, so the cube threads need no lock.
void* OnTheFlySolution::AFMoneLittleCube(void*) { return nullptr; }

void* OnTheFlySolution::AFM(void* arg)
{
    try {
        static_cast<OnTheFlySolution*>(arg)->afmLoop();
    } catch (...) {
    }
    return nullptr;
}

void OnTheFlySolution::afmLoop()
{
    int jobs = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(AFMMutex);
            // Only AFMMutex is held while waiting. Taking cubesLauncherMutex before the wait would
            // keep it locked during the sleep and block the launcher and the caller.
            condAFMSearch.wait(hold, [this] { return afmstop || AFMSearchRunning; });
            if (afmstop)
                return;
            // The results are the launcher's too: taken after this worker's
            // own mutex, in the fixed order.
            std::lock_guard<std::mutex> shared(cubesLauncherMutex);
            atfSearchResults.clear();
        }
        std::string report;
        try {
            const std::clock_t start = std::clock();
            std::ostringstream rep = workerStream();
            rep << "\nin-thread work begins...";
            ++jobs;
            rep << "\nelapsped time: " << secondsSince(start) << "\n";
            report = rep.str();
        } catch (...) {
        }
        {
            std::lock_guard<std::mutex> hold(AFMMutex);
            std::lock_guard<std::mutex> shared(cubesLauncherMutex);
            // If the job threw, report is still empty; it is published all the same, so that the
            // request ends.
            atfSearchResults.swap(report);
            runs = jobs;
            AFMSearchRunning = false;
        }
    }
}

} // namespace VANDREL
