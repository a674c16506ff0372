// Access point mode screen behaviour.
#include "ap_page.h"

#include "platform/services.h"
#include "platform/unhandled_errors.h"

#include <QStringList>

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

ApPageState::ApPageState(QObject* parent) : QObject(parent)
{}

void ApPageState::openNetworkList()
{
    guarded([] { services::processLauncher()->runCommand(availableNetworksCommand, {}); });
}

void ApPageState::openWebBrowser()
{
    guarded([] { reportFailures(openControllerSetupPage()); });
}

} // namespace zel
