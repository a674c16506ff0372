// The provision command of wifi-enroll, for field technicians and for end-to-end tests.
#include "provision_command.h"

#include "broadcast_route.h"
#include "broadcast_target.h"
#include "exceptions.h"
#include "logger.h"
#include "network_source.h"
#include "password_input.h"
#include "password_reader.h"
#include "provisioner.h"
#include "provisioning_request.h"
#include "route_lookup.h"
#include "saved_password.h"
#include "tool_output.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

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
    const int code = QCoreApplication::exec();
    wifi_enroll::setUnhandledErrorHandler({});
    return code;
}
