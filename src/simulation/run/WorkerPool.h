#pragma once

#include <functional>

// The engine's one pool of worker threads, shared by the run driver's threaded ticks and the
// diffusion of the deposition grid. Its threads start on first use and wait between uses; a
// task set runs on the calling thread and as many pool threads as it needs.
namespace worker_pool {

/// Calls task(w) for w = 0 … count − 1 at the same time (w = 0 on the calling thread) and returns
/// when every call has returned. A share for which no thread can be started runs on the calling
/// thread after its own. Task sets from several threads take turns.
void Run(int count, const std::function<void(int worker)>& task);

/// Threads the processor runs at once (at least 1).
int HardwareThreads();

}  // namespace worker_pool
