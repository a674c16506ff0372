// Tells ThreadSanitizer that a message sent through a queued connection was written before the
// receiving thread reads it. Outside sanitizer builds the mark is an empty member and costs
// nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define WIFI_ENROLL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WIFI_ENROLL_TSAN 1
#endif
#endif

#ifdef WIFI_ENROLL_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace wifi_enroll {

// Qt's event queue orders a post before its delivery through locks inside an uninstrumented Qt,
// which the sanitizer cannot see. A message type holds a mark as its last member: Qt copies the
// message into its queued call on the sending thread, and the mark's copy, made after every
// other member's, releases on its own address. The receiver acquires on that address before it
// reads, and so does the destructor, on whichever thread drops an undelivered message.
class HandOffMark
{
public:
    HandOffMark() = default;
    HandOffMark(const HandOffMark&) noexcept { sent(); }
    HandOffMark(HandOffMark&&) noexcept { sent(); }
    HandOffMark& operator=(const HandOffMark&) noexcept
    {
        sent();
        return *this;
    }
    HandOffMark& operator=(HandOffMark&&) noexcept
    {
        sent();
        return *this;
    }
    ~HandOffMark() { received(); }

    void received() const noexcept
    {
#ifdef WIFI_ENROLL_TSAN
        __tsan_acquire(const_cast<HandOffMark*>(this));
#endif
    }

private:
    void sent() noexcept
    {
#ifdef WIFI_ENROLL_TSAN
        __tsan_release(this);
#endif
    }
};

} // namespace wifi_enroll
