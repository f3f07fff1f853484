#pragma once

#include "shell/ui/page_host.h"
#include "metadata/cache/metadata_cache.h"
#include "metadata/metadata_api_validator.h"
#include "shell/ui/on_screen_keyboard_controller.h"
#include "settings/pages/settings_context.h"

#include <QPointer>
#include <QColor>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tesk {

class MetadataSwitch;
class SnackBarHost;

// What the metadata page works with; empty members are the program's own.
struct MetadataSettingsServices {
    MetadataSwitch *provider = nullptr; // the enrichment switch (the root's)
    SnackBarHost *snackBars = nullptr;
    std::optional<MetadataCacheRepository> cache;
    // The key stores (MetadataConfig): read, and write (false when refused).
    std::function<QCoro::Task<QString>()> readTmdbToken;
    std::function<QCoro::Task<QString>()> readFanartKey;
    std::function<QCoro::Task<bool>(QString)> writeTmdbToken;
    std::function<QCoro::Task<bool>(QString)> writeFanartKey;
};

// The metadata page: the enrichment switch, the TMDB token and the fan-art key (typed on
// the remote keyboard, stored trimmed in the secure store, shown only masked), a test of
// each key and the clearing of the metadata cache. Rows 0 switch, 1 token, 2 fan-art
// key, 3 TMDB test, 4 fan-art test, 5 clear (red). While the keyboard is open every key
// goes to it (Back closes only the keyboard); otherwise Up and Down move, OK runs the
// row, Back and Left close the page. A refused write says so and shows the stored key.
class MetadataSettingsScreen : public PageController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the settings")
    Q_PROPERTY(int focusedRow READ focusedRow NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rowList NOTIFY changed)
    Q_PROPERTY(bool editing READ isEditing NOTIFY changed)
    Q_PROPERTY(QVariantMap keyboardTexts READ keyboardTexts NOTIFY changed)
    Q_PROPERTY(tesk::OnScreenKeyboardController *keyboard READ keyboard CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString backHint READ backHint NOTIFY changed)
public:
    using Services = MetadataSettingsServices;
    enum class Field { tmdb, fanart };
    static constexpr int kRowCount = 6;
    static constexpr QRgb kClearAccent = 0xFFE53935;

    explicit MetadataSettingsScreen(Services services = {}, QObject *parent = nullptr);

    QUrl view() const override;
    bool handleKey(const KeyInput &input) override;
    void markClosed() { m_closed = true; }

    // Reads the stored keys and the entry count (the page calls both when it opens).
    QCoro::Task<> loadKeys();
    QCoro::Task<> loadCacheCount();
    QCoro::Task<> activate(int index);
    // The keyboard's "✓": the typed text, trimmed, becomes the key (stored when it
    // changed); its Back: the keyboard closes and the key stays.
    Q_INVOKABLE void confirmKeyboard() { closeKeyboard(true); }
    Q_INVOKABLE void cancelKeyboard() { closeKeyboard(false); }

    // A key as its row shows it: over 8 characters the first four, "••••" and the last
    // four; 8 or fewer "••••"; empty stays empty.
    static QString masked(const QString &key);
    // What a key test's row says: the result's own message, else a word for its status,
    // in the interface language; nothing before a test.
    static QString outcomeText(const std::optional<ApiValidationResult> &result);

    int focusedRow() const { return m_focused; }
    bool isEditing() const { return m_editing.has_value(); }
    std::optional<Field> editingField() const { return m_editing; }
    QString tmdbText() const { return m_tmdb; }
    QString fanartText() const { return m_fanart; }
    int cacheCount() const { return m_cacheCount; }
    QStringList rowTitles() const;
    QStringList rowSubtitles() const;
    QVariantList rowList() const;
    QVariantMap keyboardTexts() const;
    OnScreenKeyboardController *keyboard() const { return m_keyboard; }
    QString title() const;
    QString backHint() const;
    // Finished tests, clears and saves (tests wait for them).
    int jobsFinished() const { return m_jobsFinished; }

    static QCoro::Task<> open(SettingsContext context, Services services);

signals:
    void changed();

private:
    MetadataSwitch *provider() const;
    bool enrichmentOn() const;
    void openKeyboardFor(Field field);
    void closeKeyboard(bool save);
    void setFieldText(Field field, const QString &text);
    QCoro::Task<> store(Field field, QString text);
    QCoro::Task<> runTest(Field field);
    QCoro::Task<> clearCache();
    void finishJob();

    Services m_services;
    std::shared_ptr<MetadataCacheRepository> m_cache;
    OnScreenKeyboardController *m_keyboard;
    int m_focused = 0;
    int m_cacheCount = 0;
    bool m_clearing = false;
    bool m_testingTmdb = false;
    bool m_testingFanart = false;
    QString m_tmdb;
    QString m_fanart;
    std::optional<ApiValidationResult> m_tmdbResult;
    std::optional<ApiValidationResult> m_fanartResult;
    std::optional<Field> m_editing;
    bool m_closed = false;
    int m_jobsFinished = 0;
};

} // namespace tesk
