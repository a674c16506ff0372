// A small in-process method channel: a named place where native code is registered and from
// which callers invoke its methods by name without waiting on the UI thread.
#pragma once

#include <functional>

#include <QFuture>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "worker_pool.h"

namespace wifi_scan_desktop {

// Native code behind a channel. It runs on a worker thread and may block; it returns the
// answer (an invalid QVariant for "no value") or throws. It must not touch objects of the
// caller's thread: it gets copies of the method name and arguments and gives back a copy.
using MethodHandler = std::function<QVariant(const QString& method, const QVariantList& arguments)>;

class MethodChannel
{
public:
    // The handler runs on a thread of `pool`.
    explicit MethodChannel(QString name,
                           zel_common::WorkerPool& pool = zel_common::WorkerPool::shared());

    // Runs the handler registered under this channel's name on a worker thread. The future
    // fails with MissingScannerException when nothing is registered, and with ChannelException
    // when the handler throws or the pool cannot start it. Dropping the future is safe: the
    // worker finishes on its own and its answer is discarded.
    QFuture<QVariant> invokeMethod(const QString& method, const QVariantList& arguments = {}) const;

    // Puts native code behind a channel; an empty handler leaves nothing there. The platform's
    // own scanner is registered before the first use.
    static void setMethodCallHandler(const QString& channel, MethodHandler handler);

private:
    QString m_name;
    zel_common::WorkerPool* m_pool;
};

} // namespace wifi_scan_desktop
