// The registry of platform services and the start-up registration.
#include "services.h"

#include "console_text.h"
#include "diagnostics.h"
#include "route_lookup.h"

#include <QDir>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace zel::services {

namespace {

// Keeps one slot per platform service in a single process-wide registry, filled through setters
// and read through getters or factory functions. At start-up registerAll() runs a list of
// registrations in order, and each one calls a setter, so the order matters where one registration
// reads what an earlier one stored. Shared services are handed out as shared pointers to one
// object, while the factory slots are called anew for each request. The network source and the
// network actions are registered as thin wrappers that make the real service on first use, so a
// failure to make it shows up as an empty answer or an error result rather than as a registration
// failure.
struct Registry
{
    std::shared_ptr<PathLookup> pathLookup;
    // Holds the way to obtain the store, not the store itself, so each preferences() call runs it
    // again.
    PreferenceStoreProvider preferenceStoreProvider;
    std::shared_ptr<UrlOpener> urlOpener;
    std::shared_ptr<ProcessLauncher> processLauncher;
    ProvisioningSessionFactory provisioningSessionFactory;
    std::shared_ptr<pc_network::NetworkSource> networkSource;
    std::shared_ptr<const wifi_enroll::Clock> clock;
    ControllerFinderFactory controllerFinderFactory;
    NewDeviceSearchFactory newDeviceSearchFactory;
    KernelViewLookup kernelViewLookup;
    std::shared_ptr<pc_network::SavedPasswordLookup> savedPasswordLookup;
    std::shared_ptr<Clipboard> clipboard;
    ControllerCheckFactory controllerCheckFactory;
    std::shared_ptr<WindowActivity> windowActivity;
    std::shared_ptr<pc_network::NetworkActions> networkActions;
};

// The static is built on the first call, and the language makes that step thread-safe. The slots
// have no lock of their own, so setting one while another thread reads it is a data race: register
// before worker threads ask for services.
Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

// Storing a null pointer is the same as registering nothing, because the getter tests the pointer
// and then throws. The other shared-pointer setters whose getters throw behave alike.
void setPathLookup(std::shared_ptr<PathLookup> lookup)
{
    registry().pathLookup = std::move(lookup);
}

// Returns a copy of the shared pointer, so a caller that keeps it holds the service alive even
// after the slot is replaced or cleared; it then goes on using the old object.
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

// Wraps a ready store in a provider whose lambda shares ownership of it, so every preferences()
// call gets its own finished future with the same store. A null store still makes a non-empty
// provider: preferences() then succeeds with a null pointer instead of failing.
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
    // A provider that throws instead of returning a failed future fails the future all the same.
    try {
        return registry().preferenceStoreProvider();
    } catch (...) {
        // The exception being handled can only be picked up inside the handler; it keeps its type,
        // so the reader of the future gets what the provider threw.
        return QtFuture::makeExceptionalFuture<std::shared_ptr<PreferenceStore>>(
            std::current_exception());
    }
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

// Calls the factory each time, so sessions share nothing through the registry and the caller owns
// the one it gets. An exception from the factory passes straight to the caller.
std::unique_ptr<ProvisioningSession> makeProvisioningSession()
{
    if (!registry().provisioningSessionFactory)
        throw std::runtime_error("The provisioning session service is not registered");
    return registry().provisioningSessionFactory();
}

void setNetworkSource(std::shared_ptr<pc_network::NetworkSource> source)
{
    registry().networkSource = std::move(source);
}

std::shared_ptr<pc_network::NetworkSource> networkSource()
{
    if (!registry().networkSource)
        throw std::runtime_error("The network source service is not registered");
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
        // The steady clock's epoch is unspecified, so only the difference of two readings means
        // anything. The cast drops the fraction: 1,999 nanoseconds become 1 microsecond.
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// A system service made on its first use: making the network source or the network actions
// connects to the system bus (on Linux), a blocking handshake that has no place on the way to
// the window's first frame. They are used from worker threads, hence the once-flag. A service
// whose making throws is absent and the next use tries again; one the platform does not have
// (none made) stays absent.
template <typename Service>
class MadeOnFirstUse
{
public:
    explicit MadeOnFirstUse(std::function<std::shared_ptr<Service>()> make)
        : m_make(std::move(make))
    {}
    // Returns a pointer that this object owns, valid only as long as the object lives, or null
    // when there is no service. Threads that arrive during the making wait for it in call_once.
    // Errors from using the service are not caught here, only those from making it.
    Service* get()
    {
        try {
            // When the maker throws, call_once leaves the flag unset, so a later get() runs it
            // again. When it returns null the flag is set all the same, and every later get()
            // returns null without another try.
            std::call_once(m_made, [this] { m_service = m_make(); });
        } catch (...) {
            return nullptr;
        }
        return m_service.get();
    }

private:
    std::function<std::shared_ptr<Service>()> m_make;
    // A once-flag can be neither copied nor moved, and so neither can this class or the wrappers
    // that hold it; they are built in place.
    std::once_flag m_made;
    std::shared_ptr<Service> m_service;
};

class DeferredNetworkSource final : public pc_network::NetworkSource
{
public:
    pc_network::NetworkSnapshot read() override
    {
        // Unknown, as any read that fails.
        pc_network::NetworkSource* source = m_source.get();
        return source ? source->read() : pc_network::NetworkSnapshot{};
    }

private:
    // The lambda runs at the first read(), not when the wrapper is built, which keeps registration
    // free of the blocking connection.
    MadeOnFirstUse<pc_network::NetworkSource> m_source{[] {
        return std::shared_ptr<pc_network::NetworkSource>(pc_network::systemNetworkSource());
    }};
};

// Where the platform has no actions, no connection is ever read, so nothing is offered.
class DeferredNetworkActions final : public pc_network::NetworkActions
{
public:
    // An empty answer covers both a platform without actions and a making that failed; callers
    // cannot tell them apart.
    std::optional<pc_network::WifiConnection> wifiConnection() override
    {
        pc_network::NetworkActions* actions = m_actions.get();
        return actions ? actions->wifiConnection() : std::nullopt;
    }
    pc_network::ActionResult moveTo(const pc_network::WifiConnection& connection,
                                    const pc_network::HeardAccessPoint& accessPoint) override
    {
        pc_network::NetworkActions* actions = m_actions.get();
        return actions ? actions->moveTo(connection, accessPoint) : unavailable();
    }
    pc_network::ActionResult handBack(const pc_network::HandBack& handBack) override
    {
        pc_network::NetworkActions* actions = m_actions.get();
        return actions ? actions->handBack(handBack) : unavailable();
    }
    std::optional<pc_network::WifiScan> scanWifi() override
    {
        pc_network::NetworkActions* actions = m_actions.get();
        return actions ? actions->scanWifi() : std::nullopt;
    }
    pc_network::JoinResult joinOpen(const QString& device, const QByteArray& ssid,
                                    const pc_network::HeardAccessPoint& accessPoint) override
    {
        // JoinResult is a type of its own, so the shared error text is taken out of unavailable()
        // and paired with an empty second member.
        pc_network::NetworkActions* actions = m_actions.get();
        return actions ? actions->joinOpen(device, ssid, accessPoint)
                       : pc_network::JoinResult{unavailable().error, {}};
    }
    pc_network::ActionResult leave(const pc_network::TemporaryJoin& join) override
    {
        pc_network::NetworkActions* actions = m_actions.get();
        return actions ? actions->leave(join) : unavailable();
    }

private:
    // The one refusal that the changing calls give when no service could be made. It is a result
    // with a filled error text, not an exception, so callers handle it like a change that failed.
    static pc_network::ActionResult unavailable()
    {
        return {QStringLiteral("this PC's network cannot be changed from here")};
    }
    MadeOnFirstUse<pc_network::NetworkActions> m_actions{&pc_network::systemNetworkActions};
};

} // namespace

std::shared_ptr<const wifi_enroll::Clock> clock()
{
    if (!registry().clock)
        throw std::runtime_error("The clock service is not registered");
    return registry().clock;
}

void setControllerFinderFactory(ControllerFinderFactory factory)
{
    registry().controllerFinderFactory = std::move(factory);
}

std::unique_ptr<pc_network::ControllerFinder> makeControllerFinder()
{
    if (!registry().controllerFinderFactory)
        throw std::runtime_error("The controller finder service is not registered");
    return registry().controllerFinderFactory();
}

void setNewDeviceSearchFactory(NewDeviceSearchFactory factory)
{
    registry().newDeviceSearchFactory = std::move(factory);
}

std::unique_ptr<pc_network::NewDeviceSearch> makeNewDeviceSearch()
{
    if (!registry().newDeviceSearchFactory)
        throw std::runtime_error("The new device search service is not registered");
    return registry().newDeviceSearchFactory();
}

void setKernelViewLookup(KernelViewLookup lookup)
{
    registry().kernelViewLookup = std::move(lookup);
}

// Asks the lookup on each call and keeps no answer. The app registers the pc_network function of
// the same name; its namespace must stay written out there, since the bare name would mean this
// function, which would then call itself without end.
pc_network::KernelView kernelViewTowards(std::uint32_t address)
{
    if (!registry().kernelViewLookup)
        throw std::runtime_error("The kernel view service is not registered");
    return registry().kernelViewLookup(address);
}

void setControllerCheckFactory(ControllerCheckFactory factory)
{
    registry().controllerCheckFactory = std::move(factory);
}

std::unique_ptr<pc_network::ControllerCheck> makeControllerCheck()
{
    if (!registry().controllerCheckFactory)
        throw std::runtime_error("The controller check service is not registered");
    return registry().controllerCheckFactory();
}

void setWindowActivity(std::shared_ptr<WindowActivity> activity)
{
    registry().windowActivity = std::move(activity);
}

std::shared_ptr<WindowActivity> windowActivity()
{
    if (!registry().windowActivity)
        throw std::runtime_error("The window activity service is not registered");
    return registry().windowActivity;
}

void setClipboard(std::shared_ptr<Clipboard> clipboard)
{
    registry().clipboard = std::move(clipboard);
}

std::shared_ptr<Clipboard> clipboard()
{
    if (!registry().clipboard)
        throw std::runtime_error("The clipboard is not registered");
    return registry().clipboard;
}

void setSavedPasswordLookup(std::shared_ptr<pc_network::SavedPasswordLookup> lookup)
{
    registry().savedPasswordLookup = std::move(lookup);
}

// Throws also when the platform's lookup was registered as null. readSavedPassword() catches that
// and answers with no password. It calls this on its caller's thread and hands the pointer to the
// worker task, so clearing the registry meanwhile does not destroy the lookup in use.
std::shared_ptr<pc_network::SavedPasswordLookup> savedPasswordLookup()
{
    if (!registry().savedPasswordLookup)
        throw std::runtime_error("The saved password lookup is not registered");
    return registry().savedPasswordLookup;
}

void setNetworkActions(std::shared_ptr<pc_network::NetworkActions> actions)
{
    registry().networkActions = std::move(actions);
}

// Returns null instead of throwing when nothing is registered, so callers must test it. After the
// app's own registration the pointer is the deferred wrapper and not null, even where the platform
// has no actions; then wifiConnection() being empty is the sign.
std::shared_ptr<pc_network::NetworkActions> networkActions()
{
    return registry().networkActions;
}

void clear()
{
    // Assigning a fresh value empties all slots at once, including ones added later, and keeps
    // references from registry() valid. Only the registry's share is dropped: a service held
    // elsewhere lives on.
    registry() = Registry{};
}

// Only builds the list; nothing is registered until registerAll() runs the entries.
QList<Registration> defaultRegistrations()
{
    return {
        {QStringLiteral("path lookup"),
         [] { setPathLookup(std::make_shared<StandardPathLookup>()); }},
        {QStringLiteral("preference store"),
         [] {
             // Needs the path lookup registered before it. If that failed, pathLookup() throws
             // here, so one cause prints two lines, the second saying that the path lookup service
             // is not registered.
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

// The network source and actions entries store wrappers and connect to nothing. The saved password
// entry, in contrast, makes its lookup while it runs, so an exception from that making is reported
// by registerAll().
QList<Registration> systemRegistrations()
{
    return {
        {QStringLiteral("provisioning session"),
         [] { setProvisioningSessionFactory(&espTouchSession); }},
        {QStringLiteral("network source"),
         [] { setNetworkSource(std::make_shared<DeferredNetworkSource>()); }},
        {QStringLiteral("clock"), [] { setClock(std::make_shared<const SteadyClock>()); }},
        {QStringLiteral("controller finder"),
         [] {
             setControllerFinderFactory(
                 [] { return std::make_unique<pc_network::ControllerFinder>(); });
         }},
        {QStringLiteral("new device search"),
         [] {
             setNewDeviceSearchFactory(
                 [] { return std::make_unique<pc_network::NewDeviceSearch>(); });
         }},
        {QStringLiteral("kernel view"),
         [] { setKernelViewLookup(&pc_network::kernelViewTowards); }},
        {QStringLiteral("saved password lookup"),
         [] { setSavedPasswordLookup(pc_network::systemSavedPasswordLookup()); }},
        {QStringLiteral("clipboard"), [] { setClipboard(std::make_shared<SystemClipboard>()); }},
        {QStringLiteral("controller check"),
         [] {
             // The services are gathered inside the factory, once per check, so nothing is shared
             // between checks here and an error in gathering them reaches the caller of
             // makeControllerCheck(), not the start-up report.
             setControllerCheckFactory([] {
                 return std::make_unique<pc_network::ControllerCheck>(
                     pc_network::ControllerCheck::systemServices());
             });
         }},
        {QStringLiteral("window activity"),
         [] { setWindowActivity(std::make_shared<WindowActivity>()); }},
        {QStringLiteral("network actions"),
         [] { setNetworkActions(std::make_shared<DeferredNetworkActions>()); }},
    };
}

QList<Registration> allRegistrations()
{
    QList<Registration> registrations = defaultRegistrations();
    // The first operator appends one entry and the second a whole list, which puts the process
    // launcher fourth, after the three defaults.
    registrations << processLauncherRegistration() << systemRegistrations();
    return registrations;
}

// Nothing thrown by a registration escapes, whatever its type; the failed slot stays as it was and
// its getter reports the gap on use. Both texts go into the message in a single arg() call, so a
// failure text that itself contains "%1" is not filled in a second time.
void registerAll(const QList<Registration>& registrations)
{
    for (const Registration& registration : registrations) {
        QString failure;
        try {
            registration.run();
            // Success skips the report below, which is reached only from the two handlers.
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
