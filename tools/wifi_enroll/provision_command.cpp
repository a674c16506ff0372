// The provision command of wifi-enroll, for field technicians and for end-to-end tests.
#include "provision_command.h"

#include "broadcast_route.h"
#include "broadcast_target.h"
#include "exceptions.h"
#include "logger.h"
#include "network_actions.h"
#include "network_source.h"
#include "password_input.h"
#include "password_reader.h"
#include "provisioner.h"
#include "provisioning_request.h"
#include "route_lookup.h"
#include "saved_password.h"
#include "tool_output.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr int exitAnswered = 0;
constexpr int exitFailed = 1;
constexpr int exitRefused = 2;

void printError(const QString& text)
{
    writeText(ConsoleStream::Error, wifi_enroll_cli::provisionErrorLine(text));
}

// The broadcast's way out, or the sentence that refuses it.
struct TargetChoice
{
    std::optional<wifi_enroll::BroadcastTarget> target;
    QString refusal;
};

wifi_enroll::BroadcastTarget targetOf(const pc_network::BroadcastRoute& route)
{
    return wifi_enroll::BroadcastTarget{route.destination, route.interfaceIndex, route.reason};
}

// The adapter named by hand, else the system decides: which adapter is WiFi from its WiFi
// service, everything else from the kernel, read now.
TargetChoice broadcastTarget(const std::optional<QString>& adapter)
{
    const pc_network::PinMethod method = pc_network::platformPinMethod();
    if (adapter) {
        const std::optional<pc_network::Adapter> named = pc_network::adapterNamed(*adapter);
        if (!named)
            return {std::nullopt, QStringLiteral("no adapter named \"%1\"").arg(*adapter)};
        if (!pc_network::carriesLan(named->link)) {
            return {std::nullopt,
                    QStringLiteral("%1 is %2, not an adapter of your home network: the setup "
                                   "signal is never sent through it")
                        .arg(*adapter, pc_network::refusedLinkText(named->link))};
        }
        pc_network::BroadcastRoute route = pc_network::routeThroughAdapter(*named, method);
        if (!route.pinned())
            return {std::nullopt, QStringLiteral("the setup signal cannot be held to %1: %2")
                                      .arg(*adapter, route.reason)};
        route.reason = QStringLiteral("--interface: ") + route.reason;
        return {targetOf(route), {}};
    }
    const pc_network::BroadcastDecision decision = pc_network::decideBroadcastRoute(
        pc_network::systemNetworkSource()->read(),
        pc_network::kernelViewTowards(pc_network::limitedBroadcastProbe), method);
    if (!decision.route)
        return {std::nullopt, decision.refusal->sentence(pc_network::NameStyle::plain)
                                  + QStringLiteral(" Or name the adapter with --interface NAME.")};
    return {targetOf(*decision.route), {}};
}

// The first line of standard input, without echo when a person types it; its bytes are wiped
// once they are text.
wifi_enroll_cli::PasswordInput readPassword()
{
    native_platform::PasswordLine line = native_platform::readPasswordLine();
    wifi_enroll_cli::PasswordInput input = wifi_enroll_cli::passwordFromLine(line);
    std::fill(line.bytes.begin(), line.bytes.end(), '\0');
    return input;
}

// --use-2.4ghz: how long a fresh reading may take to show the adapter on 2.4 GHz, and how often
// it is read meanwhile.
constexpr std::chrono::milliseconds moveWait{std::chrono::seconds(20)};
constexpr std::chrono::milliseconds movePoll{750};
// How soon a caught signal is noticed while the tool waits.
constexpr std::chrono::milliseconds signalPoll{50};

// The SIGINT or SIGTERM that ends a run which moved the adapter; 0 while none came.
volatile std::sig_atomic_t stopSignal = 0;

void noteStopSignal(int signalNumber)
{
    stopSignal = signalNumber;
}

QString quoted(const QByteArray& ssid)
{
    return u'"' + QString::fromUtf8(ssid) + u'"';
}

// The system's words for a refusal, inside a sentence of ours.
QString withoutFullStop(QString reason)
{
    reason = reason.trimmed();
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return reason;
}

// Why the snapshot alone says that --use-2.4ghz has nothing to move; empty when it may.
QString snapshotReason(const pc_network::NetworkSnapshot& snapshot)
{
    if (!snapshot.read || !snapshot.wifi)
        return QStringLiteral("the system names no WiFi connection");
    if (!snapshot.wifi->connected)
        return QStringLiteral("the WiFi adapter is not connected to a network");
    const pc_network::Band band = pc_network::bandOf(snapshot.wifi->frequencyMHz);
    if (band == pc_network::Band::band2_4GHz)
        return QStringLiteral("this PC already uses %1 on 2.4 GHz")
            .arg(quoted(snapshot.wifi->ssid));
    if (band != pc_network::Band::band5GHz && band != pc_network::Band::band6GHz)
        return QStringLiteral("the band of the WiFi connection is not known");
    return {};
}

// Why the system's connection has nothing to move to; empty when it has.
QString connectionReason(const pc_network::NetworkSnapshot& snapshot,
                         const std::optional<pc_network::WifiConnection>& connection)
{
    if (!connection || connection->device.isEmpty() || connection->connection.isEmpty())
        return QStringLiteral("the system's WiFi connection cannot be read");
    if (connection->ssid != snapshot.wifi->ssid)
        return QStringLiteral("the WiFi connection changed while it was read");
    if (!pc_network::offersBandMove(snapshot, connection))
        return QStringLiteral("no 2.4 GHz access point of %1 is in range")
            .arg(quoted(connection->ssid));
    return {};
}

// --use-2.4ghz for one run. From the move on, SIGINT and SIGTERM are only noted, so that every
// way out (an answer, the time-out, an error, a signal) hands the adapter back, and only once.
class RunBandMove
{
public:
    RunBandMove() = default;
    RunBandMove(const RunBandMove&) = delete;
    RunBandMove& operator=(const RunBandMove&) = delete;
    ~RunBandMove()
    {
        handBack();
        restoreSignals();
    }

    // Blocks until the adapter is on 2.4 GHz, the wait is over or a signal came.
    void moveBeforeBroadcast()
    {
        const std::unique_ptr<pc_network::NetworkSource> source = pc_network::systemNetworkSource();
        m_actions = pc_network::systemNetworkActions();
        if (!m_actions) {
            printError(QStringLiteral("--use-2.4ghz: this system cannot be asked to change its "
                                      "WiFi connection; sending on the current band"));
            return;
        }
        const pc_network::NetworkSnapshot snapshot = source->read();
        QString reason = snapshotReason(snapshot);
        std::optional<pc_network::WifiConnection> connection;
        if (reason.isEmpty()) {
            connection = m_actions->wifiConnection();
            reason = connectionReason(snapshot, connection);
        }
        if (!reason.isEmpty()) {
            printError(QStringLiteral("--use-2.4ghz: ") + reason
                       + QStringLiteral("; sending on the current band"));
            return;
        }
        const std::optional<pc_network::HeardAccessPoint> target =
            pc_network::strongest24GHz(*connection);
        m_ssid = connection->ssid;
        catchSignals();
        // The undo first: a signal during the request still hands back what it may have moved.
        m_undo = pc_network::handBackFor(*connection);
        const pc_network::ActionResult asked = m_actions->moveTo(*connection, *target);
        if (!asked.ok()) {
            m_undo.reset();
            printError(QStringLiteral("the system did not move this PC to 2.4 GHz: %1; sending "
                                      "on the current band")
                           .arg(withoutFullStop(asked.error)));
            return;
        }
        const QDeadlineTimer deadline(moveWait);
        while (!stopSignal) {
            if (pc_network::uses24GHz(source->read(), m_ssid)) {
                printError(QStringLiteral("this PC now uses %1 on 2.4 GHz for the setup; it is "
                                          "handed back when the tool ends")
                               .arg(quoted(m_ssid)));
                return;
            }
            if (deadline.hasExpired()) {
                printError(
                    QStringLiteral("the system did not move this PC to 2.4 GHz within "
                                   "%1 s; sending anyway")
                        .arg(std::chrono::duration_cast<std::chrono::seconds>(moveWait).count()));
                return;
            }
            const QDeadlineTimer nextRead(
                std::min<qint64>(movePoll.count(), deadline.remainingTime()));
            while (!stopSignal && !nextRead.hasExpired())
                QThread::msleep(static_cast<unsigned long>(
                    std::min<qint64>(signalPoll.count(), nextRead.remainingTime())));
        }
    }

    // Only if this run moved the adapter, and once.
    void handBack()
    {
        if (!m_undo)
            return;
        const pc_network::HandBack undo = *std::exchange(m_undo, std::nullopt);
        const pc_network::ActionResult result = m_actions->handBack(undo);
        if (result.ok())
            printError(QStringLiteral("this PC is handed back to %1 on the access point the "
                                      "system chooses")
                           .arg(quoted(m_ssid)));
        else
            printError(pc_network::handBackFailureSentence(m_ssid, result.error));
    }

    // Only once the hand-back is done: a second Ctrl+C must not cut it short.
    void restoreSignals()
    {
        if (!m_catching)
            return;
        m_catching = false;
        std::signal(SIGINT, m_previousInterrupt);
        std::signal(SIGTERM, m_previousTerminate);
    }

    bool catching() const { return m_catching; }

private:
    using Handler = void (*)(int);

    static Handler replace(int signalNumber)
    {
        const Handler previous = std::signal(signalNumber, noteStopSignal);
        // A signal that was ignored (a job started in the background) stays ignored.
        if (previous == SIG_IGN)
            std::signal(signalNumber, SIG_IGN);
        return previous == SIG_ERR ? SIG_DFL : previous;
    }

    void catchSignals()
    {
        m_previousInterrupt = replace(SIGINT);
        m_previousTerminate = replace(SIGTERM);
        m_catching = true;
    }

    std::shared_ptr<pc_network::NetworkActions> m_actions;
    std::optional<pc_network::HandBack> m_undo;
    QByteArray m_ssid;
    bool m_catching = false;
    Handler m_previousInterrupt = SIG_DFL;
    Handler m_previousTerminate = SIG_DFL;
};

// What the shell reports for a program that a signal ended.
int exitForSignal(int signalNumber)
{
    return 128 + signalNumber;
}

} // namespace

int runProvision(const wifi_enroll_cli::ProvisionOptions& options)
{
    // Before the password is asked for: a mistyped adapter name should not cost typing it.
    const TargetChoice choice = broadcastTarget(options.interfaceName);
    if (!choice.target) {
        printError(choice.refusal);
        return exitRefused;
    }
    const wifi_enroll::BroadcastTarget& target = *choice.target;

    QString password;
    if (options.savedPassword) {
        std::optional<QString> saved =
            pc_network::systemSavedPasswordLookup()->passwordFor(options.ssid.toUtf8());
        if (!saved) {
            printError(QStringLiteral("this computer keeps no WPA/WPA2 password for \"%1\" that it "
                                      "hands over without asking; leave out --saved-password "
                                      "and type it")
                           .arg(options.ssid));
            return exitRefused;
        }
        password = std::move(*saved);
    } else {
        wifi_enroll_cli::PasswordInput input = readPassword();
        if (!input.password) {
            printError(input.refusal);
            return exitRefused;
        }
        password = std::move(*input.password);
    }
    std::optional<wifi_enroll::ProvisioningRequest> request;
    try {
        request = wifi_enroll::ProvisioningRequest::fromStrings(options.ssid, password);
    } catch (const std::invalid_argument& e) {
        printError(QString::fromUtf8(e.what()));
        return exitRefused;
    }

    // Debug at most: the verbose "blocks" line spells out the password in its lengths.
    if (options.verbose)
        wifi_enroll::libraryLogger().setThreshold(wifi_enroll::LogLevel::Debug);

    // After the password and the request's checks: a refused request moves nothing.
    RunBandMove bandMove;
    if (options.use24GHz) {
        bandMove.moveBeforeBroadcast();
        if (stopSignal) {
            bandMove.handBack();
            return exitForSignal(stopSignal);
        }
    }

    auto provisioner = wifi_enroll::Provisioner::espTouch();
    bool finished = false;
    auto finish = [&](int code) {
        if (finished)
            return;
        finished = true;
        provisioner->stop();
        QCoreApplication::exit(code);
    };

    wifi_enroll::setUnhandledErrorHandler([&](const std::exception& error) {
        printError(QStringLiteral("provisioning failed: ") + wifi_enroll::errorText(error));
        finish(exitFailed);
    });
    provisioner->listen([&](const wifi_enroll::ProvisioningResponse& response) {
        writeText(ConsoleStream::Output, response.toString() + u'\n');
        finish(exitAnswered);
    });
    provisioner->start(*request, target)
        .onFailed(QCoreApplication::instance(), [&](const std::exception& error) {
            printError(QStringLiteral("provisioning could not start: ")
                       + wifi_enroll::errorText(error));
            finish(exitFailed);
        });
    // A time-out that rounds to 0 ms waits, as no time-out does.
    if (const int timeoutMs = options.timeoutMs.value_or(0); timeoutMs > 0) {
        // A coarse timer may fire 5 % early or late: a quarter of a second on a 5 s time-out.
        QTimer::singleShot(
            timeoutMs, Qt::PreciseTimer, QCoreApplication::instance(), [&, timeoutMs] {
                printError(
                    QStringLiteral("no controller answered within %1 s").arg(timeoutMs / 1000.0));
                finish(exitFailed);
            });
    }
    // The signal is only noted in its handler; the event loop ends the run.
    QTimer signalWatch;
    if (bandMove.catching()) {
        QObject::connect(&signalWatch, &QTimer::timeout, [&] {
            if (stopSignal)
                finish(exitForSignal(stopSignal));
        });
        signalWatch.start(signalPoll);
    }
    const int code = QCoreApplication::exec();
    wifi_enroll::setUnhandledErrorHandler({});
    signalWatch.stop();
    bandMove.handBack();
    bandMove.restoreSignals();
    return code;
}
