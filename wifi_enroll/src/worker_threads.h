// Worker threads that may outlive their provisioner: each is deleted once it has finished, and
// quitting ends them all within a bound instead of waiting on one that hangs.
#pragma once

#include <chrono>

class QThread;

namespace wifi_enroll {

// How long quitting waits for all worker threads together.
inline constexpr std::chrono::milliseconds workerQuitBound{2000};

// Takes a worker thread before it starts. It is deleted when it finishes; when the application
// quits it is asked to end and waited for within workerQuitBound. One still running after that is
// left undeleted, with all it uses: deleting a running QThread aborts the process.
void adoptWorkerThread(QThread* thread);

} // namespace wifi_enroll
