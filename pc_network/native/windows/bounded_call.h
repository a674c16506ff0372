// A call into a system service that may hang (WLAN AutoConfig, the Network List Manager, the
// firewall service), made on a thread of its own and waited for up to a deadline. Plain C++
// without Qt, so that it cross-builds and is tested under wine.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace pc_network::win32 {

// The calls to one service that were given up and still run. Shared with those threads, which
// may outlive whoever made the call.
class HungCalls
{
public:
    bool any() const { return m_count.load() > 0; }
    void add() { ++m_count; }
    void remove() { --m_count; }

private:
    std::atomic<int> m_count{0};
};

// Runs `work` (which returns a Result) on a new thread and waits at most `deadline`. Absent when
// the deadline passed, the work threw, or no thread could be started. A call that misses its
// deadline is left to finish on its own: the thread owns `work` and everything it answers into,
// and touches nothing of the caller's. While an earlier call to the same service still hangs, no
// new one is started: the answer is absent at once, so a service that hangs costs one thread
// and one wait, not one of each per read.
template <typename Work>
auto callWithDeadline(Work work, std::chrono::milliseconds deadline,
                      const std::shared_ptr<HungCalls>& hung) -> std::optional<decltype(work())>
{
    using Result = decltype(work());
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool abandoned = false;
        std::optional<Result> result;
    };
    if (hung->any())
        return std::nullopt;
    auto shared = std::make_shared<Shared>();
    std::thread thread;
    try {
        thread = std::thread([shared, hung, work = std::move(work)]() mutable {
            std::optional<Result> result;
            try {
                result = work();
            } catch (...) {
                // Absent, as for a service that cannot be asked.
            }
            const std::lock_guard lock(shared->mutex);
            shared->done = true;
            shared->result = std::move(result);
            if (shared->abandoned)
                hung->remove();
            shared->finished.notify_all();
        });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::unique_lock lock(shared->mutex);
    if (!shared->finished.wait_for(lock, deadline, [&] { return shared->done; })) {
        shared->abandoned = true;
        hung->add();
        lock.unlock();
        thread.detach();
        return std::nullopt;
    }
    lock.unlock();
    thread.join();
    return std::move(shared->result);
}

} // namespace pc_network::win32
