// The platform services the screens use, registered once at start-up. Tests put fakes in
// their place through the same setters.
#pragma once

#include "clipboard.h"
#include "path_lookup.h"
#include "preference_store.h"
#include "process_launcher.h"
#include "provisioning_session.h"
#include "url_opener.h"
#include "window_activity.h"

#include "clock.h"
#include "controller_finder.h"
#include "controller_status.h"
#include "lan_route.h"
#include "network_actions.h"
#include "network_source.h"
#include "new_devices.h"
#include "saved_password.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace zel::services {

using PreferenceStoreProvider = std::function<QFuture<std::shared_ptr<PreferenceStore>>()>;

void setPathLookup(std::shared_ptr<PathLookup> lookup);
std::shared_ptr<PathLookup> pathLookup();

// Obtaining the store is asynchronous: a provider may have to load it first, or fail. The
// future carries every failure, a provider that throws included: this never throws.
void setPreferenceStoreProvider(PreferenceStoreProvider provider);
void setPreferenceStore(std::shared_ptr<PreferenceStore> store);
QFuture<std::shared_ptr<PreferenceStore>> preferences();

void setUrlOpener(std::shared_ptr<UrlOpener> opener);
std::shared_ptr<UrlOpener> urlOpener();

void setProcessLauncher(std::shared_ptr<ProcessLauncher> launcher);
std::shared_ptr<ProcessLauncher> processLauncher();

// Each provisioning attempt gets a session of its own (the library's ESP-Touch provisioner in
// the app).
void setProvisioningSessionFactory(ProvisioningSessionFactory factory);
std::unique_ptr<ProvisioningSession> makeProvisioningSession();

// Where the PC's own network is read from (in the app: NetworkManager and the kernel on Linux;
// the WLAN API and IP Helper on Windows).
void setNetworkSource(std::shared_ptr<pc_network::NetworkSource> source);
std::shared_ptr<pc_network::NetworkSource> networkSource();

// The clock that times the screens' waits (in the app a monotonic one).
void setClock(std::shared_ptr<const wifi_enroll::Clock> clock);
std::shared_ptr<const wifi_enroll::Clock> clock();

// The search for the controller by its hardware address.
using ControllerFinderFactory = std::function<std::unique_ptr<pc_network::ControllerFinder>()>;
void setControllerFinderFactory(ControllerFinderFactory factory);
std::unique_ptr<pc_network::ControllerFinder> makeControllerFinder();

// The search for hosts that joined the LAN since a setup began (the same sweep and budget).
using NewDeviceSearchFactory = std::function<std::unique_ptr<pc_network::NewDeviceSearch>()>;
void setNewDeviceSearchFactory(NewDeviceSearchFactory factory);
std::unique_ptr<pc_network::NewDeviceSearch> makeNewDeviceSearch();

// What the kernel says now about the way towards an address and about every adapter: read at
// the moment our datagrams are about to leave, never taken from an older snapshot.
using KernelViewLookup = std::function<pc_network::KernelView(std::uint32_t address)>;
void setKernelViewLookup(KernelViewLookup lookup);
pc_network::KernelView kernelViewTowards(std::uint32_t address);

// The check of the controller at its stored address (the home screen's status).
using ControllerCheckFactory = std::function<std::unique_ptr<pc_network::ControllerCheck>()>;
void setControllerCheckFactory(ControllerCheckFactory factory);
std::unique_ptr<pc_network::ControllerCheck> makeControllerCheck();

// The window's first frame and its activation (in the app fed by the window itself).
void setWindowActivity(std::shared_ptr<WindowActivity> activity);
std::shared_ptr<WindowActivity> windowActivity();

// Where "Copy support report" puts the report (the desktop's clipboard in the app).
void setClipboard(std::shared_ptr<Clipboard> clipboard);
std::shared_ptr<Clipboard> clipboard();

// The WiFi password this PC keeps for a network, asked when the password dialog opens for it.
void setSavedPasswordLookup(std::shared_ptr<pc_network::SavedPasswordLookup> lookup);
std::shared_ptr<pc_network::SavedPasswordLookup> savedPasswordLookup();

// What may change this PC's network for a setup (the 2.4 GHz move). Unlike the others, this one
// may be absent: no platform part (or a test that needs none) means nothing is offered.
void setNetworkActions(std::shared_ptr<pc_network::NetworkActions> actions);
std::shared_ptr<pc_network::NetworkActions> networkActions();

// Every other getter throws, naming the service, when nothing is registered: a test that forgot
// one fails instead of reaching the real system.
// Drops every registered service (tests start from a clean slate).
void clear();

struct Registration
{
    QString serviceName;
    std::function<void()> run;
};

// The app's own services: path lookup, preference store, URL opener, in that order.
QList<Registration> defaultRegistrations();

// The process launcher, registered after the default three.
Registration processLauncherRegistration();

// The system's own network, clock, search and provisioning, registered after the others.
QList<Registration> systemRegistrations();

// Everything the app registers at start-up, in order.
QList<Registration> allRegistrations();

// Runs each registration in a guard of its own: a failure prints one line and the next
// registration still runs, so the window opens whatever happens here.
void registerAll(const QList<Registration>& registrations);

} // namespace zel::services
