#pragma once

#include <QVariant>

#include <mpv/client.h>

#include <deque>
#include <vector>

namespace tesk {

// An mpv_node tree built from a QVariant, owning all of its memory for as long as the
// builder lives (mpv copies what it keeps).
//   bool -> FLAG; integer types -> INT64; double/float -> DOUBLE;
//   QStringList / QVariantList -> NODE_ARRAY; QVariantMap -> NODE_MAP;
//   invalid QVariant -> NONE; anything else -> its text (STRING).
class MpvNodeBuilder {
public:
    explicit MpvNodeBuilder(const QVariant &value);
    MpvNodeBuilder(const MpvNodeBuilder &) = delete;
    MpvNodeBuilder &operator=(const MpvNodeBuilder &) = delete;

    mpv_node *node() { return &m_root; }

private:
    void fill(mpv_node &node, const QVariant &value);
    char *keep(const QString &text);

    mpv_node m_root{};
    // deques keep the addresses of earlier elements stable while later ones are added.
    std::deque<QByteArray> m_texts;
    std::deque<std::vector<mpv_node>> m_values;
    std::deque<std::vector<char *>> m_keys;
    std::deque<mpv_node_list> m_lists;
};

// The QVariant form of an mpv_node: STRING -> QString, FLAG -> bool, INT64 -> qint64,
// DOUBLE -> double, NODE_ARRAY -> QVariantList, NODE_MAP -> QVariantMap, NONE -> invalid.
QVariant mpvNodeToVariant(const mpv_node &node);

} // namespace tesk
