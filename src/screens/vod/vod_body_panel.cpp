/*
 * Decides when a films or series body loads its grid. The start, a rested row change and a
 * relevant index change all end in requestLoad, which goes through the guard to the subclass's
 * doLoad. Nothing is requested before start() or once m_disposed is set. Retry takes another way:
 * it asks the index, not the guard, to load the section.
 */
#include "screens/vod/vod_body_panel.h"

#include "platform/i18n/app_strings.h"
#include "shell/navigation/nav_following.h"
#include "platform/async/async.h"
#include "screens/vod/vod_section_view.h"
#include "playlist/index/lazy_playlist_index.h"

namespace tesk {

namespace {

// Gives the guard a task to await when the panel no longer exists.
QCoro::Task<> noLoad()
{
    co_return;
}

} // namespace

VodBodyPanel::VodBodyPanel(ContentSection section, const char *name, QObject *parent)
    : KeyController(parent),
      m_row(this, kRowChangeMs, [this] { requestLoad(); }),
      m_loadGuard([self = QPointer<VodBodyPanel>(this)](bool) { return self ? self->doLoad() : noLoad(); },
                  [self = QPointer<VodBodyPanel>(this)] { return self && !self->m_disposed; }),
      m_section(section),
      m_loadWhat(QByteArray(name) + ": load"),
      m_retryWhat(QByteArray(name) + ": section retry")
{
}

void VodBodyPanel::setNav(TvNavController *nav)
{
    if (!followNav(m_nav, nav, this, &VodBodyPanel::onNavChanged))
        return;
    emit navChanged();
    // Called by hand so that the body takes in the state the new navigation already has, without
    // waiting for its next change.
    onNavChanged();
}

void VodBodyPanel::setGroupKeyValue(const QVariant &value)
{
    setGroupKey(SectionRowKey::fromVariant(value));
}

void VodBodyPanel::setGroupKey(const std::optional<QString> &key)
{
    if (m_row.set(key, m_started))
        emit changed();
}

void VodBodyPanel::start()
{
    if (m_started)
        return;
    m_started = true;
    // The load first: it marks the section shown, so the view asks for no second one.
    requestLoad();
    refreshView();
}

void VodBodyPanel::retry()
{
    // The label is a member because detach receives a raw pointer to its text.
    detach(indexProvider().loadSection(m_section), m_retryWhat.constData());
}

bool VodBodyPanel::bodyFocused() const
{
    return m_nav && m_nav->layer() == TvNavLayer::body;
}

QString VodBodyPanel::retryLabel() const
{
    return AppStrings::tr(QStringLiteral("Reintentar"));
}

void VodBodyPanel::requestLoad()
{
    if (m_disposed || !m_started)
        return;
    detach(m_loadGuard.request(), m_loadWhat.constData());
}

void VodBodyPanel::onIndexChanged()
{
    refreshView();
    emit changed();
    // The stored generation counts just while a load runs; afterwards it is left over from the
    // last one and must not be passed on.
    const std::optional<qint64> running =
            m_loadGuard.isLoading() ? std::optional<qint64>(m_loadCacheGeneration) : std::nullopt;
    if (vodIndexChangeNeedsLoad(indexProvider(), m_section, m_sectionShown, showsNothing(), running))
        requestLoad();
}

} // namespace tesk
