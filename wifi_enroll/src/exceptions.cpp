// Error reporting shared by the library.
#include "exceptions.h"

#include <cstdio>
#include <utility>

namespace wifi_enroll {

namespace {

void printToStderr(const std::exception& error)
{
    std::fprintf(stderr, "Unhandled error: %s\n", error.what());
    std::fflush(stderr);
}

// A function-local static exists from the first call on, even one made while other globals are
// still being constructed.
UnhandledErrorHandler& handlerSlot()
{
    static UnhandledErrorHandler handler = printToStderr;
    return handler;
}

} // namespace

void setUnhandledErrorHandler(UnhandledErrorHandler handler)
{
    // Calling an empty std::function throws std::bad_function_call, so an empty handler is
    // replaced by the stderr default.
    handlerSlot() = handler ? std::move(handler) : UnhandledErrorHandler(printToStderr);
}

void reportUnhandledError(const std::exception& error)
{
    handlerSlot()(error);
}

QString errorText(const std::exception& error)
{
    // The library's own errors return their stored QString without a UTF-8 round trip.
    if (const auto* own = dynamic_cast<const WifiEnrollException*>(&error))
        return own->toString();
    return QString::fromUtf8(error.what());
}

} // namespace wifi_enroll
