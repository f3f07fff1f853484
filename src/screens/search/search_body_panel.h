#pragma once

#include "content/models/m3u_entry.h"
#include "content/models/series_group.h"
#include "shell/navigation/tv_nav_controller.h"
#include "platform/async/async.h"
#include "shell/ui/key_controller.h"
#include "shell/ui/on_screen_keyboard_controller.h"
#include "screens/search/catalog_search.h"
#include "screens/search/search_result_model.h"

#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>

namespace tesk {

class ClockTimer;
class DeviceProfile;
class ParentalControlService;
class PlaylistIndexReader;
class TmdbEnrichmentService;

// What the search screen works with; null members and empty functions take the
// process-wide services and the detail launcher on the root's pages.
struct SearchBodyServices {
    PlaylistIndexReader *index = nullptr;
    TmdbEnrichmentService *enrichment = nullptr;
    ParentalControlService *parental = nullptr;
    DeviceProfile *device = nullptr;
    // Makes sure a section is loaded and gives the index to search (the screen's own
    // loader by default; tests gate it).
    SearchSectionLoader loadSection;
    std::function<void(M3UEntry)> openEntry;
    std::function<void(SeriesGroup, TvNavController *)> openSeries;
};

// The body of the Search section. While the user types (on the on-screen keyboard in
// the remote layout, in a text field in the touch layout) it searches the whole list
// 400 ms after the last change of a query of two or more characters, shows partial
// results as the passes report, and opens the chosen result's detail page. The remote
// layout has two modes: typing (keys go to the keyboard, the results show dimmed behind
// it) and browsing (rails of result cards). The query, mode and focus survive a trip
// to the Series section through SearchNavState. Titles of groups parental control
// hides are never found. Texts are shown as written. View: SearchBody.qml.
class SearchBodyPanel : public KeyController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tesk::TvNavController *nav READ nav WRITE setNav NOTIFY navChanged)
    Q_PROPERTY(tesk::OnScreenKeyboardController *keyboard READ keyboard CONSTANT)
    Q_PROPERTY(tesk::SearchSectionModel *sections READ sectionModel CONSTANT)
    Q_PROPERTY(tesk::SearchResultModel *preview READ previewModel CONSTANT)
    Q_PROPERTY(bool usesTouch READ usesTouch NOTIFY changed)
    Q_PROPERTY(bool browsing READ isBrowsing NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool searching READ isSearching NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    Q_PROPERTY(QString touchMessage READ touchMessage NOTIFY changed)
    Q_PROPERTY(QVariantMap keyboardTexts READ keyboardTexts NOTIFY changed)
    Q_PROPERTY(int railIndex READ railIndex NOTIFY focusChanged)
    Q_PROPERTY(int itemIndex READ itemIndex NOTIFY focusChanged)
    Q_PROPERTY(bool bodyFocused READ bodyFocused NOTIFY changed)
public:
    using Services = SearchBodyServices;
    enum class Mode { typing, browsing };

    static constexpr qint64 kDebounceMs = 400;
    static constexpr int kMinQuery = 2;
    static constexpr int kPreviewCount = 8;
    static constexpr int kWarmFromDisk = 12;
    static constexpr int kAskAtOnce = 8;
    static constexpr int kAskLater = 32;
    // Scroll geometry: a rail is 148 px high, a card step 118 px, 40 px of lead.
    static constexpr double kRailStep = 148;
    static constexpr double kCardStep = 118;
    static constexpr double kScrollLead = 40;

    explicit SearchBodyPanel(QObject *parent = nullptr);
    explicit SearchBodyPanel(Services services, QObject *parent = nullptr);
    ~SearchBodyPanel() override;

    TvNavController *nav() const { return m_nav; }
    void setNav(TvNavController *nav);

    // The screen is mounted: restores a saved search and runs it (the view calls it once).
    Q_INVOKABLE void start();
    bool handleKey(const KeyInput &input) override;
    // The touch layout's text field changed.
    Q_INVOKABLE void setTouchText(const QString &text);
    // A tap on a touch row: the entry at `item` of section `section`.
    Q_INVOKABLE void tapResult(int section, int item);

    // Applies a query: a search starts 400 ms later when it has two or more characters.
    void applyQuery(const QString &query, bool syncKeyboard = true);
    // Opens a result's detail page: a series found in the index as the whole series
    // (with its way to the Series section), anything else as itself.
    void openResult(const M3UEntry &entry);

    // Scroll targets of the rails and of a rail (clamped to 0..maxExtent).
    Q_INVOKABLE static double railsScrollTarget(int railIndex, double maxExtent);
    Q_INVOKABLE static double railScrollTarget(int itemIndex, double maxExtent);

    // --- State --------------------------------------------------------------------
    OnScreenKeyboardController *keyboard() { return &m_keyboard; }
    SearchSectionModel *sectionModel() { return &m_sections; }
    SearchResultModel *previewModel() { return &m_preview; }
    const SearchResults &results() const { return m_results; }
    Mode mode() const { return m_mode; }
    bool isBrowsing() const { return m_mode == Mode::browsing; }
    bool usesTouch() const;
    QString query() const { return m_query; }
    bool isSearching() const { return m_searching; }
    int total() const { return m_results.total; }
    int passesDone() const { return m_passesDone; }
    int totalPasses() const { return m_totalPasses; }
    int railIndex() const { return m_railIndex; }
    int itemIndex() const { return m_itemIndex; }
    bool bodyFocused() const;
    QString statusLine() const;
    QString emptyMessage() const;
    QString touchMessage() const;
    // The on-screen keyboard's title, placeholder and hint.
    QVariantMap keyboardTexts() const;
    // Searches started (each raises the generation).
    quint64 generation() const { return m_generation.current(); }

signals:
    void changed();
    void navChanged();
    void focusChanged();
    // The view takes the keyboard focus.
    void focusRequested();
    // The view scrolls the rails to the focus (at once when `jump`).
    void scrollRequested(bool jump);

private:
    // "Buscando…", or the passes done so far without a match.
    QString passesSoFar() const;
    PlaylistIndexReader &indexProvider() const;
    TmdbEnrichmentService &enrichment() const;
    ParentalControlService &parental() const;

    QCoro::Task<> doSearch(QString query);
    QCoro::Task<PlaylistIndex> ensureSectionLoaded(ContentSection section);
    QCoro::Task<> warmPosters(SearchResults results);
    QSet<QString> blockedGroups();
    void show(SearchResults results);
    void cancelRunning();
    void persistNavState();
    void setMode(Mode mode);
    void setFocus(int rail, int item);
    void enterBrowse();
    bool browseKeys(const KeyInput &input);
    void onNavChanged();
    void onKeyboardChanged();
    void onParentalChanged();
    void refreshPictures();

    Services m_services;
    QPointer<TvNavController> m_nav;
    OnScreenKeyboardController m_keyboard;
    SearchSectionModel m_sections;
    SearchResultModel m_preview;
    SearchResults m_results;
    QString m_query;
    bool m_searching = false;
    Generation m_generation;
    std::shared_ptr<std::atomic_bool> m_cancel;
    int m_passesDone = 0;
    int m_totalPasses = 0;
    ClockTimer *m_debounce = nullptr;
    Mode m_mode = Mode::typing;
    int m_railIndex = 0;
    int m_itemIndex = 0;
    bool m_started = false;
    bool m_disposed = false;
};

} // namespace tesk
