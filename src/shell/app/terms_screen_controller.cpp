/*
 * Turns keys, taps and scroll reports into a focused button, a clamped scroll target and calls to
 * the two callbacks given at construction. Keys move the focus or the target step by step, while a
 * tap focuses and acts in one go. The scroll range starts at 0, so the text stays at the top until
 * the view reports how far it can move.
 */
#include "shell/app/terms_screen_controller.h"

#include "shell/app/terms_texts.h"

#include <QtMath>

namespace tesk {

TermsScreenController::TermsScreenController(std::function<void()> onAccept, std::function<void()> onExit,
                                             QObject *parent)
    : KeyController(parent), m_onAccept(std::move(onAccept)), m_onExit(std::move(onExit))
{
}

void TermsScreenController::setScrollRange(qreal range)
{
    // A negative range, as from a text shorter than its view, counts as 0: nothing to scroll.
    range = qMax<qreal>(0, range);
    // qFuzzyCompare is unreliable when one side is 0, so both sides are shifted by 1.
    if (qFuzzyCompare(range + 1, m_scrollRange + 1))
        return;
    m_scrollRange = range;
    emit scrollRangeChanged();
    // A shrunken range pulls the target along: a target of 480 with a new range of 300 becomes
    // 300.
    if (m_scrollTarget > m_scrollRange) {
        m_scrollTarget = m_scrollRange;
        emit scrollTargetChanged();
    }
}

QString TermsScreenController::title() const
{
    return TermsTexts::title();
}
QString TermsScreenController::versionLine() const
{
    return TermsTexts::versionLine();
}
QString TermsScreenController::spanishText() const
{
    return TermsTexts::spanishText();
}
QString TermsScreenController::englishText() const
{
    return TermsTexts::englishText();
}
QString TermsScreenController::exitLabel() const
{
    return TermsTexts::exitLabel();
}
QString TermsScreenController::acceptLabel() const
{
    return TermsTexts::acceptLabel();
}
QString TermsScreenController::hint() const
{
    return TermsTexts::hint();
}

bool TermsScreenController::handleKey(const KeyInput &input)
{
    // Releases are left unhandled; only presses and repeats act.
    if (!input.isDownOrRepeat())
        return false;
    switch (input.action) {
    case KeyInput::Action::Up:
        scrollBy(-kScrollStep);
        return true;
    case KeyInput::Action::Down:
        scrollBy(kScrollStep);
        return true;
    case KeyInput::Action::Left:
        focus(ExitButton);
        return true;
    case KeyInput::Action::Right:
        focus(AcceptButton);
        return true;
    case KeyInput::Action::Ok:
        // Holding OK must not accept (or exit) more than once.
        if (input.isDown()) {
            if (m_focused == AcceptButton) {
                if (m_onAccept)
                    m_onAccept();
            } else if (m_onExit) {
                m_onExit();
            }
        }
        // A repeat is consumed too, though it did nothing.
        return true;
    case KeyInput::Action::Back:
        if (m_onExit)
            m_onExit();
        return true;
    default:
        return false;
    }
}

void TermsScreenController::tapExit()
{
    focus(ExitButton);
    if (m_onExit)
        m_onExit();
}

void TermsScreenController::tapAccept()
{
    focus(AcceptButton);
    if (m_onAccept)
        m_onAccept();
}

void TermsScreenController::scrolledTo(qreal position)
{
    const qreal target = qBound<qreal>(0, position, m_scrollRange);
    if (qFuzzyCompare(target + 1, m_scrollTarget + 1))
        return;
    m_scrollTarget = target;
    emit scrollTargetChanged();
}

void TermsScreenController::focus(int button)
{
    if (m_focused == button)
        return;
    m_focused = button;
    emit focusedButtonChanged();
}

void TermsScreenController::scrollBy(qreal delta)
{
    // Stops at both ends: from 100, Up gives 0, not -60. A step that is already at its end emits
    // no signal.
    const qreal target = qBound<qreal>(0, m_scrollTarget + delta, m_scrollRange);
    if (qFuzzyCompare(target + 1, m_scrollTarget + 1))
        return;
    m_scrollTarget = target;
    emit scrollTargetChanged();
}

} // namespace tesk
