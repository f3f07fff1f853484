#pragma once

#include "shell/ui/dialog_host.h"

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tesk {

// The terms of use and privacy notice, read only, from the settings. Up and Down scroll
// the text 160 px at a time (key-down and key-repeat, clamped to the text), OK and Back
// close it on key-down; every other key is swallowed so that nothing reaches the page
// below. A tap on the barrier closes it too. The offset lives here; the view animates
// to it and reports how far the text can scroll.
class TermsPrivacyDialogController : public DialogController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with showTermsPrivacyDialog")
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(double maxOffset READ maxOffset WRITE setMaxOffset NOTIFY offsetChanged)
public:
    static constexpr double kStep = 160;

    using DialogController::DialogController;

    QString kind() const override { return QStringLiteral("terms_privacy"); }
    bool handleKey(const KeyInput &input) override;

    // The fixed Spanish text, not translated.
    static QString text();
    double offset() const { return m_offset; }
    double maxOffset() const { return m_maxOffset; }
    void setMaxOffset(double maxOffset);
    bool isClosed() const { return m_closed; }

    Q_INVOKABLE void dismiss();

signals:
    void offsetChanged();
    void closed();

private:
    double m_offset = 0;
    double m_maxOffset = 0;
    bool m_closed = false;
};

// Shows the dialog on `host` and completes when it closes.
QCoro::Task<> showTermsPrivacyDialog(DialogHost *host);

} // namespace tesk
