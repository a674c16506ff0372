// `wifi-enroll scan`: a table of SSID, signal and security, or with --json the native
// scanner's answer text as it came.
#include "scan_command.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QString>

#include "console_text.h"
#include "tool_output.h"
#include "wifi_scan_desktop.h"
#include "wifi_scan_desktop_platform_interface.h"

namespace {

// The scan's continuation runs on this thread's event loop, so it must keep turning.
template <typename T>
void waitFor(const QFuture<T>& future)
{
    // The watcher reports from this thread's event queue. Connecting before setFuture() means no
    // finish can go unheard, and one that falls between the isFinished() check and exec() still
    // waits in the queue and ends the loop.
    QEventLoop loop;
    QFutureWatcher<T> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
}

// Two cases stay apart: a network without an SSID value shows "-", one whose SSID is present but
// empty shows "(hidden)".
QString ssidColumn(const wifi_scan_desktop::WifiInfo& network)
{
    if (!network.ssid)
        return QStringLiteral("-");
    if (network.ssid->isEmpty())
        return QStringLiteral("(hidden)");
    // Anyone nearby names their network: no escape sequence or line break reaches the terminal.
    return wifi_enroll::escapeForConsole(*network.ssid);
}

QString signalColumn(const wifi_scan_desktop::WifiInfo& network)
{
    return network.signalQuality ? QString::number(*network.signalQuality) : QStringLiteral("-");
}

// The securityEnabled flag decides first: without it the result is "open", whatever algorithms are
// set. With it, a missing authentication name becomes "secured", so a cipher "CCMP" alone gives
// "secured CCMP".
QString securityColumn(const wifi_scan_desktop::WifiInfo& network)
{
    if (!network.securityEnabled)
        return QStringLiteral("open");
    QString text = network.authAlgorithm.value_or(QStringLiteral("secured"));
    if (network.defaultCipherAlgorithm)
        text += u' ' + *network.defaultCipherAlgorithm;
    return text;
}

QString table(const QList<wifi_scan_desktop::WifiInfo>& networks)
{
    // The headings are an ordinary first row, so they count towards the column width and are
    // printed even when there are no networks.
    QList<QStringList> rows{
        {QStringLiteral("SSID"), QStringLiteral("SIGNAL"), QStringLiteral("SECURITY")}};
    for (const auto& network : networks)
        rows.append({ssidColumn(network), signalColumn(network), securityColumn(network)});
    qsizetype ssidWidth = 0;
    for (const QStringList& row : rows)
        ssidWidth = std::max(ssidWidth, row[0].size());
    QString text;
    for (const QStringList& row : rows) {
        // Two spaces follow the widest SSID cell: a longest name of 12 characters gives a column
        // of 14, and the heading alone gives 6. leftJustified() pads but doesn't cut, so a longer
        // cell keeps its full text.
        text += row[0].leftJustified(ssidWidth + 2) + row[1].leftJustified(8) + row[2] + u'\n';
    }
    if (networks.isEmpty())
        text += QStringLiteral("(no networks)\n");
    return text;
}

int scan(bool json)
{
    try {
        if (json) {
            const auto answer =
                wifi_scan_desktop::WifiScanDesktopPlatform::instance().getAvailableNetworks();
            waitFor(answer);
            // result() rethrows an exception stored in the future, so a failed scan reaches the
            // handlers below from here, not from waitFor().
            const std::optional<QString> text = answer.result();
            if (!text) {
                writeText(
                    ConsoleStream::Error,
                    QStringLiteral("wifi-enroll scan: the scanner answered without a value\n"));
                return 1;
            }
            writeText(ConsoleStream::Output, *text + u'\n');
            return 0;
        }
        const auto networks = wifi_scan_desktop::WifiScanDesktop().getAvailableNetworks();
        waitFor(networks);
        // Here an answer without a value counts as an empty list and exits with 0, whereas the
        // JSON branch reports it and exits with 1.
        writeText(ConsoleStream::Output,
                  table(networks.result().value_or(QList<wifi_scan_desktop::WifiInfo>())));
        return 0;
    } catch (const wifi_scan_desktop::ScanException& error) {
        writeText(ConsoleStream::Error, QStringLiteral("wifi-enroll scan: %1\n")
                                            .arg(wifi_enroll::escapeForConsole(error.message())));
        return 1;
    } catch (const std::exception& error) {
        writeText(ConsoleStream::Error,
                  QStringLiteral("wifi-enroll scan: %1\n")
                      .arg(wifi_enroll::escapeForConsole(QString::fromUtf8(error.what()))));
        return 1;
    }
}

} // namespace

int runScan(const wifi_enroll_cli::ScanOptions& options)
{
    // The scan needs an event loop for its answer; a caller without an application gets one.
    std::unique_ptr<QCoreApplication> application;
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps references to argc and argv, so both must outlive it: static
        // storage does, while plain locals of this block would be gone before scan() runs.
        static int argc = 1;
        static char name[] = "wifi-enroll";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    return scan(options.json);
}
