/*
 * Runs the metadata page: a switch for enrichment, two API keys with an on-screen keyboard and a
 * test each, and clearing of the metadata cache. Keys are routed to the keyboard while a field is
 * being edited and to the row list otherwise. Row actions that wait are coroutines which may
 * resume after the page has closed or been destroyed, so they hold a QPointer to it and check that
 * before touching its state. The view learns of new state through the changed signal, and the row
 * and keyboard texts are rebuilt from the members on each read.
 */
#include "settings/pages/metadata_settings_screen.h"

#include "shell/ui/tv_settings_page.h"
#include "shell/ui/icon_name.h"

#include "shell/app/app_root.h"
#include "platform/i18n/app_strings.h"
#include "platform/i18n/counted_text.h"
#include "settings/pages/settings_row_cursor.h"
#include "metadata/metadata_config.h"
#include "metadata/metadata_switch.h"
#include "platform/async/async.h"
#include "shell/ui/snack_bar_host.h"
#include "shell/view_url.h"

#include <QVariantMap>

namespace tesk {

namespace {

constexpr int kKeySnackMs = 3'000;

// Fills empty members and leaves given ones alone. Without an application root the provider may
// remain null, so code using it has to check.
MetadataSettingsServices withDefaults(MetadataSettingsServices services)
{
    if (AppRoot *root = AppRoot::instance()) {
        if (!services.provider)
            services.provider = root->services().find<MetadataSwitch>();
        if (!services.snackBars)
            services.snackBars = root->snackBars();
    }
    if (!services.readTmdbToken)
        services.readTmdbToken = &MetadataConfig::getTmdbToken;
    if (!services.readFanartKey)
        services.readFanartKey = &MetadataConfig::getFanartKey;
    if (!services.writeTmdbToken)
        services.writeTmdbToken = &MetadataConfig::setTmdbToken;
    if (!services.writeFanartKey)
        services.writeFanartKey = &MetadataConfig::setFanartKey;
    return services;
}

} // namespace

// The repository is moved out of m_services, so use m_cache from here on. Members are initialised
// in declaration order, which means m_services must be declared before m_cache.
MetadataSettingsScreen::MetadataSettingsScreen(Services services, QObject *parent)
    : PageController(parent), m_services(withDefaults(std::move(services))),
      m_cache(std::make_shared<MetadataCacheRepository>(m_services.cache ? std::move(*m_services.cache)
                                                                         : MetadataCacheRepository())),
      m_keyboard(new OnScreenKeyboardController(this))
{
    if (m_services.provider)
        connect(m_services.provider, &MetadataSwitch::changed, this, &MetadataSettingsScreen::changed);
}

// No result gives an empty text, and a message from the validator wins over the status. A network
// error leaves the switch and takes the last return.
QString MetadataSettingsScreen::outcomeText(const std::optional<ApiValidationResult> &result)
{
    if (!result)
        return {};
    if (!result->message.isEmpty())
        return result->message;
    switch (result->status) {
    case ApiValidationStatus::missing:
        return AppStrings::tr(QStringLiteral("Falta"));
    case ApiValidationStatus::valid:
        return AppStrings::tr(QStringLiteral("Válida"));
    case ApiValidationStatus::invalid:
        return AppStrings::tr(QStringLiteral("No válida"));
    case ApiValidationStatus::rateLimited:
        return AppStrings::tr(QStringLiteral("Límite de peticiones"));
    case ApiValidationStatus::networkError:
        break;
    }
    return AppStrings::tr(QStringLiteral("Error de red"));
}

QUrl MetadataSettingsScreen::view() const
{
    return viewUrl(u"Tesk.Settings", u"MetadataSettingsView");
}

QString MetadataSettingsScreen::masked(const QString &key)
{
    if (key.isEmpty())
        return {};
    // Eight characters or fewer show dots alone, since four from each end would reveal the whole
    // key. A key of ten such as "abcdefghij" becomes "abcd••••ghij".
    if (key.size() > 8)
        return key.left(4) + QStringLiteral("••••") + key.right(4);
    return QStringLiteral("••••");
}

MetadataSwitch *MetadataSettingsScreen::provider() const
{
    return m_services.provider;
}

// Counts as on when there is no switch to ask.
bool MetadataSettingsScreen::enrichmentOn() const
{
    return provider() ? provider()->enrichmentEnabled() : true;
}

QCoro::Task<> MetadataSettingsScreen::loadKeys()
{
    // The pointer turns null if the page is destroyed during an await, while m_closed covers a
    // page that has left the stack but still exists.
    QPointer<MetadataSettingsScreen> self(this);
    // Copied into the coroutine frame, because the second read starts after an await, when the
    // page and its services may be gone.
    const auto readTmdb = m_services.readTmdbToken;
    const auto readFanart = m_services.readFanartKey;
    const QString tmdb = co_await readTmdb();
    const QString fanart = co_await readFanart();
    if (!self || self->m_closed)
        co_return;
    self->m_tmdb = tmdb;
    self->m_fanart = fanart;
    // One signal for both keys, sent after both have been read.
    emit self->changed();
}

QCoro::Task<> MetadataSettingsScreen::loadCacheCount()
{
    QPointer<MetadataSettingsScreen> self(this);
    // This copy keeps the repository alive until the count is done, even if the page is destroyed
    // meanwhile.
    const std::shared_ptr<MetadataCacheRepository> cache = m_cache;
    const int count = co_await cache->count();
    if (!self || self->m_closed)
        co_return;
    self->m_cacheCount = count;
    emit self->changed();
}

bool MetadataSettingsScreen::handleKey(const KeyInput &input)
{
    // A set m_editing is what puts the page in keyboard mode. Releases are passed on; presses and
    // repeats go to the keyboard, where submit saves the text and back discards it.
    if (m_editing) {
        if (!input.isDownOrRepeat())
            return false;
        OnScreenKeyboardController::Callbacks callbacks;
        callbacks.onSubmit = [this] { closeKeyboard(true); };
        callbacks.onBack = [this] { closeKeyboard(false); };
        return m_keyboard->handleKey(input, callbacks);
    }
    if (!input.isDownOrRepeat())
        return false;
    // Left closes the page just as Back does, but on the first press only. Repeats of either fall
    // through to the default branch and are passed on.
    const bool back = input.action == KeyInput::Action::Back || input.action == KeyInput::Action::Left;
    if (back && input.isDown()) {
        emit closeRequested();
        return true;
    }
    switch (input.action) {
    case KeyInput::Action::Up:
    case KeyInput::Action::Down:
        // Handled also when the cursor stays at an end.
        if (stepRowCursor(m_focused, kRowCount, input.action))
            emit changed();
        return true;
    case KeyInput::Action::Ok:
        // Detached so that the key handler can return while a test or a clear is still running.
        detach(activate(m_focused), "metadata settings row");
        return true;
    default:
        return false;
    }
}

// The indexes follow the order of rowTitles(). Rows 0 to 2 finish without waiting; rows 3 to 5 are
// awaited. Other indexes do nothing.
QCoro::Task<> MetadataSettingsScreen::activate(int index)
{
    switch (index) {
    case 0:
        // Nothing is emitted here: the redraw comes from the switch's own changed signal, which
        // the constructor forwards.
        if (provider())
            provider()->setEnrichmentEnabled(!provider()->enrichmentEnabled());
        break;
    case 1:
        openKeyboardFor(Field::tmdb);
        break;
    case 2:
        openKeyboardFor(Field::fanart);
        break;
    case 3:
        co_await runTest(Field::tmdb);
        break;
    case 4:
        co_await runTest(Field::fanart);
        break;
    case 5:
        co_await clearCache();
        break;
    default:
        break;
    }
}

void MetadataSettingsScreen::openKeyboardFor(Field field)
{
    // Editing starts from the full key, not from the masked form shown in the row. The text is set
    // before m_editing, so the keyboard is filled by the time the view is told.
    m_keyboard->setText(field == Field::tmdb ? m_tmdb : m_fanart);
    m_keyboard->resetNavigation();
    m_editing = field;
    emit changed();
}

// Ends an edit, saving the text or dropping it; a call with no edit running does nothing.
void MetadataSettingsScreen::closeKeyboard(bool save)
{
    if (!m_editing)
        return;
    // Copied because m_editing is reset before the save. When setFieldText() emits changed, the
    // page already counts as out of keyboard mode.
    const Field field = *m_editing;
    m_editing.reset();
    // Has to read the keyboard before its text is wiped below.
    if (save)
        setFieldText(field, m_keyboard->text().trimmed());
    // The typed key does not stay in the keyboard.
    m_keyboard->setText(QString());
    emit changed();
}

void MetadataSettingsScreen::setFieldText(Field field, const QString &text)
{
    QString &current = field == Field::tmdb ? m_tmdb : m_fanart;
    // An unchanged key is not written again and keeps its test result.
    if (current == text)
        return;
    current = text;
    // A new key has not been tested.
    (field == Field::tmdb ? m_tmdbResult : m_fanartResult).reset();
    // The row shows the new key at once, without waiting for the write; store() puts the old one
    // back if the write fails.
    detach(store(field, text), "metadata key");
    emit changed();
}

// The text is taken by value because this coroutine runs on after its caller has returned, when a
// reference could dangle.
QCoro::Task<> MetadataSettingsScreen::store(Field field, QString text)
{
    QPointer<MetadataSettingsScreen> self(this);
    // Both functions are copied before the first await, since the page that holds them may be
    // destroyed during the write.
    const auto write = field == Field::tmdb ? m_services.writeTmdbToken : m_services.writeFanartKey;
    const auto read = field == Field::tmdb ? m_services.readTmdbToken : m_services.readFanartKey;
    QPointer<SnackBarHost> snacks = m_services.snackBars;
    const bool stored = co_await write(text.trimmed());
    if (!stored) {
        // The row goes back to what the store holds.
        const QString kept = co_await read();
        if (self && !self->m_closed) {
            (field == Field::tmdb ? self->m_tmdb : self->m_fanart) = kept;
            if (snacks)
                snacks->show(AppStrings::tr(QStringLiteral("No se pudo guardar el cambio")), kKeySnackMs);
            emit self->changed();
        }
    }
    // Counted after success and failure alike, as long as the page object still exists.
    if (self)
        self->finishJob();
}

QCoro::Task<> MetadataSettingsScreen::runTest(Field field)
{
    // This reference points into the page, so it is used before the first await only. Afterwards
    // the flag is reached through self.
    bool &testing = field == Field::tmdb ? m_testingTmdb : m_testingFanart;
    if (testing)
        co_return;
    QPointer<MetadataSettingsScreen> self(this);
    // Set before the await, so pressing OK again during a test returns at the check above. The old
    // result goes too, which leaves the subtitle empty until the new one arrives.
    testing = true;
    (field == Field::tmdb ? m_tmdbResult : m_fanartResult).reset();
    emit changed();
    // Tests the key held by the page, which may be one whose write is still running.
    const QString key = (field == Field::tmdb ? m_tmdb : m_fanart).trimmed();
    MetadataApiValidator validator;
    ApiValidationResult result;
    if (field == Field::tmdb)
        result = co_await validator.validateTmdbKey(key);
    else
        result = co_await validator.validateFanartKey(key);
    if (!self || self->m_closed)
        co_return;
    (field == Field::tmdb ? self->m_testingTmdb : self->m_testingFanart) = false;
    (field == Field::tmdb ? self->m_tmdbResult : self->m_fanartResult) = result;
    emit self->changed();
    self->finishJob();
}

// Empties the repository, then the switch's transient state, and counts again. The clearing flag
// stays set throughout, so the row goes from "Limpiando…" straight to the new count and never back
// to the old one.
QCoro::Task<> MetadataSettingsScreen::clearCache()
{
    QPointer<MetadataSettingsScreen> self(this);
    const std::shared_ptr<MetadataCacheRepository> cache = m_cache;
    m_clearing = true;
    emit changed();
    co_await cache->clearAll();
    if (!self || self->m_closed)
        co_return;
    if (self->provider())
        self->provider()->clearTransientState();
    co_await self->loadCacheCount();
    // Checked a second time because the page may also have closed during the recount.
    if (!self || self->m_closed)
        co_return;
    self->m_clearing = false;
    emit self->changed();
    self->finishJob();
}

// Counts finished key writes, tests and clears. It emits as well, so a change of the count reaches
// listeners.
void MetadataSettingsScreen::finishJob()
{
    ++m_jobsFinished;
    emit changed();
}

QString MetadataSettingsScreen::backHint() const
{
    return TvSettingsPageController::backHint();
}

QString MetadataSettingsScreen::title() const
{
    return AppStrings::tr(QStringLiteral("Metadatos y TMDB"));
}

QStringList MetadataSettingsScreen::rowTitles() const
{
    return {
        AppStrings::tr(QStringLiteral("Enriquecimiento")),
        AppStrings::tr(QStringLiteral("Token TMDB")),
        AppStrings::tr(QStringLiteral("API Fanart")),
        AppStrings::tr(m_testingTmdb ? QStringLiteral("Probando TMDB…") : QStringLiteral("Probar TMDB")),
        AppStrings::tr(m_testingFanart ? QStringLiteral("Probando Fanart…") : QStringLiteral("Probar Fanart")),
        AppStrings::tr(QStringLiteral("Limpiar caché")),
    };
}

// Same order as rowTitles(). The two test rows have no text before their first test or while one
// runs.
QStringList MetadataSettingsScreen::rowSubtitles() const
{
    return {
        enrichmentOn() ? AppStrings::tr(QStringLiteral("Activo · posters y sinopsis"))
                       : AppStrings::tr(QStringLiteral("Desactivado")),
        m_tmdb.isEmpty() ? AppStrings::tr(QStringLiteral("Pegar token…")) : masked(m_tmdb),
        m_fanart.isEmpty() ? AppStrings::tr(QStringLiteral("Pegar key…")) : masked(m_fanart),
        outcomeText(m_tmdbResult),
        outcomeText(m_fanartResult),
        m_clearing ? AppStrings::tr(QStringLiteral("Limpiando…"))
                   : countedText(m_cacheCount, AppStrings::tr(QStringLiteral("{n} elemento")),
                                         AppStrings::tr(QStringLiteral("{n} elementos"))),
    };
}

// Titles, subtitles and icons are parallel lists read by the same index, so a new row needs an
// entry in each of them, a higher kRowCount and a case in activate().
QVariantList MetadataSettingsScreen::rowList() const
{
    static const QString icons[kRowCount] = {"auto_awesome"_icon, "vpn_key"_icon, "vpn_key"_icon, "wifi_tethering"_icon,
                                                 "wifi_tethering"_icon, "delete_sweep"_icon};
    const QStringList titles = rowTitles();
    const QStringList subtitles = rowSubtitles();
    QVariantList list;
    for (int i = 0; i < kRowCount; ++i) {
        // Stays empty for rows 3 to 5, which are plain actions.
        QString badge;
        if (i == 0)
            badge = enrichmentOn() ? QStringLiteral("ON") : QStringLiteral("OFF");
        else if (i == 1 || i == 2)
            badge = QStringLiteral("⌨");
        list.append(QVariantMap{
                {QStringLiteral("title"), titles[i]},
                {QStringLiteral("subtitle"), subtitles[i]},
                {QStringLiteral("icon"), icons[i]},
                {QStringLiteral("badge"), badge},
                // An empty key's placeholder is dimmed.
                {QStringLiteral("placeholder"), (i == 1 && m_tmdb.isEmpty()) || (i == 2 && m_fanart.isEmpty())},
                {QStringLiteral("accent"), QColor::fromRgba(i == 5 ? kClearAccent : 0xFF1E88E5)},
        });
    }
    return list;
}

QVariantMap MetadataSettingsScreen::keyboardTexts() const
{
    // Comparing an empty optional with a value gives false, so the Fanart texts are returned when
    // nothing is being edited.
    const bool tmdb = m_editing == Field::tmdb;
    return QVariantMap{
            {QStringLiteral("title"), AppStrings::tr(tmdb ? QStringLiteral("Token de lectura TMDB")
                                                             : QStringLiteral("API key de Fanart"))},
            {QStringLiteral("placeholder"), AppStrings::tr(tmdb ? QStringLiteral("Pega tu token TMDB…")
                                                                 : QStringLiteral("Pega tu API key Fanart…"))},
            {QStringLiteral("hint"), AppStrings::tr(QStringLiteral("↑↓←→ teclado  •  ✓ guardar  •  Back cancelar"))},
    };
}

QCoro::Task<> MetadataSettingsScreen::open(SettingsContext context, Services services)
{
    if (!context.pages)
        co_return;
    // Done before the constructor runs, so the context's snack bars take precedence over the
    // root's; ones passed by the caller come before both.
    if (!services.snackBars)
        services.snackBars = context.snackBars;
    auto page = std::make_unique<MetadataSettingsScreen>(std::move(services));
    // Both reads start before the push is awaited and fill in the page as they finish.
    detach(page->loadCacheCount(), "metadata cache count");
    detach(page->loadKeys(), "metadata keys");
    co_await pushPage(context.pages, page.get());
    // Stops reads, tests and clears that resume from here on from changing the page, which is
    // destroyed when this coroutine ends.
    page->markClosed();
}

} // namespace tesk
