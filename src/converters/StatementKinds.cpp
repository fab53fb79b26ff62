/*
 * Builds the built-in statement kinds, lets callers look kinds up, ranks them against a text, and
 * generates sample statements. builtInTable pairs each kind's converter and recogniser inside a
 * BuiltInEngine, using lambdas that pick from ConvertContext the fields each converter takes.
 * KindRegistry::builtIn makes that table once, and withAdded copies it and appends other kinds.
 * rank runs every kind's recogniser over the same text and orders those that look right. scan
 * converts a copy of the text and pairs each row with the lines its entry took.
 */
#include "converters/StatementKinds.h"

#include "converters/CardStatement.h"
#include "converters/CoopStatement.h"
#include "converters/DomesticDividends.h"
#include "converters/ForeignDividends.h"
#include "converters/ViewCard.h"
#include "text/LineModel.h"

#include <algorithm>

namespace tallemo {

// Zero or fewer entries give 0, so the division below never divides by zero. Example: 4 entries, 3
// well formed, 1 against and coverage 1 give (3 - 1) / 4 = 0.5; more signs against than
// well-formed entries give a negative value.
double Recognition::confidence() const {
    if (entries <= 0)
        return 0;
    return (static_cast<double>(wellFormed) - against) / entries * coverage;
}

namespace {

// A built-in kind's engine: its converter and recogniser functions.
template <class Convert> class BuiltInEngine final : public StatementEngine {
public:
    // The recogniser is a plain function pointer, while the converter may be any callable, such as
    // the capture-less lambdas of builtInTable.
    BuiltInEngine(Convert converter, Recognition (*recogniser)(const LineModel&))
        : m_convert(std::move(converter)), m_recognise(recogniser) {}

    std::optional<OutputList> convert(LineModel& Lines,
                                      const ConvertContext& context) const override {
        return m_convert(Lines, context);
    }
    Recognition recognise(const LineModel& Lines) const override { return m_recognise(Lines); }
    // A conversion of a copy of the text, whose rows are split into their cells and paired with
    // the lines the converter says their entries took.
    KindScan scan(const LineModel& Lines, const ConvertContext& context) const override {
        // Only the copy is converted, so the caller's LineModel keeps its text even though the
        // converters rewrite or replace lines.
        LineModel copy(Lines.text());
        std::vector<EntryLines> entryLines;
        std::vector<SkippedEntry> skipped;
        std::vector<int> nearMisses;
        ConvertContext scanning = context;
        // Without a sink the converters return their rows in the OutputList and write them only
        // into the copy. The coop lambda records entry lines only in this case.
        scanning.rowsSink = nullptr;
        scanning.entryLines = &entryLines;
        scanning.skipped = &skipped;
        scanning.nearMisses = &nearMisses;
        const std::optional<OutputList> rows = m_convert(copy, scanning);
        KindScan scan;
        // Row k is paired with the k-th recorded EntryLines. A row the converter recorded no lines
        // for gets {-1, -1}. When the converter returns nothing, for example the foreign kind
        // without a rate, no rows are added.
        for (int k = 0; rows && k < rows->count(); ++k) {
            const EntryLines lines = static_cast<std::size_t>(k) < entryLines.size()
                                         ? entryLines[static_cast<std::size_t>(k)]
                                         : EntryLines{-1, -1};
            // The row is split at every TAB and empty parts are kept. For example,
            // "2025/01/15→配当国内→サンプル工業→→-1,500" becomes five cells, two of them empty.
            scan.entries.push_back(
                {lines.first, lines.last, std::nullopt, rows->row(k).toString().split(u'\t')});
        }
        // A skipped entry takes one line, carries its reason and has no cells.
        for (const SkippedEntry& entry : skipped)
            scan.entries.push_back({entry.line, entry.line, entry.reason, {}});
        // The sort is stable, so entries with the same first line keep their order: rows come
        // before skipped entries, since they were pushed first. Rows paired with -1 sort to the
        // front.
        std::stable_sort(scan.entries.begin(), scan.entries.end(),
                         [](const KindScan::Entry& a, const KindScan::Entry& b) {
                             return a.firstLine < b.firstLine;
                         });
        // Only the line is known here, so failedLine repeats it and templateLine is 0.
        for (const int line : nearMisses)
            scan.nearMisses.push_back({line, line, 0});
        return scan;
    }

private:
    Convert m_convert;
    Recognition (*m_recognise)(const LineModel&);
};

template <class Convert>
std::shared_ptr<const StatementEngine> builtInEngine(Convert convert,
                                                     Recognition (*recognise)(const LineModel&)) {
    // Convert is deduced from the lambda, so each kind gets its own engine type behind the shared
    // StatementEngine pointer.
    return std::make_shared<const BuiltInEngine<Convert>>(std::move(convert), recognise);
}

// The order here is the order of builtIn's kinds and the tie-breaker in rank.
std::vector<StatementKind> builtInTable() {
    return {
        StatementKind{
            .id = QStringLiteral("card"),
            .caption = QStringLiteral("楽天カード"),
            .summary = QStringLiteral("card usage statement"),
            .remark = std::nullopt,
            .recordsHistory = true,
            .layout = RowLayout{},
            .fill = true,
            .engine = builtInEngine(
                [](LineModel& Lines, const ConvertContext& context) -> std::optional<OutputList> {
                    // The card converter takes a filler and entry lines, but no regional settings
                    // or remark.
                    return convertCardStatement(Lines, context.rowsSink, context.entryLines,
                                                context.filler);
                },
                recogniseCardStatement),
            .ownWindowElement = true,
            .sampleEntry = cardStatementSampleEntry,
        },
        StatementKind{
            .id = QStringLiteral("domestic"),
            .caption = QStringLiteral("国内配当"),
            .summary = QStringLiteral("domestic dividends"),
            .needsDate = true,
            .remark = std::nullopt,
            .engine = builtInEngine(
                [](LineModel& Lines, const ConvertContext& context) -> std::optional<OutputList> {
                    return convertDomesticDividends(Lines, context.regional, context.rowsSink,
                                                    context.entryLines);
                },
                recogniseDomesticDividends),
            .ownWindowElement = true,
            .sampleEntry = domesticDividendsSampleEntry,
        },
        StatementKind{
            .id = QStringLiteral("foreign"),
            .caption = QStringLiteral("国外配当"),
            .summary = QStringLiteral("US dividends in dollars, as rows in yen"),
            .needsDate = true,
            .needsRate = true,
            .remark = std::nullopt,
            .canFailAfterRows = true,
            .engine = builtInEngine(
                [](LineModel& Lines, const ConvertContext& context) {
                    // convertForeignDividends already returns an optional, which stays empty when
                    // the rate fails or an amount line lies among the first three lines.
                    return convertForeignDividends(Lines, context.regional, context.yenPerDollar,
                                                   context.rowsSink, context.entryLines);
                },
                recogniseForeignDividends),
            .ownWindowElement = true,
            .sampleEntry = foreignDividendsSampleEntry,
        },
        StatementKind{
            .id = QStringLiteral("view"),
            .caption = QStringLiteral("View"),
            .summary = QStringLiteral("View card statement"),
            .remark = RemarkSetting{QStringLiteral("View"), QStringLiteral("Suica"),
                                    QStringLiteral("Suica")},
            .recordsHistory = true,
            .layout = RowLayout{},
            .fill = true,
            .engine = builtInEngine(
                [](LineModel& Lines, const ConvertContext& context) -> std::optional<OutputList> {
                    return convertViewCard(Lines, context.remark, context.rowsSink,
                                           context.entryLines, context.filler);
                },
                recogniseViewCard),
            .ownWindowElement = true,
            .sampleEntry = viewCardSampleEntry,
        },
        StatementKind{
            .id = QStringLiteral("coop"),
            .caption = QStringLiteral("生協"),
            .summary = QStringLiteral("co-op statement"),
            .remark = RemarkSetting{QStringLiteral("seikyo"), QStringLiteral("hoken"),
                                    QStringLiteral("保険")},
            .recordsHistory = true,
            .layout = RowLayout{},
            .fill = true,
            .engine = builtInEngine(
                [](LineModel& Lines, const ConvertContext& context) -> std::optional<OutputList> {
                    // context.remark is the LHoken flag, which adds the 保険 cell to each row.
                    OutputList rows = convertCoopStatement(Lines, context.remark, context.rowsSink,
                                                           context.filler);
                    // Each row is its entry's line, rewritten where it stands.
                    if (context.entryLines != nullptr && context.rowsSink == nullptr) {
                        for (int k = 0; k < rows.count(); ++k)
                            context.entryLines->push_back({rows.lineOf(k), rows.lineOf(k)});
                    }
                    return rows;
                },
                recogniseCoopStatement),
            .ownWindowElement = true,
            .sampleEntry = coopStatementSampleEntry,
        },
    };
}

} // namespace

QString remarkQuestion(const StatementKind& kind) {
    // The kind must have a remark setting, because remark is dereferenced without a check.
    return QStringLiteral("%1は%2限定ですか?").arg(kind.caption, kind.remark->cell);
}

QString remarkInformation(const StatementKind& kind) {
    return QStringLiteral("備考欄に%1と出力します").arg(kind.remark->cell);
}

std::shared_ptr<const KindRegistry> KindRegistry::builtIn() {
    // The function-local static is built on the first call only; C++ makes that initialisation
    // thread-safe. The constructor is private, which is why new is used and not make_shared.
    static const std::shared_ptr<const KindRegistry> registry(new KindRegistry(builtInTable()));
    return registry;
}

// Each call makes a new registry whose first kinds are copies of the built-in ones. Registries
// made earlier stay valid for whoever holds them.
std::shared_ptr<const KindRegistry> KindRegistry::withAdded(std::vector<StatementKind> added) {
    const std::span<const StatementKind> builtIn = KindRegistry::builtIn()->kinds();
    std::vector<StatementKind> kinds(builtIn.begin(), builtIn.end());
    kinds.insert(kinds.end(), std::make_move_iterator(added.begin()),
                 std::make_move_iterator(added.end()));
    return std::shared_ptr<const KindRegistry>(new KindRegistry(std::move(kinds)));
}

// The search is linear and the first match wins, so a built-in id hides an added kind with the
// same id. An unknown id gives nullptr.
const StatementKind* KindRegistry::find(QStringView id) const {
    for (const StatementKind& kind : m_kinds) {
        if (kind.id == id)
            return &kind;
    }
    return nullptr;
}

std::span<const StatementKind> builtInKinds() {
    return KindRegistry::builtIn()->kinds();
}

const StatementKind* findBuiltInKind(QStringView id) {
    return KindRegistry::builtIn()->find(id);
}

std::vector<RankedKind> KindRegistry::rank(const LineModel& Lines) const {
    std::vector<RankedKind> ranked;
    for (const StatementKind& kind : m_kinds) {
        // Each kind's recogniser reads the whole text, so ranking costs one pass per kind.
        const Recognition recognition = kind.recognise(Lines);
        if (recognition.looksRight())
            ranked.push_back({&kind, recognition});
    }
    // Stable, so that the table's order decides what is otherwise equal.
    std::stable_sort(ranked.begin(), ranked.end(), [](const RankedKind& a, const RankedKind& b) {
        // Higher confidence ranks first, and on a tie more entries rank first.
        if (a.recognition.confidence() != b.recognition.confidence())
            return a.recognition.confidence() > b.recognition.confidence();
        return a.recognition.entries > b.recognition.entries;
    });
    return ranked;
}

// With n = 0 the result is just the closing line.
QString sampleStatement(const StatementKind& kind, int n) {
    QString text;
    for (int i = 0; i < n; ++i)
        text += kind.sampleEntry(i);
    // Pages go on below the last entry, and some layouts need a line after it.
    return text + QStringLiteral("以上\r\n");
}

} // namespace tallemo
