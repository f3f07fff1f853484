/*
 * Turns QVariant values into mpv nodes and back, checking the node's format and the value read
 * from it. The way back need not restore the Qt type that went in, so each case names its own
 * expected result.
 */
#include "playback/engine/mpv_node.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace tesk {
namespace {

struct NodeCase {
    const char *name;
    QVariant value;
    mpv_format format;
    QVariant readBack; // what mpvNodeToVariant gives for the built node
};

TEST(MpvNode, BuildsEveryValueKindAndReadsItBack)
{
    const QVariantMap nested{{QStringLiteral("reconnect"), QStringLiteral("1")},
                             {QStringLiteral("depth"), QVariantList{1, QStringLiteral("a,b")}}};
    // Integers come back as qint64 and string lists as QVariantList. In the nested map, the int 1
    // under "depth" is read back as qint64(1), while "a,b" stays one element.
    const QList<NodeCase> cases = {
        {"text", QStringLiteral("auto-safe"), MPV_FORMAT_STRING, QStringLiteral("auto-safe")},
        {"flag", true, MPV_FORMAT_FLAG, true},
        {"int", 42, MPV_FORMAT_INT64, qint64(42)},
        {"int64", qint64(1) << 40, MPV_FORMAT_INT64, qint64(1) << 40},
        {"double", 0.125, MPV_FORMAT_DOUBLE, 0.125},
        {"none", QVariant(), MPV_FORMAT_NONE, QVariant()},
        // Header fields: each element stays whole, commas included.
        {"string list", QStringList{QStringLiteral("X-A: 1,2"), QStringLiteral("X-B: 3")}, MPV_FORMAT_NODE_ARRAY,
         QVariantList{QStringLiteral("X-A: 1,2"), QStringLiteral("X-B: 3")}},
        {"empty list", QStringList{}, MPV_FORMAT_NODE_ARRAY, QVariantList{}},
        {"nested map", nested, MPV_FORMAT_NODE_MAP,
         QVariantMap{{QStringLiteral("reconnect"), QStringLiteral("1")},
                     {QStringLiteral("depth"), QVariantList{qint64(1), QStringLiteral("a,b")}}}},
        {"other types as text", QUrl(QStringLiteral("http://h/x")), MPV_FORMAT_STRING, QStringLiteral("http://h/x")},
    };
    for (const NodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The builder is a named local because node() hands out a pointer that both checks below
        // read through.
        MpvNodeBuilder builder(c.value);
        EXPECT_EQ(builder.node()->format, c.format);
        EXPECT_EQ(mpvNodeToVariant(*builder.node()), c.readBack);
    }
}

} // namespace
} // namespace tesk
