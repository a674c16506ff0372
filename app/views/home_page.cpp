// Home screen behaviour.
#include "home_page.h"

#include "controller_address.h"
#include "controller_search.h"
#include "display_text.h"

#include "platform/services.h"
#include "platform/unhandled_errors.h"
#include "platform/window_activity.h"

#include <stdexcept>

#ifndef ZEL_MAKER_HOST
#error "ZEL_MAKER_HOST must be defined by the build"
#endif

namespace zel {

QString zelHost()
{
    return QStringLiteral(ZEL_MAKER_HOST);
}

QString zelUrl()
{
    return QStringLiteral("https://") + zelHost();
}

QFuture<void> openControllerWebInterface()
{
    return services::preferences()
        .then(longLivedContext(),
              [](const std::shared_ptr<PreferenceStore>& store) {
                  // The address is used exactly as stored; no address at all stands as "0".
                  const QString address =
                      store->getString(controllerAddressKey).value_or(QStringLiteral("0"));
                  const QString url = QStringLiteral("http://") + address + QStringLiteral("/");
                  if (!isValidUrlText(url))
                      throw std::invalid_argument(("Invalid URL: " + url).toStdString());
                  return launchUrl(url);
              })
        .unwrap();
}

QFuture<void> openMakerSite()
{
    try {
        return services::urlOpener()->open(zelUrl()).then([](bool) {});
    } catch (...) {
        return QtFuture::makeExceptionalFuture(std::current_exception());
    }
}

HomePageState::HomePageState(QObject* parent) : QObject(parent)
{
    guarded([this] {
        const std::shared_ptr<WindowActivity> window = services::windowActivity();
        connect(window.get(), &WindowActivity::firstFrame, this, [this] { check(); });
        connect(window.get(), &WindowActivity::activatedAgain, this, [this] { check(); });
    });
}

HomePageState::~HomePageState() = default;

void HomePageState::openWebBrowser()
{
    guarded([] { reportFailures(openControllerWebInterface()); });
}

void HomePageState::openWebSite()
{
    guarded([] { reportFailures(openMakerSite()); });
}

bool HomePageState::checking() const
{
    return m_reading || (m_check && m_check->running());
}

bool HomePageState::canFind() const
{
    return m_bssid && m_lastStatus && m_lastStatus->mayHaveMoved();
}

bool HomePageState::searching() const
{
    return m_search && m_search->running();
}

QString HomePageState::searchProgress() const
{
    return m_search ? m_search->progress() : QString();
}

double HomePageState::searchFraction() const
{
    return m_search ? m_search->fraction() : -1;
}

void HomePageState::setOnTop(bool onTop)
{
    if (onTop == m_onTop)
        return;
    m_onTop = onTop;
    if (!onTop) {
        // Another screen may change the address or the network: what runs now would answer
        // for a screen nobody sees.
        ++m_reads;
        m_reading = false;
        // Said once: gone when the user moves on.
        m_startNotice.clear();
        if (m_check)
            m_check->cancel();
        stopSearch();
        emit statusChanged();
        return;
    }
    guarded([this] {
        // At start the first frame comes later and starts the check; after that, coming back
        // is the moment.
        if (services::windowActivity()->firstFrameShown())
            check();
    });
}

void HomePageState::checkAgain()
{
    check();
}

void HomePageState::check()
{
    // A search in progress says more than a check could; its end checks again.
    if (!m_onTop || searching())
        return;
    guarded([this] {
        if (m_check)
            m_check->cancel();
        const std::uint64_t read = ++m_reads;
        m_reading = true;
        // The sentence of an earlier check no longer holds; the new one names the address it
        // checks, read now when the store is at hand (it keeps its values in memory once open),
        // so that not even one frame shows the old one.
        m_lastStatus.reset();
        QFuture<std::shared_ptr<PreferenceStore>> preferences = services::preferences();
        if (preferences.isFinished() && preferences.resultCount() > 0) {
            startCheck(read, preferences.result());
            return;
        }
        if (!m_status.isEmpty() && !m_storedAddress.isEmpty())
            showChecking(m_storedAddress);
        else
            emit statusChanged();
        QPointer<HomePageState> self(this);
        reportFailures(preferences.then(
            longLivedContext(), [self, read](const std::shared_ptr<PreferenceStore>& store) {
                if (self)
                    self->startCheck(read, store);
            }));
    });
}

QString HomePageState::firstStartText() const
{
    // Fixed text: do not reword.
    return m_noAddress ? QStringLiteral("No controller yet: press Configure to set one up, or "
                                        "type its address in Settings.")
                       : QString();
}

QString HomePageState::startNoticeDisplay() const
{
    return displayLine(m_startNotice);
}

void HomePageState::startCheck(std::uint64_t read, const std::shared_ptr<PreferenceStore>& store)
{
    const std::optional<QString> address = store->getString(controllerAddressKey);
    const std::optional<QString> bssid = store->getString(controllerBssidKey);
    if (read != m_reads)
        return;
    m_reading = false;
    if (const std::optional<QString> notice = store->takeStartNotice())
        m_startNotice = *notice;
    m_noAddress = !address.has_value();
    // A stored value that is not a hardware address: as if none were stored.
    m_bssid = bssid ? pc_network::parseMacAddress(*bssid) : std::nullopt;
    if (!address) {
        // The card opens http://0/: there is nothing to check.
        m_storedAddress.clear();
        m_lastStatus.reset();
        setStatus(QString(), QString());
        emit searchChanged();
        return;
    }
    m_storedAddress = *address;
    if (!m_check) {
        m_check = services::makeControllerCheck();
        connect(m_check.get(), &pc_network::ControllerCheck::finished, this,
                &HomePageState::onChecked);
    }
    m_check->start(*address, m_bssid);
    showChecking(*address);
    emit searchChanged();
}

void HomePageState::showChecking(const QString& address)
{
    pc_network::ControllerStatus checking;
    checking.kind = pc_network::ControllerStatus::Kind::checking;
    checking.address = address;
    setStatus(checking.sentence(pc_network::NameStyle::plain),
              checking.sentence(pc_network::NameStyle::isolated));
}

void HomePageState::onChecked(const pc_network::ControllerStatus& status)
{
    m_lastStatus = status;
    setStatus(status.sentence(pc_network::NameStyle::plain),
              status.sentence(pc_network::NameStyle::isolated));
    emit searchChanged();
}

void HomePageState::setStatus(const QString& text, const QString& display)
{
    m_status = text;
    m_statusDisplay = display;
    emit statusChanged();
}

void HomePageState::findController()
{
    // Called from QML: a service that cannot answer is reported, never thrown into the engine.
    guarded([this] {
        if (!m_bssid || searching() || !m_onTop)
            return;
        setSearchResult(QString(), QString());
        m_foundAddress.clear();
        if (!m_search) {
            m_search = std::make_unique<ControllerSearch>();
            connect(m_search.get(), &ControllerSearch::progressChanged, this,
                    &HomePageState::searchChanged);
            connect(m_search.get(), &ControllerSearch::found, this, &HomePageState::onFound);
            connect(m_search.get(), &ControllerSearch::ended, this, &HomePageState::onSearchEnded);
        }
        m_search->start(m_storedAddress, *m_bssid);
        emit searchChanged();
    });
}

void HomePageState::cancelFind()
{
    if (!searching())
        return;
    m_search->cancel();
    emit searchChanged();
}

void HomePageState::stopSearch()
{
    if (m_search)
        m_search->cancel();
    emit searchChanged();
}

void HomePageState::onFound(const QString& address)
{
    m_foundAddress = address;
    // Fixed text: do not reword.
    const QString prefix = QStringLiteral("Controller found at ");
    setSearchResult(prefix + address, prefix + isolated(address));
}

void HomePageState::onSearchEnded(const QString& text, const QString& display)
{
    setSearchResult(text, display);
}

void HomePageState::setSearchResult(const QString& text, const QString& display)
{
    m_searchResult = text;
    m_searchResultDisplay = display;
    emit searchChanged();
}

void HomePageState::useFoundAddress()
{
    guarded([this] {
        const QString address = m_foundAddress;
        if (address.isEmpty())
            return;
        storeControllerAddressFor(
            this, address,
            [this, address] {
                const SubmittedMessage message = submittedMessage(address);
                showMessage(message.text, message.display);
                if (m_foundAddress == address) {
                    m_foundAddress.clear();
                    setSearchResult(QString(), QString());
                }
                check();
            },
            // The found address stays offered, for another try.
            [this](const SubmittedMessage& message) {
                showMessage(message.text, message.display);
            });
    });
}

void HomePageState::showMessage(const QString& text, const QString& display)
{
    m_message = text;
    m_messageDisplay = display;
    emit messageChanged();
}

void HomePageState::dismissMessage()
{
    if (m_message.isEmpty())
        return;
    m_message.clear();
    m_messageDisplay.clear();
    emit messageChanged();
}

} // namespace zel
