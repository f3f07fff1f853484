/*
 * Runs the refresh section as a small phase machine: entering starts a check, its answer leads to
 * the result phase, and a reload goes through refreshing to done or error. What the view reads is
 * derived on demand from the phase, the last check, the loader and the playlist index, so after a
 * state change it is enough to emit changed(). The check and the reload are detached coroutines
 * that can outlive the panel. They reach it only through callbacks guarded by a weak pointer, and
 * a check also carries a serial number.
 */
#include "shell/refresh_body_panel.h"
#include "shell/root_playlist_index.h"
#include "shell/ui/icon_name.h"

#include "platform/debug/perf_log.h"
#include "platform/i18n/app_strings.h"
#include "shell/navigation/nav_following.h"
#include "shell/navigation/tv_nav_controller.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "shell/ui/image_stats.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QElapsedTimer>

namespace tesk {

namespace {
// QColor built from a number ignores the top byte and is opaque, so translucent shades must go
// through withAlpha.
const QColor kAccent(0xFF1E88E5);
const QColor kAmber(0xFFFFB020);
const QColor kRed(0xFFE53935);
const QColor kGreen(0xFF34C78A);

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Must stay above the sets that copy it, since objects at namespace scope in one file are
// initialised from top to bottom.
const RefreshBodyPanel::Button kBackButton{QStringLiteral("Salir"), "arrow_back"_icon, withAlpha(Qt::white, 0.70),
                                      RefreshBodyPanel::Action::back};
const QList<RefreshBodyPanel::Button> kSetA{
    {QStringLiteral("Actualizar ahora"), "download"_icon, kAmber, RefreshBodyPanel::Action::refresh}, kBackButton};
const QList<RefreshBodyPanel::Button> kSetB{
    {QStringLiteral("Actualizar ahora"), "refresh"_icon, kAccent, RefreshBodyPanel::Action::refresh},
    kBackButton};
const QList<RefreshBodyPanel::Button> kSetC{
    {QStringLiteral("Reintentar"), "refresh"_icon, kRed, RefreshBodyPanel::Action::refresh}, kBackButton};
const QList<RefreshBodyPanel::Button> kSetD{kBackButton};

// "red" (network) only as a whole word: it also sits inside "credenciales" and "expired".
bool hasWord(const QString &text, const QString &word)
{
    // For "cred red" the hit at 1 follows a letter and is skipped, the search resumes at 4, and
    // the hit at 5 stands between a space and the end of the text, so it counts.
    qsizetype from = 0;
    while ((from = text.indexOf(word, from)) >= 0) {
        const qsizetype end = from + word.size();
        const bool startOk = from == 0 || !text.at(from - 1).isLetterOrNumber();
        const bool endOk = end >= text.size() || !text.at(end).isLetterOrNumber();
        if (startOk && endOk)
            return true;
        from = end;
    }
    return false;
}

// Case-sensitive, so the caller lowers the text first and the keys are written in lower case.
bool containsAny(const QString &text, std::initializer_list<const char16_t *> keys)
{
    for (const char16_t *key : keys)
        if (text.contains(QString::fromUtf16(key)))
            return true;
    return false;
}

QString joinLines(const QStringList &lines)
{
    // Empty lines are dropped, so a missing date leaves no blank line on the card.
    QStringList kept;
    for (const QString &line : lines)
        if (!line.isEmpty())
            kept << line;
    return kept.join(QLatin1Char('\n'));
}

QString lastUpdatedLine(const std::optional<ShellUpdateCheck> &check)
{
    // A time of exactly the epoch counts as no date, so 01/01/1970 is not shown for it.
    if (!check || !check->lastUpdated || check->lastUpdated->toMSecsSinceEpoch() == 0)
        return {};
    return AppStrings::tr(QStringLiteral("Última actualización:")) + QLatin1Char(' ')
           + RefreshBodyPanel::formatDate(*check->lastUpdated);
}

// Runs one check and hands its answer back unless the panel is gone.
QCoro::Task<> runCheckTask(QPointer<ShellPlaylistLoader> loader, std::weak_ptr<bool> alive,
                           std::function<void(ShellUpdateCheck)> done)
{
    if (!loader)
        co_return;
    ShellUpdateCheck check = co_await loader->checkActivePlaylistForUpdates();
    // The weak pointer expires with the panel's m_alive. The callback captures the panel's bare
    // this, so it must not run after that.
    if (alive.lock())
        done(check);
}

// One user reload: refresh, then (on success) the baseline and the change flag.
QCoro::Task<> runRefreshTask(QPointer<ShellPlaylistLoader> loader, std::weak_ptr<bool> alive,
                             std::function<void(std::optional<QString>)> finished)
{
    // Flushed before the stopwatch starts, which keeps its cost out of the logged total.
    ImageStats::instance().flush();
    QElapsedTimer stopwatch;
    stopwatch.start();
    PerfLog::_emit(QStringLiteral("REFRESH ▶ inicio (usuario)"));
    std::optional<QString> failure;
    // A thrown failure is kept as text and handled after the catch, so the time is logged for
    // failed reloads too.
    try {
        co_await loader->refreshPlaylist();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    PerfLog::log(QStringLiteral("REFRESH ◀ loader.refreshPlaylist total"), stopwatch);
    // Either object may have gone during the wait: the panel is needed for the callback, the
    // loader for the calls below.
    if (!alive.lock() || !loader)
        co_return;
    if (failure) {
        finished(failure);
        co_return;
    }
    const auto state = loader->state();
    // The loader can also report failure through its state without throwing. A missing message
    // becomes an empty string, not nullopt, because finished() reads nullopt as success.
    if (state == ShellPlaylistLoader::State::error || state == ShellPlaylistLoader::State::empty) {
        finished(loader->message().value_or(QString()));
        co_return;
    }
    co_await loader->syncProbeBaselineFromHead();
    // Checked again because the loader may have been destroyed during the second wait. The flag is
    // cleared even if the panel is gone by now; only the callback depends on the panel.
    if (loader)
        loader->clearPlaylistChangeFlag();
    if (!alive.lock())
        co_return;
    PerfLog::_emit(QStringLiteral("REFRESH ✓ listo — index listo, navega para medir imágenes"));
    finished(std::nullopt);
}
} // namespace

RefreshBodyPanel::RefreshBodyPanel(QObject *parent) : KeyController(parent) {}

RefreshBodyPanel::~RefreshBodyPanel()
{
    *m_alive = false;
}

void RefreshBodyPanel::setNav(TvNavController *nav)
{
    if (!followNav(m_nav, nav, this, &RefreshBodyPanel::onNavChanged))
        return;
    // The new controller may already have this section open, so its present state is taken up
    // without waiting for its next change.
    onNavChanged();
}

void RefreshBodyPanel::setLoader(ShellPlaylistLoader *loader)
{
    if (loader == m_loader)
        return;
    // Null signal and slot remove every connection from the old loader to this panel.
    if (m_loader)
        disconnect(m_loader, nullptr, this, nullptr);
    m_loader = loader;
    // The loader's changes are passed on because busy() and the progress text read its state
    // directly.
    if (m_loader)
        connect(m_loader, &ShellPlaylistLoader::changed, this, &RefreshBodyPanel::changed);
    emit changed();
}

bool RefreshBodyPanel::isEntered() const
{
    // Every layer except the menu counts as entered, while handleKey() accepts the body layer
    // alone. A cleared controller reads as not entered.
    return m_nav && m_nav->layer() != TvNavLayer::menu && m_nav->openType() == ContentType::refresh;
}

void RefreshBodyPanel::onNavChanged()
{
    if (isEntered()) {
        // m_wasEntered turns the repeated notifications into one entry and one exit, so moving
        // between layers inside the section does not start another check.
        if (!m_wasEntered) {
            m_wasEntered = true;
            m_buttonIndex = 1;
            runCheck();
        }
    } else if (m_wasEntered) {
        m_wasEntered = false;
        m_phase = Phase::idle;
        m_lastCheck.reset();
        m_buttonIndex = 1;
        ++m_checkSerial; // a late answer of the check is dropped
    }
    emit changed();
}

void RefreshBodyPanel::runCheck()
{
    m_phase = Phase::checking;
    m_lastCheck.reset();
    emit changed();
    // Taken before the task starts, because a QCoro task runs at once up to its first real wait
    // and could answer before detach() returns.
    const quint64 serial = ++m_checkSerial;
    detach(runCheckTask(m_loader, m_alive,
                        [this, serial](ShellUpdateCheck check) {
                            // Entering gives serial 1, leaving 2 and entering again 3. The answer
                            // to check 1 then arrives while the section is open, and only the
                            // serial shows that it is stale.
                            if (serial != m_checkSerial || !isEntered())
                                return;
                            m_lastCheck = check;
                            m_phase = Phase::result;
                            // Index 1 is the leave button in the two-button sets, so pressing OK
                            // right after a check does not start a reload. With a single button,
                            // focusedButton() clamps it to 0.
                            m_buttonIndex = 1;
                            emit changed();
                            if (check.status == ShellUpdateCheck::Status::upToDate && m_loader)
                                m_loader->clearPlaylistChangeFlag();
                        }),
           "refresh panel: check");
}

void RefreshBodyPanel::runRefresh()
{
    // A reload already running in the loader, whoever started it, makes this a no-op and leaves
    // the phase as it was.
    if (!m_loader || m_loader->isLoading())
        return;
    m_phase = Phase::refreshing;
    m_errorText.reset();
    emit changed();
    detach(runRefreshTask(m_loader, m_alive,
                          [this](std::optional<QString> failure) {
                              if (failure) {
                                  m_phase = Phase::error;
                                  m_errorText = friendlyError(failure);
                              } else {
                                  m_phase = Phase::done;
                              }
                              // Index 0 is retry after a failure and the only button, leave, after
                              // a success.
                              m_buttonIndex = 0;
                              emit changed();
                          }),
           "refresh panel: reload");
}

void RefreshBodyPanel::activate(Action action)
{
    if (action == Action::refresh)
        runRefresh();
    else if (m_nav)
        m_nav->exitToMenu();
}

bool RefreshBodyPanel::busy() const
{
    // The three sources overlap: the phase covers this panel's own reload, the loader covers one
    // started elsewhere, and the index can still be loading when the phase is already done.
    return m_phase == Phase::refreshing || (m_loader && m_loader->isLoading())
           || rootPlaylistIndex().state().status == IndexLoadStatus::loading;
}

QList<RefreshBodyPanel::Button> RefreshBodyPanel::buttonList() const
{
    // An empty list also tells handleKey() that there is nothing to focus or press.
    if (!isEntered())
        return {};
    switch (m_phase) {
    case Phase::idle:
        return kSetA;
    case Phase::checking:
    case Phase::refreshing:
        return {};
    case Phase::done:
        return kSetD;
    case Phase::error:
        return kSetC;
    case Phase::result:
        break;
    }
    // A result without an answer is treated like the unknown status.
    if (!m_lastCheck)
        return kSetB;
    switch (m_lastCheck->status) {
    case ShellUpdateCheck::Status::upToDate:
    case ShellUpdateCheck::Status::unknown:
        return kSetB;
    case ShellUpdateCheck::Status::updateAvailable:
        return kSetA;
    case ShellUpdateCheck::Status::notApplicable:
        return kSetD;
    }
    return kSetB;
}

QVariantList RefreshBodyPanel::buttons() const
{
    QVariantList list;
    // Labels stay Spanish in the constants and are translated at each read, so they follow the
    // current language.
    for (const Button &button : buttonList())
        list << QVariantMap{{QStringLiteral("label"), AppStrings::tr(button.label)},
                            {QStringLiteral("icon"), button.icon},
                            {QStringLiteral("color"), button.color}};
    return list;
}

int RefreshBodyPanel::focusedButton() const
{
    const int count = int(buttonList().size());
    // The stored index can exceed the current set: 1 with only the leave button gives 0. It is
    // clamped on reading, so a change of phase need not adjust it.
    return count == 0 ? 0 : qBound(0, m_buttonIndex, count - 1);
}

bool RefreshBodyPanel::handleKey(const KeyInput &input)
{
    if (!input.isDownOrRepeat() || !m_nav || m_nav->layer() != TvNavLayer::body)
        return false;
    using A = KeyInput::Action;
    // Handled before the button list is looked at, because Up is consumed even while a check or
    // reload shows no buttons; in those phases it does nothing.
    if (input.action == A::Up) {
        if (m_phase != Phase::checking && m_phase != Phase::refreshing)
            m_nav->exitToMenu();
        return true;
    }
    const QList<Button> shown = buttonList();
    if (shown.isEmpty())
        return false;
    switch (input.action) {
    case A::Left:
        // Moves start from the clamped index, not the stored one. With a stored 1 and one button
        // the focus is 0, so Left exits to the menu at once.
        if (focusedButton() > 0) {
            m_buttonIndex = focusedButton() - 1;
            emit changed();
        } else {
            m_nav->exitToMenu();
        }
        return true;
    case A::Right:
        if (focusedButton() < shown.size() - 1) {
            m_buttonIndex = focusedButton() + 1;
            emit changed();
        }
        return true;
    case A::Ok:
        // The index is in range because shown is not empty and focusedButton() clamps to the same
        // list.
        activate(shown[focusedButton()].action);
        return true;
    default:
        return false;
    }
}

// The order of the tests decides what wins. Error and checking come before busy(), so their own
// texts show even while something is loading, and busy() comes before done, so the success card
// waits until the index has finished. Titles are returned in Spanish for title() to translate,
// while messages are already translated.
RefreshBodyPanel::Card RefreshBodyPanel::card() const
{
    const QColor accent35 = withAlpha(kAccent, 0.35);
    if (!isEntered())
        return {"refresh"_icon, kAccent, QStringLiteral("Actualizar lista"),
                AppStrings::tr(QStringLiteral("Comprueba si la lista tiene cambios")), withAlpha(Qt::white, 0.08)};
    if (m_phase == Phase::error)
        return {"error"_icon, kRed, QStringLiteral("No se pudo actualizar la lista"),
                m_errorText.value_or(QString()), withAlpha(kRed, 0.5)};
    if (m_phase == Phase::checking)
        return {QStringLiteral("spinner"), kAccent, QStringLiteral("Comprobando la lista…"),
                AppStrings::tr(QStringLiteral("Revisando si hay cambios desde el último refresh")), accent35};
    if (busy()) {
        const auto status = rootPlaylistIndex().loadStatusText();
        // The index's own progress text is preferred; the loader's label stands in when there is
        // none.
        return {QStringLiteral("spinner"), kAccent, QStringLiteral("Actualizando…"),
                status ? AppStrings::tr(*status) : (m_loader ? m_loader->statusLabel() : QString()), accent35};
    }
    if (m_phase == Phase::done) {
        const auto &index = rootPlaylistIndex();
        // The manifest's total is used when there is a manifest, otherwise the count loaded so
        // far.
        const qint64 count = index.manifest() ? index.manifest()->total : index.state().loadedCount;
        return {"check_circle"_icon, kGreen, QStringLiteral("Lista actualizada"),
                QString::number(count) + QLatin1Char(' ') + AppStrings::tr(QStringLiteral("entradas cargadas.")),
                accent35};
    }
    if (m_phase == Phase::idle)
        return {"refresh"_icon, kAccent, QStringLiteral("Actualizar lista"),
                AppStrings::tr(QStringLiteral("Comprueba si la lista remota tiene cambios antes de recargar.")),
                accent35};
    // Only the result phase gets here, since refreshing was caught by busy(). The updateAvailable
    // case may dereference m_lastCheck because a missing answer reads as unknown.
    const auto status = m_lastCheck ? m_lastCheck->status : ShellUpdateCheck::Status::unknown;
    switch (status) {
    case ShellUpdateCheck::Status::upToDate:
        return {"verified"_icon, kGreen, QStringLiteral("La lista está al día"),
                joinLines({AppStrings::tr(QStringLiteral("No hay cambios — actualización no necesaria.")),
                           lastUpdatedLine(m_lastCheck)}),
                accent35};
    case ShellUpdateCheck::Status::updateAvailable:
        return {"new_releases"_icon, kAmber, QStringLiteral("La lista cambió"),
                joinLines({changeDetailLine(*m_lastCheck), lastUpdatedLine(m_lastCheck)}), withAlpha(kAmber, 0.5)};
    case ShellUpdateCheck::Status::notApplicable:
        return {"playlist_remove"_icon, withAlpha(Qt::white, 0.38), QStringLiteral("Sin lista activa"),
                AppStrings::tr(QStringLiteral("Configura una lista en Ajustes → Listas IPTV.")), accent35};
    case ShellUpdateCheck::Status::unknown:
        break;
    }
    return {"help"_icon, kAccent, QStringLiteral("No se pudo comprobar"),
            joinLines({AppStrings::tr(QStringLiteral("Sin conexión o la fuente no informa cambios.")),
                       lastUpdatedLine(m_lastCheck)}),
            accent35};
}

// This and the four accessors below build a fresh card on each read, so there is no cached card to
// invalidate.
QString RefreshBodyPanel::indicator() const
{
    return card().indicator;
}

QColor RefreshBodyPanel::indicatorColor() const
{
    return card().indicatorColor;
}

QString RefreshBodyPanel::title() const
{
    return AppStrings::tr(card().title);
}

QString RefreshBodyPanel::message() const
{
    return card().message;
}

QColor RefreshBodyPanel::borderColor() const
{
    return card().border;
}

QString RefreshBodyPanel::friendlyError(const std::optional<QString> &message)
{
    // The first matching group wins, so their order matters. "Token expired" passes the network
    // group because "red" is not a whole word there, passes the format group, and matches "expir"
    // in the access group.
    const QString lower = message.value_or(QString()).toLower();
    if (containsAny(lower, {u"download", u"network", u"conexión", u"timeout"}) || hasWord(lower, QStringLiteral("red")))
        return AppStrings::tr(
                QStringLiteral("No se pudo descargar la lista. Revisa tu conexión a internet o la URL de la lista."));
    if (containsAny(lower, {u"invalid", u"inválid", u"parse", u"format", u"m3u"}))
        return AppStrings::tr(QStringLiteral("La lista no es un M3U válido o está dañada."));
    if (containsAny(lower, {u"unauthor", u"autoriz", u"credential", u"expir"}))
        return AppStrings::tr(QStringLiteral("Acceso no autorizado: credenciales inválidas o cuenta expirada."));
    // The space after "sin" keeps longer words that begin with it from matching. "sin conexión"
    // never gets this far, as the first group takes it.
    if (containsAny(lower, {u"canales", u"reconocibl", u"vací", u"empty", u"sin "}))
        return AppStrings::tr(QStringLiteral(
                "La lista se descargó pero no tiene canales reconocibles (¿M3U vacío o con formato no soportado?)."));
    // An unrecognised message is shown as it came, in its original case and untranslated; a blank
    // one gets the general text.
    if (message && !message->trimmed().isEmpty())
        return *message;
    return AppStrings::tr(QStringLiteral("No se pudo leer la lista."));
}

QString RefreshBodyPanel::formatBytes(qint64 bytes)
{
    // 1,572,864 bytes give "1.5 MB" and 2048 give "2 KB". Negative sizes would fall through to
    // plain bytes, so the caller passes the absolute value.
    if (bytes >= 1'048'576)
        return QString::number(double(bytes) / 1'048'576, 'f', 1) + QStringLiteral(" MB");
    if (bytes >= 1024)
        return QString::number(double(bytes) / 1024, 'f', 0) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" B");
}

QString RefreshBodyPanel::formatDate(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const QString hhmm = local.toString(QStringLiteral("HH:mm"));
    // Both dates are compared in local time: at UTC+1, 23:30 UTC on 6 March is already 00:30 on
    // the 7th.
    if (local.date() == Clock::instance().now().toLocalTime().date())
        return AppStrings::tr(QStringLiteral("hoy")) + QLatin1Char(' ') + hhmm;
    return local.toString(QStringLiteral("dd/MM/yyyy ")) + hhmm;
}

QString RefreshBodyPanel::changeDetailLine(const ShellUpdateCheck &check)
{
    // Goes from the most precise detail to the vaguest: title changes, then the size difference,
    // then a general line. Deltas that are not empty but have no summary text fall through to the
    // sizes.
    if (check.deltas && check.deltas->isEmpty())
        return AppStrings::tr(QStringLiteral("Mismos títulos que ya tienes: solo cambiaron enlaces o datos internos."));
    if (check.deltas) {
        QStringList lines;
        if (!check.deltas->addedSummary.isEmpty())
            lines << AppStrings::tr(QStringLiteral("La lista trae novedades:")) + QLatin1Char(' ')
                             + check.deltas->addedSummary + QLatin1Char('.');
        if (!check.deltas->removedSummary.isEmpty())
            lines << AppStrings::tr(QStringLiteral("El proveedor retiró:")) + QLatin1Char(' ')
                             + check.deltas->removedSummary + QLatin1Char('.');
        if (!lines.isEmpty())
            return lines.join(QLatin1Char('\n'));
    }
    if (check.previousBytes && check.remoteBytes && *check.previousBytes != *check.remoteBytes) {
        // From 10,240 to 8192 bytes the difference is -2048, shown as "(−2 KB)": the sign is
        // written here and the size is formatted without it.
        const qint64 difference = *check.remoteBytes - *check.previousBytes;
        return AppStrings::tr(QStringLiteral("Nuevos datos disponibles")) + QStringLiteral(" (")
               + (difference > 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + formatBytes(qAbs(difference))
               + QStringLiteral(").");
    }
    return AppStrings::tr(QStringLiteral("Se detectaron cambios (fecha o tamaño)."));
}

} // namespace tesk
