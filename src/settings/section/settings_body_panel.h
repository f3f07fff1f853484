#pragma once

#include "shell/navigation/tv_nav_controller.h"
#include "playback/engine/decoder_preference.h"
#include "shell/ui/key_controller.h"
#include "settings/section/settings_activation.h"
#include "settings/section/settings_catalog.h"
#include "settings/pages/settings_context.h"

#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

class DialogHost;
class EpgStatusService;
class LanguageController;
class PageHost;
class PlaylistLoader;
class SnackBarHost;
class PlaylistAccountStore;
class PlaylistIndexReader;

// What the settings screen works with; null members take the root's hosts and services
// and the process-wide ones.
struct SettingsBodyServices {
    PageHost *pages = nullptr;
    DialogHost *dialogs = nullptr;
    SnackBarHost *snackBars = nullptr;
    PlaylistLoader *loader = nullptr;
    LanguageController *language = nullptr; // none: AppStrings' current language
    PlaylistAccountStore *accounts = nullptr;
    PlaylistIndexReader *index = nullptr;
    EpgStatusService *guideStatus = nullptr;
    // Runs a card's action; SettingsActivation::activate when empty.
    std::function<QCoro::Task<>(SettingsContext, SettingsAction, DecoderPreference,
                                SettingsActivation::DecoderChosen)> activate;
};

// The body of the settings section: a rail of categories and the option cards of the
// selected one, with a summary card for the lists and the about categories. The keys
// (key-down and key-repeat; none while the menu has the focus): in the rail Up and Down
// change the category (the card cursor back to the first), Right or OK enter the cards
// when there are any, Left and Back leave to the menu; in the cards Up and Down move
// (Up on the first back to the rail), Left and Back return to the rail keeping the card
// cursor, OK runs the card's action. While the body lives, a window-wide filter takes
// Back on key-down whatever has the focus (only while no page or dialog is open), so
// one Back event is always one step. After an action the screen takes the focus back.
class SettingsBodyPanel : public KeyController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tesk::TvNavController *nav READ nav WRITE setNav NOTIFY navChanged)
    Q_PROPERTY(QVariantList categories READ categoryList NOTIFY changed)
    Q_PROPERTY(int categoryIndex READ categoryIndex NOTIFY changed)
    Q_PROPERTY(int optionIndex READ optionIndex NOTIFY changed)
    Q_PROPERTY(bool railHasFocus READ railHasFocus NOTIFY changed)
    Q_PROPERTY(QVariantMap category READ categoryHeader NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cardList NOTIFY changed)
    // "content", "about" or "" (none); `summaryLoading` shows the thin progress bar.
    Q_PROPERTY(QString summaryKind READ summaryKind NOTIFY changed)
    Q_PROPERTY(bool summaryLoading READ summaryLoading NOTIFY changed)
    Q_PROPERTY(QVariantMap summary READ summaryCard NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
public:
    using Services = SettingsBodyServices;

    explicit SettingsBodyPanel(QObject *parent = nullptr);
    explicit SettingsBodyPanel(Services services, QObject *parent = nullptr);
    ~SettingsBodyPanel() override;

    TvNavController *nav() const { return m_nav; }
    void setNav(TvNavController *nav);

    // The view is built: reads the stored decoder choice and starts following the services.
    Q_INVOKABLE void start();
    bool handleKey(const KeyInput &input) override;
    // Taps: a rail entry selects its category; a card runs its action (not a disabled one).
    Q_INVOKABLE void tapCategory(int index);
    Q_INVOKABLE void tapCard(int index);

    // The catalogue as it is now (the screen's inputs).
    QList<SettingsCategory> catalog() const;
    int categoryIndex() const { return m_categoryIndex; }
    int optionIndex() const { return m_optionIndex; }
    bool railHasFocus() const { return m_railHasFocus; }
    DecoderPreference decoderPreference() const { return m_decoder; }
    // Finished activations (tests wait for them).
    int activationsFinished() const { return m_activationsFinished; }

    QVariantList categoryList() const;
    QVariantMap categoryHeader() const;
    QVariantList cardList() const;
    QString summaryKind() const;
    bool summaryLoading() const;
    QVariantMap summaryCard() const;
    QVariantMap texts() const;

signals:
    void changed();
    void navChanged();
    // The view takes the keyboard focus (after the next frame).
    void focusRequested();
    // The focused card moved: the view scrolls it into view.
    void optionMoved();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString language() const;
    std::optional<QString> cloudEmail() const;
    SettingsContext context();
    PageHost *pages() const;
    DialogHost *dialogs() const;
    bool overlayOpen() const;
    // Clamps the indices to the catalogue; returns it.
    QList<SettingsCategory> clamped();
    void back();
    void activate(const SettingsCardData &card);
    QCoro::Task<> runActivation(SettingsAction action);
    QCoro::Task<> readDecoder();
    void takeFocus();

    Services m_services;
    QPointer<TvNavController> m_nav;
    QMetaObject::Connection m_navConnection;
    DecoderPreference m_decoder = DecoderPreference::automatic;
    bool m_railHasFocus = true;
    int m_categoryIndex = 0;
    int m_optionIndex = 0;
    int m_activationsFinished = 0;
    bool m_started = false;
};

} // namespace tesk
