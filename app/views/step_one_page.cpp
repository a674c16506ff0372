// Setup Mode instructions screen.
#include "step_one_page.h"

#include "route/navigator.h"

#include <QStringList>

namespace zel {

// Supplies the text that opens the guided setup and the step onward from it: a fixed list, built
// on the first call and kept for later ones, is joined into one string, and the page object, which
// holds no state of its own, hands that string to QML and asks the navigator for the next screen.
QString setupModeInstructions()
{
    // Fixed text, word for word as the controller's manual has it: do not correct.
    static const QStringList paragraphs{
        QStringLiteral("Make sure your irrigation controller is powered on. If the screen on the "
                       "controller says \"Setup Mode\", tap the \"Next\" button below. "),
        QStringLiteral("If the screen does not say \"Setup Mode\", follow these steps. "),
        QStringLiteral("1. On the controller, press the \"Page\" button until the screen says "
                       "\"WiFi Status\" "),
        QStringLiteral("2. Press the \"Enter\" button to go to \"Setup Mode\" "),
        QStringLiteral(
            "3. Press the \"Cursor\" button once, so that the flashing cursor is next to "
            "\"YES\" "),
        QStringLiteral("4. Press the \"Enter\" button. The controller will reboot. Wait for the "
                       "screen to say \"Setup Mode\"."),
        QStringLiteral("5. Tap the \"Next\" button below."),
    };
    // The separator goes only between entries, so seven paragraphs get six empty lines and none at
    // the end; a paragraph's own trailing space stays in the result.
    return paragraphs.join(QStringLiteral("\n\n"));
}

StepOnePageState::StepOnePageState(QObject* parent) : QObject(parent)
{}

void StepOnePageState::next()
{
    // The route is a plain string: a changed route name would still compile here.
    Navigator::instance()->push(QStringLiteral("two"));
}

} // namespace zel
