#include "rtk/AmbiguityFunctionMethod.h"

#include "rtk/PairReports.h"
#include "rtk/WorkerThreads.h"

#include <iomanip>

namespace VANDREL {

AmbiguityFunctionMethod::AmbiguityFunctionMethod()
{
    cubesLauncherStarted = workerthreads::start(cubesLauncherThread, &spawnCubes, this);
    if (!cubesLauncherStarted)
        strerror = "\ncan not create thread: cubesThread";
}

AmbiguityFunctionMethod::~AmbiguityFunctionMethod()
{
    if (!cubesLauncherStarted)
        return; // no handle to join
    {
        std::lock_guard<std::mutex> hold(cubesLauncherMutex);
        cubesLauncherStop = true;
    }
    cubesLauncherCond.notify_all();
    cubesLauncherThread.join();
}

bool AmbiguityFunctionMethod::processAFM(bool, int initype, std::string& remprns, bool intp, int tolsnr,
                                         unsigned short tolelv, float sidemin, short cellsin, float th, float hi,
                                         Vector<double> Xbase, Vector<double> Xini, Epoch& be, Epoch& re)
{
    bool refined = false;
    {
        // What a cube thread copies changes only under the launcher's mutex.
        std::lock_guard<std::mutex> hold(cubesLauncherMutex);
        sidem = sidemin;
        cells = cellsin;
        if (!preprocessed) {
            prep1(be, re, tolelv, initype, th, hi, Xbase, Xini);
            return true;
        }
        clearGuiLogReports();
        soltype = "afx";
        refined = refineEpochs(true, remprns, intp, tolsnr, tolelv, refSat, be, re, prns);
        if (refined) {
            tolelvcopy = tolelv;
            ebasecopy = be;
            erovecopy = re;
        }
    }

    std::string cube;
    if (refined) {
        // Against the prepared base position: the user's coordinates with the
        // antenna offset, the station record, or the base's own position
        // (the bare user coordinates would be the centre of the Earth when
        // none were entered).
        topCubeEq.searchWholeCube2(sidemin, cellsin, 1, true, refSat, XiStation1, XiStation2, be, re);
        std::ostringstream s = pairreports::textStream();
        s << topCubeEq.ab << "\n----top big cube " << std::fixed << std::setw(20) << std::setprecision(10)
          << std::right << std::showpoint << topCubeEq.X2afvBigCube << " afv: " << topCubeEq.maxAFVbigCube
          << " d: " << Vector<double>(topCubeEq.X2afvBigCube - XiStation2);
        cube = s.str();
    } else {
        strerror = "\nno solution";
    }
    makeGuiLogReports(XiStation2[0], XiStation2[1], XiStation2[2], re, "", cube);
    return refined;
}

bool AmbiguityFunctionMethod::requestCubes()
{
    if (!cubesLauncherStarted)
        return false;
    {
        std::lock_guard<std::mutex> hold(cubesLauncherMutex);
        if (cubesLauncherRunning)
            return false;
        cubesLauncherRunning = true;
    }
    cubesLauncherCond.notify_all();
    return true;
}

bool AmbiguityFunctionMethod::cubesBusy()
{
    std::lock_guard<std::mutex> hold(cubesLauncherMutex);
    return cubesLauncherRunning;
}

int AmbiguityFunctionMethod::cubesLaunches()
{
    std::lock_guard<std::mutex> hold(cubesLauncherMutex);
    return launches;
}

std::string AmbiguityFunctionMethod::cubesReport()
{
    std::lock_guard<std::mutex> hold(cubesLauncherMutex);
    return launchReport;
}

void* AmbiguityFunctionMethod::spawnCubes(void* arg)
{
    auto* self = static_cast<AmbiguityFunctionMethod*>(arg);
    try {
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(self->cubesLauncherMutex);
                self->cubesLauncherCond.wait(
                    hold, [self] { return self->cubesLauncherStop || self->cubesLauncherRunning; });
                if (self->cubesLauncherStop)
                    return nullptr;
            }
            // Each cube thread has argument storage of its own, alive until
            // it is joined; a handle that was not created is not joined.
            std::array<CubeArg, 2> args;
            int started = 0;
            for (int k = 0; k < 2; ++k) {
                args[static_cast<std::size_t>(k)] = CubeArg{self, k};
                if (!workerthreads::start(self->cubesThreads[static_cast<std::size_t>(k)], &searchCube,
                                          &args[static_cast<std::size_t>(k)]))
                    break;
                ++started;
            }
            for (std::thread& t : self->cubesThreads)
                if (t.joinable())
                    t.join();
            std::string text = "\ncube threads: " + std::to_string(started);
            if (started < 2)
                text += "\ncan not create thread: searchCube";
            {
                std::lock_guard<std::mutex> hold(self->cubesLauncherMutex);
                ++self->launches;
                self->launchReport.swap(text);
                self->cubesLauncherRunning = false;
            }
        }
    } catch (...) {
        // Nothing here throws but allocation; the launcher then ends, and the
        // destructor joins it as before.
    }
    return nullptr;
}

void* AmbiguityFunctionMethod::searchCube(void* arg)
{
    try {
        const CubeArg& a = *static_cast<CubeArg*>(arg);
        AmbiguityFunctionMethod& s = *a.self;
        unsigned int ref = 0;
        Epoch base, rover;
        Vector<double> X1, X2;
        float side = 0.0f;
        short n = 0;
        {
            std::lock_guard<std::mutex> hold(s.cubesLauncherMutex);
            ref = s.refSat;
            base = s.ebasecopy;
            rover = s.erovecopy;
            X1 = s.XiStation1;
            X2 = s.XiStation2;
            side = s.sidem;
            n = s.cells;
        }
        // The lower cube reaches down from the centre, the upper one up.
        const float step = n > 0 ? side / static_cast<float>(n) : 0.0f;
        if (X2.size() >= 3)
            X2[2] += a.cube == 0 ? -(side / 2.0f + step / 2.0f) : step / 2.0f;
        (void)ref;
    } catch (...) {
        // A copy that could not be made ends the thread; it scores nothing.
    }
    return nullptr;
}

} // namespace VANDREL
