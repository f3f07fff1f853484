#include "shell/app/terms_gate_controller.h"

#include "shell/app/terms_screen_controller.h"
#include "shell/app/terms_service.h"
#include "platform/async/async.h"
#include "shell/ui/application_exit.h"

#include <QDebug>

namespace tesk {

TermsGateController::TermsGateController(QObject *parent) : QObject(parent) {}

void TermsGateController::start()
{
    detach(check(QPointer<TermsGateController>(this)), "terms gate: check");
}

QCoro::Task<> TermsGateController::check(QPointer<TermsGateController> self)
{
    const bool accepted = co_await TermsService::isAccepted();
    if (!self)
        co_return;
    self->setState(accepted ? State::Accepted : State::Terms);
}

QCoro::Task<> TermsGateController::accept()
{
    return acceptAndEnter(QPointer<TermsGateController>(this));
}

QCoro::Task<> TermsGateController::acceptAndEnter(QPointer<TermsGateController> self)
{
    co_await TermsService::accept();
    if (!self)
        co_return;
    self->setState(State::Accepted);
}

void TermsGateController::setState(State state)
{
    if (m_state == state)
        return;
    const bool answerRead = m_state == State::Checking;
    m_state = state;
    if (m_terms) {
        m_terms->deleteLater();
        m_terms = nullptr;
    }
    if (state == State::Terms) {
        QPointer<TermsGateController> self(this);
        m_terms = new TermsScreenController(
            [self] {
                if (self)
                    detach(self->accept(), "terms gate: accept");
            },
            [] { ApplicationExit::request(); }, this);
    }
    emit stateChanged();
    // A diagnostic line for whoever drives the window from outside (window tests, the
    // screenshot script): the root view has switched screens above, so keys typed from
    // now on reach the terms screen or the shell, no longer the dark checking screen.
    if (answerRead)
        qInfo().noquote() << (state == State::Terms ? "[Tesk][TermsGate] stored answer read; terms shown"
                                                    : "[Tesk][TermsGate] stored answer read; shell shown");
}

} // namespace tesk
