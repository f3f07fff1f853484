#include "shell/app/app_shell.h"
#include "shell/root_playlist_index.h"

#include "shell/controllers/playlist_loader_shell_adapter.h"
#include "playlist/loader/playlist_loader.h"

#include "shell/app/app_root.h"
#include "content/account/playlist_account_store.h"
#include "platform/debug/debug_log.h"
#include "platform/i18n/app_strings.h"
#include "platform/i18n/language_controller.h"
#include "platform/notices/user_notices.h"
#include "shell/navigation/playlist_section_probe_sources.h"
#include "shell/navigation/section_catalog_builder.h"
#include "shell/navigation/shell_seams.h"
#include "platform/async/async.h"
#include "playlist/index/lazy_playlist_index.h"
#include "shell/section_body_panel.h"
#include "shell/shell_status_row.h"
#include "shell/ui/snack_bar_host.h"
#include "shell/view_url.h"

#include <algorithm>

namespace tesk {

namespace {
PlaylistIndexReader &index()
{
    return rootPlaylistIndex();
}

bool indexReady()
{
    return index().state().status == IndexLoadStatus::ready && index().manifest().has_value();
}

int indexOfSection(const AppSectionList &sections, const QString &id)
{
    for (int i = 0; i < sections.size(); ++i)
        if (sections[i].id == id)
            return i;
    return -1;
}

int firstHome(const AppSectionList &sections)
{
    for (int i = 0; i < sections.size(); ++i)
        if (sections[i].type == ContentType::home)
            return i;
    return 0;
}

// The sidebar's layout of a section list: a section of kind search, settings, refresh or
// profile takes that slot (a later one replaces an earlier one); all others are main.
struct MenuSlots {
    QList<int> main;
    std::optional<int> profile, refresh, search, settings;

    static MenuSlots of(const AppSectionList &sections)
    {
        MenuSlots layout;
        for (int i = 0; i < sections.size(); ++i) {
            switch (sections[i].type) {
            case ContentType::search:
                layout.search = i;
                break;
            case ContentType::settings:
                layout.settings = i;
                break;
            case ContentType::refresh:
                layout.refresh = i;
                break;
            case ContentType::profile:
                layout.profile = i;
                break;
            default:
                layout.main << i;
            }
        }
        return layout;
    }
};
// The bodies the shell itself provides.
void registerShellBodies()
{
    if (SectionBodyPanel::bodyFor(ContentType::refresh, TvNavLayer::body).isEmpty())
        SectionBodyPanel::registerBody(ContentType::refresh,
                                       viewUrl(u"Tesk.Shell", u"RefreshBodyView"));
}

// Reads the IPTV accounts, then starts what depends on them (unless the shell is gone).
QCoro::Task<> loadAccountsThenDependents(std::weak_ptr<bool> alive)
{
    co_await PlaylistAccountStore::instance().loadFromPrefs();
    if (alive.lock())
        ShellSeams::afterAccountsLoaded();
}
} // namespace

AppShell::Services &AppShell::services()
{
    static Services services{
        [](QObject *shell) -> ShellPlaylistLoader * {
            // The root's playlist loader, made by this first lookup (after the terms):
            // it seeds the free catalogue and loads the active playlist. Without a root
            // the packaged catalogue stands in.
            static QPointer<ShellPlaylistLoader> loader;
            if (!loader) {
                AppRoot *root = AppRoot::instance();
                PlaylistLoader *provider = root ? root->services().find<PlaylistLoader>() : nullptr;
                if (provider)
                    loader = new PlaylistLoaderShellAdapter(provider, provider);
                else
                    loader = new BundledCatalogLoader(root ? static_cast<QObject *>(root) : shell);
            }
            return loader;
        },
        [] { return std::make_shared<PlaylistSectionProbeSources>(); },
        []() -> LanguageController * {
            return AppRoot::instance() ? AppRoot::instance()->services().find<LanguageController>() : nullptr;
        },
        []() -> SnackBarHost * { return AppRoot::instance() ? AppRoot::instance()->snackBars() : nullptr; },
    };
    return services;
}

AppShell::AppShell(QObject *parent)
    : QObject(parent),
      m_sections(new AppShellController(this)),
      m_sidebarMain(new TvNavSidebarModel(this)),
      m_listRows(new SectionListColumnModel(this)),
      m_probe(std::make_unique<SectionCatalogProbe>(services().probeSources
                                                        ? services().probeSources()
                                                        : std::make_shared<PlaylistSectionProbeSources>()))
{
    registerShellBodies();
    m_sections->applyDynamicSections(SectionCatalogBuilder::buildLayoutPrototype());
    const int home = firstHome(m_sections->sections());
    m_nav = new TvNavController(home, int(m_sections->count()), [this](int i) {
        const AppSectionList sections = m_sections->sections();
        return i >= 0 && i < sections.size() ? sections[i].type : ContentType::home;
    }, this);
    m_nav->setOnEnterSection([this](int i) { onEnterSection(i); });
    m_keys = new TvDpadRoot(m_nav, [this](ContentType kind) { return rowsOf(kind); }, this);
    SnackBarHost *snackBars = services().findSnackBars ? services().findSnackBars() : nullptr;
    m_keys->setSnackBarHost(snackBars);
    // Notices of services without a screen (a watch history that had to start afresh)
    // wait for the shell: it comes after the terms, in the user's language.
    UserNotices::setDisplay([host = QPointer<SnackBarHost>(snackBars)](const QString &text) {
        if (!host)
            return false;
        host->show(text, kUserNoticeMs);
        return true;
    });

    m_languageController = services().findLanguage ? services().findLanguage() : nullptr;
    if (m_languageController) {
        m_language = m_languageController->locale();
        connect(m_languageController, &LanguageController::changed, this, [this] {
            m_language = m_languageController->locale();
            rebuildSidebar();
            rebuildContent();
        });
    }
    syncMenuStructure(false, m_sections->count());

    // The accounts, then what depends on them; the shell does not wait.
    detach(loadAccountsThenDependents(m_alive), "shell: accounts");

    m_sections->selectByIndex(home);
    connect(m_nav, &TvNavController::changed, this, [this] {
        rebuildContent();
        rebuildSidebar(); // the main sections follow the controller's structure
    });
    connect(m_sections, &AppShellController::changed, this, &AppShell::rebuildSidebar);
    const auto indexChanged = [this] {
        rebuildMainArea();
        rebuildContent();
        followIndexSections();
    };
    connect(&index(), &PlaylistIndexReader::changed, this, indexChanged);
    // Rows made in a worker are shown as the index's own change is.
    connect(&SectionListGroups::notifier(), &SectionRowsNotifier::rowsReady, this, indexChanged);
    // A parental change (or the end of an unlocked session) changes which groups show.
    connect(&ShellSeams::notifier(), &ShellSeamsNotifier::revisionChanged, this, [this] {
        rebuildMainArea();
        rebuildContent();
    });
    lookUpLoader();
    rebuildSidebar();
    rebuildMainArea();
    rebuildContent();
    detach(reloadSections(), "shell: section reload");
    ShellSeams::showUpdateDialogIfNeeded();
}

AppShell::~AppShell()
{
    *m_alive = false;
}

void AppShell::lookUpLoader()
{
    ShellPlaylistLoader *found = services().findLoader ? services().findLoader(this) : nullptr;
    if (found == m_loader)
        return;
    if (m_loader)
        disconnect(m_loader, nullptr, this, nullptr);
    m_loader = found;
    if (m_loader)
        connect(m_loader, &ShellPlaylistLoader::changed, this, &AppShell::onLoaderChanged);
}

void AppShell::onLoaderChanged()
{
    rebuildMainArea();
    emit sidebarChanged();
    if (m_loader && !m_loader->isLoading())
        detach(reloadSections(), "shell: section reload");
}

void AppShell::followIndexSections()
{
    const QString hash = indexReady() ? index().manifest()->hash : QString();
    if (hash == m_probedIndexHash)
        return;
    m_probedIndexHash = hash;
    if (!hash.isEmpty())
        detach(reloadSections(), "shell: section reload");
}

QCoro::Task<> AppShell::reloadSections()
{
    // Reloads may overlap; only the latest one started applies its answer, so a late
    // answer of an older probe never replaces a newer list.
    const quint64 serial = ++m_reloadSerial;
    std::weak_ptr<bool> alive = m_alive;
    AppSectionList list = co_await m_probe->probeSections();
    if (!alive.lock() || serial != m_reloadSerial)
        co_return;
    // The loader's periodic change probe mostly finds the same sections: nothing to do
    // then, so no view is rebuilt (and none takes the keys from a page above).
    const auto same = [](const AppSection &a, const AppSection &b) {
        return a.id == b.id && a.title == b.title && a.type == b.type && a.icon == b.icon && a.enabled == b.enabled;
    };
    const AppSectionList current = m_sections->sections();
    if (std::equal(list.begin(), list.end(), current.begin(), current.end(), same) && m_nav->sectionCount() == list.size())
        co_return;
    const int home = firstHome(list);
    const int previous = m_nav->openIndex();
    const int count = int(list.size());
    // Where each shown section stands in the new list: a section that appeared before
    // the open one (films after a list was added) must not shift the user onto another.
    QList<int> movedTo;
    for (const AppSection &section : current)
        movedTo << indexOfSection(list, section.id);
    const bool openSectionStays = movedTo.value(previous, -1) >= 0;
    m_sections->applyDynamicSections(list, home);
    syncMenuStructure(true, count, movedTo);
    if (openSectionStays || previous < count) {
        m_sections->selectByIndex(m_nav->openIndex());
    } else {
        m_nav->reconcileSections(count, home);
        m_sections->selectByIndex(home);
    }
    // The menu's slots have moved: keys given before this reached the old ones.
    QStringList ids;
    for (const AppSection &section : list)
        ids << section.id;
    DebugLog::line(QStringLiteral("[Shell]"), QStringLiteral("sections shown: ") + ids.join(QLatin1Char(' ')));
}

void AppShell::syncMenuStructure(bool refresh, int count, const QList<int> &movedTo)
{
    const MenuSlots layout = MenuSlots::of(m_sections->sections());
    if (refresh)
        m_nav->refreshMenuStructure(layout.main, count, layout.profile, layout.refresh, layout.search, layout.settings,
                                    movedTo);
    else
        m_nav->configureMenu(layout.main, layout.profile, layout.refresh, layout.search, layout.settings);
}

void AppShell::onEnterSection(int i)
{
    if (i >= 0 && i < m_sections->count())
        m_sections->selectByIndex(i);
}

ListColumnRows AppShell::rowsOf(ContentType kind) const
{
    // None while they are being made: the column shows what it shows while the index loads.
    return SectionListGroups::readyRows(kind, index(), m_language).value_or(ListColumnRows());
}

QVariantMap AppShell::specialRow(std::optional<int> sectionIndex) const
{
    const AppSectionList sections = m_sections->sections();
    if (!sectionIndex || *sectionIndex < 0 || *sectionIndex >= sections.size())
        return {};
    const AppSection &section = sections[*sectionIndex];
    return {{QStringLiteral("sectionIndex"), *sectionIndex},
            {QStringLiteral("label"), TvNavSidebarMetrics::labelFor(section, m_language)},
            {QStringLiteral("icon"), section.icon},
            {QStringLiteral("kind"), int(section.type)}};
}

void AppShell::rebuildSidebar()
{
    const AppSectionList sections = m_sections->sections();
    QList<TvNavSidebarModel::Row> rows;
    AppSectionList mainSections;
    for (int i : m_nav->mainSectionIndices())
        if (i >= 0 && i < sections.size()) {
            rows.append({i, sections[i]});
            mainSections << sections[i];
        }
    // The width is measured again only when the main sections or the language change.
    if (m_sidebarMain->setRows(rows, m_language) || m_expandedWidth < 0)
        m_expandedWidth = TvNavSidebarMetrics::expandedWidthFor(mainSections, m_language);
    // Every cursor move lands here: the sidebar's bindings (maps made into script
    // objects) run again only when what they show changed.
    QVariantList face = sidebarFace();
    if (face == m_sidebarFace)
        return;
    m_sidebarFace = std::move(face);
    emit sidebarChanged();
}

QVariantList AppShell::sidebarFace() const
{
    return {searchRow(), refreshRow(), settingsRow(), hasProfileRow(), profileCaption(), m_expandedWidth};
}

AppShell::ContentFace AppShell::contentFace() const
{
    return {m_shownIndex, m_shown.id, shownTitle(), m_shown.icon, hint(), m_language, int(m_shown.type), m_showList,
            m_bodyView};
}

void AppShell::rebuildMainArea()
{
    const PlaylistIndexState &state = index().state();
    const std::optional<QString> indexError = state.status == IndexLoadStatus::error ? state.errorMsg : std::nullopt;
    const std::optional<QString> loaderError = m_loader ? m_loader->errorMessage() : std::nullopt;
    m_loadingSubtitle.clear();
    m_errorMessage.clear();
    if (m_loader && m_loader->noPlaylistConfigured()) {
        m_mode = Mode::Welcome;
    } else if (indexError && !indexReady()) {
        m_mode = Mode::IndexError;
        m_loadingTitle = AppStrings::tr(QStringLiteral("Error al preparar índice"));
        m_loadingSubtitle = *indexError;
    } else if (!loaderError || indexReady()) {
        if (m_loader && m_loader->isLoading()) {
            m_mode = Mode::Loading;
            m_loadingTitle = state.status == IndexLoadStatus::loading
                                     ? AppStrings::tr(QStringLiteral("Preparando índice IPTV…"))
                                     : AppStrings::tr(QStringLiteral("Descargando lista…"));
            m_loadingSubtitle = AppStrings::tr(QStringLiteral("Las secciones cargan al entrar a ellas"));
        } else {
            m_mode = Mode::Content;
        }
    } else {
        m_mode = Mode::LoadError;
        m_errorMessage = *loaderError;
    }
    emit mainAreaChanged();
}

void AppShell::rebuildContent()
{
    // A held Down moves the row about 30 times a second: each part is announced only
    // when it changed, so the section's bindings stay still while the row moves.
    // The faces compared are the last announced ones: the language or the index may
    // have changed what the shell shows before this runs.
    const auto announce = [this] {
        if (ContentFace face = contentFace(); face != m_announcedContent) {
            m_announcedContent = std::move(face);
            emit contentChanged();
        }
        if (RowFace face = rowFace(); face != m_announcedRow) {
            m_announcedRow = std::move(face);
            emit rowChanged();
        }
    };
    const AppSectionList sections = m_sections->sections();
    const bool preview = m_nav->layer() == TvNavLayer::menu && !m_nav->listColumnVisible();
    m_shownIndex = preview ? m_nav->focusedSectionIndex() : m_nav->openIndex();
    if (m_shownIndex < 0 || m_shownIndex >= sections.size()) {
        m_shownIndex = -1;
        m_shown = AppSection();
        m_showList = false;
        m_groupId.reset();
        m_groupName.clear();
        m_listRows->setRows({});
        m_bodyView = QUrl();
        announce();
        return;
    }
    m_shown = sections[m_shownIndex];
    const ListColumnRows rows = rowsOf(m_shown.type);
    // Rows made after the section was entered: the controller's change has rebuilt the
    // content with the row it chose.
    if (m_nav->layer() != TvNavLayer::menu && m_shownIndex == m_nav->openIndex()
        && m_nav->rowsArrived(m_shown.type, rows))
        return;
    m_showList = m_nav->showChromePanels() && !rows.isEmpty()
                 && (m_nav->layer() != TvNavLayer::menu || m_nav->listColumnVisible());
    if (m_nav->layer() == TvNavLayer::menu)
        m_listCursor = TvNavController::initialRowFor(m_shown.type, rows);
    else
        m_listCursor = rows.isEmpty() ? 0 : qBound(0, m_nav->listIndex(), int(rows.size()) - 1);
    m_groupId = rows.isEmpty() ? std::nullopt : std::optional<QString>(rows[m_listCursor].id);
    m_groupName = rows.isEmpty() ? QString() : rows[m_listCursor].displayName;
    m_listRows->setRows(rows);
    m_bodyView = SectionBodyPanel::bodyFor(m_shown.type, m_nav->layer());
    announce();
}

QString AppShell::shownTitle() const
{
    return TvNavSidebarMetrics::labelFor(m_shown, m_language);
}

QString AppShell::profileCaption() const
{
    return AppStrings::tr(QStringLiteral("Perfil activo"), m_language);
}

QString AppShell::hint() const
{
    return AppStrings::tr(SectionBodyPanel::hint(m_nav->layer(), m_nav->openHasListColumn()), m_language);
}

void AppShell::tapSection(int sectionIndex)
{
    m_nav->goToMenuIndex(sectionIndex);
    if (m_nav->layer() != TvNavLayer::menu)
        m_nav->exitToMenu();
    m_nav->goToMenuIndex(sectionIndex);
    m_nav->enterContent();
}

void AppShell::tapRow(int row, bool compact)
{
    if (m_nav->layer() == TvNavLayer::body)
        m_nav->exitToList();
    m_nav->setListIndex(row);
    if (compact)
        m_nav->enterBody();
}

void AppShell::openPlaylistManager()
{
    ShellSeams::openPlaylistManager();
}

bool AppShell::managerButtonKeyPressed(int key, bool autoRepeat)
{
    const KeyInput input = KeyInput::classify(key, true, autoRepeat);
    if (input.action != KeyInput::Action::Ok)
        return false;
    if (input.isDown())
        openPlaylistManager();
    return true;
}

bool AppShell::rootKeyPressed(int key, bool autoRepeat)
{
    // The welcome view's button is its only way on: OK that reaches the root while the
    // button has not taken the keys yet (a page above just closed) still presses it.
    if (m_mode == Mode::Welcome && KeyInput::classify(key, true, autoRepeat).action != KeyInput::Action::Back)
        return managerButtonKeyPressed(key, autoRepeat);
    return m_keys->keyPressed(key, autoRepeat) || placeholderKeyPressed(key, autoRepeat);
}

bool AppShell::rootKeyReleased(int key, bool autoRepeat)
{
    if (m_mode == Mode::Welcome && KeyInput::classify(key, false, autoRepeat).action != KeyInput::Action::Back)
        return false;
    return m_keys->keyReleased(key, autoRepeat);
}

bool AppShell::placeholderKeyPressed(int key, bool autoRepeat)
{
    const KeyInput input = KeyInput::classify(key, true, autoRepeat);
    if (m_nav->layer() != TvNavLayer::body || !m_bodyView.isEmpty())
        return false;
    if (input.action != KeyInput::Action::Left && input.action != KeyInput::Action::Up)
        return false;
    if (input.isDown())
        m_nav->exitToMenu();
    return true;
}

QList<QUrl> AppShell::statusViews() const
{
    return ShellStatusRow::views();
}

} // namespace tesk
