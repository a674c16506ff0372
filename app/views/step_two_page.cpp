// Network selection: the scan and the rows with their password dialogs.
#include "step_two_page.h"

#include "display_text.h"

#include "console_text.h"
#include "findings.h"
#include "platform/diagnostics.h"
#include "platform/network_check.h"
#include "platform/saved_password_read.h"
#include "platform/services.h"
#include "platform/unhandled_errors.h"
#include "provisioning_request.h"
#include "scan_exceptions.h"

#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <stdexcept>

namespace zel {

QList<WifiInfo> distinctNetworksByQuality(const QList<WifiInfo>& scanned)
{
    QList<WifiInfo> distinct;
    QSet<QString> seen;
    for (const WifiInfo& network : scanned) {
        if (network.ssid && seen.contains(*network.ssid))
            continue;
        distinct.append(network);
        if (!network.ssid)
            throw std::runtime_error("A network without SSID was found");
        seen.insert(*network.ssid);
    }
    std::stable_sort(distinct.begin(), distinct.end(), [](const WifiInfo& a, const WifiInfo& b) {
        if (!a.signalQuality || !b.signalQuality)
            throw std::runtime_error("A network without signal quality was found");
        return *b.signalQuality < *a.signalQuality;
    });
    return distinct;
}

RowSecurity rowSecurity(const WifiInfo& network)
{
    if (network.securityEnabled)
        return RowSecurity::secured;
    // "SecurityEnabled" is a flag, false also when the scanner left it out: only a scan that
    // named the algorithm has told us that the network is open.
    return network.authAlgorithm ? RowSecurity::open : RowSecurity::unknown;
}

QString securityDescription(RowSecurity security)
{
    switch (security) {
    case RowSecurity::secured: return QStringLiteral("Secured network");
    case RowSecurity::open: return QStringLiteral("Open network");
    case RowSecurity::unknown: break;
    }
    return {};
}

int signalBars(std::optional<std::int64_t> quality)
{
    if (!quality)
        return 0;
    if (*quality >= 75)
        return 4;
    if (*quality >= 50)
        return 3;
    if (*quality >= 25)
        return 2;
    // Whatever the radio still hears is one bar: an empty icon would read as "no network".
    return 1;
}

QString signalDescription(int bars)
{
    switch (bars) {
    case 4: return QStringLiteral("Excellent signal");
    case 3: return QStringLiteral("Good signal");
    case 2: return QStringLiteral("Fair signal");
    case 1: return QStringLiteral("Weak signal");
    default: return {};
    }
}

QString scanFailureSentence(const QString& reason)
{
    // The reason is often a sentence of its own ("... and scan again."): one full stop only.
    QString said = reason.trimmed();
    while (said.endsWith(QLatin1Char('.')))
        said.chop(1);
    if (said.isEmpty())
        said = QStringLiteral("Unknown error");
    return QStringLiteral("The WiFi networks could not be listed: %1. Go back and press Next to "
                          "try again.")
        .arg(said);
}

QString unlistedConnectedNetwork(const pc_network::NetworkSnapshot& snapshot,
                                 const QList<WifiInfo>& networks)
{
    if (!snapshot.wifi || !snapshot.wifi->connected || snapshot.wifi->ssid.isEmpty())
        return {};
    // Compared as the bytes the radio carries: the scan's names are their UTF-8 decoding.
    for (const WifiInfo& network : networks) {
        if (network.ssid && network.ssid->toUtf8() == snapshot.wifi->ssid)
            return {};
    }
    // A name that is not UTF-8 cannot be typed back byte for byte: a field holding its
    // replacement characters would send the controller after another network.
    const QString name = QString::fromUtf8(snapshot.wifi->ssid);
    return name.toUtf8() == snapshot.wifi->ssid ? name : QString();
}

StepTwoPageState::StepTwoPageState(QObject* parent) : QObject(parent)
{
    // Only a help: without it the list works as before, so a missing service only costs the
    // offer (and nothing is thrown into the screen's construction).
    guarded([this] {
        if (auto actions = services::networkActions()) {
            m_bandMove = std::make_unique<pc_network::BandMove>(pc_network::BandMove::Services{
                std::move(actions), services::networkSource(),
                // On a worker thread; also in the support report's lines.
                [](const QString& sentence) {
                    printLine(wifi_enroll::escapeForConsole(sentence));
                }});
            connect(m_bandMove.get(), &pc_network::BandMove::changed, this, [this] {
                emit networkCheckChanged();
                // The broadcast's checks and the wait's advice need the PC as it is now.
                if (m_bandMove->state() == pc_network::BandMove::State::moved)
                    checkNetwork();
            });
        }
    });
    connect(&m_provisioning, &ProvisioningFlow::dialogsChanged, this,
            &StepTwoPageState::onDialogsChanged);
    getAvailableNetworks();
    checkNetwork();
}

// Only a help: the list and its dialogs work the same while it is read or when it cannot be.
void StepTwoPageState::checkNetwork()
{
    readNetworkSnapshot().then(
        longLivedContext(),
        whileAlive<const pc_network::NetworkSnapshot&>(
            this, [](StepTwoPageState& state, const pc_network::NetworkSnapshot& snapshot) {
                state.m_snapshot = snapshot;
                state.m_provisioning.setNetworkSnapshot(snapshot);
                if (state.m_bandMove)
                    state.m_bandMove->check(snapshot);
                emit state.networkCheckChanged();
            }));
}

QStringList StepTwoPageState::noticeSentences() const
{
    using pc_network::BandMove;
    const BandMove::State move = m_bandMove ? m_bandMove->state() : BandMove::State::none;
    QStringList lines;
    // In place of the 5 GHz finding, whether the snapshot read after the move has come yet or not.
    if (move == BandMove::State::moved)
        lines << m_bandMove->sentence();
    for (const pc_network::Finding& finding : pc_network::noticeFindings(m_snapshot)) {
        QString line = finding.sentence + QLatin1Char(' ') + finding.action;
        const bool band = finding.kind == pc_network::FindingKind::band5GHz
                          || finding.kind == pc_network::FindingKind::band6GHz;
        if (band && move == BandMove::State::moved)
            continue;
        if (band && (move == BandMove::State::refused || move == BandMove::State::notMoved))
            line += QLatin1Char(' ') + m_bandMove->sentence();
        lines << line;
    }
    return lines;
}

QStringList StepTwoPageState::notices() const
{
    QStringList lines;
    for (const QString& line : noticeSentences())
        lines << displayLine(line);
    return lines;
}

QString StepTwoPageState::noticeText() const
{
    return noticeSentences().join(QLatin1Char('\n'));
}

bool StepTwoPageState::bandMoveOffered() const
{
    return m_bandMove && m_bandMove->state() == pc_network::BandMove::State::offered;
}

bool StepTwoPageState::bandMoveWorking() const
{
    return m_bandMove && m_bandMove->state() == pc_network::BandMove::State::moving;
}

void StepTwoPageState::useTwoPointFourGHz()
{
    if (m_bandMove)
        m_bandMove->move();
}

// A setup ends when its waiting dialog closes, by an answer, Stop or a click outside: the PC
// goes back to its own choice of access point then.
void StepTwoPageState::onDialogsChanged()
{
    const bool waiting = m_provisioning.waitingDialogOpen();
    const bool handBack = m_waiting && !waiting && m_bandMove
                          && m_bandMove->state() != pc_network::BandMove::State::none;
    m_waiting = waiting;
    if (!handBack)
        return;
    m_bandMove->handBack();
    // The notice and the next attempt's checks follow the PC wherever the system puts it now.
    checkNetwork();
}

bool StepTwoPageState::reportedOpen(const QString& ssid) const
{
    for (const WifiInfo& network : m_networks) {
        if (network.ssid == ssid)
            return !network.securityEnabled && network.authAlgorithm.has_value();
    }
    return false;
}

QString StepTwoPageState::scanFailure() const
{
    if (m_scanning || m_scanFailureReason.isEmpty())
        return {};
    return scanFailureSentence(m_scanFailureReason);
}

QString StepTwoPageState::scanFailureDisplay() const
{
    const QString sentence = scanFailure();
    return sentence.isEmpty() ? sentence : displayLine(sentence);
}

QString StepTwoPageState::otherNetworkName() const
{
    return unlistedConnectedNetwork(m_snapshot, m_networks);
}

QVariantList StepTwoPageState::rows() const
{
    QVariantList rows;
    for (const WifiInfo& network : m_networks) {
        const QString ssid = network.ssid.value_or(QString());
        const bool hidden = ssid.isEmpty();
        const RowSecurity security = rowSecurity(network);
        const int bars = signalBars(network.signalQuality);
        // Our words for a network that does not say its name; the name itself stays exact.
        const QString name = hidden ? QStringLiteral("Hidden network") : ssid;
        QStringList description;
        for (const QString& part : {securityDescription(security), signalDescription(bars)}) {
            if (!part.isEmpty())
                description << part;
        }
        rows << QVariantMap{
            {QStringLiteral("kind"), hidden ? QStringLiteral("hidden") : QStringLiteral("network")},
            {QStringLiteral("ssid"), ssid},
            {QStringLiteral("title"), hidden ? name : displayLine(ssid)},
            {QStringLiteral("name"), name},
            {QStringLiteral("security"), security == RowSecurity::secured
                                             ? QStringLiteral("secured")
                                         : security == RowSecurity::open ? QStringLiteral("open")
                                                                         : QString()},
            {QStringLiteral("securityText"), securityDescription(security)},
            {QStringLiteral("bars"), bars},
            {QStringLiteral("signalText"), signalDescription(bars)},
            {QStringLiteral("description"), description.join(QStringLiteral(", "))},
        };
    }
    if (!m_scanning) {
        // Also after a failed scan: a network can still be named by hand.
        const QString other = QStringLiteral("Other network\u2026");
        rows << QVariantMap{
            {QStringLiteral("kind"), QStringLiteral("other")},
            {QStringLiteral("ssid"), QString()},
            {QStringLiteral("title"), other},
            {QStringLiteral("name"), other},
            {QStringLiteral("security"), QString()},
            {QStringLiteral("securityText"), QString()},
            {QStringLiteral("bars"), 0},
            {QStringLiteral("signalText"), QString()},
            {QStringLiteral("description"), QString()},
        };
    }
    return rows;
}

void StepTwoPageState::finishScan(const QString& failureReason)
{
    m_scanning = false;
    m_scanFailureReason = failureReason;
    emit scanStateChanged();
    emit rowsChanged();
}

QStringList StepTwoPageState::ssids() const
{
    QStringList names;
    for (const WifiInfo& network : m_networks)
        names << network.ssid.value_or(QString());
    return names;
}

void StepTwoPageState::getAvailableNetworks()
{
    // The console line is printed even when the screen is gone; the screen says it only while
    // it is still there.
    const auto reportFailure = [self = QPointer<StepTwoPageState>(this)](const QString& printed,
                                                                         const QString& reason) {
        // Fixed text, matched by readers of the console and by tests: do not reword.
        printLine(QStringLiteral("Error fetching networks: ")
                  + wifi_enroll::escapeForConsole(printed));
        if (self)
            self->finishScan(reason);
    };
    // The screen may be gone when the answer comes.
    m_wifiScanDesktop.getAvailableNetworks()
        .then(longLivedContext(),
              whileAlive<const std::optional<QList<WifiInfo>>&>(
                  this,
                  [](StepTwoPageState& state, const std::optional<QList<WifiInfo>>& scanned) {
                      if (scanned) {
                          state.m_networks = distinctNetworksByQuality(*scanned);
                          emit state.networksChanged();
                      }
                      state.finishScan({});
                  }))
        .onFailed(longLivedContext(),
                  [reportFailure](const std::exception& error) {
                      // A scan failure's message is the system's own words; its printed form
                      // adds a code or a prefix that the user has no use for.
                      const auto* scanError =
                          dynamic_cast<const wifi_scan_desktop::ScanException*>(&error);
                      reportFailure(errorText(error),
                                    scanError ? scanError->message() : errorText(error));
                  })
        .onFailed(longLivedContext(), [reportFailure] {
            reportFailure(QStringLiteral("Unknown error"), QStringLiteral("Unknown error"));
        });
}

AccessPointTileState::AccessPointTileState(QObject* parent) : QObject(parent)
{
    // The typo guard compares what is typed with the saved password.
    connect(this, &AccessPointTileState::passwordChanged, this,
            &AccessPointTileState::typoWarningChanged);
    connect(this, &AccessPointTileState::savedPasswordChanged, this,
            &AccessPointTileState::typoWarningChanged);
}

AccessPointTileState::~AccessPointTileState()
{
    forgetSavedPassword();
}

void AccessPointTileState::setPage(StepTwoPageState* page)
{
    if (page == m_page)
        return;
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    m_page = page;
    if (m_page) {
        connect(m_page, &StepTwoPageState::networkCheckChanged, this,
                &AccessPointTileState::warningChanged);
        connect(m_page, &StepTwoPageState::networksChanged, this,
                &AccessPointTileState::openNetworkChanged);
    }
    emit pageChanged();
    emit warningChanged();
    emit openNetworkChanged();
}

QString AccessPointTileState::passwordDialogWarning() const
{
    if (!m_page)
        return {};
    return pc_network::otherNetworkWarning(m_page->networkSnapshot(), m_ssid.toUtf8())
        .value_or(QString());
}

void AccessPointTileState::setSsid(const QString& ssid)
{
    if (ssid == m_ssid)
        return;
    m_ssid = ssid;
    // A saved password belongs to the name it was asked for; a refusal to the text as it was.
    if (m_asksName) {
        ++m_lookupRound;
        forgetSavedPassword();
        setRefusal({});
    }
    emit ssidChanged();
    emit warningChanged();
    emit openNetworkChanged();
}

void AccessPointTileState::setAsksName(bool asksName)
{
    if (asksName == m_asksName)
        return;
    m_asksName = asksName;
    emit asksNameChanged();
    emit ssidChanged();
}

QString AccessPointTileState::title() const
{
    return displayLine(m_ssid);
}

QString AccessPointTileState::passwordDialogTitle() const
{
    // The typed name changes with every key: the title does not follow it.
    if (m_asksName)
        return QStringLiteral("Enter the network's name and password");
    // Fixed text, matched by tests: do not reword.
    return QStringLiteral("Enter password for ") + m_ssid;
}

QString AccessPointTileState::passwordDialogHeading() const
{
    if (m_asksName)
        return passwordDialogTitle();
    return QStringLiteral("Enter password for ") + isolated(m_ssid);
}

void AccessPointTileState::setPassword(const QString& password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit passwordChanged();
    // A refusal spoke of the text as it was.
    setRefusal({});
}

QString AccessPointTileState::showHideName() const
{
    return m_passwordShown ? QStringLiteral("Hide password") : QStringLiteral("Show password");
}

QString AccessPointTileState::openNetworkNote() const
{
    if (!m_page || !m_page->reportedOpen(m_ssid))
        return {};
    return QStringLiteral("The controller joins only networks with a password (8 to 64 "
                          "characters).");
}

QString AccessPointTileState::typoWarning() const
{
    if (!m_savedPassword || m_password.isEmpty() || m_password == *m_savedPassword)
        return {};
    return QStringLiteral("This is not the password this PC uses for %1.").arg(m_ssid);
}

QString AccessPointTileState::typoWarningDisplay() const
{
    if (typoWarning().isEmpty())
        return {};
    return QStringLiteral("This is not the password this PC uses for %1.").arg(isolated(m_ssid));
}

void AccessPointTileState::setRefusal(const QString& refusal)
{
    if (refusal == m_refusal)
        return;
    m_refusal = refusal;
    emit refusalChanged();
}

void AccessPointTileState::openPasswordDialog()
{
    if (m_asksName && !m_namePrefilled) {
        m_namePrefilled = true;
        if (m_ssid.isEmpty() && m_page)
            setSsid(m_page->otherNetworkName());
    }
    m_passwordDialogOpen = true;
    if (m_passwordShown) {
        m_passwordShown = false;
        emit passwordShownChanged();
    }
    setRefusal({});
    forgetSavedPassword();
    emit passwordDialogOpenChanged();

    // Asked only now, and only for this network. An answer that comes after the dialog has
    // closed (or opened again) is dropped.
    const quint64 round = ++m_lookupRound;
    if (m_ssid.isEmpty())
        return;
    readSavedPassword(m_ssid.toUtf8())
        .then(longLivedContext(),
              whileAlive<const std::optional<QString>&>(
                  this, [round](AccessPointTileState& tile, const std::optional<QString>& found) {
                      if (!found || found->isEmpty() || round != tile.m_lookupRound
                          || !tile.m_passwordDialogOpen)
                          return;
                      tile.m_heldSavedPassword = std::make_unique<HeldSecret>(*found);
                      tile.m_savedPassword = *found;
                      emit tile.savedPasswordChanged();
                  }));
}

void AccessPointTileState::closePasswordDialog()
{
    m_passwordDialogOpen = false;
    ++m_lookupRound;
    forgetSavedPassword();
    setRefusal({});
    emit passwordDialogOpenChanged();
}

void AccessPointTileState::forgetSavedPassword()
{
    if (!m_savedPassword)
        return;
    // Overwritten before its memory goes back, where this is the only copy.
    m_savedPassword->fill(QChar(u'\0'));
    m_savedPassword.reset();
    m_heldSavedPassword.reset();
    emit savedPasswordChanged();
}

void AccessPointTileState::togglePasswordShown()
{
    m_passwordShown = !m_passwordShown;
    emit passwordShownChanged();
}

void AccessPointTileState::useSavedPassword()
{
    if (m_savedPassword)
        setPassword(*m_savedPassword);
}

void AccessPointTileState::submit()
{
    // An empty name would send the controller after no network at all.
    if (m_asksName && m_ssid.isEmpty()) {
        setRefusal(QStringLiteral("Enter the network's name."));
        return;
    }
    m_selectedSsid = m_ssid;
    emit selectedSsidChanged();
    printLine(wifi_enroll::escapeForConsole(m_selectedSsid));
    // The provisioning library's own check: a request it refuses is said here, in the dialog,
    // and still reaches the console as before.
    try {
        (void)wifi_enroll::ProvisioningRequest::fromStrings(m_ssid, m_password);
    } catch (const std::invalid_argument& refused) {
        reportRefusal(errorText(refused));
        setRefusal(errorText(refused));
        return;
    }
    // Closing forgets the saved password, and with it the warning.
    const bool warned = !typoWarning().isEmpty();
    closePasswordDialog();
    guarded([this, warned] {
        if (!m_page)
            throw std::logic_error("The row belongs to no network list");
        m_page->provisioning()->start(m_selectedSsid, m_password, warned);
    });
}

} // namespace zel
