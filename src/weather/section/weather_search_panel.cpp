/*
 * Turns typed text into a city search and hands the chosen result to the weather state. A text
 * change restarts a one-shot timer that ends in searchByText, while submitting the keyboard gets
 * there at once; runSearch then awaits the injected search function and stores its answer. Keys go
 * to the keyboard while it is open and to the result list otherwise. Both coroutines run detached,
 * so each holds a QPointer to the panel and checks it after its await before touching a member.
 */
#include "weather/section/weather_search_panel.h"

#include "platform/i18n/app_strings.h"
#include "platform/async/clock.h"
#include "shell/ui/snack_bar_host.h"
#include "weather/weather_state.h"

namespace tesk {

WeatherSearchPanel::WeatherSearchPanel(WeatherState *provider, SnackBarHost *snackBars, Search search,
                                       std::function<void()> onClose, QObject *parent)
    : QObject(parent), m_provider(provider), m_snackBars(snackBars), m_search(std::move(search)),
      m_onClose(std::move(onClose)), m_keyboard(this)
{
    m_debounce = Clock::instance().createTimer(this);
    m_debounce->setSingleShot(true);
    // The text is read when the timer fires and is trimmed first, so " a " counts as one character
    // and starts no search.
    connect(m_debounce, &ClockTimer::timeout, this, [this] {
        const QString query = m_keyboard.text().trimmed();
        if (query.size() >= 2)
            searchByText(query);
    });
    connect(&m_keyboard, &OnScreenKeyboardController::changed, this, &WeatherSearchPanel::onTextChanged);
    // The keyboard opens with its cursor on the first key.
    m_keyboard.resetNavigation();
}

void WeatherSearchPanel::onTextChanged()
{
    if (m_keyboard.text() == m_lastText)
        return; // the cursor moved, not the text
    m_lastText = m_keyboard.text();
    // Stopping before the length check also cancels a pending search when the text shrinks below
    // two characters; longer text starts the full wait again.
    m_debounce->stop();
    if (m_lastText.trimmed().size() >= 2)
        m_debounce->start(kDebounceMs);
}

void WeatherSearchPanel::searchByText(const QString &query)
{
    if (query.size() < 2)
        return;
    // Set and announced before the coroutine starts, so the views see the loading state even if
    // the answer comes at once.
    m_loading = true;
    m_searched = true;
    m_lastQuery = query;
    emit changed();
    detach(runSearch(query), "weather: city search");
}

// The query is taken by value because the coroutine outlives the caller's string.
QCoro::Task<> WeatherSearchPanel::runSearch(QString query)
{
    QPointer<WeatherSearchPanel> self(this);
    // Taking a new token makes the earlier ones stale. If "Ma" answers after "Madrid" was sent,
    // its result is dropped and m_loading stays true until "Madrid" answers.
    const Generation::Token search = m_searches.next();
    QList<WeatherLocation> found = co_await m_search(query);
    // Only the latest search is shown: an earlier one answering late is dropped.
    if (!self || !m_searches.isCurrent(search))
        co_return;
    m_results = std::move(found);
    m_loading = false;
    // The new list may be shorter than the old one, so the highlight goes back to the first row.
    m_selected = 0;
    emit changed();
}

void WeatherSearchPanel::confirmKeyboard()
{
    const QString query = m_keyboard.text().trimmed();
    if (query.size() >= 2) {
        // Without this the pending timer would run the same search a second time.
        m_debounce->stop();
        searchByText(query);
    }
    // The keyboard closes even when the text was too short to search.
    closeKeyboard();
}

void WeatherSearchPanel::openKeyboard()
{
    m_keyboardOpen = true;
    m_keyboard.resetNavigation();
    emit changed();
}

void WeatherSearchPanel::closeKeyboard()
{
    m_keyboardOpen = false;
    emit changed();
}

// Returns whether the key was used. Releases are refused, and an open keyboard gets every other
// key first, so Back closes only the keyboard then and the whole panel on a later press.
bool WeatherSearchPanel::handleKey(const KeyInput &input)
{
    if (!input.isDownOrRepeat())
        return false;
    if (m_keyboardOpen) {
        OnScreenKeyboardController::Callbacks callbacks;
        callbacks.onSubmit = [this] { confirmKeyboard(); };
        callbacks.onBack = [this] { closeKeyboard(); };
        return m_keyboard.handleKey(input, callbacks);
    }
    switch (input.action) {
    case KeyInput::Action::Down:
        // The size is signed: for an empty list the test is 0 < -1, so the highlight stays at 0.
        if (m_selected < m_results.size() - 1) {
            ++m_selected;
            emit changed();
        }
        return true;
    case KeyInput::Action::Up:
        if (m_selected > 0) {
            --m_selected;
            emit changed();
        }
        return true;
    case KeyInput::Action::Right:
        openKeyboard();
        return true;
    case KeyInput::Action::Ok:
        // With no results m_selected is still 0, so the range check is what keeps OK from reading
        // an empty list.
        if (m_selected >= 0 && m_selected < m_results.size())
            detach(addLocation(m_results[m_selected]), "weather: add a place");
        return true;
    case KeyInput::Action::Back:
        if (m_onClose)
            m_onClose();
        return true;
    default:
        return false;
    }
}

void WeatherSearchPanel::tapResult(int index)
{
    if (index < 0 || index >= m_results.size())
        return;
    m_selected = index;
    emit changed();
    detach(addLocation(m_results[index]), "weather: add a place");
}

// The place is a copy because a new search may replace m_results while the provider is still
// working. The panel closes only when the place was added; a refusal shows the limit message and
// leaves the panel open.
QCoro::Task<> WeatherSearchPanel::addLocation(WeatherLocation place)
{
    if (!m_provider)
        co_return;
    QPointer<WeatherSearchPanel> self(this);
    const bool added = co_await m_provider->addLocation(place);
    if (!self)
        co_return;
    if (added) {
        if (m_onClose)
            m_onClose();
        co_return;
    }
    if (m_snackBars)
        m_snackBars->show(AppStrings::tr(QStringLiteral("Límite alcanzado: máximo")) + QStringLiteral(" 5 ")
                                  + AppStrings::tr(QStringLiteral("ubicaciones personalizadas")),
                          kSnackMs);
}

// Rows keep the order of m_results, so a row's index can be passed straight to tapResult.
QVariantList WeatherSearchPanel::resultRows() const
{
    QVariantList rows;
    for (const WeatherLocation &place : m_results)
        rows << place.displayName();
    return rows;
}

QString WeatherSearchPanel::messageText() const
{
    if (m_searched)
        return AppStrings::tr(QStringLiteral("No se encontró")) + QStringLiteral(" \"") + m_lastQuery
               + QStringLiteral("\".\n") + AppStrings::tr(QStringLiteral("Prueba otro nombre o región."));
    return AppStrings::tr(QStringLiteral("Escribe el nombre de la ciudad en el teclado\ny pulsa ✓ para buscar."));
}

// The order of the checks matters: m_results still holds the previous answer during a new search,
// so loading is tested before the count.
QString WeatherSearchPanel::statusText() const
{
    if (!m_searched)
        return AppStrings::tr(QStringLiteral("Escribe al menos 2 letras y pulsa ✓"));
    if (m_loading)
        return QString();
    if (!m_results.isEmpty())
        return QString::number(m_results.size()) + QLatin1Char(' ')
               + AppStrings::tr(QStringLiteral("ciudades encontradas"));
    return AppStrings::tr(QStringLiteral("Sin resultados para")) + QStringLiteral(" \"") + m_lastQuery
           + QLatin1Char('"');
}

QString WeatherSearchPanel::titleText() const
{
    return AppStrings::tr(QStringLiteral("Añadir ciudad"));
}

QString WeatherSearchPanel::hintText() const
{
    return AppStrings::tr(QStringLiteral("↑↓ navegar   OK añadir   → teclado   Back cerrar"));
}

QString WeatherSearchPanel::keyboardTitle() const
{
    return AppStrings::tr(QStringLiteral("Buscar ciudad"));
}

QString WeatherSearchPanel::keyboardPlaceholder() const
{
    return AppStrings::tr(QStringLiteral("Nombre de la ciudad…"));
}

QString WeatherSearchPanel::keyboardHint() const
{
    return AppStrings::tr(QStringLiteral("↑↓←→ teclado  •  ✓ buscar  •  Back cerrar"));
}

} // namespace tesk
