#pragma once

#include "shell/controllers/app_shell_controller.h"
#include "shell/controllers/shell_playlist_loader.h"
#include "platform/i18n/app_strings.h"
#include "shell/navigation/section_catalog_probe.h"
#include "shell/navigation/tv_dpad_root.h"
#include "shell/navigation/tv_nav_controller.h"
#include "shell/section_list_column.h"
#include "shell/tv_nav_sidebar.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tesk {

class LanguageController;

// The screen the user lives in after the terms: the sidebar menu and the main area
// with the open section's list column and body, a loading screen while the playlist
// loads, an error view when it failed, or a welcome view before any playlist exists.
// Owns the section list, the navigation controller and the key root; re-probes the
// sections each time the playlist loader finishes and keeps both controllers in step.
// AppShell.qml draws it (QML type ShellScreen).
class AppShell : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ShellScreen)
    Q_PROPERTY(tesk::AppShellController *sections READ sections CONSTANT)
    Q_PROPERTY(tesk::TvNavController *nav READ nav CONSTANT)
    Q_PROPERTY(tesk::TvDpadRoot *keys READ keys CONSTANT)
    Q_PROPERTY(tesk::TvNavSidebarModel *sidebarMain READ sidebarMain CONSTANT)
    Q_PROPERTY(tesk::SectionListColumnModel *listRows READ listRows CONSTANT)
    Q_PROPERTY(tesk::ShellPlaylistLoader *loader READ loader NOTIFY mainAreaChanged)
    Q_PROPERTY(QVariantMap searchRow READ searchRow NOTIFY sidebarChanged)
    Q_PROPERTY(QVariantMap refreshRow READ refreshRow NOTIFY sidebarChanged)
    Q_PROPERTY(QVariantMap settingsRow READ settingsRow NOTIFY sidebarChanged)
    Q_PROPERTY(bool hasProfileRow READ hasProfileRow NOTIFY sidebarChanged)
    Q_PROPERTY(QString profileCaption READ profileCaption NOTIFY sidebarChanged)
    Q_PROPERTY(double expandedWidth READ expandedWidth NOTIFY sidebarChanged)
    Q_PROPERTY(bool playlistChangeNotice READ playlistChangeNotice NOTIFY mainAreaChanged)
    Q_PROPERTY(Mode mode READ mode NOTIFY mainAreaChanged)
    Q_PROPERTY(QString loadingTitle READ loadingTitle NOTIFY mainAreaChanged)
    Q_PROPERTY(QString loadingSubtitle READ loadingSubtitle NOTIFY mainAreaChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY mainAreaChanged)
    Q_PROPERTY(int shownIndex READ shownIndex NOTIFY contentChanged)
    Q_PROPERTY(QString shownId READ shownId NOTIFY contentChanged)
    Q_PROPERTY(int shownKind READ shownKind NOTIFY contentChanged)
    Q_PROPERTY(QString shownTitle READ shownTitle NOTIFY contentChanged)
    Q_PROPERTY(QString shownIcon READ shownIcon NOTIFY contentChanged)
    Q_PROPERTY(bool showList READ showList NOTIFY contentChanged)
    Q_PROPERTY(QString listTitle READ listTitle NOTIFY contentChanged)
    Q_PROPERTY(int listCursor READ listCursor NOTIFY rowChanged)
    Q_PROPERTY(QString groupId READ groupId NOTIFY rowChanged)
    Q_PROPERTY(bool hasGroup READ hasGroup NOTIFY rowChanged)
    // The selected row as the list column shows it (a pinned label in the shell's language).
    Q_PROPERTY(QString groupName READ groupName NOTIFY rowChanged)
    Q_PROPERTY(QUrl bodyView READ bodyView NOTIFY contentChanged)
    // The status views under the clock bar, in order (ShellStatusRow).
    Q_PROPERTY(QList<QUrl> statusViews READ statusViews CONSTANT)
    Q_PROPERTY(QString hint READ hint NOTIFY contentChanged)
    Q_PROPERTY(QString language READ language NOTIFY contentChanged)
public:
    enum class Mode { Welcome, Content, Loading, IndexError, LoadError };
    Q_ENUM(Mode)

    // How the shell finds what it is made over; the defaults serve the program until the
    // playlist loader and the playlist cache are plugged in.
    struct Services {
        std::function<ShellPlaylistLoader *(QObject *shell)> findLoader;
        std::function<std::shared_ptr<SectionProbeSources>()> probeSources;
        std::function<LanguageController *()> findLanguage;
        std::function<SnackBarHost *()> findSnackBars;
    };
    static Services &services();

    // How long a notice of a service without a screen of its own stays on the snack bar.
    static constexpr int kUserNoticeMs = 6000;

    explicit AppShell(QObject *parent = nullptr);
    ~AppShell() override;

    AppShellController *sections() const { return m_sections; }
    TvNavController *nav() const { return m_nav; }
    TvDpadRoot *keys() const { return m_keys; }
    TvNavSidebarModel *sidebarMain() const { return m_sidebarMain; }
    SectionListColumnModel *listRows() const { return m_listRows; }
    ShellPlaylistLoader *loader() const { return m_loader; }
    QVariantMap searchRow() const { return specialRow(m_nav->searchIndex()); }
    QVariantMap refreshRow() const { return specialRow(m_nav->refreshIndex()); }
    QVariantMap settingsRow() const { return specialRow(m_nav->settingsIndex()); }
    bool hasProfileRow() const { return m_nav->profileIndex().has_value(); }
    // The line under the profile's name in the sidebar's header.
    QString profileCaption() const;
    double expandedWidth() const { return m_expandedWidth; }
    bool playlistChangeNotice() const { return m_loader && m_loader->changeDetected(); }

    Mode mode() const { return m_mode; }
    QString loadingTitle() const { return m_loadingTitle; }
    QString loadingSubtitle() const { return m_loadingSubtitle; }
    QString errorMessage() const { return m_errorMessage; }

    int shownIndex() const { return m_shownIndex; }
    QString shownId() const { return m_shown.id; }
    int shownKind() const { return int(m_shown.type); }
    QString shownTitle() const;
    QString shownIcon() const { return m_shown.icon; }
    bool showList() const { return m_showList; }
    QString listTitle() const { return shownTitle(); }
    int listCursor() const { return m_listCursor; }
    QString groupId() const { return m_groupId.value_or(QString()); }
    bool hasGroup() const { return m_groupId.has_value(); }
    QString groupName() const { return m_groupName; }
    QUrl bodyView() const { return m_bodyView; }
    QList<QUrl> statusViews() const;
    QString hint() const;
    QString language() const { return m_language; }

    // Pointer input.
    Q_INVOKABLE void tapSection(int sectionIndex);
    Q_INVOKABLE void tapRow(int row, bool compact);
    Q_INVOKABLE void openPlaylistManager();
    // OK (down) on the welcome or error view's button opens the playlist manager.
    Q_INVOKABLE bool managerButtonKeyPressed(int key, bool autoRepeat);
    // Keys of a placeholder body that the key root leaves alone (home, search,
    // settings, weather, refresh): Left and Up return to the menu.
    Q_INVOKABLE bool placeholderKeyPressed(int key, bool autoRepeat);
    // The keys that reach the shell's root: the D-pad root's, then the placeholder's. The
    // welcome view has no menu: there only Back reaches the D-pad root, and OK opens the
    // playlist manager as its button does.
    Q_INVOKABLE bool rootKeyPressed(int key, bool autoRepeat);
    Q_INVOKABLE bool rootKeyReleased(int key, bool autoRepeat);
    // Scroll targets of the sidebar's main list and of the list column.
    Q_INVOKABLE double sidebarScrollOffset(int menuIndex, int count, double offset, double viewport,
                                           double maxOffset) const
    {
        return TvNavSidebarMetrics::scrollOffsetFor(menuIndex, count, offset, viewport, maxOffset);
    }
    Q_INVOKABLE double listScrollOffset(int cursor, int count, double viewport, double maxOffset) const
    {
        return SectionListColumnModel::centredOffset(cursor, count, viewport, maxOffset);
    }

    // The reload of the section list that the loader's end starts. Exposed for tests.
    QCoro::Task<> reloadSections();

signals:
    void sidebarChanged();
    void mainAreaChanged();
    // The shown section, its body, list title and hint: not sent while only the list
    // column's row moves, so a held Down re-evaluates the row's bindings alone.
    void contentChanged();
    // The list column's cursor and the row it selects.
    void rowChanged();

private:
    QVariantMap specialRow(std::optional<int> index) const;
    ListColumnRows rowsOf(ContentType kind) const;
    void syncMenuStructure(bool refresh, int count, const QList<int> &movedTo = {});
    void rebuildSidebar();
    void rebuildMainArea();
    void rebuildContent();
    // What the notifications cover, to send each only when its part changed.
    struct ContentFace {
        int shownIndex;
        QString id, title, icon, hint, language;
        int kind;
        bool showList;
        QUrl body;
        bool operator==(const ContentFace &) const = default;
    };
    struct RowFace {
        int cursor;
        std::optional<QString> groupId;
        QString groupName;
        bool operator==(const RowFace &) const = default;
    };
    ContentFace contentFace() const;
    RowFace rowFace() const { return {m_listCursor, m_groupId, m_groupName}; }
    QVariantList sidebarFace() const;
    void onEnterSection(int index);
    void lookUpLoader();
    void onLoaderChanged();
    // The index holds another list's content (a first load or a switch ended, a refresh
    // brought new content): its sections may differ, so they are probed again.
    void followIndexSections();

    AppShellController *m_sections;
    TvNavController *m_nav;
    TvDpadRoot *m_keys;
    TvNavSidebarModel *m_sidebarMain;
    SectionListColumnModel *m_listRows;
    std::unique_ptr<SectionCatalogProbe> m_probe;
    QPointer<ShellPlaylistLoader> m_loader;
    QPointer<LanguageController> m_languageController;
    quint64 m_reloadSerial = 0;
    QString m_probedIndexHash; // the index content the sections were last probed for
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    double m_expandedWidth = -1; // not measured yet
    QVariantList m_sidebarFace; // what sidebarChanged last announced
    std::optional<ContentFace> m_announcedContent;
    std::optional<RowFace> m_announcedRow;
    Mode m_mode = Mode::Content;
    QString m_loadingTitle, m_loadingSubtitle, m_errorMessage;
    int m_shownIndex = -1;
    AppSection m_shown;
    bool m_showList = false;
    int m_listCursor = 0;
    std::optional<QString> m_groupId;
    QString m_groupName;
    QUrl m_bodyView;
    QString m_language = QStringLiteral("es");
};

} // namespace tesk
