#include "history/HistoryMemory.h"

#include <algorithm>

namespace tallemo::history {

namespace {

// About 150 bytes a row: a few hundred MB at most, for a window that has been given millions of
// different rows. Starting over costs the next command the work this spares, nothing else.
constexpr std::size_t kMostKept = std::size_t{1} << 21;

} // namespace

HistoryMemory::Identities& HistoryMemory::identities(const QByteArray& setting) {
    return m_identities[setting];
}

void HistoryMemory::keepIdentity(Identities& table, QByteArrayView cells,
                                 const Identity& identity) {
    if (table.size() >= kMostKept)
        table.clear();
    table.try_emplace(cells.toByteArray(), identity);
}

std::optional<EarlierCopies> HistoryMemory::copies(const Fingerprint& fingerprint) const {
    const auto found = m_copies.find(fingerprint);
    if (found == m_copies.end())
        return std::nullopt;
    return found->second;
}

void HistoryMemory::keepCopies(const Fingerprint& fingerprint, const EarlierCopies& copies) {
    if (m_copies.size() >= kMostKept && !m_copies.contains(fingerprint))
        m_copies.clear();
    m_copies[fingerprint] = copies;
}

void HistoryMemory::expectRecorded(const Fingerprint& fingerprint, int times, qint64 time) {
    const auto found = m_copies.find(fingerprint);
    if (found == m_copies.end())
        return;
    found->second.mostInOne = std::max(found->second.mostInOne, times);
    found->second.lastCopied = std::max(found->second.lastCopied, time);
}

} // namespace tallemo::history
