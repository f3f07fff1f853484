#pragma once

#include "shell/app/terms_screen_controller.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tesk {

// The first screen of the root: nothing else is shown before the terms were accepted
// once. While the stored answer is read the gate shows a plain dark screen; then the
// terms screen, or the shell; then it writes one diagnostic line, "[Tesk][TermsGate]
// stored answer read; terms shown" (or "; shell shown").
class TermsGateController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application root")
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(tesk::TermsScreenController *terms READ terms NOTIFY stateChanged)
public:
    enum class State { Checking, Terms, Accepted };
    Q_ENUM(State)

    explicit TermsGateController(QObject *parent = nullptr);

    State state() const { return m_state; }
    // The terms screen while it is shown, else nullptr.
    TermsScreenController *terms() const { return m_terms; }

    // Reads the stored answer and shows the terms or the shell.
    void start();
    // Stores the acceptance and opens the shell, even when storing failed (the terms
    // are then asked again at the next start).
    QCoro::Task<> accept();

signals:
    void stateChanged();

private:
    static QCoro::Task<> check(QPointer<TermsGateController> self);
    static QCoro::Task<> acceptAndEnter(QPointer<TermsGateController> self);
    void setState(State state);

    State m_state = State::Checking;
    QPointer<TermsScreenController> m_terms;
};

} // namespace tesk
