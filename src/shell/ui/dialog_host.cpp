/*
 * Tracks the open dialogs through guarded pointers without owning them, and announces changes to
 * the stack.
 */
#include "shell/ui/dialog_host.h"

namespace tesk {

void DialogHost::open(DialogController *dialog)
{
    if (!dialog)
        return;
    m_dialogs.append(QPointer<DialogController>(dialog));
    // By the time destroyed is emitted the guarded pointers to the dialog are already null, so
    // removing the null entries drops it.
    connect(dialog, &QObject::destroyed, this, [this] {
        m_dialogs.removeAll(QPointer<DialogController>());
        emit topChanged();
    });
    emit topChanged();
}

void DialogHost::close(DialogController *dialog)
{
    if (m_dialogs.removeAll(QPointer<DialogController>(dialog)) > 0) {
        disconnect(dialog, &QObject::destroyed, this, nullptr);
        emit topChanged();
    }
}

DialogController *DialogHost::top() const
{
    for (auto it = m_dialogs.crbegin(); it != m_dialogs.crend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

} // namespace tesk
