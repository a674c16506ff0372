// Delivery of the provisioner's responses to its one listener.
#include "response_stream.h"

#include "exceptions.h"

#include <stdexcept>

namespace wifi_enroll {

void Subscription::cancel()
{
    if (const auto active = m_active.lock())
        *active = false;
}

bool Subscription::isActive() const
{
    const auto active = m_active.lock();
    return active && *active;
}

ResponseStream::ResponseStream(QObject* parent) : QObject(parent)
{}

Subscription ResponseStream::listen(DataHandler onData, ErrorHandler onError, DoneHandler onDone,
                                    bool cancelOnError)
{
    if (m_listened)
        throw std::logic_error("Stream has already been listened to.");
    m_listened = true;
    m_onData = std::move(onData);
    m_onError = std::move(onError);
    m_onDone = std::move(onDone);
    m_cancelOnError = cancelOnError;
    m_active = std::make_shared<bool>(true);
    scheduleDelivery();
    return Subscription(m_active);
}

void ResponseStream::add(const ProvisioningResponse& response)
{
    if (m_closed)
        throw std::logic_error("Cannot add to a closed stream");
    m_pending.emplace_back(std::in_place_type<ProvisioningResponse>, response);
    scheduleDelivery();
}

void ResponseStream::addError(std::exception_ptr error)
{
    if (m_closed)
        throw std::logic_error("Cannot add to a closed stream");
    m_pending.emplace_back(std::in_place_type<std::exception_ptr>, std::move(error));
    scheduleDelivery();
}

void ResponseStream::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Built in place: moving a whole Event into the queue makes mingw's GCC 12 at -O3 warn
    // that the ProvisioningResponse alternative of a Done may be read uninitialised.
    m_pending.emplace_back(std::in_place_type<Done>);
    scheduleDelivery();
}

void ResponseStream::scheduleDelivery()
{
    if (!m_listened || m_deliveryScheduled || m_pending.empty())
        return;
    m_deliveryScheduled = true;
    QMetaObject::invokeMethod(this, &ResponseStream::deliverOne, Qt::QueuedConnection);
}

void ResponseStream::deliverOne()
{
    m_deliveryScheduled = false;
    if (m_pending.empty())
        return;
    Event event = std::move(m_pending.front());
    m_pending.pop_front();

    if (!*m_active) {
        m_pending.clear();
        return;
    }
    // The handlers below may add to the stream or cancel; schedule first, check activity later.
    scheduleDelivery();

    // The handlers run from copies: a listener may destroy the provisioner, and with it this
    // stream, from inside its handler. Qt ends the process when an exception escapes into its
    // event loop, so a throwing handler is reported like any other unhandled error.
    try {
        if (const auto* response = std::get_if<ProvisioningResponse>(&event)) {
            if (const DataHandler onData = m_onData)
                onData(*response);
        } else if (const auto* error = std::get_if<std::exception_ptr>(&event)) {
            if (m_cancelOnError)
                *m_active = false;
            const ErrorHandler onError = m_onError;
            try {
                std::rethrow_exception(*error);
            } catch (const std::exception& e) {
                if (onError)
                    onError(e);
                else
                    reportUnhandledError(e);
            }
        } else {
            *m_active = false;
            if (const DoneHandler onDone = m_onDone)
                onDone();
        }
    } catch (const std::exception& e) {
        reportUnhandledError(e);
    }
}

} // namespace wifi_enroll
