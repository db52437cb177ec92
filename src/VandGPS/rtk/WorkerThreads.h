// Starting the worker threads of the threaded solutions (OnTheFlySolution,
// AmbiguityFunctionMethod). A worker runs a body of the POSIX start-routine
// form, void* body(void* arg), in a joinable thread; its owner joins it.
//
// start() never throws: a thread the system cannot create is a false result
// and an empty (not joinable) handle, which the owner reports and never joins.
#pragma once

#include <thread>

namespace VANDREL::workerthreads {

using Body = void* (*)(void*);

// Starts body(arg) in `t`, which must not hold a running thread. False, with
// `t` left empty, when the thread cannot be created.
bool start(std::thread& t, Body body, void* arg) noexcept;

// Fault injection for the tests: the next `count` calls of start() fail as
// they would on a system out of threads. 0 (the default) refuses none.
void refuseNext(int count) noexcept;

} // namespace VANDREL::workerthreads
