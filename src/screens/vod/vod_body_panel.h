#pragma once

#include "content/models/m3u_entry.h"
#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/key_controller.h"
#include "screens/section/section_load_guard.h"
#include "screens/section/section_row_key.h"

#include <QByteArray>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

class PlaylistIndexReader;

// What the films and series bodies share: the shell's navigation they follow, the
// list column's row they show (a group key, loaded once the cursor rests on it), the
// first load at start and the single-flight reloads that the index, a row change and
// Retry ask for. A body supplies its load, its index and how it follows the navigation.
class VodBodyPanel : public KeyController {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(tesk::TvNavController *nav READ nav WRITE setNav NOTIFY navChanged)
    Q_PROPERTY(QVariant groupKey READ groupKeyValue WRITE setGroupKeyValue NOTIFY changed)
    Q_PROPERTY(bool bodyFocused READ bodyFocused NOTIFY changed)
    Q_PROPERTY(QString retryLabel READ retryLabel NOTIFY changed)
public:
    // How long the cursor rests on a row of the list column before its load.
    static constexpr qint64 kRowChangeMs = 220;

    TvNavController *nav() const { return m_nav; }
    void setNav(TvNavController *nav);
    std::optional<QString> groupKey() const { return m_row.label(); }
    void setGroupKey(const std::optional<QString> &key);
    QVariant groupKeyValue() const { return m_row.toVariant(); }
    void setGroupKeyValue(const QVariant &value);

    // The view is built: the first load runs.
    Q_INVOKABLE void start();
    // Loads the section into the index again (after its load failed).
    Q_INVOKABLE void retry();
    bool bodyFocused() const;
    QString retryLabel() const;
    // A load of the grid is running (a reload asked meanwhile waits for its end).
    bool isLoadRunning() const { return m_loadGuard.isLoading(); }

signals:
    void changed();
    void navChanged();
    void focusRequested();

protected:
    // `section` is the index section shown; `name` starts the log labels of its loads.
    VodBodyPanel(ContentSection section, const char *name, QObject *parent);

    virtual PlaylistIndexReader &indexProvider() const = 0;
    // One load of the shown row (run by the guard, never two at once).
    virtual QCoro::Task<> doLoad() = 0;
    // The navigation changed (layer, open section, focus).
    virtual void onNavChanged() = 0;
    virtual void refreshView() = 0;
    virtual bool showsNothing() const = 0;

    // A load through the guard, not awaited.
    void requestLoad();
    // The index changed: the view follows, and the section loads again when the
    // change concerns what it shows.
    void onIndexChanged();

    QPointer<TvNavController> m_nav;
    SectionRowKey m_row;
    SectionLoadGuard m_loadGuard;
    bool m_started = false;
    bool m_disposed = false;
    bool m_sectionShown = false;
    // The index's cache generation when the last load started.
    qint64 m_loadCacheGeneration = -1;

private:
    ContentSection m_section;
    QByteArray m_loadWhat;
    QByteArray m_retryWhat;
};

} // namespace tesk
