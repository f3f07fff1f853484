#pragma once

#include "shell/ui/page_host.h"
#include "shell/ui/key_controller.h"
#include "playlist/manager/playlist_manager_loader.h"
#include "playlist/manager/configured_playlists.h"
#include "playlist/manager/protected_source_pin_check.h"
#include "playlist_screens/add_edit_playlist_form.h"
#include "playlist_screens/playlist_text_entry.h"
#include "shell/view_url.h"

#include <QPointer>
#include <QUrl>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <memory>

namespace tesk {

// The playlist manager page: the configured sources with kind, state and masked host,
// and, with the remote alone, adding, editing, enabling, disabling, making default,
// refreshing and deleting them. Three modes on one stack: the list, the action panel
// over it, and the add and edit form over everything. The page owns its own provider
// over its own repository; after each change it tells the app-wide loader what to do
// without waiting. Actions keep the provider and the loader alive until they end, so
// they finish after the page has closed. UI thread.
class PlaylistManagerScreen : public PageController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by whoever opens the playlist manager")
    Q_PROPERTY(int mode READ modeIndex NOTIFY changed)
    Q_PROPERTY(int listFocus READ listFocus NOTIFY changed)
    Q_PROPERTY(int actionFocus READ actionFocus NOTIFY changed)
    Q_PROPERTY(bool sourcesColumnActive READ sourcesColumnActive NOTIFY changed)
    Q_PROPERTY(int typeIndex READ typeIndex NOTIFY changed)
    Q_PROPERTY(int fieldIndex READ fieldIndex NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(int loaderState READ loaderState NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QVariantList actionRows READ actionRows NOTIFY changed)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY changed)
    Q_PROPERTY(QString actionKind READ actionKind NOTIFY changed)
    Q_PROPERTY(QString formTitle READ formTitle NOTIFY changed)
    Q_PROPERTY(QString formModeLabel READ currentFormModeLabel NOTIFY changed)
    Q_PROPERTY(QVariantList formTypes READ formTypes NOTIFY changed)
    Q_PROPERTY(QVariantList formFields READ formFields NOTIFY changed)
    Q_PROPERTY(int saveIndex READ saveIndex NOTIFY changed)
    Q_PROPERTY(int cancelIndex READ cancelIndex NOTIFY changed)
    Q_PROPERTY(int editingInput READ editingInput NOTIFY changed)
    Q_PROPERTY(bool editingHidden READ editingHidden NOTIFY changed)
    Q_PROPERTY(QString editingLabel READ editingLabel NOTIFY changed)
    Q_PROPERTY(QString editingHint READ editingHint NOTIFY changed)
    Q_PROPERTY(OnScreenKeyboardController *keyboard READ keyboard CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
public:
    enum class Mode { list, action, form };

    struct Services {
        std::shared_ptr<ConfiguredPlaylists> provider;        // the page's own
        std::shared_ptr<PlaylistManagerLoader> loader;     // over the app-wide loader
        ProtectedSourcePinCheck pin;                       // off when empty
        std::shared_ptr<PlaylistTextEntry> textEntry;      // none: only a real keyboard types
    };

    // Starts loadPlaylists() at once.
    PlaylistManagerScreen(Services services, bool openAddOnStart, QObject *parent = nullptr);
    // The page the program opens: its own provider over a new repository, the root's
    // loader (deleting a source also removes its guide cache) and the on-screen keyboard.
    static PlaylistManagerScreen *create(PlaylistLoader *loader, bool openAddOnStart, QObject *parent = nullptr);

    bool handleKey(const KeyInput &input) override;

    // The page's view, for the root's page stack.
    QUrl view() const override { return viewUrl(u"Tesk.Playlists", u"PlaylistManagerPage"); }
    // A close request from outside the page (the shell's Back): in the list the page may
    // close; otherwise it peels its top layer (the input, the form, the panel) instead.
    bool allowPop() override;

    // The view calls this after its first frame: opens the add form when asked to.
    Q_INVOKABLE void firstFrameShown();
    // Pointer use.
    Q_INVOKABLE void tapAddButton();
    Q_INVOKABLE void tapRow(int row);
    Q_INVOKABLE void tapRefresh();
    Q_INVOKABLE void tapScrim();
    Q_INVOKABLE void tapType(int typeIndex);
    Q_INVOKABLE void tapSave();
    Q_INVOKABLE void tapCancel();
    Q_INVOKABLE void tapAction(int index);
    // A real keyboard's characters and Backspace edit the input being edited.
    Q_INVOKABLE bool textTyped(const QString &text);
    Q_INVOKABLE bool backspace();
    // A change started from the action panel did not reach the store: the banner says so.
    void showStoreFailure();
    // The page has left the screen: late results change nothing.
    void markClosed() { m_closed = true; }

    Mode mode() const { return m_mode; }
    int modeIndex() const { return int(m_mode); }
    int listFocus() const { return m_listFocus; }
    int actionFocus() const { return m_actionFocus; }
    bool sourcesColumnActive() const { return m_sourcesColumn; }
    int typeIndex() const { return m_typeIndex; }
    int fieldIndex() const { return m_fieldIndex; }
    QString message() const { return m_message.value_or(QString()); }
    bool hasMessage() const { return m_message.has_value(); }
    bool isLoading() const { return m_provider->isLoading(); }
    int loaderState() const { return int(m_loader->state()); }
    QString statusLabel() const { return m_loader->statusLabel(); }
    QVariantList rows() const;
    QVariantList actionRows() const;
    QString actionTitle() const;
    QString actionKind() const;
    QString formTitle() const;
    QString currentFormModeLabel() const { return formModeLabel(formMode()); }
    QVariantList formTypes() const;
    QVariantList formFields() const;
    int saveIndex() const { return saveIndexForMode(formMode()); }
    int cancelIndex() const { return cancelIndexForMode(formMode()); }
    int editingInput() const { return m_editingInput; }
    bool isEditingText() const { return m_editingInput >= 0; }
    // The input being edited hides its text (passwords, tokens): the keyboard shows bullets.
    bool editingHidden() const;
    QString editingLabel() const;
    QString editingHint() const;
    // The on-screen keyboard the view draws while an input is edited; none without one.
    OnScreenKeyboardController *keyboard() const { return m_textEntry ? m_textEntry->keyboard() : nullptr; }
    QVariantMap texts() const;

    QString inputText(PlaylistInput input) const { return m_inputs[size_t(input)]; }
    void setInputText(PlaylistInput input, const QString &text);
    const std::optional<PlaylistSource> &editing() const { return m_editing; }
    PlaylistFormMode formMode() const { return listedFormMode(m_typeIndex); }
    ConfiguredPlaylists &provider() const { return *m_provider; }

    static QString storeFailureBanner();

signals:
    void changed();

private:
    bool handleListKey(const KeyInput &input);
    bool handleActionKey(const KeyInput &input);
    bool handleFormKey(const KeyInput &input);
    bool handleTextEntryKey(const KeyInput &input);

    void openAddForm();
    void openEditForm(const PlaylistSource &source);
    void closeForm();
    void openActionPanel(const PlaylistSource &source);
    void closeActionPanel();
    void activateFormField(int index);
    void executeAction(int index);
    void startEditingInput(PlaylistInput input);
    void stopEditingInput();
    void setMessage(std::optional<QString> message);
    void requestRefresh();
    bool isOpen() const { return !m_closed; }

    QCoro::Task<> submitForm();
    QCoro::Task<> editAfterPin(PlaylistSource target);

    std::shared_ptr<ConfiguredPlaylists> m_provider;
    std::shared_ptr<PlaylistManagerLoader> m_loader;
    ProtectedSourcePinCheck m_pin;
    std::shared_ptr<PlaylistTextEntry> m_textEntry;
    bool m_openAddOnStart = false;
    bool m_closed = false;
    bool m_saving = false; // a second Save while one runs would store the source twice

    Mode m_mode = Mode::list;
    int m_listFocus = 0;
    int m_actionFocus = 0;
    std::optional<PlaylistSource> m_actionTarget;
    bool m_sourcesColumn = true;
    int m_typeIndex = 0;
    int m_fieldIndex = 0;
    std::optional<PlaylistSource> m_editing;
    std::optional<QString> m_message;
    std::array<QString, kPlaylistInputCount> m_inputs;
    int m_editingInput = -1;
};

} // namespace tesk
