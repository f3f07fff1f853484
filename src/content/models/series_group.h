#pragma once

#include "content/models/m3u_entry.h"
#include "platform/containers/ordered_map.h"

#include <QList>

#include <compare>
#include <initializer_list>
#include <iterator>

namespace tesk {

// The episodes of one season, read like a list of entries. The map of a long list
// holds positions into the series section's own entry list (shared, never copied):
// copies of eighty thousand episodes doubled the section's entry arrays. A season
// built from entries of its own (a split series from different lists, a test) holds
// those entries the same way, at positions 0..n-1.
class SeasonEpisodes {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = M3UEntry;
        using difference_type = qsizetype;
        using pointer = const M3UEntry *;
        using reference = const M3UEntry &;

        const_iterator() = default;
        const_iterator(const SeasonEpisodes *season, qsizetype at) : m_season(season), m_at(at) {}
        reference operator*() const { return m_season->at(m_at); }
        pointer operator->() const { return &m_season->at(m_at); }
        const_iterator &operator++() { ++m_at; return *this; }
        const_iterator operator++(int) { const_iterator was = *this; ++m_at; return was; }
        const_iterator &operator--() { --m_at; return *this; }
        const_iterator &operator+=(difference_type n) { m_at += n; return *this; }
        const_iterator operator+(difference_type n) const { return {m_season, m_at + n}; }
        difference_type operator-(const const_iterator &other) const { return m_at - other.m_at; }
        reference operator[](difference_type n) const { return m_season->at(m_at + n); }
        bool operator==(const const_iterator &other) const { return m_at == other.m_at; }
        auto operator<=>(const const_iterator &other) const { return m_at <=> other.m_at; }

    private:
        const SeasonEpisodes *m_season = nullptr;
        qsizetype m_at = 0;
    };
    using value_type = M3UEntry;

    SeasonEpisodes() = default;
    // A season of its own entries, in this order.
    SeasonEpisodes(M3UEntryList entries);
    SeasonEpisodes(std::initializer_list<M3UEntry> entries) : SeasonEpisodes(M3UEntryList(entries)) {}
    // The entries of `source` at `positions`, in that order; `source` is shared.
    SeasonEpisodes(M3UEntryList source, QList<qint32> positions);

    qsizetype size() const { return m_positions.size(); }
    bool isEmpty() const { return m_positions.isEmpty(); }
    const M3UEntry &at(qsizetype i) const { return m_source.at(m_positions.at(i)); }
    const M3UEntry &operator[](qsizetype i) const { return at(i); }
    const M3UEntry &first() const { return at(0); }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    // Room for positions (a season built once keeps none beyond its episodes).
    qsizetype capacity() const { return m_positions.capacity(); }

    // The entry at `i` of `from` added at the end: a position when it lies in this
    // season's source (or the season is empty), otherwise the season takes copies of
    // its entries.
    void append(const SeasonEpisodes &from, qsizetype i);
    // `entry` added at the end, as an entry of the season's own (a season that only
    // pointed into a shared list takes copies of its entries first).
    void append(const M3UEntry &entry);
    SeasonEpisodes &operator<<(const M3UEntry &entry)
    {
        append(entry);
        return *this;
    }
    // Ascending episode number; equal numbers keep their order.
    void sortByEpisode();

    // The entries as a list of their own (a play queue, a row model).
    M3UEntryList toList() const;
    // The list the positions point into.
    const M3UEntryList &source() const { return m_source; }

private:
    M3UEntryList m_source;
    QList<qint32> m_positions;
    bool m_ownsSource = true; // m_source holds exactly this season's entries, in order
};

// One series built from its episode entries.
struct SeriesGroup {
    static constexpr int kNoOrder = 1073741824;

    QString title; // the first entry's series title (or name), as written
    QString group; // provider group of the first entry
    // The most frequent non-empty logo of its episodes (that episode's own address,
    // shared, not a text of its own per series); empty when none.
    EntryAddress logo;
    // Episodes per season: seasons in first-seen order, each by ascending episode.
    OrderedMap<int, SeasonEpisodes> seasons;
    int order = kNoOrder; // position among the series first seen in its provider group, from 1

    // Season numbers ascending.
    QList<int> sortedSeasons() const;
    // Entries over all seasons (duplicates included).
    qsizetype totalEpisodes() const;
    // The entry that stands for the whole series wherever an entry is expected (a
    // detail page, a metadata key): empty id and address, the title as name and as
    // series title, the series' logo and group, section series, index -1.
    M3UEntry metadataEntry() const;
};

// Series key -> series, in first-met order. The key is the title lower-cased and trimmed.
using SeriesMap = OrderedMap<QString, SeriesGroup>;

} // namespace tesk
