#include "pipeline/Conversion.h"

#include "categories/CategoryMatcher.h"
#include "categories/CategoryStore.h"
#include "history/BackgroundRecorder.h"
#include "history/ConversionHistory.h"
#include "history/HistoryStore.h"
#include "learn/Learner.h"
#include "settings/IniSettings.h"
#include "text/LineModel.h"

#include <QStringList>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace tallemo {

bool remarkWanted(const StatementKind& kind, const QString& iniFileName,
                  std::optional<bool> given) {
    if (!kind.remark)
        return false;
    if (given)
        return *given;
    return ReadIniBoolean(iniFileName, kind.remark->section, kind.remark->key, false);
}

std::unique_ptr<categories::CategoryMatcher> categoriesFor(const StatementKind& kind, bool wanted,
                                                           const QString& categoriesFile,
                                                           const QString& rulesFile,
                                                           QStringList& notices) {
    if (!wanted || !kind.fill || !kind.layout)
        return nullptr;
    auto matcher = std::make_unique<categories::CategoryMatcher>(
        categories::loadMatcher(categoriesFile, rulesFile, &notices));
    if (matcher->isEmpty())
        return nullptr;
    return matcher;
}

const categories::CategoryMatcher* categoriesFor(const StatementKind& kind, bool wanted,
                                                 categories::MatcherCache& cache,
                                                 const QString& categoriesFile,
                                                 const QString& rulesFile, QStringList& notices) {
    if (!wanted || !kind.fill || !kind.layout)
        return nullptr;
    const categories::CategoryMatcher& matcher = cache.matcher(categoriesFile, rulesFile, &notices);
    return matcher.isEmpty() ? nullptr : &matcher;
}

Conversion::Conversion(ConversionRequest request) : m_request(std::move(request)) {}

Conversion::~Conversion() = default;

namespace {

// Whether the rows go to the history's look-up at all: kinds whose rows nothing tells from the
// next statement's keep none.
bool readsHistory(const ConversionRequest& request) {
    return request.copiedRows != CopiedRows::NotRead && request.kind->recordsHistory &&
           request.history;
}

bool fills(const ConversionRequest& request) {
    return request.categories != nullptr && request.kind->fill && request.kind->layout &&
           !request.categories->isEmpty();
}

// Whether a text that no kind recognises could teach one (the window's hint), asked only then.
void lookForAnExample(const ConversionRequest& request, ConversionReport& report,
                      const LineModel& Lines) {
    if (request.lookForExample && !report.looksRight && report.suggested == nullptr)
        report.exampleInText = learn::hasDatesAndAmounts(Lines);
}

} // namespace

void Conversion::streamThroughHistory() {
    // --new-only with rows written as they are made: each stretch is looked up as it comes and
    // only its new rows go on.
    const RowsSink& out = *m_request.rowsSink;
    m_newRowsSink = [this, &out](QByteArrayView rows) {
        QByteArray fresh;
        m_copied->take(rows, [&fresh](QByteArrayView row, bool copiedBefore) {
            if (!copiedBefore)
                fresh += row;
        });
        out(fresh);
    };
}

void Conversion::run(LineModel& Lines) {
    const StatementKind& kind = *m_request.kind;
    // The rows are streamed only where nothing after the conversion needs them whole: filling
    // rewrites them, and a converter that can still fail after its rows must not have sent any.
    const bool filling = fills(m_request);
    const RowsSink* sink = nullptr;
    if (m_request.rowsSink != nullptr && !filling)
        sink = *m_request.rowsSink && !kind.canFailAfterRows ? m_request.rowsSink : &m_keepRows;

    // Rows that go to a sink leave the text as it is: a kind that recognises while it converts
    // then gives its verdict from the same walk, and a long statement is read once.
    const bool judgedWhileConverting = sink != nullptr && kind.engine->recognisesWhileConverting();
    Recognition recognition;
    if (judgedWhileConverting) {
        m_report.kind = &kind;
    } else {
        m_report = reportBefore(*m_request.kinds, kind, Lines);
        // Read before the converter rewrites the text.
        lookForAnExample(m_request, m_report, Lines);
    }

    // Rows written as they are made go through the history on their way; rows kept whole meet
    // it afterwards, and a conversion without rows never opens it.
    if (readsHistory(m_request) && sink != nullptr) {
        m_store = m_request.history();
        if (m_store != nullptr) {
            // The rows come a part at a time when streamed; the lines tell roughly how many.
            m_copied = std::make_unique<history::ConversionHistory>(
                *m_store, kind, m_request.remark, Lines.count(), m_request.historyMemory);
            if (sink == m_request.rowsSink && m_request.copiedRows == CopiedRows::LeftOut) {
                streamThroughHistory();
                sink = &m_newRowsSink;
            }
        }
    }

    std::optional<QString> rateFailure;
    ConvertContext context{m_request.regional, {}, m_request.remark, sink};
    if (kind.needsRate && m_request.rate) {
        context.yenPerDollar = [this, &rateFailure](LineModel& lines) -> std::optional<double> {
            RateAnswer answer = m_request.rate(lines);
            if (!answer.yenPerDollar)
                rateFailure = std::move(answer.failureReason);
            return answer.yenPerDollar;
        };
    }
    std::vector<SkippedEntry> skipped;
    context.skipped = &skipped;
    context.nearMisses = &m_report.nearMisses;

    if (judgedWhileConverting)
        context.recognition = &recognition;

    std::optional<OutputList> rows = kind.convert(Lines, context);
    if (judgedWhileConverting) {
        judgeRecognition(m_report, *m_request.kinds, kind, Lines, recognition);
        lookForAnExample(m_request, m_report, Lines);
    }
    m_report.rateFailure = rateFailure;
    m_report.countSkipped(skipped);
    if (!rows || rateFailure)
        return;
    rows->flush();
    m_report.convertedRows = rows->count();

    if (sink != nullptr) {
        // In UTF-8, streamed or kept; a streamed stretch went through the history on its way.
        if (m_copied && sink == &m_keepRows) {
            QByteArray fresh;
            m_copied->take(rows->utf8(), [&](QByteArrayView row, bool copiedBefore) {
                if (!copiedBefore || m_request.copiedRows == CopiedRows::Marked)
                    fresh += row;
            });
            m_rowsUtf8 = std::move(fresh);
        } else {
            m_rows.emplace(std::move(*rows));
        }
    } else {
        markCopied(*rows);
        if (filling)
            fill(Lines, *rows);
        if (m_copied && m_request.copiedRows == CopiedRows::LeftOut)
            m_rows.emplace(
                rows->subset([this](int k) { return !m_copiedRow[static_cast<std::size_t>(k)]; }));
        else
            m_rows.emplace(std::move(*rows));
    }
    m_delivers = true;

    if (m_copied) {
        m_report.copiedBefore = m_copied->copiedBefore();
        if (const std::optional<qint64> latest = m_copied->latestEarlierCopy())
            m_report.lastCopiedDate = history::monthDayText(*latest);
        m_report.copiedLeftOut = m_request.copiedRows == CopiedRows::LeftOut;
        m_report.historyNotices = m_store->notices();
        const int fresh = m_copied->rows() - m_copied->copiedBefore();
        if (m_report.copiedLeftOut && fresh == 0 && m_copied->rows() > 0) {
            // Nothing new: the clipboard keeps what it holds and nothing is recorded.
            m_delivers = false;
            return;
        }
        m_recordable = true;
        m_report.rows = m_report.copiedLeftOut ? fresh : m_copied->rows();
    } else {
        m_report.rows = m_report.convertedRows;
    }
}

void Conversion::markCopied(OutputList& rows) {
    if (!readsHistory(m_request) || rows.count() == 0)
        return;
    m_store = m_request.history();
    if (m_store == nullptr)
        return;
    m_copied = std::make_unique<history::ConversionHistory>(
        *m_store, *m_request.kind, m_request.remark, 0, m_request.historyMemory);
    // The rows as the kind made them, before any cell is filled: the categories are never part
    // of a row's identity.
    m_copiedRow.assign(static_cast<std::size_t>(rows.count()), false);
    std::size_t k = 0;
    m_copied->take(rows.utf8(), [&](QByteArrayView /*row*/, bool copiedBefore) {
        m_copiedRow[k++] = copiedBefore;
    });
}

namespace {

// Where each cell of a row starts, into starts (one entry per cell): false when the row has
// another number of cells. A row is short, too short for a search call per TAB to pay; four
// code units are looked at at once instead, with a TAB's place read off the bits.
bool findCells(QStringView row, std::vector<qsizetype>& starts) {
    const char16_t* const units = row.utf16();
    std::size_t found = 1;
    const auto tabAt = [&](qsizetype at) {
        if (found == starts.size())
            return false;
        starts[found++] = at + 1;
        return true;
    };
    qsizetype at = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kTabs = 0x0009'0009'0009'0009U;
        constexpr std::uint64_t kLowBits = 0x7FFF'7FFF'7FFF'7FFFU;
        constexpr int kUnitBits = 16;
        for (; at + 4 <= row.size(); at += 4) {
            std::uint64_t word = 0;
            std::memcpy(&word, units + at, sizeof word);
            const std::uint64_t apart = word ^ kTabs; // a TAB's unit is 0
            // The top bit of each unit that is 0; no carry crosses into the next unit.
            std::uint64_t tabs = ~(((apart & kLowBits) + kLowBits) | apart) & ~kLowBits;
            for (; tabs != 0; tabs &= tabs - 1) {
                if (!tabAt(at + std::countr_zero(tabs) / kUnitBits))
                    return false;
            }
        }
    }
    for (; at < row.size(); ++at) {
        if (units[at] == u'\t' && !tabAt(at))
            return false;
    }
    return found == starts.size();
}

} // namespace

void Conversion::fill(LineModel& Lines, OutputList& rows) {
    const StatementKind& kind = *m_request.kind;
    const RowLayout& layout = *kind.layout;
    const int cellCount = layout.cells + (kind.remarkCell(m_request.remark) ? 1 : 0);
    if (layout.userCells < 0 || layout.description < 0 || layout.userCells + 1 >= cellCount ||
        layout.description >= cellCount)
        return;
    const auto userCell = static_cast<std::size_t>(layout.userCells);
    categories::CategoryChooser chooser(*m_request.categories, kind.id);
    // The rows' text is widened where it is, once every row's cells are chosen: the converter's
    // pages are already the process's, where a text of its own for the longer rows would be
    // fresh memory for the kernel to clear, page by page, and the old text more to give back.
    // The row list and the text area's filled lines then share it. A row is filled by writing the
    // two cells around the TAB that parts its two empty ones.
    struct Widening {
        qsizetype tab; // where that TAB is in the rows' text
        const categories::CategoryChoice* choice;
        int row;
    };
    std::vector<Widening> widenings;
    std::vector<qsizetype> starts; // where each row starts in the widened text
    starts.reserve(static_cast<std::size_t>(rows.count()));
    qsizetype widened = 0; // the code units the rows so far gained
    std::vector<qsizetype> cellStarts(static_cast<std::size_t>(cellCount), 0);
    // Row k starts where the rows before it and their line breaks end.
    for (qsizetype k = 0, start = 0; k < rows.count(); ++k) {
        const QStringView row = rows.row(static_cast<int>(k));
        starts.push_back(start + widened);
        start += row.size() + 2;
        if (!findCells(row, cellStarts))
            continue;
        const auto cell = [&](int c) {
            const auto at = static_cast<std::size_t>(c);
            const qsizetype end = at + 1 < cellStarts.size() ? cellStarts[at + 1] - 1 : row.size();
            return row.sliced(cellStarts[at], end - cellStarts[at]);
        };
        // Only empty cells are the user's to fill; a kind that put text there keeps it.
        if (cellStarts[userCell + 1] != cellStarts[userCell] + 1 ||
            !cell(layout.userCells + 1).isEmpty())
            continue;
        // The amount tells a shop whose name says nothing.
        const QStringView amount =
            layout.amount >= 0 && layout.amount < cellCount ? cell(layout.amount) : QStringView();
        const categories::CategoryChoice* choice =
            chooser.chooseShared(cell(layout.description), amount);
        // The counts are of the rows delivered; the rows left out are filled in the text area
        // all the same, so that what the user sees is what a copy would give.
        const bool delivered = m_request.copiedRows != CopiedRows::LeftOut || !m_copied ||
                               !m_copiedRow[static_cast<std::size_t>(k)];
        if (choice == nullptr) {
            m_report.notFilled += delivered ? 1 : 0;
            continue;
        }
        m_report.filled += delivered ? 1 : 0;
        if (widenings.empty())
            widenings.reserve(static_cast<std::size_t>(rows.count() - k));
        const qsizetype rowStart = start - row.size() - 2;
        widenings.push_back({rowStart + cellStarts[userCell], choice, static_cast<int>(k)});
        widened += choice->cell3.size() + choice->cell4.size();
    }
    if (widenings.empty())
        return;

    QString text = rows.takeText();
    const qsizetype oldSize = text.size();
    text.resize(oldSize + widened);
    auto* const units = reinterpret_cast<char16_t*>(text.data());
    // A part may move onto itself, by less than its length; an empty cell may have no data.
    const auto copy = [units](qsizetype at, const char16_t* from, qsizetype count) {
        if (count > 0)
            std::memmove(units + at, from, static_cast<std::size_t>(count) * sizeof(char16_t));
    };
    // From the end: what follows each widening moves up by what the widenings before it add, and
    // nothing is overwritten before it is moved. The text before the first one stays.
    qsizetype end = oldSize; // the old text not moved yet ends here
    qsizetype to = oldSize + widened;
    for (std::size_t k = widenings.size(); k-- > 0;) {
        const Widening& widening = widenings[k];
        const QStringView cell3 = widening.choice->cell3;
        const QStringView cell4 = widening.choice->cell4;
        const qsizetype rest = end - widening.tab - 1;
        to -= rest;
        copy(to, units + widening.tab + 1, rest);
        to -= cell4.size();
        copy(to, cell4.utf16(), cell4.size());
        units[--to] = u'\t';
        to -= cell3.size();
        copy(to, cell3.utf16(), cell3.size());
        end = widening.tab;
    }
    // The filled rows' lines, made as they are read rather than kept in a list of their own.
    const auto filledLine = [&](std::size_t k) {
        const auto row = static_cast<std::size_t>(widenings[k].row);
        const qsizetype next = row + 1 < starts.size() ? starts[row + 1] : text.size();
        const int line = rows.lineOf(widenings[k].row);
        return LineModel::SharedLine{line < Lines.count() ? line : -1, starts[row],
                                     next - 2 - starts[row]};
    };
    // A choice from an edited store with a line break in it must split the line it lands in, as
    // writing the lines one by one does. The lines are then written from the last one up: a line
    // split in two moves every line below it, and none of those is still to be written.
    if (chooser.lentLineBreak() || !Lines.shareLines(text, widenings.size(), filledLine)) {
        std::vector<LineModel::SharedLine> lines;
        for (std::size_t k = 0; k < widenings.size(); ++k) {
            if (const LineModel::SharedLine line = filledLine(k); line.line >= 0)
                lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end(),
                  [](const auto& a, const auto& b) { return a.line > b.line; });
        for (const LineModel::SharedLine& line : lines)
            Lines.setLine(line.line, QStringView(text).sliced(line.start, line.length));
    }
    rows.replaceAllRows(std::move(text), starts);
}

QString Conversion::rowsText() const {
    if (!m_delivers)
        return {};
    return m_rowsUtf8 ? QString::fromUtf8(*m_rowsUtf8) : m_rows->text();
}

QByteArray Conversion::rowsUtf8() const {
    if (!m_delivers)
        return {};
    return m_rowsUtf8 ? *m_rowsUtf8 : m_rows->utf8();
}

void Conversion::recordDelivered() {
    if (!m_copied || !m_recordable)
        return;
    m_recordable = false;
    if (m_request.recordElsewhere) {
        if (!m_store->isOpen())
            return;
        history::Recording recording{m_copied->historyId(), m_copied->rowsToRecord(),
                                     m_store->now()};
        if (recording.rows.empty())
            return;
        m_copied->expectRecorded(recording.rows, recording.time.toSecsSinceEpoch());
        m_request.recordElsewhere(std::move(recording));
        return;
    }
    m_copied->record();
    m_report.historyNotices = m_store->notices();
}

} // namespace tallemo
