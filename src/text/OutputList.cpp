#include "text/OutputList.h"

#include "text/HugePages.h"
#include "text/TextPrimitives.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tallemo {

namespace {

// Large enough that handing over costs nothing next to making the rows, small enough to stay in
// the cache.
constexpr qsizetype kHandOver = qsizetype{64} * 1024;

// Rows enough to tell how long the rest will be.
constexpr int kRowsToMeasure = 64;

// Copies part to out and returns the end: a filled row is a long part and a few of a handful of
// code units (the cells and what follows them), each of which costs more as a library call than
// as the two overlapping loads and stores it takes here.
char16_t* copyUnits(char16_t* out, QStringView part) {
    const char16_t* const in = part.utf16();
    const auto size = static_cast<std::size_t>(part.size());
    const auto overlapping = [&]<typename Word>(Word /*unused*/) {
        constexpr std::size_t kUnits = sizeof(Word) / sizeof(char16_t);
        Word head{};
        Word tail{};
        std::memcpy(&head, in, sizeof head);
        std::memcpy(&tail, in + size - kUnits, sizeof tail);
        std::memcpy(out, &head, sizeof head);
        std::memcpy(out + size - kUnits, &tail, sizeof tail);
    };
    if (size > 8)
        return std::copy_n(in, size, out);
    if (size >= 4)
        overlapping(std::uint64_t{});
    else if (size >= 2)
        overlapping(std::uint32_t{});
    else if (size == 1)
        *out = *in;
    return out + size;
}

} // namespace

void OutputList::add(QStringView entry, int line) {
    if (m_sink != nullptr) {
        appendUtf8Line(m_utf8, entry);
        if (m_utf8.size() >= kHandOver && *m_sink)
            flush();
        ++m_count;
        return;
    }
    const qsizetype start = m_text.size();
    const std::optional<RowFiller::Cells> cells =
        m_filler != nullptr ? m_filler->cellsFor(m_count, entry) : std::nullopt;
    const qsizetype length =
        entry.size() + (cells ? cells->first.size() + cells->second.size() : 0);
    // One growth and one pass of copies for the row and its line break, however many parts:
    // a long statement adds hundreds of thousands of rows.
    const qsizetype end = start + length + kCrLf.size();
    if (end > m_text.capacity()) {
        qsizetype room = std::max(end, m_text.capacity() * 2);
        qsizetype expected = 0;
        if (m_count >= kRowsToMeasure && m_expectedRows > m_count) {
            // The rows still to come, as long as those so far, and a little more for the odd long
            // one: pages reserved and never written cost nothing, and only the expected ones are
            // asked for beforehand.
            const qsizetype perRow = start / m_count + 1;
            expected = start + perRow * (m_expectedRows - m_count);
            room = std::max(end, expected + perRow / 8 * (m_expectedRows - m_count));
        }
        m_text.reserve(room);
        adviseHugePages(m_text.data(), static_cast<std::size_t>(m_text.capacity()) * sizeof(QChar));
        const qsizetype provided = std::min(expected, m_text.capacity()) - start;
        if (provided > 0)
            provideForWriting(m_text.data() + start,
                              static_cast<std::size_t>(provided) * sizeof(QChar));
    }
    m_text.resize(end);
    char16_t* out = reinterpret_cast<char16_t*>(m_text.data()) + start;
    const auto write = [&out](QStringView part) { out = copyUnits(out, part); };
    if (cells) {
        write(entry.first(cells->tab));
        write(cells->first);
        *out++ = entry[cells->tab].unicode();
        write(cells->second);
        write(entry.sliced(cells->tab + 1));
    } else {
        write(entry);
    }
    // The line break by hand: a copy call for two units, once a row, is a call too many.
    *out++ = u'\r';
    *out = u'\n';
    m_places.push_back({start, length, line});
    ++m_count;
}

void OutputList::rowsMakeTheWholeText() {
    for (std::size_t k = 0; k < m_places.size(); ++k)
        m_places[k].line = static_cast<int>(k);
    m_rowsAreTheWholeText = true;
}

QStringView OutputList::row(int k) const {
    const RowPlace& place = m_places[static_cast<std::size_t>(k)];
    return QStringView(m_text).sliced(place.start, place.length);
}

QString OutputList::text() const {
    if (m_sink != nullptr)
        return utf8Text(m_utf8);
    return m_text;
}

QByteArray OutputList::utf8() const {
    if (m_sink != nullptr)
        return m_utf8;
    return m_text.toUtf8();
}

QByteArray OutputList::utf8Without(std::span<const WrittenCells> written) const {
    if (written.empty() || m_sink != nullptr)
        return utf8();
    // Every part between two written cells is whole characters: a cell is written next to a TAB.
    QByteArray made;
    made.reserve(m_text.size() + m_text.size() / 2);
    const QStringView text(m_text);
    qsizetype from = 0;
    for (const WrittenCells& cells : written) {
        const qsizetype at = startOf(cells.row) + cells.at;
        appendUtf8(made, text.sliced(from, at - from));
        appendUtf8(made, text.sliced(at + cells.first, 1));
        from = at + cells.first + 1 + cells.second;
    }
    appendUtf8(made, text.sliced(from));
    return made;
}

void OutputList::expectRows(int count) {
    m_expectedRows = count;
    if (m_sink == nullptr)
        m_places.reserve(static_cast<std::size_t>(count));
}

OutputList OutputList::subset(const std::function<bool(int k)>& keep) const {
    OutputList kept;
    for (int k = 0; k < m_count; ++k) {
        if (keep(k))
            kept.add(row(k), lineOf(k));
    }
    return kept;
}

void OutputList::flush() {
    if (m_sink == nullptr || !*m_sink || m_utf8.isEmpty())
        return;
    (*m_sink)(m_utf8);
    // The same buffer serves the next rows: its pages are already the process's.
    m_utf8.resize(0);
}

} // namespace tallemo
