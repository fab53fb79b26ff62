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
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

namespace {

// Where each cell of a row starts, into starts (one entry per cell): false when the row has
// another number of cells. A row is short, too short for a search per TAB to pay: each block of
// eight code units is looked at once, with its TABs' places read off the bits (indexOfUnit, which
// loads a block again for every TAB, makes filling a tenth slower).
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
#ifdef __SSE2__
    const __m128i tab = _mm_set1_epi16(u'\t');
    constexpr unsigned kFirstByteOfEach = 0x5555U; // one bit per unit of the byte mask
    for (; at + 8 <= row.size(); at += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
        auto tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(eight, tab))) &
                    kFirstByteOfEach;
        for (; tabs != 0; tabs &= tabs - 1) {
            if (!tabAt(at + std::countr_zero(tabs) / 2))
                return false;
        }
    }
#endif
    for (; at < row.size(); ++at) {
        if (units[at] == u'\t' && !tabAt(at))
            return false;
    }
    return found == starts.size();
}

} // namespace

// Chooses the user's cells of each row the converter adds, and writes them where both are empty.
class Conversion::Filling final : public RowFiller {
public:
    // keepWritten: whether to keep where the cells were written, for a stage that needs the rows
    // as the kind made them; a long statement's rows otherwise need no record each beyond a bit.
    Filling(const categories::CategoryMatcher& matcher, const StatementKind& kind, bool remark,
            bool keepWritten)
        : m_chooser(matcher, kind.id), m_keepWritten(keepWritten) {
        const RowLayout& layout = *kind.layout;
        const int cellCount = layout.cells + (kind.remarkCell(remark) ? 1 : 0);
        m_usable = layout.userCells >= 0 && layout.description >= 0 &&
                   layout.userCells + 1 < cellCount && layout.description < cellCount;
        m_userCell = static_cast<std::size_t>(std::max(layout.userCells, 0));
        m_description = layout.description;
        m_amount = layout.amount < cellCount ? layout.amount : -1;
        m_cellStarts.assign(static_cast<std::size_t>(std::max(cellCount, 1)), 0);
    }

    // Whether the kind's rows have the cells to fill and a description to choose them by.
    bool usable() const { return m_usable; }
    // Whether row k was filled, or left empty because no choice was sure.
    bool filled(int k) const { return isSet(m_filled, k); }
    bool unsure(int k) const { return isSet(m_unsure, k); }
    // How many rows were filled, and left empty because no choice was sure.
    int filledRows() const { return m_filledRows; }
    int unsureRows() const { return m_unsureRows; }
    // Kept only with keepWritten: the cells written, in row order.
    const std::vector<OutputList::WrittenCells>& writtenRows() const { return m_writtenRows; }
    bool lentLineBreak() const { return m_chooser.lentLineBreak(); }

    std::optional<Cells> cellsFor(int row, QStringView entry) override {
        if (!findCells(entry, m_cellStarts))
            return std::nullopt;
        const auto cell = [&](std::size_t at) {
            const qsizetype end =
                at + 1 < m_cellStarts.size() ? m_cellStarts[at + 1] - 1 : entry.size();
            return entry.sliced(m_cellStarts[at], end - m_cellStarts[at]);
        };
        // Only empty cells are the user's to fill; a kind that put text there keeps it.
        if (m_cellStarts[m_userCell + 1] != m_cellStarts[m_userCell] + 1 ||
            !cell(m_userCell + 1).isEmpty())
            return std::nullopt;
        // The amount tells a shop whose name says nothing.
        const QStringView amount =
            m_amount >= 0 ? cell(static_cast<std::size_t>(m_amount)) : QStringView();
        const categories::CategoryChoice* choice =
            m_chooser.chooseShared(cell(static_cast<std::size_t>(m_description)), amount);
        if (choice == nullptr) {
            set(m_unsure, row);
            ++m_unsureRows;
            return std::nullopt;
        }
        set(m_filled, row);
        ++m_filledRows;
        const qsizetype at = m_cellStarts[m_userCell];
        if (m_keepWritten)
            m_writtenRows.push_back({row, static_cast<int>(at),
                                     static_cast<int>(choice->cell3.size()),
                                     static_cast<int>(choice->cell4.size())});
        return Cells{at, choice->cell3, choice->cell4};
    }

private:
    static bool isSet(const std::vector<bool>& rows, int k) {
        return std::cmp_less(k, rows.size()) && rows[static_cast<std::size_t>(k)];
    }
    static void set(std::vector<bool>& rows, int k) {
        const auto at = static_cast<std::size_t>(k);
        if (at >= rows.size())
            rows.resize(std::max(at + 1, rows.size() * 2));
        rows[at] = true;
    }

    categories::CategoryChooser m_chooser;
    bool m_keepWritten = false;
    bool m_usable = false;
    std::size_t m_userCell = 0;
    int m_description = 0;
    int m_amount = -1;
    std::vector<qsizetype> m_cellStarts; // where each cell of the row being read starts
    std::vector<bool> m_filled;
    std::vector<bool> m_unsure;
    int m_filledRows = 0;
    int m_unsureRows = 0;
    std::vector<OutputList::WrittenCells> m_writtenRows;
};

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
    if (filling) {
        m_filling = std::make_unique<Filling>(*m_request.categories, kind, m_request.remark,
                                              readsHistory(m_request));
        if (m_filling->usable())
            context.filler = m_filling.get();
        else
            m_filling.reset();
    }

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
        if (m_filling)
            showFilled(Lines, *rows);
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
    // The rows as the kind made them, without the cells filled in: the categories are never part
    // of a row's identity.
    m_copiedRow.assign(static_cast<std::size_t>(rows.count()), false);
    std::size_t k = 0;
    const QByteArray asMade = m_filling ? rows.utf8Without(m_filling->writtenRows()) : rows.utf8();
    m_copied->take(asMade, [&](QByteArrayView /*row*/, bool copiedBefore) {
        m_copiedRow[k++] = copiedBefore;
    });
}

void Conversion::showFilled(LineModel& Lines, const OutputList& rows) {
    // The counts are of the rows delivered; the rows left out are filled in the text area all
    // the same, so that what the user sees is what a copy would give.
    const bool leavingOut = m_request.copiedRows == CopiedRows::LeftOut && m_copied;
    if (leavingOut) {
        for (int k = 0; k < rows.count(); ++k) {
            const bool delivered = !m_copiedRow[static_cast<std::size_t>(k)];
            m_report.filled += m_filling->filled(k) && delivered ? 1 : 0;
            m_report.notFilled += m_filling->unsure(k) && delivered ? 1 : 0;
        }
    } else {
        m_report.filled += m_filling->filledRows();
        m_report.notFilled += m_filling->unsureRows();
    }
    const int anyFilled = m_filling->filledRows();
    // A converter that makes the whole text of its rows showed them filled already.
    if (anyFilled == 0 || rows.rowsAreTheWholeText())
        return;

    const QString text = rows.text();
    const auto filledLine = [&](std::size_t k) {
        const int row = static_cast<int>(k);
        const int line = m_filling->filled(row) ? rows.lineOf(row) : -1;
        return LineModel::SharedLine{line < Lines.count() ? line : -1, rows.startOf(row),
                                     rows.row(row).size()};
    };
    const auto rowCount = static_cast<std::size_t>(rows.count());
    // A choice from an edited store with a line break in it must split the line it lands in, as
    // writing the lines one by one does. The lines are then written from the last one up: a line
    // split in two moves every line below it, and none of those is still to be written.
    if (m_filling->lentLineBreak() || !Lines.shareLines(text, rowCount, filledLine)) {
        std::vector<LineModel::SharedLine> lines;
        for (std::size_t k = 0; k < rowCount; ++k) {
            if (const LineModel::SharedLine line = filledLine(k); line.line >= 0)
                lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end(),
                  [](const auto& a, const auto& b) { return a.line > b.line; });
        for (const LineModel::SharedLine& line : lines)
            Lines.setLine(line.line, QStringView(text).sliced(line.start, line.length));
    }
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
