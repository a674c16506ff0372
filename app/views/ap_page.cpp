// Access point mode screen behaviour.
#include "ap_page.h"

#include "ap_join.h"
#include "console_text.h"
#include "display_text.h"
#include "platform/diagnostics.h"
#include "platform/services.h"
#include "platform/unhandled_errors.h"

#include <QHostAddress>
#include <QStringList>
#include <QUrl>

namespace zel {

QString accessPointInstructions()
{
    // Fixed text: some steps end in a blank and step 3 lacks one after "Enter"; both are kept as
    // written and must not be corrected.
    static const QStringList paragraphs{
        QStringLiteral("1. Make sure your irrigation controller is powered on."),
        QStringLiteral("2. Press the \"Page\" button on the controller until the screen says "
                       "\"Enter AP Mode\". "),
        QStringLiteral("3. Press the \"Enter\"button. Press the \"Cursor\" button, so that the "
                       "blinking cursor "
                       "is next to \"YES\". "),
        QStringLiteral("4. Press the \"Enter\" button. The screen should now say \"AP Mode\". "),
        QStringLiteral("5. Tap the \"connect\" button below, and connect to the network named "
                       "\"ZEL_RM318_Temp\". "),
        QStringLiteral("6. After connecting, return to this page and tap the \"Go to controller\" "
                       "button below."),
        QStringLiteral("Note that AP Mode will only be available for 5 minutes. "),
    };
    return paragraphs.join(QStringLiteral("\n\n"));
}

QFuture<void> openControllerSetupPage()
{
    return launchUrl(controllerSetupUrl);
}

ApPageState::ApPageState(QObject* parent) : QObject(parent), m_newDevices(new NewDevicesState(this))
{
    // Only a help: without it the screen works as before, so a missing service only costs the
    // offer (and nothing is thrown into the screen's construction).
    guarded([this] {
        auto actions = services::networkActions();
        if (!actions)
            return;
        const QHostAddress controller(QUrl(controllerSetupUrl).host());
        m_join = std::make_unique<pc_network::ApJoin>(pc_network::ApJoin::Services{
            std::move(actions), services::networkSource(), controller.toIPv4Address(),
            // On a worker thread; also in the support report's lines.
            [](const QString& sentence) { printLine(wifi_enroll::escapeForConsole(sentence)); }});
        connect(m_join.get(), &pc_network::ApJoin::changed, this, &ApPageState::joinChanged);
        connect(m_join.get(), &pc_network::ApJoin::joinStarting, this, [this] {
            // Still on the home network: what it holds now is not the controller.
            m_findOffered = false;
            m_newDevices->recordBaseline();
            emit joinChanged();
            emit joinStarting();
        });
        connect(m_join.get(), &pc_network::ApJoin::returnedHome, this, [this] {
            m_findOffered = true;
            emit joinChanged();
            emit returnedHome();
        });
        // The same page as "Go to Controller", opened the same way.
        connect(m_join.get(), &pc_network::ApJoin::joined, this,
                [] { guarded([] { reportFailures(openControllerSetupPage()); }); });
    });
}

ApPageState::~ApPageState() = default;

bool ApPageState::joinBusy() const
{
    return m_join && m_join->busy();
}

bool ApPageState::canGoBack() const
{
    return m_join && m_join->canGoBack();
}

QString ApPageState::joinSentence() const
{
    return m_join ? m_join->sentence(
               [](const QByteArray& name) { return isolated(QString::fromUtf8(name)); })
                  : QString();
}

QString ApPageState::joinSpokenSentence() const
{
    return m_join ? m_join->sentence() : QString();
}

void ApPageState::joinForMe()
{
    guarded([this] {
        if (m_join)
            m_join->start();
    });
}

void ApPageState::backToMyNetwork()
{
    guarded([this] {
        if (m_join)
            m_join->backToMyNetwork();
    });
}

void ApPageState::openNetworkList()
{
    guarded([] { services::processLauncher()->runCommand(availableNetworksCommand, {}); });
}

void ApPageState::openWebBrowser()
{
    guarded([] { reportFailures(openControllerSetupPage()); });
}

} // namespace zel
