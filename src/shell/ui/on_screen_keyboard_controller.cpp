/*
 * Holds a keyboard's focus position, typed text and layout switches. Key events enter through
 * handleKey(): arrows move the focus, while OK goes through pressFocused() and getKeyAt() to
 * pressKey(), which edits the text. m_inFunctionRow decides whether m_fnIndex or the row and
 * column is the live position. All properties share the changed() signal, so one emit refreshes
 * them all. The strings from functionValues() double as the commands pressKey() compares against,
 * so the two must be edited together.
 */
#include "shell/ui/on_screen_keyboard_controller.h"

#include "platform/i18n/app_strings.h"

namespace tesk {

namespace {
// Listed row by row. characterAt() indexes this list without a modulo, so it must hold at least
// kRows × kCols = 40 entries.
const QStringList &grid()
{
    static const QStringList keys = {
        "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
        "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "!", ",", ".", "@",
    };
    return keys;
}

// Twenty entries fill two rows of ten, so the lower two rows of the symbol layout repeat the upper
// two.
const QStringList &standardSymbols()
{
    static const QStringList symbols = {"!", "@", "#", "$", "%", "^", "&", "*", "(", ")",
                                        "[", "]", "{", "}", "|", "\\", "/", "?", "+", "="};
    return symbols;
}

// Calling an empty std::function throws, so callbacks an owner left unset are skipped here.
void run(const std::function<void()> &callback)
{
    if (callback)
        callback();
}
} // namespace

OnScreenKeyboardController::OnScreenKeyboardController(QObject *parent)
    : OnScreenKeyboardController(QStringList(), parent)
{
}

// Replacing an empty list also keeps the divisor in characterAt() from being zero.
OnScreenKeyboardController::OnScreenKeyboardController(QStringList symbolList, QObject *parent)
    : QObject(parent), m_symbolList(symbolList.isEmpty() ? standardSymbols() : std::move(symbolList))
{
}

// The order is that of m_fnIndex, and the length must match kFunctionKeys.
QStringList OnScreenKeyboardController::functionValues()
{
    return {QStringLiteral("Shift"), QStringLiteral("#$%"), QStringLiteral("&¢"), QStringLiteral("Space"),
            QStringLiteral("⌫"),     QStringLiteral("Clear"), QStringLiteral("✓")};
}

// Runs parallel to functionValues(), entry for entry. These are only shown; pressKey() receives
// the values, so a translated label cannot change what a key does.
QStringList OnScreenKeyboardController::functionLabels()
{
    // The other caps are key names, as printed on keyboards; "Todo" is a word.
    return {QStringLiteral("Shift"),  QStringLiteral("#$%"),    QStringLiteral("&¢"), QStringLiteral("Space"),
            QStringLiteral("⌫ Del"), AppStrings::tr(QStringLiteral("✕ Todo")), QStringLiteral("✓ OK")};
}

void OnScreenKeyboardController::setText(const QString &text)
{
    // Stopping on equal text lets a two-way binding with a text field settle instead of echoing.
    if (text == m_text)
        return;
    m_text = text;
    emit changed();
}

void OnScreenKeyboardController::moveInGrid(int row, int col)
{
    m_row = qBound(0, row, kRows - 1);
    m_col = qBound(0, col, kCols - 1);
    emit changed();
}

bool OnScreenKeyboardController::handleKey(const KeyInput &input, const Callbacks &callbacks)
{
    if (!input.isDownOrRepeat())
        return false;
    using A = KeyInput::Action;
    if (input.action == A::Back) {
        run(callbacks.onBack);
        return true;
    }
    if (input.action == A::Ok) {
        pressFocused(callbacks);
        return true;
    }
    if (!m_inFunctionRow) {
        switch (input.action) {
        case A::Down:
            if (m_row < kRows - 1) {
                moveInGrid(m_row + 1, m_col);
            } else {
                m_inFunctionRow = true;
                // The column carries over as the function index, clamped to the shorter row:
                // column 3 lands on key 3, column 9 on key 6.
                m_fnIndex = qBound(0, m_col, kFunctionKeys - 1);
                emit changed();
            }
            return true;
        case A::Up:
            if (m_row > 0)
                moveInGrid(m_row - 1, m_col);
            else
                run(callbacks.onUpAtTop);
            return true;
        case A::Left:
            if (m_col > 0)
                moveInGrid(m_row, m_col - 1);
            else
                run(callbacks.onLeftAtEdge);
            return true;
        case A::Right:
            if (m_col < kCols - 1) {
                moveInGrid(m_row, m_col + 1);
            } else {
                // Leaving the right edge of any grid row enters the function row at its first key.
                m_inFunctionRow = true;
                m_fnIndex = 0;
                emit changed();
            }
            return true;
        default:
            return false;
        }
    }
    switch (input.action) {
    case A::Left:
        if (m_fnIndex == 0) {
            run(callbacks.onLeftAtEdge);
        } else {
            --m_fnIndex;
            emit changed();
        }
        return true;
    case A::Right:
        if (m_fnIndex < kFunctionKeys - 1) {
            ++m_fnIndex;
            emit changed();
        }
        return true;
    case A::Up:
        // Cleared before moveInGrid() emits, so listeners see the grid position as live. The
        // column comes from the function key, not from where the grid was left: down from column 9
        // lands on key 6, and up again gives column 6.
        m_inFunctionRow = false;
        moveInGrid(kRows - 1, m_fnIndex);
        return true;
    default:
        return false; // Down and the rest are left to the owner
    }
}

void OnScreenKeyboardController::resetNavigation()
{
    m_row = 0;
    m_col = 0;
    m_fnIndex = 0;
    m_inFunctionRow = false;
    emit changed();
}

void OnScreenKeyboardController::pressFocused(const Callbacks &callbacks)
{
    pressKey(getKeyAt(m_row, m_col), callbacks);
}

QString OnScreenKeyboardController::getKeyAt(int row, int col) const
{
    // While the function row has the focus, the row and column arguments are ignored.
    if (m_inFunctionRow)
        return functionValues().value(m_fnIndex);
    return characterAt(row, col);
}

QString OnScreenKeyboardController::characterAt(int row, int col) const
{
    if (row < 0 || row >= kRows || col < 0 || col >= kCols)
        return {};
    // At row 2, column 3 the index is 23: the standard symbols give 23 mod 20 = 3, "$", while the
    // character grid gives "n", or "N" with shift.
    if (m_symbols)
        return m_symbolList[(row * kCols + col) % m_symbolList.size()];
    const QString key = grid()[row * kCols + col];
    return m_shift && key.size() == 1 ? key.toUpper() : key;
}

void OnScreenKeyboardController::pressKey(const QString &value, const Callbacks &callbacks)
{
    if (value == u"⌫") {
        m_text.chop(1);
    } else if (value == u"Clear") {
        // Clearing an empty text returns early and notifies nobody.
        if (m_text.isEmpty())
            return;
        m_text.clear();
    } else if (value == u"Space") {
        m_text += QLatin1Char(' ');
    } else if (value == u"Shift") {
        m_shift = !m_shift;
    } else if (value == u"#$%") {
        m_symbols = !m_symbols;
    } else if (value == u"✓") {
        // The callback runs before changed() is emitted, so the owner must not delete this object
        // inside it.
        run(callbacks.onSubmit);
    } else {
        m_text += value;
        // Shift lasts for one typed character; Space and ⌫ leave it on. The symbol layout stays
        // until its key is pressed again.
        m_shift = false;
    }
    emit changed();
}

bool OnScreenKeyboardController::keyPressed(int key, bool autoRepeat)
{
    // Filled by position, so the order must follow the fields of Callbacks. They all have the same
    // type, and a swap would still compile.
    const Callbacks callbacks{[this] { emit submitted(); }, [this] { emit backRequested(); },
                              [this] { emit leftAtEdge(); }, [this] { emit upAtTop(); }};
    return handleKey(KeyInput::classify(key, true, autoRepeat), callbacks);
}

} // namespace tesk
