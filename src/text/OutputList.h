#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tallemo {

// Takes the rows, in UTF-8, a stretch of whole rows at a time, as a converter makes them: a
// caller that only writes them out (the companion without --area) need not hold them all.
using RowsSink = std::function<void(QByteArrayView rows)>;

// Writes text into a row's two empty cells as the converter adds the row (the user's category),
// so that a long statement's rows are written once, filled, and not made and then widened.
class RowFiller {
public:
    // The texts for the empty cells on either side of the TAB at tab (an index into the entry).
    struct Cells {
        qsizetype tab = 0;
        QStringView first;
        QStringView second;
    };
    RowFiller() = default;
    RowFiller(const RowFiller&) = delete;
    RowFiller& operator=(const RowFiller&) = delete;
    RowFiller(RowFiller&&) = delete;
    RowFiller& operator=(RowFiller&&) = delete;
    virtual ~RowFiller() = default;
    // For the row-th entry added (0-based), as the converter made it: the cells to write, or
    // nothing to keep it as it is. The texts need to last only until the entry is written.
    virtual std::optional<Cells> cellsFor(int row, QStringView entry) = 0;
};

// The rows a converter collects (the `SL` of the handlers). Its text is every entry followed by
// CR LF, or the empty text for an empty list. The entries are kept as that text, so the rows of
// a long statement are one buffer and taking the text copies nothing.
//
// The window keeps the rows as text for the clipboard. Given a sink, the list encodes each entry
// in UTF-8 as it comes, and when the sink is callable hands it what has gathered whenever that
// passes 64 KiB; flush() hands over the rest. The UTF-16 text of a long statement's rows then
// never exists, nor a second pass to encode it, nor (with a callable sink) all the rows at once.
// An empty sink keeps the rows in the list, in UTF-8.
class OutputList {
public:
    OutputList() = default;
    explicit OutputList(const RowsSink* sink) : m_sink(sink) {}
    // With a filler, each entry kept as UTF-16 text is written filled as it comes (a list with a
    // sink takes the entries as they are).
    OutputList(const RowsSink* sink, RowFiller* filler) : m_sink(sink), m_filler(filler) {}

    // line: the text area's line the row stands on afterwards (0-based), or -1 when it stands on
    // none of its own (the dividend rows added below the text).
    void add(QStringView entry, int line = -1);
    void add(const QString& entry, int line = -1) { add(QStringView(entry), line); }
    int count() const { return m_count; }
    // For a converter that knows how many rows it will add: room is made for them once the first
    // rows tell how long one is, rather than the text being copied at every doubling.
    void expectRows(int count);
    // For converters that replace the whole text with the rows: row k stands on line k.
    void rowsMakeTheWholeText();
    // Whether they do: the text area then shows the rows as they are in the list.
    bool rowsAreTheWholeText() const { return m_rowsAreTheWholeText; }

    // The rows one by one, as data, while they are kept as UTF-16 text (no sink): row k's text
    // without its line break, where it starts in text(), and the line it stands on.
    QStringView row(int k) const;
    qsizetype startOf(int k) const { return m_places[static_cast<std::size_t>(k)].start; }
    int lineOf(int k) const { return m_places[static_cast<std::size_t>(k)].line; }
    // The code units of the rows as added, with their line breaks (kept as UTF-16 text).
    qsizetype units() const { return m_text.size(); }

    // What a filler wrote into row: its first cell starts at units into the row and is first
    // units long; the TAB, then the second cell (second units), follow it.
    struct WrittenCells {
        int row = 0;
        int at = 0;
        int first = 0;
        int second = 0;
    };
    // The rows in UTF-8 as the converter made them, without the cells written (in row order; kept
    // as UTF-16 text): what identifies a row never depends on the user's cells.
    QByteArray utf8Without(std::span<const WrittenCells> written) const;

    // A list of the rows whose keep(k) is true, in order, with their lines.
    OutputList subset(const std::function<bool(int k)>& keep) const;
    // The rows as text. Given a sink: the rows not handed over, decoded (a lone surrogate then
    // reads "?", as it is written).
    QString text() const;
    // The rows in UTF-8, as QString::toUtf8 makes them of the text. Given a sink: the rows not
    // handed over.
    QByteArray utf8() const;
    // Hands a callable sink the rows not handed over yet.
    void flush();

private:
    struct RowPlace {
        qsizetype start = 0;
        qsizetype length = 0;
        int line = -1;
    };

    const RowsSink* m_sink = nullptr;
    RowFiller* m_filler = nullptr;
    QString m_text;
    std::vector<RowPlace> m_places;
    bool m_rowsAreTheWholeText = false;
    QByteArray m_utf8;
    int m_count = 0;
    int m_expectedRows = 0;
};

} // namespace tallemo
