#pragma once

#include "shell/ui/key_controller.h"

#include <QString>

#include <functional>

namespace tesk {

// State and keys of the terms screen: which of the two buttons has the focus and
// where the text is scrolled to. The view animates to scrollTarget and tells the
// controller how far the text can scroll (scrollRange).
class TermsScreenController : public KeyController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the terms gate")
    Q_PROPERTY(int focusedButton READ focusedButton NOTIFY focusedButtonChanged)
    Q_PROPERTY(qreal scrollTarget READ scrollTarget NOTIFY scrollTargetChanged)
    Q_PROPERTY(qreal scrollRange READ scrollRange WRITE setScrollRange NOTIFY scrollRangeChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    Q_PROPERTY(QString spanishText READ spanishText CONSTANT)
    Q_PROPERTY(QString englishText READ englishText CONSTANT)
    Q_PROPERTY(QString exitLabel READ exitLabel CONSTANT)
    Q_PROPERTY(QString acceptLabel READ acceptLabel CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
public:
    enum Button { ExitButton = 0, AcceptButton = 1 };
    Q_ENUM(Button)
    static constexpr qreal kScrollStep = 160;

    TermsScreenController(std::function<void()> onAccept, std::function<void()> onExit, QObject *parent = nullptr);

    int focusedButton() const { return m_focused; }
    qreal scrollTarget() const { return m_scrollTarget; }
    qreal scrollRange() const { return m_scrollRange; }
    void setScrollRange(qreal range);

    QString title() const;
    QString versionLine() const;
    QString spanishText() const;
    QString englishText() const;
    QString exitLabel() const;
    QString acceptLabel() const;
    QString hint() const;

    bool handleKey(const KeyInput &input) override;

    // Mouse and touch: a tap focuses the button and acts.
    Q_INVOKABLE void tapExit();
    Q_INVOKABLE void tapAccept();
    // The user dragged or wheeled the text there; the next key scrolls from it.
    Q_INVOKABLE void scrolledTo(qreal position);

signals:
    void focusedButtonChanged();
    void scrollTargetChanged();
    void scrollRangeChanged();

private:
    void focus(int button);
    void scrollBy(qreal delta);

    std::function<void()> m_onAccept;
    std::function<void()> m_onExit;
    int m_focused = AcceptButton;
    qreal m_scrollTarget = 0;
    qreal m_scrollRange = 0;
};

} // namespace tesk
