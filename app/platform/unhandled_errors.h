// The application's path for errors that nobody waits for: Qt has none of its own, so every
// place where Qt calls our code (button handlers, continuations, timers) ends up here.
#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>

namespace zel {

// Prints one line, "Unhandled error: " and the text, for an error that escaped to the top
// (through the diagnostics sink).
void reportUnhandledError(const QString& text);
void reportUnhandledException(const std::exception& error);
// A setup refused before anything was sent (a password or network name that the controller
// cannot take, no adapter that may carry the signal): the same console line, and in the support
// report a line that says it was a refusal, not an error nobody handled.
void reportRefusal(const QString& text);

// The text form of an error as the console shows it.
QString errorText(const std::exception& error);

// A context for continuations that must outlive any screen: screens can be popped while
// their waits are pending, and Qt 6.4 misbehaves when a continuation's context dies first.
QObject* longLivedContext();

// The body of a continuation that must not touch a screen's state once the screen is gone.
// Screens are popped while their waits are pending, so such continuations hang on
// longLivedContext() and call body(state, value) only while the state still exists:
//     future.then(longLivedContext(), whileAlive<const Value&>(this, [](State& state, const Value&
//     value) {...}))
template <typename Arg, typename State, typename Body>
auto whileAlive(State* state, Body body)
{
    return [self = QPointer<State>(state), body = std::move(body)](Arg arg) {
        if (self)
            body(*self, arg);
    };
}

// The same for a future without a value.
template <typename State, typename Body>
auto whileAlive(State* state, Body body)
{
    return [self = QPointer<State>(state), body = std::move(body)] {
        if (self)
            body(*self);
    };
}

// Runs a handler body, reporting instead of letting an exception reach Qt's event loop.
template <typename Body>
void guarded(Body&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        reportUnhandledException(error);
    } catch (...) {
        reportUnhandledError(QStringLiteral("Unknown error"));
    }
}

// Ends a fire-and-forget chain: a failure nobody waits for is reported, never lost.
template <typename T>
void reportFailures(QFuture<T> future)
{
    future
        .onFailed(longLivedContext(),
                  [](const std::exception& error) {
                      reportUnhandledException(error);
                      if constexpr (!std::is_void_v<T>)
                          return T{};
                  })
        .onFailed(longLivedContext(), [] {
            reportUnhandledError(QStringLiteral("Unknown error"));
            if constexpr (!std::is_void_v<T>)
                return T{};
        });
}

} // namespace zel
