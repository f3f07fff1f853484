// The players' stateless views, laid out offscreen: the seek preview's knob, tick and
// label at the start, at the end and with no known duration, and the control bar's
// focus marks.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

void qml_register_types_Tesk_Player();

namespace {

// Builds small QML snippets against one engine. The engine belongs to the fixture, so it outlives
// the objects, which are local to each test.
struct ViewTest : ::testing::Test {
    void SetUp() override
    {
        qml_register_types_Tesk_Player();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    std::unique_ptr<QObject> make(const QByteArray &qml)
    {
        // The component is only needed to create the object, which the caller then owns. A snippet
        // with an error gives null and reports the QML message.
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tesk.Player\n" + qml, QUrl());
        std::unique_ptr<QObject> created(component.create());
        EXPECT_TRUE(created) << qPrintable(component.errorString());
        return created;
    }
    static double x(QObject *root, const char *name)
    {
        auto *item = root->findChild<QQuickItem *>(QString::fromLatin1(name));
        // -1 stands for a missing item. 0 would not do, since it is an expected position in
        // several cases.
        return item ? item->x() : -1;
    }
    QQmlEngine engine;
};

} // namespace

TEST_F(ViewTest, TheSeekPreviewPlacesKnobTickAndLabelWithinTheStrip)
{
    // The strip is 1000 wide with 32 px margins: W = 936.
    struct Case {
        const char *values;
        double knob, tick, label;
    };
    // In the second case the target is the whole duration, so knob and label are held inside the
    // strip at 936 - 14 = 922 and 936 - 92 = 844, while the origin, at half, puts the tick at 468
    // - 1 = 467. In the third, a duration of 0.5 ms counts as unknown and everything stays at 0.
    const QList<Case> cases = {
        {"targetMs: 0; originMs: 0; durationMs: 200000", 0, 0, 0},
        {"targetMs: 200000; originMs: 100000; durationMs: 200000", 936 - 14, 468 - 1, 936 - 92},
        {"targetMs: 50000; originMs: 50000; durationMs: 0.5", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values);
        auto preview = make(QByteArray("SeekPreview { width: 1000; ") + c.values + " }");
        ASSERT_TRUE(preview);
        EXPECT_DOUBLE_EQ(x(preview.get(), "knob"), c.knob);
        EXPECT_DOUBLE_EQ(x(preview.get(), "originTick"), c.tick);
        EXPECT_DOUBLE_EQ(x(preview.get(), "previewLabel"), c.label);
    }
}

// Every item named `name` below `item` in the item tree.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    // Goes depth first in child order, so the underlines come out in the order of the row, which
    // the width comparison relies on.
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name)
            out.append(child);
        collect(child, name, out);
    }
}

TEST_F(ViewTest, TheControlBarMarksOnlyAFocusedIndexInsideTheRow)
{
    const QByteArray actions = "actions: [{id: 'rew', icon: 'replay_10', label: '-10s', primary: false},"
                               "{id: 'play', icon: 'play', label: 'Play', primary: true}]";
    // With two actions, -1 is before the row, 2 is one past its end and 1 is the second action.
    for (int focus : {-1, 2, 1}) {
        SCOPED_TRACE(focus);
        auto bar = make("PlayerControlBar { " + actions + "; focusIndex: " + QByteArray::number(focus) + " }");
        ASSERT_TRUE(bar);
        QList<QQuickItem *> lines;
        collect(qobject_cast<QQuickItem *>(bar.get()), QStringLiteral("underline"), lines);
        // Both underlines exist whatever the focus; an unfocused one has width 0, and the focused
        // one is 22 wide.
        ASSERT_EQ(lines.size(), 2);
        QList<double> widths;
        for (QQuickItem *line : lines)
            widths << line->width();
        EXPECT_EQ(widths, focus == 1 ? (QList<double>{0, 22}) : (QList<double>{0, 0}));
    }
}
