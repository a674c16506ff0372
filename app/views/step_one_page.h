// The Setup Mode instructions that open the guided setup.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zel {

// Seven paragraphs, an empty line between each; the step numbers belong to the text.
QString setupModeInstructions();

class StepOnePageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString instructions READ instructions CONSTANT)

public:
    explicit StepOnePageState(QObject* parent = nullptr);

    QString instructions() const { return setupModeInstructions(); }

    // "Next" leads on to the network list whatever state the controller is in.
    Q_INVOKABLE void next();
};

} // namespace zel
