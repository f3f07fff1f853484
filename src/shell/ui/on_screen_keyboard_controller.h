#pragma once

#include "shell/ui/key_input.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tesk {

// The on-screen keyboard's state: a grid of 40 character keys and a row of seven
// function keys, walked with the arrows and pressed with OK. It never takes the focus:
// the screen showing it forwards its key events. Repeats act like fresh presses, so
// holding OK types the key again and again. Every change notifies.
class OnScreenKeyboardController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(int row READ row NOTIFY changed)
    Q_PROPERTY(int col READ col NOTIFY changed)
    Q_PROPERTY(int fnIndex READ fnIndex NOTIFY changed)
    Q_PROPERTY(bool inFunctionRow READ inFunctionRow NOTIFY changed)
    Q_PROPERTY(bool shift READ shift NOTIFY changed)
    Q_PROPERTY(bool symbols READ symbols NOTIFY changed)
public:
    struct Callbacks {
        std::function<void()> onSubmit; // required
        std::function<void()> onBack;
        std::function<void()> onLeftAtEdge;
        std::function<void()> onUpAtTop;
    };

    static constexpr int kRows = 4;
    static constexpr int kCols = 10;
    static constexpr int kFunctionKeys = 7;

    explicit OnScreenKeyboardController(QObject *parent = nullptr);
    // A keyboard with its own symbol layout instead of the standard twenty symbols (the
    // key at (row, col) types entry (row × 10 + col) mod the list's length); an empty
    // list keeps the standard one.
    explicit OnScreenKeyboardController(QStringList symbolList, QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int row() const { return m_row; }
    int col() const { return m_col; }
    int fnIndex() const { return m_fnIndex; }
    bool inFunctionRow() const { return m_inFunctionRow; }
    bool shift() const { return m_shift; }
    bool symbols() const { return m_symbols; }

    // Returns whether the key was handled.
    bool handleKey(const KeyInput &input, const Callbacks &callbacks);
    Q_INVOKABLE void resetNavigation();
    void pressFocused(const Callbacks &callbacks);
    Q_INVOKABLE QString getKeyAt(int row, int col) const;
    // The character key at a place in the current layout (what its cap shows).
    Q_INVOKABLE QString characterAt(int row, int col) const;
    void pressKey(const QString &value, const Callbacks &callbacks);

    // QML owners: the same, with the callbacks as signals.
    Q_INVOKABLE bool keyPressed(int key, bool autoRepeat);
    // The function row's values and labels, and the character key drawn at a place.
    Q_INVOKABLE static QStringList functionValues();
    Q_INVOKABLE static QStringList functionLabels();

signals:
    void changed();
    void submitted();
    void backRequested();
    void leftAtEdge();
    void upAtTop();

private:
    void moveInGrid(int row, int col);

    QStringList m_symbolList;
    QString m_text;
    int m_row = 0;
    int m_col = 0;
    int m_fnIndex = 0;
    bool m_inFunctionRow = false;
    bool m_shift = false;
    bool m_symbols = false;
};

} // namespace tesk
