// The registry of platform services and the start-up registration.
#include "services.h"

#include "console_text.h"
#include "diagnostics.h"
#include "route_lookup.h"

#include <QDir>
#include <QtGlobal>

#include <chrono>
#include <stdexcept>

namespace zel::services {

namespace {

struct Registry
{
    std::shared_ptr<PathLookup> pathLookup;
    PreferenceStoreProvider preferenceStoreProvider;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<ProcessLauncher> processLauncher;
    ProvisioningSessionFactory provisioningSessionFactory;
    std::shared_ptr<pc_network::NetworkSource> networkSource;
    std::shared_ptr<const wifi_enroll::Clock> clock;
    ControllerFinderFactory controllerFinderFactory;
    KernelViewLookup kernelViewLookup;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void setPathLookup(std::shared_ptr<PathLookup> lookup)
{
    registry().pathLookup = std::move(lookup);
}

std::shared_ptr<PathLookup> pathLookup()
{
    if (!registry().pathLookup)
        throw std::runtime_error("The path lookup service is not registered");
    return registry().pathLookup;
}

void setPreferenceStoreProvider(PreferenceStoreProvider provider)
{
    registry().preferenceStoreProvider = std::move(provider);
}

void setPreferenceStore(std::shared_ptr<PreferenceStore> store)
{
    setPreferenceStoreProvider([store] { return QtFuture::makeReadyFuture(store); });
}

QFuture<std::shared_ptr<PreferenceStore>> preferences()
{
    if (!registry().preferenceStoreProvider) {
        return QtFuture::makeExceptionalFuture<std::shared_ptr<PreferenceStore>>(
            std::make_exception_ptr(std::runtime_error("The preference store is not registered")));
    }
    return registry().preferenceStoreProvider();
}

void setUrlOpener(std::shared_ptr<UrlOpener> opener)
{
    registry().urlOpener = std::move(opener);
}

std::shared_ptr<UrlOpener> urlOpener()
{
    if (!registry().urlOpener)
        throw std::runtime_error("The URL opener is not registered");
    return registry().urlOpener;
}

void setProcessLauncher(std::shared_ptr<ProcessLauncher> launcher)
{
    registry().processLauncher = std::move(launcher);
}

std::shared_ptr<ProcessLauncher> processLauncher()
{
    if (!registry().processLauncher)
        throw std::runtime_error("The process launcher is not registered");
    return registry().processLauncher;
}

void setProvisioningSessionFactory(ProvisioningSessionFactory factory)
{
    registry().provisioningSessionFactory = std::move(factory);
}

std::unique_ptr<ProvisioningSession> makeProvisioningSession()
{
    if (registry().provisioningSessionFactory)
        return registry().provisioningSessionFactory();
    return espTouchSession();
}

void setNetworkSource(std::shared_ptr<pc_network::NetworkSource> source)
{
    registry().networkSource = std::move(source);
}

std::shared_ptr<pc_network::NetworkSource> networkSource()
{
    if (!registry().networkSource)
        registry().networkSource = pc_network::systemNetworkSource();
    return registry().networkSource;
}

void setClock(std::shared_ptr<const wifi_enroll::Clock> clock)
{
    registry().clock = std::move(clock);
}

namespace {

// The screens time waits, never dates: a monotonic clock, so that the system's time being set
// (an NTP step, a change of time zone rules) neither ends a wait early nor stretches it.
class SteadyClock final : public wifi_enroll::Clock
{
public:
    std::int64_t nowMicroseconds() const override
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace

std::shared_ptr<const wifi_enroll::Clock> clock()
{
    if (!registry().clock) {
        static const auto steady = std::make_shared<const SteadyClock>();
        return steady;
    }
    return registry().clock;
}

void setControllerFinderFactory(ControllerFinderFactory factory)
{
    registry().controllerFinderFactory = std::move(factory);
}

std::unique_ptr<pc_network::ControllerFinder> makeControllerFinder()
{
    if (registry().controllerFinderFactory)
        return registry().controllerFinderFactory();
    return std::make_unique<pc_network::ControllerFinder>();
}

void setKernelViewLookup(KernelViewLookup lookup)
{
    registry().kernelViewLookup = std::move(lookup);
}

pc_network::KernelView kernelViewTowards(std::uint32_t address)
{
    if (registry().kernelViewLookup)
        return registry().kernelViewLookup(address);
    return pc_network::kernelViewTowards(address);
}

void clear()
{
    registry() = Registry{};
}

QList<Registration> defaultRegistrations()
{
    return {
        {QStringLiteral("path lookup"),
         [] { setPathLookup(std::make_shared<StandardPathLookup>()); }},
        {QStringLiteral("preference store"),
         [] {
             const QString dir = pathLookup()->applicationSupportDirectory();
             setPreferenceStore(std::make_shared<SettingsPreferenceStore>(
                 QDir(dir).filePath(QStringLiteral("preferences.ini"))));
         }},
        {QStringLiteral("URL opener"), [] { setUrlOpener(std::make_shared<DesktopUrlOpener>()); }},
    };
}

Registration processLauncherRegistration()
{
    return {QStringLiteral("process launcher"),
            [] { setProcessLauncher(std::make_shared<SystemProcessLauncher>()); }};
}

void registerAll(const QList<Registration>& registrations)
{
    for (const Registration& registration : registrations) {
        QString failure;
        try {
            registration.run();
            continue;
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        // Fixed text, matched by readers of the console and by tests: do not reword.
        const QString line =
            QStringLiteral("Could not register the %1 service: %2. The application "
                           "may not function as expected.")
                .arg(registration.serviceName, wifi_enroll::escapeForConsole(failure));
        emitDiagnostic(Diagnostic::StartupFailure, line);
    }
}

} // namespace zel::services
