// The accessible object of a password field, and the filter of the events it sends, built on
// public API only: Qt Quick's own (QAccessibleQuickItem) is private, and the factory list
// cannot hand us the one it would make to wrap. So this one answers everything a client asks
// of an edit field itself, from the field's public properties.
#include "platform/masked_accessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

namespace zel {

namespace {

// QQuickTextInput::EchoMode.
constexpr int normalEcho = 0;
constexpr int noEcho = 1;

// The QML Accessible attached object, as Qt Quick makes it: a child of its item.
QObject* accessibleAttached(const QObject* item)
{
    for (QObject* child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

bool isTextInput(const QObject* object)
{
    return object && object->isQuickItemType() && object->inherits("QQuickTextInput");
}

// Password, PasswordEchoOnEdit and NoEcho; text the user chose to show (Normal) is readable,
// as in the systems' own password fields.
bool hidesText(const QObject* field)
{
    return field->property("echoMode").toInt() != normalEcho;
}

// One bullet per UTF-16 unit, so that offsets, the cursor and selections still line up; nothing
// for NoEcho.
QString maskedText(const QObject* field, const QString& clear)
{
    if (field->property("echoMode").toInt() == noEcho)
        return {};
    return QString(clear.size(), QChar(0x2022));
}

// The items below `item` that an accessibility client sees as controls of their own, nearest
// first: the field's own drawing (its placeholder and background) is not among them.
void accessibleControlsBelow(const QQuickItem* item, QList<QQuickItem*>& found)
{
    for (QQuickItem* child : item->childItems()) {
        const QObject* attached = accessibleAttached(child);
        const int role = attached ? attached->property("role").toInt() : QAccessible::NoRole;
        if (!child->isVisible() || (attached && attached->property("ignored").toBool()))
            continue;
        if (role != QAccessible::NoRole && role != QAccessible::StaticText
            && !child->inherits("QQuickText"))
            found << child;
        else
            accessibleControlsBelow(child, found);
    }
}

class MaskedTextInput final : public QAccessibleObject,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface,
                              public QAccessibleActionInterface
{
public:
    explicit MaskedTextInput(QQuickItem* item) : QAccessibleObject(item) {}

    QWindow* window() const override { return item()->window(); }

    // The nearest accessible ancestor, as Qt Quick's own items answer, else the window.
    QAccessibleInterface* parent() const override
    {
        QQuickWindow* window = item()->window();
        for (QQuickItem* ancestor = item()->parentItem(); ancestor;
             ancestor = ancestor->parentItem()) {
            if (window && ancestor == window->contentItem())
                break;
            if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(ancestor))
                return accessible;
        }
        return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
    }
    // Controls placed inside the field (the show/hide button) are its children, as Qt Quick's
    // own items have them: without them a screen reader never finds such a button.
    QAccessibleInterface* child(int index) const override
    {
        const QList<QQuickItem*> items = controls();
        return index >= 0 && index < items.size()
                   ? QAccessible::queryAccessibleInterface(items.at(index))
                   : nullptr;
    }
    int childCount() const override { return int(controls().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(controls().indexOf(qobject_cast<QQuickItem*>(child->object()))) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (QQuickItem* control : controls()) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            if (accessible && accessible->rect().contains(x, y))
                return accessible;
        }
        return nullptr;
    }

    QAccessible::Role role() const override { return QAccessible::EditableText; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        const QQuickItem* field = item();
        const QQuickWindow* window = field->window();
        state.invisible = !window || !window->isVisible() || !field->isVisible()
                          || qFuzzyIsNull(field->opacity());
        state.disabled = !field->isEnabled();
        state.focusable = field->isEnabled();
        state.focused = field->hasActiveFocus();
        state.readOnly = field->property("readOnly").toBool();
        state.editable = !state.readOnly;
        state.selectableText = true;
        state.passwordEdit = masked();
        return state;
    }

    QRect rect() const override
    {
        const QQuickWindow* window = item()->window();
        if (!window)
            return {};
        const QRectF scene =
            item()->mapRectToScene(QRectF(0, 0, item()->width(), item()->height()));
        return QRect(window->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }

    QString text(QAccessible::Text type) const override
    {
        const QObject* attached = accessibleAttached(item());
        switch (type) {
        case QAccessible::Value: return shown();
        case QAccessible::Name: {
            // Qt Quick drops the Accessible name of a password edit (it was often bound to the
            // text); the placeholder then says what the field is for.
            QString name = attached ? attached->property("name").toString() : QString();
            if (name.isEmpty())
                name = item()->property("placeholderText").toString();
            // A name bound to the field's text would read it out too.
            const QString clear = item()->property("text").toString();
            return !clear.isEmpty() && name == clear && masked() ? shown() : name;
        }
        case QAccessible::Description:
            return attached ? attached->property("description").toString() : QString();
        default: return {};
        }
    }

    // Dictation software and screen readers type this way, without key events.
    void setText(QAccessible::Text type, const QString& text) override
    {
        if (type == QAccessible::Value && !item()->property("readOnly").toBool())
            item()->setProperty("text", text);
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // Edits by offset change the clear text itself: without them the bridge would rebuild the
    // text from what it may read (bullets) and set that as the password.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override
    {
        if (item()->property("readOnly").toBool())
            return;
        QString clear = item()->property("text").toString();
        start = qBound(0, start, int(clear.size()));
        end = qBound(start, end, int(clear.size()));
        item()->setProperty("text", clear.replace(start, end - start, text));
    }

    // A masked text is one piece for every boundary but a character's: its words or lines
    // would tell where the password has blanks. Qt's own lookups (used for shown text) also
    // never end on a text without word starts, such as a row of bullets.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                         int* end) const override
    {
        if (!masked())
            return QAccessibleTextInterface::textAtOffset(offset, boundary, start, end);
        return maskedPiece(offset, boundary, start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                             int* end) const override
    {
        if (!masked())
            return QAccessibleTextInterface::textBeforeOffset(offset, boundary, start, end);
        return boundary == QAccessible::CharBoundary ? maskedPiece(offset - 1, boundary, start, end)
                                                     : maskedPiece(-1, boundary, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                            int* end) const override
    {
        if (!masked())
            return QAccessibleTextInterface::textAfterOffset(offset, boundary, start, end);
        return boundary == QAccessible::CharBoundary ? maskedPiece(offset + 1, boundary, start, end)
                                                     : maskedPiece(-1, boundary, start, end);
    }

    QString text(int start, int end) const override
    {
        const QString masked = shown();
        start = qBound(0, start, int(masked.size()));
        end = qBound(start, end, int(masked.size()));
        return masked.mid(start, end - start);
    }
    int characterCount() const override { return int(shown().size()); }
    int cursorPosition() const override { return item()->property("cursorPosition").toInt(); }
    void setCursorPosition(int position) override
    {
        item()->setProperty("cursorPosition", position);
    }
    int selectionCount() const override { return selectionStart() != selectionEnd() ? 1 : 0; }
    void selection(int index, int* start, int* end) const override
    {
        *start = index == 0 ? selectionStart() : 0;
        *end = index == 0 ? selectionEnd() : 0;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void setSelection(int, int start, int end) override
    {
        QMetaObject::invokeMethod(item(), "select", Q_ARG(int, start), Q_ARG(int, end));
    }
    void removeSelection(int) override { QMetaObject::invokeMethod(item(), "deselect"); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = offset;
        *end = offset;
        return {};
    }

    // A client moves the keyboard focus into the field.
    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::setFocusAction()};
    }
    void doAction(const QString& name) override
    {
        if (name == QAccessibleActionInterface::setFocusAction())
            item()->forceActiveFocus(Qt::OtherFocusReason);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }
    int echoMode() const { return item()->property("echoMode").toInt(); }
    bool masked() const { return hidesText(item()); }
    int selectionStart() const { return item()->property("selectionStart").toInt(); }
    int selectionEnd() const { return item()->property("selectionEnd").toInt(); }

    // The character at `offset`, or for any other boundary the whole text; nothing outside it.
    QString maskedPiece(int offset, QAccessible::TextBoundaryType boundary, int* start,
                        int* end) const
    {
        const int count = characterCount();
        *start = -1;
        *end = -1;
        if (offset < 0 || offset >= count)
            return {};
        const bool character = boundary == QAccessible::CharBoundary;
        *start = character ? offset : 0;
        *end = character ? offset + 1 : count;
        return text(*start, *end);
    }

    // What a client may read: the text itself only while the field shows it.
    QString shown() const
    {
        const QString clear = item()->property("text").toString();
        return masked() ? maskedText(item(), clear) : clear;
    }

    QList<QQuickItem*> controls() const
    {
        QList<QQuickItem*> found;
        accessibleControlsBelow(item(), found);
        return found;
    }
};

// Asked before Qt Quick's, for the most derived class first. Every text input gets this
// object, whatever its echo mode: the first question comes while the field is being built,
// before its echo mode is set, and the object made then is kept for the field's lifetime. So
// it follows the echo mode on every question instead.
QAccessibleInterface* maskedTextInputFactory(const QString&, QObject* object)
{
    if (!isTextInput(object))
        return nullptr;
    return new MaskedTextInput(static_cast<QQuickItem*>(object));
}

// Qt Quick's text input puts the text itself into the events it sends when its text changes
// (the whole old and new text when it is set, as "Use this PC's saved password" does), and the
// platform's bridge passes them on as they are, without asking the accessible object: so the
// events of a field that hides its text are masked on their way, as its accessible object is.
std::unique_ptr<QAccessibleEvent> maskedEvent(QAccessibleEvent* event)
{
    QObject* const field = event->object();
    if (!isTextInput(field) || !hidesText(field))
        return nullptr;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
        auto masked = std::make_unique<QAccessibleTextInsertEvent>(
            field, insert->changePosition(), maskedText(field, insert->textInserted()));
        masked->setCursorPosition(insert->cursorPosition());
        return masked;
    }
    case QAccessible::TextRemoved: {
        const auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
        auto masked = std::make_unique<QAccessibleTextRemoveEvent>(
            field, remove->changePosition(), maskedText(field, remove->textRemoved()));
        masked->setCursorPosition(remove->cursorPosition());
        return masked;
    }
    case QAccessible::TextUpdated: {
        const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        auto masked = std::make_unique<QAccessibleTextUpdateEvent>(
            field, update->changePosition(), maskedText(field, update->textRemoved()),
            maskedText(field, update->textInserted()));
        masked->setCursorPosition(update->cursorPosition());
        return masked;
    }
    case QAccessible::ValueChanged:
        return std::make_unique<QAccessibleValueChangeEvent>(
            field, maskedText(field, field->property("text").toString()));
    default: return nullptr;
    }
}

QAccessible::UpdateHandler platformHandler = nullptr;

void maskingUpdateHandler(QAccessibleEvent* event);

void deliver(QAccessibleEvent* event)
{
    if (platformHandler) {
        platformHandler(event);
        return;
    }
    // Qt offers no public way to the platform's bridge but updateAccessibility itself, which
    // hands the event to the bridge while no handler is installed. (The bridge only reads
    // while it sends: no event is raised in that time.)
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(maskingUpdateHandler);
}

void maskingUpdateHandler(QAccessibleEvent* event)
{
    const std::unique_ptr<QAccessibleEvent> masked = maskedEvent(event);
    deliver(masked ? masked.get() : event);
}

} // namespace

void installMaskedAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(maskedTextInputFactory);
        platformHandler = QAccessible::installUpdateHandler(maskingUpdateHandler);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace zel
