/*
 * Converts values between QVariant and mpv's node trees, in both directions. The builder walks a
 * value recursively and fills nodes that point into its own containers, so the tree must not be
 * used after the builder is gone. The way back copies texts and children out, so its result does
 * not depend on the node's memory.
 */
#include "playback/engine/mpv_node.h"

#include <QStringList>

namespace tesk {

MpvNodeBuilder::MpvNodeBuilder(const QVariant &value)
{
    fill(m_root, value);
}

char *MpvNodeBuilder::keep(const QString &text)
{
    // The bytes are stored first and the pointer is taken from the stored element; a pointer into
    // the temporary would dangle.
    m_texts.push_back(text.toUtf8());
    return m_texts.back().data();
}

void MpvNodeBuilder::fill(mpv_node &node, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        node.format = MPV_FORMAT_NONE;
        return;
    case QMetaType::Bool:
        node.format = MPV_FORMAT_FLAG;
        node.u.flag = value.toBool() ? 1 : 0;
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        node.format = MPV_FORMAT_INT64;
        node.u.int64 = value.toLongLong();
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        node.format = MPV_FORMAT_DOUBLE;
        node.u.double_ = value.toDouble();
        return;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList items = value.toList();
        // Given its full size up front and never grown, because the list below keeps a pointer to
        // its elements. The recursive fill() may add more vectors to m_values, which leaves this
        // reference valid.
        auto &values = m_values.emplace_back(items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            fill(values[size_t(i)], items[i]);
        auto &list = m_lists.emplace_back();
        list.num = int(values.size());
        list.values = values.data();
        list.keys = nullptr;
        node.format = MPV_FORMAT_NODE_ARRAY;
        node.u.list = &list;
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        auto &values = m_values.emplace_back(size_t(map.size()));
        auto &keys = m_keys.emplace_back();
        size_t i = 0;
        for (auto it = map.cbegin(); it != map.cend(); ++it, ++i) {
            // Key and value share an index, which is how mpv pairs them: {"a": 1, "b": true} gives
            // keys "a", "b" beside INT64 1 and FLAG 1.
            keys.push_back(keep(it.key()));
            fill(values[i], it.value());
        }
        auto &list = m_lists.emplace_back();
        list.num = int(values.size());
        list.values = values.data();
        // Taken only after the loop, since push_back() may move the key array while it grows.
        list.keys = keys.data();
        node.format = MPV_FORMAT_NODE_MAP;
        node.u.list = &list;
        return;
    }
    default:
        node.format = MPV_FORMAT_STRING;
        node.u.string = keep(value.toString());
        return;
    }
}

QVariant mpvNodeToVariant(const mpv_node &node)
{
    switch (node.format) {
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING:
        return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG:
        return node.u.flag != 0;
    case MPV_FORMAT_INT64:
        return qint64(node.u.int64);
    case MPV_FORMAT_DOUBLE:
        return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList items;
        items.reserve(node.u.list->num);
        for (int i = 0; i < node.u.list->num; ++i)
            items.append(mpvNodeToVariant(node.u.list->values[i]));
        return items;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        // Should a key occur twice, the later value replaces the earlier one, and the map orders
        // its keys by name, not as mpv listed them.
        for (int i = 0; i < node.u.list->num; ++i)
            map.insert(QString::fromUtf8(node.u.list->keys[i]), mpvNodeToVariant(node.u.list->values[i]));
        return map;
    }
    // Formats without a case above, such as a byte array, also come back as an invalid QVariant,
    // indistinguishable from NONE.
    default:
        return {};
    }
}

} // namespace tesk
