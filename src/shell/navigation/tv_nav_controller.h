#pragma once

#include "content/models/app_section.h"
#include "shell/navigation/section_list_groups.h"
#include "shell/navigation/tv_nav_return_frame.h"
#include "shell/navigation/tv_nav_types.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tesk {

class PlaylistIndexReader;

// The shell's focus state machine: which of sidebar menu, list column and section body
// has the focus (the layer), where the menu cursor stands, which section is open, which
// row of its list column is selected, whether sidebar and list column show while the
// body has the focus, and where Back returns to. Every operation that changes the state
// emits changed() synchronously; the views and the key root follow it. The shell makes
// one; nothing else does.
class TvNavController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell")
    // As numbers in QML: layer menu 0, list 1, body 2; slot profile 0, search 1, main 2,
    // refresh 3, settings 4.
    Q_PROPERTY(int layer READ layerNumber NOTIFY changed)
    Q_PROPERTY(int menuSlot READ menuSlotNumber NOTIFY changed)
    Q_PROPERTY(int menuIndex READ menuIndex NOTIFY changed)
    Q_PROPERTY(int openIndex READ openIndex NOTIFY changed)
    Q_PROPERTY(int listIndex READ listIndex NOTIFY changed)
    Q_PROPERTY(bool chromeVisible READ chromeVisible NOTIFY changed)
    Q_PROPERTY(bool listColumnVisible READ listColumnVisible NOTIFY changed)
    Q_PROPERTY(bool showChromePanels READ showChromePanels NOTIFY changed)
    Q_PROPERTY(bool openHasListColumn READ openHasListColumn NOTIFY changed)
    Q_PROPERTY(int focusedSectionIndex READ focusedSectionIndex NOTIFY changed)
    Q_PROPERTY(QList<int> mainSectionIndices READ mainSectionIndices NOTIFY changed)
    // -1 when the slot has no section.
    Q_PROPERTY(int searchIndex READ searchIndexOrNone NOTIFY changed)
    Q_PROPERTY(int settingsIndex READ settingsIndexOrNone NOTIFY changed)
    Q_PROPERTY(int profileIndex READ profileIndexOrNone NOTIFY changed)
    Q_PROPERTY(int refreshIndex READ refreshIndexOrNone NOTIFY changed)
public:
    using TypeOf = std::function<ContentType(int)>;
    using OptIndex = std::optional<int>;

    TvNavController(int openIndex, int sectionCount, TypeOf typeOf, QObject *parent = nullptr);

    void setOnEnterSection(std::function<void(int)> callback) { m_onEnterSection = std::move(callback); }

    // --- State -----------------------------------------------------------------
    int sectionCount() const { return m_sectionCount; }
    TvNavLayer layer() const { return m_layer; }
    TvMenuSlot menuSlot() const { return m_menuSlot; }
    int layerNumber() const { return int(m_layer); }
    int menuSlotNumber() const { return int(m_menuSlot); }
    int menuIndex() const { return m_menuIndex; }
    int openIndex() const { return m_openIndex; }
    int listIndex() const { return m_listIndex; }
    bool chromeVisible() const { return m_chromeVisible; }
    bool listColumnVisible() const { return m_listColumnVisible; }
    OptIndex searchIndex() const { return m_searchIndex; }
    OptIndex settingsIndex() const { return m_settingsIndex; }
    OptIndex profileIndex() const { return m_profileIndex; }
    OptIndex refreshIndex() const { return m_refreshIndex; }
    int searchIndexOrNone() const { return m_searchIndex.value_or(-1); }
    int settingsIndexOrNone() const { return m_settingsIndex.value_or(-1); }
    int profileIndexOrNone() const { return m_profileIndex.value_or(-1); }
    int refreshIndexOrNone() const { return m_refreshIndex.value_or(-1); }
    QList<int> mainSectionIndices() const { return m_mainIndices; }

    // --- Derived ---------------------------------------------------------------
    bool sectionHasList(int index) const;
    bool openHasListColumn() const { return sectionHasList(m_openIndex); }
    ContentType openType() const;
    // The kind of the section at `index` (screens look up a section of a kind, e.g. a
    // detail page's way to the series section).
    ContentType typeOf(int index) const { return m_typeOf(index); }
    int focusedSectionIndex() const;
    ContentType focusedType() const;
    bool showChromePanels() const { return !(m_layer == TvNavLayer::body && !m_chromeVisible); }
    bool hasReturnPoint() const { return !m_returnStack.isEmpty(); }

    // --- Operations --------------------------------------------------------------
    void configureMenu(const QList<int> &main, OptIndex profile, OptIndex refresh, OptIndex search,
                       OptIndex settings);
    // A new section list. `movedTo` says where each section of the old list stands in the
    // new one (-1: gone): the open section and the saved return points stay on the
    // sections they name. Without it, or for a section that went, the position is kept
    // within the new count.
    void refreshMenuStructure(const QList<int> &main, int count, OptIndex profile, OptIndex refresh,
                              OptIndex search, OptIndex settings, const QList<int> &movedTo = {});
    void reconcileSections(int count, int open);
    void goToMenuIndex(int sectionIndex);
    void moveMenuDown();
    void moveMenuUp();
    void enterContent(const std::optional<ListColumnRows> &rows = std::nullopt);
    void goToSectionBody(int sectionIndex, int row);
    void exitToHome();
    void enterBody();
    void exitToList();
    void revealChrome();
    Q_INVOKABLE void exitToMenu();
    void setListIndex(int row);
    // The rows of the open section, once there are some. A section entered before its
    // rows were made (a list of a million groups makes them in a worker) had its cursor
    // put on the first row: it moves to the row entering would have chosen, unless the
    // user moved it meanwhile. Whether it moved (`changed` was emitted).
    bool rowsArrived(ContentType kind, const ListColumnRows &rows);
    void handleBack();
    void pushReturnPoint();
    bool popReturnPoint();

    // The first row of a section's list column that does not count as empty (0 when
    // all do or there are none). Reads the user's lists and the index's loaded entries.
    static int initialRowFor(ContentType kind, const ListColumnRows &rows);
    // Whether a pinned row of `kind` counts as empty.
    static bool pinnedRowEmpty(ContentType kind, const QString &label);

signals:
    void changed();

private:
    std::optional<int> positionOf(int sectionIndex) const;
    int clampSection(int index) const;
    void syncMenuIndexToOpenSection();
    void followMovedSections(const QList<int> &movedTo, const QList<int> &oldMain);
    void enterSection(int index);
    TvNavReturnFrame captureFrame() const;
    void applyFrame(const TvNavReturnFrame &frame);

    int m_sectionCount;
    TypeOf m_typeOf;
    std::function<void(int)> m_onEnterSection;
    TvNavLayer m_layer = TvNavLayer::menu;
    TvMenuSlot m_menuSlot = TvMenuSlot::main;
    int m_menuIndex = 0;
    int m_openIndex = 0;
    int m_listIndex = 0;
    bool m_initialRowPending = false; // entered without rows: rowsArrived() chooses the row
    bool m_chromeVisible = true;
    bool m_listColumnVisible = false;
    QList<TvNavReturnFrame> m_returnStack;
    QList<int> m_mainIndices;
    OptIndex m_searchIndex, m_settingsIndex, m_profileIndex, m_refreshIndex;
};

} // namespace tesk
