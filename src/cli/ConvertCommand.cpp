/*
 * Runs the command-line companion: it parses the arguments against one shared option table, picks
 * the subcommand the first positional names, and falls back to a conversion whose first positional
 * is a kind's id. runConvertCommand checks argument counts and that no other subcommand's options
 * were given, then hands a Call (parser, remaining positionals, standard input, environment,
 * kinds) to the subcommand's run. Each run returns either a ConvertOutcome or a UsageError, which
 * becomes exit status 2 with the usage text. runConvertProgram writes standard output, runs the
 * outcome's afterOutput hook only when that write succeeded (so --new-only records only delivered
 * rows), and then writes standard error.
 */
#include "cli/ConvertCommand.h"

#include "cli/StatementReader.h"

#include "AppError.h"
#include "categories/CategoryStore.h"
#include "cli/CategoriesCommands.h"
#include "cli/CommandNames.h"
#include "converters/ConversionReport.h"
#include "converters/StatementKinds.h"
#include "history/HistoryStore.h"
#include "learn/Learner.h"
#include "pipeline/Conversion.h"
#include "rates/ExchangeRates.h"
#include "rates/QtHttpTransport.h"
#include "rules/RulesKind.h"
#include "settings/IniSettings.h"
#include "settings/SettingsLocation.h"
#include "text/LineModel.h"
#include "text/NumberText.h"
#include "text/OutputList.h"
#include "text/TextPrimitives.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <variant>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace tallemo {

namespace {

using companion::Command;
using companion::commandName;
using companion::kProgram;
// The subcommands' words are taken from the shared command names, so the dispatch, the usage text
// and the help all spell them the same way.
const QString kDetect = commandName(Command::Detect);
const QString kKinds = commandName(Command::Kinds);
const QString kCheck = commandName(Command::Check);
const QString kHelp = commandName(Command::Help);
const QString kLearn = commandName(Command::Learn);
const QString kHistory = commandName(Command::History);

// What the arguments of a call are wrong in: ends the companion with status 2 and the usage.
struct UsageError {
    // Written after the program's name on standard error, followed by the usage text;
    // runConvertCommand turns it into exit status 2.
    QString message;
};

// A conversion's options, as `tallemo-convert KIND` takes them.
struct ConversionOptions {
    // Points into the call's registry; once conversionOptions succeeds it is never null, because
    // an unknown id is a usage error.
    const StatementKind* kind = nullptr;
    QString file; // empty or "-": standard input
    // Set only with --area, and never empty once parsed, because an empty name is refused.
    std::optional<QString> areaFile;
    // Checked by isUsableDateText; unset means the regional settings give today's date.
    std::optional<QString> date;
    // Finite and above zero when set; unset means the rate is asked of the exchange-rate service
    // through the environment's transport.
    std::optional<double> rate;
    // Unset: remarkWanted takes the settings file's choice; set: the last of --remark and
    // --no-remark given.
    std::optional<bool> remark;
    // Unset: fillWanted takes the settings file's choice; set: the last of --fill and --no-fill.
    std::optional<bool> fill;
    // Allowed only for kinds whose recordsHistory is set; it switches on reading and writing the
    // history store.
    bool newOnly = false;
};

// learn's example, statement, wanted row, its literal cells (0-based), caption and id, and
// whether the file is saved (replacing one of the same id with force).
struct LearnOptions {
    // The first positional after learn; "-" means standard input.
    QString example;
    // Optional second positional; empty when it is absent, and then no entries are counted.
    QString file;
    // The further examples and their rows, in the order given.
    QStringList furtherExamples;
    // furtherRows[k] is the row of furtherExamples[k]. When there are further examples,
    // learnOptions has checked that one --row was given per example.
    QList<QStringList> furtherRows;
    // The first --row split at TABs; empty when no --row was given.
    QStringList wantedCells;
    // 0-based: "--literal 3" is stored as 2. Repeating a number stores it once.
    QSet<int> literalCells;
    QString caption;
    QString id;
    bool save = false;
    bool force = false;
};

// A rate as the user types it: always with "." whatever the regional settings, and a usable
// number of yen, so a typing slip cannot turn into rows of zero or infinite yen.
std::optional<double> parseRate(const QString& text) {
    // An AppError from decimalTextToFloat is caught and, like a result that is NaN, infinite, zero
    // or negative, gives nullopt. For example, "0" parses but fails the test.
    try {
        const double rate = decimalTextToFloat(text, QStringLiteral("."));
        if (std::isfinite(rate) && rate > 0)
            return rate;
    } catch (const AppError&) {
    }
    // Every refused text ends here, and the caller reports it as a usage error.
    return std::nullopt;
}

// The date text becomes a cell of every row: a TAB or a line break in it would shift or split
// the rows.
bool isUsableDateText(const QString& text) {
    // Refuses the C0 controls (TAB, LF and CR among them), DEL, and U+2028 and U+2029, the line
    // and paragraph separators. An empty text passes.
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0x2028) ||
               c == QChar(0x2029);
    });
}

// "view and coop": the ids of the kinds that take an option, for its usage error. Only built-in
// kinds take options.
QString idsOfKinds(bool (*takes)(const StatementKind&)) {
    // Only built-in kinds are asked, in builtInKinds order, so kinds from rules files never appear
    // in these messages.
    QStringList ids;
    for (const StatementKind& kind : builtInKinds()) {
        if (takes(kind))
            ids << kind.id;
    }
    // One id is returned alone and none gives an empty text; three ids a, b and c give "a, b and
    // c".
    if (ids.size() < 2)
        return ids.join(QString());
    return ids.mid(0, ids.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           ids.back();
}

// Passed as function pointers to idsOfKinds and also used to check the chosen kind in
// conversionOptions.
bool takesRate(const StatementKind& kind) {
    return kind.needsRate;
}

bool takesRemark(const StatementKind& kind) {
    return kind.remark.has_value();
}

// "Suica, 保険": the remarks cells of the kinds that have one.
QString remarkCells() {
    // Kinds without a remark add nothing; the cells are joined with ", " in builtInKinds order.
    QStringList cells;
    for (const StatementKind& kind : builtInKinds()) {
        if (kind.remark)
            cells << kind.remark->cell;
    }
    return cells.join(QStringLiteral(", "));
}

// The single table of every option the parser knows. The help prints it, and the per-subcommand
// groups below point into it, so runConvertCommand can compare options by address.
struct CommandLine {
    QCommandLineOption area{QStringLiteral("area"),
                            QStringLiteral("also write the text area's text afterwards to FILE\n"
                                           "(UTF-8, CR LF), also when the conversion fails"),
                            QStringLiteral("FILE")};
    QCommandLineOption date{QStringLiteral("date"),
                            QStringLiteral("the date text of the dividend rows (default: today in "
                                           "the\nshort date format of the regional settings)"),
                            QStringLiteral("TEXT")};
    // The description names the kinds that take a rate; it is worked out once, when the table is
    // first built.
    QCommandLineOption rate{
        QStringLiteral("rate"),
        QStringLiteral("%1 only: yen per dollar, with \".\" as the decimal point;\n"
                       "no exchange-rate request is made and no trace line added.\n"
                       "Without it the rate is fetched from the exchange-rate service\n"
                       "with the API key of Tallemo.ini, as the window does")
            .arg(idsOfKinds(takesRate)),
        QStringLiteral("NUMBER")};
    // %1 lists the kinds with a remark and %2 their remarks cells, both from the built-in kinds.
    QCommandLineOption remark{QStringLiteral("remark"),
                              QStringLiteral("%1 only: add the remarks cell (%2)")
                                  .arg(idsOfKinds(takesRemark), remarkCells())};
    QCommandLineOption noRemark{QStringLiteral("no-remark"),
                                QStringLiteral("%1 only: leave the remarks cell out\n"
                                               "(default: the window's setting in Tallemo.ini)")
                                    .arg(idsOfKinds(takesRemark))};
    // Repeatable: learnOptions gives the first value to the first example and each later one to
    // the --example of the same position.
    QCommandLineOption row{QStringLiteral("row"),
                           QStringLiteral("learn only: the row the example gives, its cells\n"
                                          "separated by TABs (default: a row proposed in the\n"
                                          "card statement's layout)"),
                           QStringLiteral("CELLS")};
    QCommandLineOption example{
        QStringLiteral("example"),
        QStringLiteral("learn only: a further example entry (a file), given with its\n"
                       "own --row after it; one kind must give every example's row,\n"
                       "and a cell the examples take from different columns (a bank's\n"
                       "出金 and 入金) becomes the first of them that holds an amount;\n"
                       "repeatable"),
        QStringLiteral("EXAMPLE")};
    QCommandLineOption literal{QStringLiteral("literal"),
                               QStringLiteral("learn only: the N-th cell (from 1) stays the typed\n"
                                              "text even where the example has it; repeatable"),
                               QStringLiteral("N")};
    QCommandLineOption caption{QStringLiteral("caption"),
                               QStringLiteral("learn only: the new kind's caption (default \"%1\")")
                                   .arg(learn::kDefaultLearnedCaption),
                               QStringLiteral("TEXT")};
    QCommandLineOption id{QStringLiteral("id"),
                          QStringLiteral("learn only: the new kind's id (default: from the\n"
                                         "caption's ASCII letters, else kind-N)"),
                          QStringLiteral("ID")};
    QCommandLineOption save{QStringLiteral("save"),
                            QStringLiteral("learn only: write ID.toml into your kinds folder\n"
                                           "instead of standard output")};
    QCommandLineOption force{QStringLiteral("force"),
                             QStringLiteral("learn only: with --save, replace a file of that id")};
    // --fill and --no-fill can both be given; conversionOptions lets the last one win.
    QCommandLineOption fill{
        QStringLiteral("fill"),
        QStringLiteral("fill the empty category cells (3 and 4) of the rows where\n"
                       "Tallemo is sure (default: the window's 分類を入れる)")};
    QCommandLineOption noFill{QStringLiteral("no-fill"),
                              QStringLiteral("leave the category cells as the kind makes them")};
    QCommandLineOption newOnly{
        QStringLiteral("new-only"),
        QStringLiteral("write only the rows that no earlier conversion with this\n"
                       "option (or the window) copied, and record them all in the\n"
                       "history of copied rows; the number left out goes to standard\n"
                       "error. Not for the dividend kinds")};
    QCommandLineOption lines{QStringLiteral("lines"),
                             QStringLiteral("check only: write before each row the statement's\n"
                                            "lines its entry took (\"12-15\" and a TAB)")};
    // The only option with a one-letter name, so optionHelp prints it as "-h, --help".
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("show this help")};

    // This list decides what the parser accepts and the order of the help's Options section. An
    // option left out of it is unknown to the parser.
    QList<QCommandLineOption> all() const {
        return {area,    date,    rate,    remark, noRemark, fill,  noFill, newOnly, row,
                example, literal, caption, id,     save,     force, lines,  help};
    }
    // The groups return pointers to this object's members; they are meaningful only for the one
    // static table commandLine() returns.
    QList<const QCommandLineOption*> conversionOnly() const {
        return {&area, &date, &rate, &remark, &noRemark, &fill, &noFill, &newOnly};
    }
    QList<const QCommandLineOption*> learnOnly() const {
        return {&row, &example, &literal, &caption, &id, &save, &force};
    }
    // Only --lines; every other option is in exactly one of the three groups, except --help, which
    // is in none.
    QList<const QCommandLineOption*> checkOnly() const { return {&lines}; }
};

// Built on first use and kept for the whole process, so the pointers the option groups hand out
// stay valid.
const CommandLine& commandLine() {
    static const CommandLine options;
    return options;
}

// What one call gives the subcommand it names: the parsed options, the arguments after the
// subcommand's name (for a conversion, after the kind's id) and the surroundings.
struct Call {
    // Already parsed; subcommands read their option values from it rather than from raw arguments.
    const QCommandLineParser& parser;
    // The positionals with the subcommand's name removed. For a conversion the kind's id is still
    // first, because a conversion has no name to remove.
    QStringList arguments;
    // Shared by every argument that may be "-"; it can be read only once per call.
    QIODevice& standardInput;
    const ConvertEnvironment& environment;
    // The environment's registry, or the built-in one when the environment has none.
    const KindRegistry& kinds;
};

// The conversion's options from a call: the values checked, the kind's own options checked
// against the kind.
std::variant<ConversionOptions, UsageError> conversionOptions(const Call& call,
                                                              const QString& kindId) {
    // Option values are checked before the kind is looked up, so a bad --date is reported even
    // with an unknown kind.
    const CommandLine& line = commandLine();
    const QCommandLineParser& parser = call.parser;
    ConversionOptions options;
    // isSet with an empty value (--area "") is caught here rather than failing later at the write.
    if (parser.isSet(line.area)) {
        options.areaFile = parser.value(line.area);
        if (options.areaFile->isEmpty())
            return UsageError{QStringLiteral("--area needs a file name")};
    }
    if (parser.isSet(line.date)) {
        options.date = parser.value(line.date);
        if (!isUsableDateText(*options.date))
            return UsageError{
                QStringLiteral("--date: the date text must not hold TABs or line breaks")};
    }
    // The original text is kept for the message because the parsed value is empty on failure.
    if (parser.isSet(line.rate)) {
        const QString value = parser.value(line.rate);
        options.rate = parseRate(value);
        if (!options.rate)
            return UsageError{
                QStringLiteral("--rate: '%1' is not a positive number of yen per dollar")
                    .arg(value)};
    }
    // Of --remark and --no-remark (and of --fill and --no-fill) the last one given counts.
    for (const QString& name : parser.optionNames()) {
        if (name == line.remark.names().front())
            options.remark = true;
        else if (name == line.noRemark.names().front())
            options.remark = false;
        else if (name == line.fill.names().front())
            options.fill = true;
        else if (name == line.noFill.names().front())
            options.fill = false;
    }
    // Looked up in the call's registry, so rules-file kinds count as well as built-in ones.
    options.kind = call.kinds.find(kindId);
    if (options.kind == nullptr)
        return UsageError{QStringLiteral("unknown statement kind '%1'").arg(kindId)};
    // Rate and remark options are checked against the chosen kind only after it is known.
    if (options.rate && !takesRate(*options.kind))
        return UsageError{QStringLiteral("--rate applies to %1 only").arg(idsOfKinds(takesRate))};
    if (options.remark && !takesRemark(*options.kind))
        return UsageError{QStringLiteral("--remark and --no-remark apply to %1 only")
                              .arg(idsOfKinds(takesRemark))};
    options.newOnly = parser.isSet(line.newOnly);
    // The message gives the reason: rows that carry the day of conversion cannot be told apart
    // across runs.
    if (options.newOnly && !options.kind->recordsHistory)
        return UsageError{QStringLiteral("--new-only does not apply to %1: its rows carry the day "
                                         "of conversion, which tells no row from the next")
                              .arg(options.kind->id)};
    return options;
}

std::variant<LearnOptions, UsageError> learnOptions(const Call& call) {
    const CommandLine& line = commandLine();
    const QCommandLineParser& parser = call.parser;
    LearnOptions options;
    // value() gives an empty string past the end, so a missing statement leaves file empty.
    options.example = call.arguments.value(0);
    options.file = call.arguments.value(1);
    options.furtherExamples = parser.values(line.example);
    const QStringList rows = parser.values(line.row);
    // With further examples, the --row count must be one more than the --example count: two
    // --example need three --row. Without --example the count is not checked.
    if (!options.furtherExamples.isEmpty() && rows.size() != options.furtherExamples.size() + 1)
        return UsageError{
            QStringLiteral("--example: every example needs its own --row, the first one's first")};
    // Cells are split at TABs only, so a cell may hold spaces.
    if (!rows.isEmpty())
        options.wantedCells = rows.front().split(u'\t');
    // Further rows start at index 1; index 1 belongs to the first --example.
    for (qsizetype k = 1; k < rows.size(); ++k)
        options.furtherRows << rows[k].split(u'\t');
    // Each value must be an integer of 1 or more. "0", "-1" and "x" are usage errors, and the
    // first bad one stops the parse.
    for (const QString& value : parser.values(line.literal)) {
        bool number = false;
        const int n = value.toInt(&number);
        if (!number || n < 1)
            return UsageError{
                QStringLiteral("--literal: '%1' is not a cell number (1, 2, ...)").arg(value)};
        options.literalCells.insert(n - 1);
    }
    options.caption = parser.value(line.caption);
    options.id = parser.value(line.id);
    options.save = parser.isSet(line.save);
    options.force = parser.isSet(line.force);
    // --force without --save is refused rather than ignored.
    if (options.force && !options.save)
        return UsageError{QStringLiteral("--force applies to --save only")};
    // Both would be read from the one standard input, and the first read would leave nothing for
    // the second.
    if (options.example == u"-" && options.file == u"-")
        return UsageError{
            QStringLiteral("the example and the statement cannot both be standard input")};
    return options;
}

QString usageText() {
    // Placeholders are filled by number; %3 is the literal "check RULES.toml" shown in place of a
    // bare command word.
    return QStringLiteral("Usage: %1 KIND [FILE] [--area FILE] [--new-only]\n"
                          "         [--date TEXT] [--rate NUMBER] [--remark|--no-remark]\n"
                          "       %1 {%2|%3} [FILE]\n"
                          "       %1 {%4|%5}\n"
                          "       %1 %6 EXAMPLE [FILE] [--row CELLS] [--caption TEXT] [--save]\n"
                          "Try '%1 --help' for more information, and the kinds.\n")
        .arg(kProgram, kDetect, QStringLiteral("check RULES.toml"), kKinds, kHistory, kLearn);
}

// An option as the help lists it: names and value in a column, the description beside.
QString optionHelp(const QCommandLineOption& option) {
    // The names and value take the first 16 columns and the description starts at column 17.
    // Continuation lines, split at the description's "\n", are indented 17 spaces.
    constexpr qsizetype kDescriptionColumn = 17;
    QString text;
    {
        QStringList names;
        for (const QString& name : option.names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString head = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            head += u' ' + option.valueName();
        const QStringList description = option.description().split(u'\n');
        // leftJustified pads but does not cut, so a head longer than 16 pushes its first
        // description line further right. "  --area FILE" is 13 characters and gets 3 spaces
        // before the separating space.
        text += head.leftJustified(kDescriptionColumn - 1) + u' ' + description.front() + u'\n';
        for (qsizetype k = 1; k < description.size(); ++k)
            text += QString(kDescriptionColumn, u' ') + description[k] + u'\n';
    }
    return text;
}

QString optionsHelp() {
    QString text;
    // Uses all(), so the help lists the options in the parser's order.
    for (const QCommandLineOption& option : commandLine().all())
        text += optionHelp(option);
    return text;
}

QString kindHelp(const StatementKind& kind) {
    // Each kind takes one line: the id padded to 10, its summary, then its caption in parentheses.
    return QStringLiteral("  %1 %2 (%3)\n")
        .arg(kind.id.leftJustified(10), kind.summary, kind.caption);
}

QString kindsHelp(const KindRegistry& kinds) {
    QString text;
    // Registry order, the same order kinds and listKinds use.
    for (const StatementKind& kind : kinds.kinds())
        text += kindHelp(kind);
    return text;
}

// The subcommands' lines of the help, from the list of subcommands.
QString commandsHelp();

// For failures found before any rows exist: nothing on standard output, the given exit code, and
// the whole message as standard error.
ConvertOutcome failure(int exitCode, const QString& message) {
    ConvertOutcome outcome;
    outcome.exitCode = exitCode;
    outcome.standardError = message;
    return outcome;
}

// A text read for the companion, or the message why it cannot be had.
struct LoadedText {
    QString text;
    // Always ends with a line break, so callers add it to standard error as it is.
    QString failure; // empty when the text was read

    // An empty failure is the only sign of success; the text itself may be empty.
    bool wasRead() const { return failure.isEmpty(); }
};

// The statement from FILE (standard input when it is empty or "-") as a paste would put it into
// the text area, before its line breaks are made CR LF (the line model does that while it finds
// the lines). A statement that is neither UTF-8 nor Windows-31J is refused rather than converted
// with replacement characters, which would end up unnoticed in the spreadsheet. A file is read
// rather than mapped: a mapped file that another program cuts short while it is read would kill the
// process instead of failing the read.
LoadedText loadStatement(const QString& fileName, QIODevice& standardInput) {
    // An empty name and "-" both mean standard input; source names the input in every message.
    const bool fromStandardInput = fileName.isEmpty() || fileName == QLatin1String("-");
    const QString source = fromStandardInput ? QStringLiteral("standard input") : fileName;
    QFile file;
    QIODevice* device = &standardInput;
    if (!fromStandardInput) {
        file.setFileName(fileName);
        // An open failure is reported with QFile's error text. Nothing is read in that case.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return {{},
                    QStringLiteral("%1: cannot read %2: %3\n")
                        .arg(kProgram, source, file.errorString())};
        device = &file;
    }
    // readStatement decides the encoding and returns either the text or the reason it is refused.
    std::variant<StatementText, StatementProblem> read = readStatement(*device);
    if (auto* text = std::get_if<StatementText>(&read))
        return {std::move(text->text), {}};
    const auto& problem = std::get<StatementProblem>(read);
    // A zero firstLineNotUtf8 is treated as a read failure and its readError is reported.
    // Otherwise the first byte and line that are not UTF-8 are named.
    if (problem.firstLineNotUtf8 == 0)
        return {
            {},
            QStringLiteral("%1: cannot read %2: %3\n").arg(kProgram, source, problem.readError)};
    return {{},
            QStringLiteral("%1: %2: neither UTF-8 nor Windows-31J: byte %3 (line %4) is not "
                           "valid UTF-8\n")
                .arg(kProgram, source)
                .arg(problem.firstByteNotUtf8)
                .arg(problem.firstLineNotUtf8)};
}

// `kinds`: every kind with where it comes from; the problems of the files that could not be read.
ConvertOutcome listKinds(const KindRegistry& kinds,
                         const std::vector<rules::RulesProblem>& problems) {
    ConvertOutcome outcome;
    QString listed;
    // One TAB-separated line per kind: id, caption, and either "built-in" or the rules file's
    // path.
    for (const StatementKind& kind : kinds.kinds())
        listed += QStringLiteral("%1\t%2\t%3\n")
                      .arg(kind.id, kind.caption,
                           kind.isBuiltIn() ? QStringLiteral("built-in") : kind.sourceFile);
    outcome.standardOutput = listed.toUtf8();
    for (const rules::RulesProblem& problem : problems)
        outcome.standardError += problem.toString() + u'\n';
    // Exit status 1 whenever a rules file was broken, even though the list of readable kinds is
    // still written.
    outcome.exitCode = problems.empty() ? 0 : 1;
    return outcome;
}

// `history`: per kind, the rows the history holds and when the last of them was copied. A
// missing history is an empty one, and stays missing.
ConvertOutcome showHistory(const ConvertEnvironment& environment) {
    ConvertOutcome outcome;
    // With no file name or no file, nothing is opened, so listing never creates a history: empty
    // output, exit 0.
    if (environment.historyFile.isEmpty() || !QFileInfo::exists(environment.historyFile))
        return outcome;
    // Opened without creating or repairing, so listing leaves the file exactly as it is.
    history::HistoryStore store(environment.historyFile, environment.clock,
                                {.createMissing = false, .repairDamaged = false});
    const std::optional<std::vector<history::KindSummary>> kinds = store.summary();
    QString listed;
    // A failed summary (nullopt) lists nothing and gives exit 1; whatever the store noted still
    // goes to standard error.
    for (const history::KindSummary& kind : kinds.value_or(std::vector<history::KindSummary>{}))
        listed += QStringLiteral("%1\t%2\t%3\n")
                      .arg(kind.kind)
                      .arg(kind.rows)
                      .arg(QDateTime::fromSecsSinceEpoch(kind.lastCopied).toString(Qt::ISODate));
    outcome.standardOutput = listed.toUtf8();
    for (const QString& notice : store.notices())
        outcome.standardError += QStringLiteral("%1: %2\n").arg(kProgram, notice);
    outcome.exitCode = kinds ? 0 : 1;
    return outcome;
}

QString skipReasonText(SkipReason reason) {
    // Any reason other than UnreadableDate is reported as an unreadable amount.
    return reason == SkipReason::UnreadableDate ? QStringLiteral("日付を読めませんでした")
                                                : QStringLiteral("金額を読めませんでした");
}

// What a rules kind found in a statement, for `check` and `learn`: how many entries and how many
// of them gave no row.
QString entriesFoundText(std::size_t entries, std::size_t withoutRow) {
    // entries counts every entry found and withoutRow the skipped ones among them, so rows =
    // entries - withoutRow.
    return QStringLiteral("%1: %2 件見つかりました。行にならなかったもの %3 件\n")
        .arg(kProgram)
        .arg(entries)
        .arg(withoutRow);
}

// "12-15": the 1-based lines an entry took, as `check --lines` writes them.
QString entryLinesText(const KindScan::Entry& entry) {
    // Entry lines are 0-based and the text is 1-based: firstLine 11 and lastLine 14 give "12-15".
    // A lastLine not above firstLine gives the single number "12".
    if (entry.lastLine <= entry.firstLine)
        return QString::number(entry.firstLine + 1);
    return QStringLiteral("%1-%2").arg(entry.firstLine + 1).arg(entry.lastLine + 1);
}

// `check RULES.toml|KIND STATEMENT`: the rows as a conversion writes them (with --lines each
// after the lines its entry took), and on standard error how many entries there are, each entry
// that gives none by its first line, and the lines that looked like an entry but are none, with
// the part that failed.
ConvertOutcome checkKind(const StatementKind& kind, const LineModel& Lines,
                         const ConvertContext& context, bool withLines) {
    ConvertOutcome outcome;
    // An AppError from the scan, such as a failed rate, is not caught here; CheckCommand::run
    // turns it into the error box text.
    const KindScan scan = kind.scan(Lines, context);
    QString rows;
    QString skipped;
    std::size_t withoutRow = 0;
    for (const KindScan::Entry& entry : scan.entries) {
        // A skipped entry writes no row; it is counted and named by its 1-based first line.
        if (entry.skipped) {
            ++withoutRow;
            skipped += QStringLiteral("%1: %2 行目: %3\n")
                           .arg(kProgram)
                           .arg(entry.firstLine + 1)
                           .arg(skipReasonText(*entry.skipped));
        } else {
            if (withLines)
                rows += entryLinesText(entry) + u'\t';
            // Rows end in CR LF, as a conversion writes them; with --lines the "12-15" and a TAB
            // come first.
            rows += entry.cells.join(u'\t') + QStringLiteral("\r\n");
        }
    }
    outcome.standardOutput = rows.toUtf8();
    // With no entries the kind is named instead of writing a count. Otherwise the count comes
    // first, then the skipped entries in order.
    if (scan.entries.empty())
        outcome.standardError += QStringLiteral("%1: %2 (%3) の明細が見つかりませんでした\n")
                                     .arg(kProgram, kind.caption, kind.id);
    else
        outcome.standardError += entriesFoundText(scan.entries.size(), withoutRow) + skipped;
    // Near misses and hints follow in every case, even when no entries were found.
    for (const KindScan::NearMiss& nearMiss : scan.nearMisses)
        outcome.standardError +=
            QStringLiteral("%1: %2\n").arg(kProgram, rules::nearMissText(nearMiss, Lines));
    for (const QString& hint : scan.hints)
        outcome.standardError += QStringLiteral("%1: ヒント: %2\n").arg(kProgram, hint);
    return outcome;
}

// `learn EXAMPLE [STATEMENT]`: the rules file learned from one entry, on standard output or
// saved into the user's kinds folder; with a statement, what the kind finds in it.
ConvertOutcome learnFromExample(const LearnOptions& options, QIODevice& standardInput,
                                const KindRegistry& kinds, const ConvertEnvironment& environment) {
    // The example is read before the statement. learnOptions has ruled out both being "-", so
    // standard input is read at most once here.
    const LoadedText example = loadStatement(options.example, standardInput);
    if (!example.wasRead())
        return failure(1, example.failure);
    learn::LearnRequest request;
    // After the line breaks are normalised, one split at kCrLf gives the lines. Trailing empty
    // lines, such as the one a final line break leaves, are dropped.
    request.exampleLines = normaliseLineBreaks(example.text).split(kCrLf);
    while (!request.exampleLines.isEmpty() && request.exampleLines.back().isEmpty())
        request.exampleLines.removeLast();
    if (!options.file.isEmpty()) {
        LoadedText statement = loadStatement(options.file, standardInput);
        if (!statement.wasRead())
            return failure(1, statement.failure);
        // Kept as raw text; the learner uses it both to propose a caption and to count entries.
        request.statement = std::move(statement.text);
    }
    request.wantedCells = options.wantedCells;
    request.literalCells = options.literalCells;
    request.caption = options.caption;
    request.id = options.id;
    // The ids the new kind must avoid: every loaded kind, the reserved ids, and every .toml base
    // name already in the user's folder, including files that failed to load.
    for (const StatementKind& kind : kinds.kinds())
        request.takenIds << kind.id;
    request.takenIds << rules::reservedIds();
    // The built-in ids are passed separately from the taken ones.
    for (const StatementKind& builtIn : builtInKinds())
        request.builtInIds << builtIn.id;
    for (const QFileInfo& file :
         QDir(environment.kindFolders.user).entryInfoList({QStringLiteral("*.toml")}, QDir::Files))
        request.takenIds << file.completeBaseName();

    // The caption, where none is given, from what the statement says around the example (the
    // mail's heading, the card's name), as the window's learning dialog proposes it.
    if (request.caption.isEmpty())
        request.caption =
            learn::proposeCaption(request.statement, request.exampleLines, request.takenIds);
    // The first example carries the --literal cells; further examples get none.
    std::vector<learn::LearnExample> examples{
        {request.exampleLines, request.wantedCells, request.literalCells}};
    for (qsizetype k = 0; k < options.furtherExamples.size(); ++k) {
        // Each further example is read and trimmed like the first. furtherRows[k] exists because
        // learnOptions matched the counts.
        const LoadedText further = loadStatement(options.furtherExamples[k], standardInput);
        if (!further.wasRead())
            return failure(1, further.failure);
        QStringList lines = normaliseLineBreaks(further.text).split(kCrLf);
        while (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        examples.push_back({lines, options.furtherRows[k], {}});
    }
    const std::variant<learn::LearnedKind, QString> learned =
        learn::learnKindFromExamples(examples, request);
    // The learner's refusal is written as one line, with exit status 1 and nothing on standard
    // output.
    if (const auto* reason = std::get_if<QString>(&learned))
        return failure(1, QStringLiteral("%1: %2\n").arg(kProgram, *reason));
    const auto& kind = std::get<learn::LearnedKind>(learned);

    // The path is built from the learned id, not from --id, since the learner may choose or alter
    // the id.
    const QString path = environment.kindFolders.user + u'/' + kind.id + QStringLiteral(".toml");
    ConvertOutcome outcome;
    // Warnings come before notes, and both come before the entry count.
    for (const QString& warning : kind.warnings)
        outcome.standardError += QStringLiteral("%1: %2\n").arg(kProgram, warning);
    for (const QString& note : kind.notes)
        outcome.standardError += QStringLiteral("%1: %2\n").arg(kProgram, note);
    // The counts only make sense against a statement, so they are written only when one was given.
    if (!options.file.isEmpty()) {
        outcome.standardError +=
            entriesFoundText(static_cast<std::size_t>(kind.entries), kind.skippedEntries.size());
        for (const QString& nearMiss : kind.nearMisses)
            outcome.standardError += QStringLiteral("%1: %2\n").arg(kProgram, nearMiss);
    }
    // Without --save the file text goes to standard output and the user's folder is not touched.
    if (!options.save) {
        outcome.standardOutput = kind.fileText.toUtf8();
        return outcome;
    }
    // The refusal keeps the warnings already gathered, so a failed save still reports them.
    if (QFileInfo::exists(path) && !options.force)
        return failure(1, outcome.standardError +
                              QStringLiteral("%1: %2 はもうあります。置き換えるときは --force を"
                                             "付けてください\n")
                                  .arg(kProgram, path));
    // A folder that cannot be made shows up as the open failure below.
    QDir().mkpath(environment.kindFolders.user);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file whole.
    QSaveFile file(path);
    const QByteArray bytes = kind.fileText.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return failure(1,
                       outcome.standardError + QStringLiteral("%1: %2 を保存できませんでした: %3\n")
                                                   .arg(kProgram, path, file.errorString()));
    outcome.standardError += QStringLiteral("%1: %2 に保存しました\n").arg(kProgram, path);
    return outcome;
}

// --new-only once the rows are made: says how many were left out, and leaves the recording of
// all of them until standard output is written. Nothing new: the clipboard would keep what it
// holds, so nothing is recorded.
void leaveOutCopiedRows(ConvertOutcome& outcome, const std::shared_ptr<Conversion>& conversion,
                        const std::shared_ptr<history::HistoryStore>& store) {
    // Called only when --new-only was given and the history store was opened during the
    // conversion.
    const ConversionReport& report = conversion->report();
    const StatementKind& kind = conversion->kind();
    const QString name = QStringLiteral("%1: %2 (%3)").arg(kProgram, kind.caption, kind.id);
    // Rows were made but none is delivered, so all of them were copied before. Otherwise only the
    // number left out is reported.
    if (report.convertedRows > 0 && !conversion->delivers())
        outcome.standardError +=
            QStringLiteral("%1: %2 行はすべてコピー済みです\n").arg(name).arg(report.convertedRows);
    else if (report.copiedBefore > 0)
        outcome.standardError += QStringLiteral("%1: コピー済みの %2 行を除きました\n")
                                     .arg(name)
                                     .arg(report.copiedBefore);
    // The store's notices so far are written now; the hook below skips these so none is said
    // twice.
    for (const QString& notice : store->notices())
        outcome.standardError += QStringLiteral("%1: %2\n").arg(kProgram, notice);
    // With nothing to deliver no hook is set, so nothing is recorded and the clipboard's earlier
    // content counts as it was.
    if (!conversion->delivers())
        return;
    // The conversion records into the store: both live until the rows are out.
    outcome.afterOutput = [conversion, store, said = store->notices()] {
        // Records every delivered row in the history, then reports only the history notices not
        // already written.
        conversion->recordDelivered();
        QString messages;
        for (const QString& notice : conversion->report().historyNotices) {
            if (!said.contains(notice))
                messages += QStringLiteral("%1: %2\n").arg(kProgram, notice);
        }
        return messages;
    };
}

} // namespace

ConvertEnvironment ConvertEnvironment::forRunningProgram() {
    // The settings file name comes from the program's folder; the regional settings, the transport
    // factory and keepAreaText follow by position.
    ConvertEnvironment environment{
        settingsFileNameFor(QCoreApplication::applicationDirPath() + QStringLiteral("/Tallemo")),
        Regional::system(),
        [] { return std::make_unique<QtHttpTransport>(); },
        /*keepAreaText=*/false,
    };
    // Each folder and file below is worked out from the settings file name and the program's
    // folder.
    environment.kindFolders = rules::KindFolders::forProgram(
        environment.iniFileName, QCoreApplication::applicationDirPath());
    environment.historyFile =
        history::historyFileFor(environment.iniFileName, QCoreApplication::applicationDirPath());
    environment.categoriesFile = categories::categoriesFileFor(
        environment.iniFileName, QCoreApplication::applicationDirPath());
    environment.categoryRulesFile = categories::categoryRulesFileFor(environment.iniFileName);
    // Kinds are loaded last, from the folders just set. A broken rules file goes into kindProblems
    // instead of stopping the program.
    rules::LoadedKinds loaded = rules::loadKinds(environment.kindFolders);
    environment.kinds = std::move(loaded.registry);
    environment.kindProblems = std::move(loaded.problems);
    return environment;
}

QString settingsFileLine(const QString& iniFileName) {
    // iniFileName is held without its extension, so the line adds ".ini".
    return QStringLiteral("\nSettings file used: %1.ini\n").arg(iniFileName);
}

QString convertHelpText(const KindRegistry& kinds, const rules::KindFolders& folders) {
    // QString::arg fills placeholders by number, so %4 (the commands) appears before %3 (the
    // options) in the text although it is passed after.
    return QStringLiteral(
               "Usage: %1 KIND [FILE] [OPTIONS]\n"
               "\n"
               "Turns a bank or card statement into TAB-separated spreadsheet rows, exactly as\n"
               "the Tallemo window does when the statement is pasted and the kind's button is\n"
               "pressed.\n"
               "\n"
               "The statement is read from FILE, or from standard input when FILE is absent or\n"
               "\"-\". It must be UTF-8 (a byte-order mark is allowed); CR LF, LF and CR all end\n"
               "a line, and the text ends at its first NUL, as a pasted text would.\n"
               "\n"
               "The rows the window puts on the clipboard are written to standard output in\n"
               "UTF-8, each followed by CR LF. When the window would leave the clipboard as it\n"
               "was, nothing is written. When no entries are found, a notice says so on\n"
               "standard error, naming the kind the statement looks like.\n"
               "\n"
               "Kinds:\n"
               "%2"
               "\n"
               "Commands:\n"
               "%4"
               "\n"
               "Options:\n"
               "%3"
               "\n"
               "Kinds of your own are rules files, ID.toml (see tallemo-kinds(5)), in\n"
               "  %5\n"
               "which replace those of the same id that come with the program, in\n"
               "  %6\n"
               "\n"
               "Settings are read from the Tallemo window's settings file: Tallemo.ini in this\n"
               "program's folder when that file exists or the folder is writable (the installed\n"
               "programs' folder never gets a new one), otherwise\n"
               "$XDG_CONFIG_HOME/Tallemo/Tallemo.ini (normally ~/.config/Tallemo/Tallemo.ini).\n"
               "The history of copied rows that --new-only reads and writes is history.sqlite\n"
               "beside Tallemo.ini when that is in this program's folder, otherwise\n"
               "$XDG_DATA_HOME/Tallemo/history.sqlite (normally ~/.local/share/Tallemo/).\n"
               "\n"
               "Exit status:\n"
               "  0  done\n"
               "  1  the conversion failed: the message the window would show in its error box,\n"
               "     or the exchange-rate failure line, is written to standard error; also when\n"
               "     a file cannot be read or written or the input is not UTF-8\n"
               "  2  the arguments are wrong\n")
        .arg(kProgram, kindsHelp(kinds), optionsHelp(), commandsHelp(), folders.user,
             folders.shipped);
}

namespace {

// One subcommand of the companion: its name, its lines in the help, the options it takes, and
// what it does. The conversion is the subcommand a kind's id names.
class Subcommand {
public:
    // Neither copyable nor movable: each subcommand exists once, in subcommands(), and is passed
    // around by reference.
    Subcommand() = default;
    virtual ~Subcommand() = default;
    Subcommand(const Subcommand&) = delete;
    Subcommand& operator=(const Subcommand&) = delete;
    Subcommand(Subcommand&&) = delete;
    Subcommand& operator=(Subcommand&&) = delete;

    // The word that names it; empty for the conversion.
    virtual QString name() const = 0;
    // What the help's list of commands says of it (empty: nothing).
    virtual QString help() const { return {}; }
    // The options it takes besides --help.
    virtual QList<const QCommandLineOption*> options() const { return {}; }
    // How many arguments it takes after its name, at least and at most.
    virtual std::pair<qsizetype, qsizetype> argumentCount() const { return {0, 1}; }
    // What it says when it gets too few.
    virtual QString missingArgument() const { return {}; }
    // Called only after runConvertCommand has checked the argument count and the foreign options.
    // A UsageError returned here still ends with status 2.
    virtual std::variant<ConvertOutcome, UsageError> run(const Call& call) const = 0;
};

// A statement read from a call's FILE argument (standard input when there is none or it is "-"),
// as the text area would hold it after a paste.
std::variant<LineModel, ConvertOutcome> statementOf(const Call& call, const QString& file) {
    // A read failure becomes a finished outcome with exit status 1; otherwise the text becomes the
    // line model a paste would build.
    LoadedText statement = loadStatement(file, call.standardInput);
    if (!statement.wasRead())
        return failure(1, statement.failure);
    return LineModel::fromPastedText(std::move(statement.text));
}

class ConversionCommand final : public Subcommand {
public:
    // The empty name is what subcommandNamed falls back to, so any word that names no subcommand
    // is taken as a kind's id.
    QString name() const override { return {}; }
    QList<const QCommandLineOption*> options() const override {
        return commandLine().conversionOnly();
    }
    std::variant<ConvertOutcome, UsageError> run(const Call& call) const override {
        // arguments is never empty here: runConvertCommand refuses a call without positionals
        // before dispatching.
        const std::variant<ConversionOptions, UsageError> parsed =
            conversionOptions(call, call.arguments.front());
        if (const auto* usage = std::get_if<UsageError>(&parsed))
            return *usage;
        ConversionOptions options = std::get<ConversionOptions>(parsed);
        // The statement is the second positional; a missing one gives an empty name, which means
        // standard input.
        options.file = call.arguments.value(1);
        std::variant<LineModel, ConvertOutcome> statement = statementOf(call, options.file);
        if (auto* failed = std::get_if<ConvertOutcome>(&statement))
            return std::move(*failed);
        // The line model is passed by reference because the conversion changes it into the text
        // area's final text.
        return convertStatement(options, std::get<LineModel>(statement), call.environment);
    }

private:
    static ConvertOutcome convertStatement(const ConversionOptions& options, LineModel& Lines,
                                           const ConvertEnvironment& environment);
};

class DetectCommand final : public Subcommand {
public:
    QString name() const override { return kDetect; }
    QString help() const override {
        return QStringLiteral("  %1 list the kinds the statement looks like, best first: each\n"
                              "             kind's id, a TAB and its number of entries\n")
            .arg(name().leftJustified(10));
    }
    std::variant<ConvertOutcome, UsageError> run(const Call& call) const override {
        // detect's FILE is its only argument, since its name was already removed.
        std::variant<LineModel, ConvertOutcome> statement =
            statementOf(call, call.arguments.value(0));
        if (auto* failed = std::get_if<ConvertOutcome>(&statement))
            return std::move(*failed);
        QString found;
        // rank returns kinds best first; each line is the id, a TAB and the number of entries
        // recognised.
        for (const RankedKind& ranked : call.kinds.rank(std::get<LineModel>(statement)))
            found +=
                QStringLiteral("%1\t%2\n").arg(ranked.kind->id).arg(ranked.recognition.entries);
        ConvertOutcome outcome;
        outcome.standardOutput = found.toUtf8();
        return outcome;
    }
};

class KindsCommand final : public Subcommand {
public:
    QString name() const override { return kKinds; }
    QString help() const override {
        return QStringLiteral(
                   "  %1 list every kind: id, caption and where it comes from\n"
                   "             (built-in or its rules file), TAB-separated; the problems\n"
                   "             of broken rules files go to standard error (exit status 1)\n")
            .arg(name().leftJustified(10));
    }
    // Takes no arguments, so "kinds x" is an unexpected argument.
    std::pair<qsizetype, qsizetype> argumentCount() const override { return {0, 0}; }
    std::variant<ConvertOutcome, UsageError> run(const Call& call) const override {
        // Only lists what forRunningProgram loaded; no folder is read again.
        return listKinds(call.kinds, call.environment.kindProblems);
    }
};

class CheckCommand final : public Subcommand {
public:
    QString name() const override { return kCheck; }
    QString help() const override {
        return QStringLiteral(
            "  check RULES.toml|KIND [FILE]\n"
            "             check a rules file, or take a kind by its id; with FILE,\n"
            "             write the rows it gives and say on standard error which\n"
            "             entries give none and why (--lines: each row after the\n"
            "             statement's lines its entry took, \"12-15\\t\")\n");
    }
    QList<const QCommandLineOption*> options() const override { return commandLine().checkOnly(); }
    // The rules file or kind id, then an optional statement.
    std::pair<qsizetype, qsizetype> argumentCount() const override { return {1, 2}; }
    QString missingArgument() const override {
        return QStringLiteral("%1 needs a rules file or a kind's id").arg(kCheck);
    }
    std::variant<ConvertOutcome, UsageError> run(const Call& call) const override;
};

class LearnCommand final : public Subcommand {
public:
    QString name() const override { return kLearn; }
    QString help() const override {
        return QStringLiteral(
            "  learn EXAMPLE [FILE] [--example EXAMPLE --row CELLS]...\n"
            "             learn a kind from the lines of one entry (EXAMPLE, a file or\n"
            "             \"-\") and write its rules file; with FILE, the statement it\n"
            "             came from: say how many entries the kind finds there and\n"
            "             which lines begin like an entry but are none\n");
    }
    QList<const QCommandLineOption*> options() const override { return commandLine().learnOnly(); }
    // The example, then an optional statement.
    std::pair<qsizetype, qsizetype> argumentCount() const override { return {1, 2}; }
    QString missingArgument() const override {
        return QStringLiteral("%1 needs a file with the example entry").arg(kLearn);
    }
    std::variant<ConvertOutcome, UsageError> run(const Call& call) const override {
        const std::variant<LearnOptions, UsageError> parsed = learnOptions(call);
        if (const auto* usage = std::get_if<UsageError>(&parsed))
            return *usage;
        return learnFromExample(std::get<LearnOptions>(parsed), call.standardInput, call.kinds,
                                call.environment);
    }
};

class HistoryCommand final : public Subcommand {
public:
    QString name() const override { return kHistory; }
    QString help() const override {
        return QStringLiteral("  %1 list the history of copied rows, one line per kind: id, the\n"
                              "             number of rows and the last copy's local time, "
                              "TAB-separated\n")
            .arg(name().leftJustified(10));
    }
    // No arguments; the history file's location comes from the environment.
    std::pair<qsizetype, qsizetype> argumentCount() const override { return {0, 0}; }
    std::variant<ConvertOutcome, UsageError> run(const Call& call) const override {
        return showHistory(call.environment);
    }
};

// `categories [learn [ROWS] | forget [DESCRIPTION]]` and `fill [ROWS]`.
class CategoriesCommand final : public Subcommand {
public:
    // One class serves two command names; the name decides the help text and the argument limit.
    explicit CategoriesCommand(QString name) : m_name(std::move(name)) {}
    QString name() const override { return m_name; }
    QString help() const override {
        if (m_name == commandName(Command::Fill))
            return QStringLiteral(
                "  fill [ROWS]\n"
                "             spreadsheet rows in, the same rows out with their empty cells\n"
                "             3 and 4 filled where Tallemo is sure; the count on standard error\n");
        return QStringLiteral(
            "  categories [learn [ROWS] | forget [DESCRIPTION]]\n"
            "             list what was learned (description, the two cells, how often,\n"
            "             last seen), learn from spreadsheet rows that have their\n"
            "             categories, or forget one description (all when none is given)\n");
    }
    std::pair<qsizetype, qsizetype> argumentCount() const override {
        // fill takes at most its ROWS. categories takes up to two, as in "learn ROWS" or "forget
        // DESCRIPTION".
        return {0, m_name == commandName(Command::Fill) ? 1 : 2};
    }
    std::variant<ConvertOutcome, UsageError> run(const Call& call) const override {
        // The name is put back in front of the arguments, so runCategoriesCommand gets the whole
        // command line of that subcommand.
        return *runCategoriesCommand(QStringList{m_name} + call.arguments, call.standardInput,
                                     call.environment);
    }

private:
    // Compared with commandName(Command::Fill) to choose the fill behaviour.
    QString m_name;
};

// `help` and `--help`: the whole help. `help WORD`: what the subcommand or the kind of that name
// takes, from its own lines and options.
class HelpCommand final : public Subcommand {
public:
    QString name() const override { return kHelp; }
    QString help() const override {
        return QStringLiteral("  help [COMMAND|KIND]\n"
                              "             this help, or what one command or kind takes\n");
    }
    // One optional word: a command or a kind. runConvertCommand skips its count check anyway.
    std::pair<qsizetype, qsizetype> argumentCount() const override { return {0, 1}; }
    std::variant<ConvertOutcome, UsageError> run(const Call& call) const override;
};

// Every subcommand, in the order the help lists them; the conversion last.
const std::vector<std::unique_ptr<const Subcommand>>& subcommands() {
    // Built once. The order is the help's Commands order, and the conversion must stay last
    // because subcommandNamed returns back() for any unknown word.
    static const std::vector<std::unique_ptr<const Subcommand>> all = [] {
        std::vector<std::unique_ptr<const Subcommand>> list;
        list.push_back(std::make_unique<DetectCommand>());
        list.push_back(std::make_unique<KindsCommand>());
        list.push_back(std::make_unique<CheckCommand>());
        list.push_back(std::make_unique<LearnCommand>());
        list.push_back(std::make_unique<HistoryCommand>());
        list.push_back(std::make_unique<CategoriesCommand>(commandName(Command::Categories)));
        list.push_back(std::make_unique<CategoriesCommand>(commandName(Command::Fill)));
        list.push_back(std::make_unique<HelpCommand>());
        list.push_back(std::make_unique<ConversionCommand>());
        return list;
    }();
    return all;
}

} // namespace

// Only named subcommands are listed; the conversion's empty name is left out.
QStringList subcommandNames() {
    QStringList names;
    for (const auto& subcommand : subcommands()) {
        if (!subcommand->name().isEmpty())
            names << subcommand->name();
    }
    return names;
}

namespace {

// The conversion and any subcommand with an empty help add nothing.
QString commandsHelp() {
    QString text;
    for (const auto& subcommand : subcommands())
        text += subcommand->help();
    return text;
}

// An empty word matches the conversion's empty name directly, and an unmatched word such as a
// kind's id reaches the conversion through the fallback.
const Subcommand& subcommandNamed(QStringView word) {
    for (const auto& subcommand : subcommands()) {
        if (subcommand->name() == word)
            return *subcommand;
    }
    return *subcommands().back();
}

std::variant<ConvertOutcome, UsageError> HelpCommand::run(const Call& call) const {
    ConvertOutcome outcome;
    // `--help` wins over everything else, whatever the other arguments say.
    if (call.arguments.isEmpty() || call.parser.isSet(commandLine().help)) {
        // The whole help ends with the settings file in use, which "help WORD" does not show.
        outcome.standardOutput = (convertHelpText(call.kinds, call.environment.kindFolders) +
                                  settingsFileLine(call.environment.iniFileName))
                                     .toUtf8();
        return outcome;
    }
    // The only argument; more are not refused, because runConvertCommand skips the count check for
    // help.
    const QString& word = call.arguments.front();
    const Subcommand* subcommand = &subcommandNamed(word);
    QString text;
    // The empty-word test keeps "help ''" from matching the conversion by its empty name.
    if (!word.isEmpty() && subcommand->name() == word) {
        text = QStringLiteral("%1 %2\n\n%3").arg(kProgram, word, subcommand->help());
    } else if (const StatementKind* kind = call.kinds.find(word)) {
        text = QStringLiteral("Usage: %1 %2 [FILE] [OPTIONS]\n\n%3")
                   .arg(kProgram, kind->id, kindHelp(*kind));
    } else {
        // Neither a subcommand nor a kind in the call's registry.
        return UsageError{QStringLiteral("no command or kind '%1'").arg(word)};
    }
    // Subcommands with no options of their own get no Options section.
    if (!subcommand->options().isEmpty()) {
        text += QStringLiteral("\nOptions:\n");
        for (const QCommandLineOption* option : subcommand->options())
            text += optionHelp(*option);
    }
    outcome.standardOutput = text.toUtf8();
    return outcome;
}

std::variant<ConvertOutcome, UsageError> CheckCommand::run(const Call& call) const {
    // CheckCommand takes at least one argument, so front() always exists.
    const QString named = call.arguments.front();
    const QString file = call.arguments.value(1);
    // A kind's id, unless a file of that name is there: rules files are checked under any name.
    const StatementKind* known = QFileInfo::exists(named) ? nullptr : call.kinds.find(named);
    std::optional<StatementKind> checkedFile;
    QString namingWarning;
    if (known == nullptr) {
        QStringList builtInIds;
        for (const StatementKind& kind : builtInKinds())
            builtInIds << kind.id;
        // MayDiffer accepts a file named differently from its id; the warning below points out the
        // name the folder needs.
        rules::RulesKindOrProblem read =
            rules::readRulesFile(named, builtInIds, rules::FileNaming::MayDiffer);
        if (const auto* problem = std::get_if<rules::RulesProblem>(&read))
            return failure(1, problem->toString() + u'\n');
        checkedFile = std::get<StatementKind>(std::move(read));
        // A file is checked before it is put into the folder, under any name; only the folder
        // wants it named after its id.
        if (QFileInfo(named).fileName() != checkedFile->id + QStringLiteral(".toml"))
            namingWarning =
                QStringLiteral("%1: %2: kinds フォルダに入れるときは %3.toml という名前にして"
                               "ください\n")
                    .arg(kProgram, named, checkedFile->id);
    }
    // Exactly one of known and checkedFile is set here, so this reference is always to a kind.
    const StatementKind& checkedKind = known != nullptr ? *known : *checkedFile;
    // Without a statement the check only proves the kind can be read: one line of id, TAB and
    // caption.
    if (file.isEmpty()) {
        ConvertOutcome outcome;
        outcome.standardOutput =
            QStringLiteral("%1\t%2\n").arg(checkedKind.id, checkedKind.caption).toUtf8();
        outcome.standardError = namingWarning;
        return outcome;
    }
    std::variant<LineModel, ConvertOutcome> statement = statementOf(call, file);
    if (auto* failed = std::get_if<ConvertOutcome>(&statement))
        return std::move(*failed);
    // The context a conversion would have: today's date, the remarks setting, the rate from the
    // exchange-rate service.
    const ConvertEnvironment& environment = call.environment;
    // The context a conversion would have, but check never writes a text area file or records
    // history.
    ConvertContext context;
    context.regional = environment.regional;
    // nullopt lets the settings file decide the remarks cell, as a conversion without --remark
    // does.
    context.remark = remarkWanted(checkedKind, environment.iniFileName, std::nullopt);
    // Asked only when the kind needs a rate. No transport factory, or a factory that gives none,
    // yields no rate.
    context.yenPerDollar = [&environment](LineModel& lines) -> std::optional<double> {
        const std::unique_ptr<HttpTransport> transport =
            environment.makeTransport ? environment.makeTransport() : nullptr;
        if (!transport)
            return std::nullopt;
        return fetchYenPerDollar(environment.iniFileName, lines, *transport).yenPerDollar;
    };
    // The naming warning comes first in both the success and the failure output.
    try {
        ConvertOutcome checked = checkKind(checkedKind, std::get<LineModel>(statement), context,
                                           call.parser.isSet(commandLine().lines));
        checked.standardError.prepend(namingWarning);
        return checked;
    } catch (const AppError& error) {
        return failure(1, namingWarning + errorBoxText(error.message()) + u'\n');
    }
}

ConvertOutcome ConversionCommand::convertStatement(const ConversionOptions& options,
                                                   LineModel& Lines,
                                                   const ConvertEnvironment& environment) {
    ConvertOutcome outcome;
    const StatementKind& kind = *options.kind;
    ConversionRequest request;
    // A conversion without a loaded registry works with the built-in kinds.
    request.kinds = environment.kinds ? environment.kinds : KindRegistry::builtIn();
    request.kind = &kind;
    // --date fixes the date text but keeps the decimal separator of the environment's regional
    // settings.
    request.regional = options.date
                           ? Regional::fixed(*options.date, environment.regional.decimalSeparator)
                           : environment.regional;
    request.remark = remarkWanted(kind, environment.iniFileName, options.remark);
    request.rate = [&](LineModel& lines) -> RateAnswer {
        // An explicit --rate is returned with no failure reason, and no request is made.
        if (options.rate)
            return {options.rate, {}};
        std::unique_ptr<HttpTransport> transport;
        if (environment.makeTransport)
            transport = environment.makeTransport();
        // Without a transport the answer is empty; that it has no rate is what the conversion
        // sees.
        if (!transport)
            return {};
        // The failure reason travels with the rate, so report().rateFailure can explain a missing
        // rate.
        const RateFetch fetch = fetchYenPerDollar(environment.iniFileName, lines, *transport);
        return {fetch.yenPerDollar, fetch.failureReason};
    };
    // The history is read and written only with --new-only; the rows are recorded once they are
    // out (afterOutput).
    std::shared_ptr<history::HistoryStore> store;
    // The history is opened through this callback only when the conversion asks for it, so store
    // stays null unless it was used.
    if (options.newOnly) {
        request.copiedRows = CopiedRows::LeftOut;
        request.history = [&store, &environment] {
            store =
                std::make_shared<history::HistoryStore>(environment.historyFile, environment.clock);
            return store.get();
        };
    }
    QStringList fillNotices;
    // categoriesFor decides from --fill, --no-fill or the settings file. Its notices are kept and
    // written after the conversion's own.
    const std::unique_ptr<categories::CategoryMatcher> matcher =
        categoriesFor(kind, fillWanted(options.fill, environment.iniFileName),
                      environment.categoriesFile, environment.categoryRulesFile, fillNotices);
    request.categories = matcher.get();
    // Without the text area only the rows are wanted, in UTF-8: they are written as they are made
    // where no later stage needs them whole.
    const bool areaWanted = environment.keepAreaText || options.areaFile;
    // Without a text area the conversion gets a sink: the environment's writeRows when set
    // (runConvertProgram writes standard output with it), otherwise this empty local one. With a
    // text area no sink is set.
    const RowsSink keepRows;
    if (!areaWanted)
        request.rowsSink = environment.writeRows ? &environment.writeRows : &keepRows;

    // Shared because leaveOutCopiedRows may keep the conversion alive in afterOutput after this
    // function returns.
    auto conversion = std::make_shared<Conversion>(std::move(request));
    try {
        // run may throw AppError; everything after it inside the try is skipped in that case.
        conversion->run(Lines);
        const ConversionReport& report = conversion->report();
        outcome.standardOutput = conversion->rowsUtf8();
        // A script must hear of a statement that gave no rows (it would otherwise take an empty
        // output for a month without entries), of rows from a text that does not look like the
        // kind, and of entries left out.
        const QString notice = report.foundNothing()
                                   ? conversionMessage(report, /*forCommandLine=*/true)
                                   : rowsNotice(report, /*forCommandLine=*/true);
        if (!notice.isEmpty())
            outcome.standardError = QStringLiteral("%1: %2\n").arg(kProgram, notice);
        // store is set only if the conversion opened the history.
        if (options.newOnly && store)
            leaveOutCopiedRows(outcome, conversion, store);
    } catch (const AppError& error) {
        // The error box text replaces anything gathered so far in standard error.
        outcome.standardError = errorBoxText(error.message()) + QLatin1Char('\n');
        outcome.exitCode = 1;
    }
    // Read after the try so a rate failure is reported even when run threw.
    const std::optional<QString> rateFailure = conversion->report().rateFailure;
    // A script hears what the categories did to its rows, as the window's message says it.
    if (const QString filled = fillNote(conversion->report()); !filled.isEmpty())
        outcome.standardError +=
            QStringLiteral("%1: %2 (%3): %4\n").arg(kProgram, kind.caption, kind.id, filled);
    for (const QString& notice : fillNotices)
        outcome.standardError += QStringLiteral("%1: %2\n").arg(kProgram, notice);

    // Without a rate the window shows only the failure line in the text area and keeps the
    // clipboard; a script must not take that quiet end for a conversion without dividends.
    if (rateFailure) {
        // The fixed failure line always comes first; an empty reason adds no second line but still
        // sets exit 1.
        outcome.standardError += kRateFailureLine + QLatin1Char('\n');
        if (!rateFailure->isEmpty())
            outcome.standardError += QStringLiteral("%1: %2\n").arg(kProgram, *rateFailure);
        outcome.exitCode = 1;
    }
    // Lines holds the text area after run, also after a failure, so --area writes what the window
    // would show.
    if (areaWanted)
        outcome.areaText = Lines.text().toUtf8();

    if (options.areaFile) {
        QSaveFile area(*options.areaFile);
        // QSaveFile leaves an existing file whole unless all bytes were written and committed.
        const bool written = area.open(QIODevice::WriteOnly) &&
                             area.write(outcome.areaText) == outcome.areaText.size() &&
                             area.commit();
        if (!written) {
            outcome.standardError += QStringLiteral("%1: cannot write %2: %3\n")
                                         .arg(kProgram, *options.areaFile, area.errorString());
            outcome.exitCode = 1;
        }
    }
    return outcome;
}

} // namespace

ConvertOutcome runConvertCommand(const QStringList& arguments, QIODevice& standardInput,
                                 const ConvertEnvironment& environment) {
    // Kinds come from the environment when it has a registry, and otherwise from the built-in one.
    const KindRegistry& kinds = environment.kinds ? *environment.kinds : *KindRegistry::builtIn();
    const CommandLine& line = commandLine();
    QCommandLineParser parser;
    // Single-dash words are read as bundled short options; -h is the only short name.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // Options may follow positionals, as in "KIND FILE --date TEXT".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions(line.all());
    // Every usage failure ends with exit 2 and the usage text. When the first argument plus
    // ".toml" names a broken rules file, that file's problems are added: "view" with a broken
    // view.toml says why view is unknown.
    const auto usageFailure = [&](const QString& problem) {
        QString message = QStringLiteral("%1: %2\n").arg(kProgram, problem);
        // A kind that is missing because its rules file is broken: say what is wrong with it.
        for (const rules::RulesProblem& broken : environment.kindProblems) {
            if (!arguments.isEmpty() &&
                QFileInfo(broken.path).fileName() == arguments.front() + QStringLiteral(".toml"))
                message += broken.toString() + u'\n';
        }
        return failure(2, message + usageText());
    };
    // QCommandLineParser takes the first argument for the program's name.
    if (!parser.parse(QStringList{kProgram} + arguments))
        return usageFailure(parser.errorText());
    // positional may be empty, and the next steps decide whether that is allowed.
    QStringList positional = parser.positionalArguments();
    const Subcommand& subcommand =
        parser.isSet(line.help) ? subcommandNamed(kHelp) : subcommandNamed(positional.value(0));
    // With no positionals and no --help the word is empty, the conversion is chosen, and the call
    // is refused: a bare invocation exits with status 2.
    if (positional.isEmpty() && subcommand.name() != kHelp)
        return usageFailure(QStringLiteral("no statement kind given"));
    // A subcommand's arguments follow its name; a conversion's follow the kind's id.
    if (!subcommand.name().isEmpty() && !positional.isEmpty())
        positional.removeFirst();
    // Help skips the count and option checks, so "help x --date y" still shows help.
    if (subcommand.name() != kHelp) {
        auto [fewest, most] = subcommand.argumentCount();
        // A conversion's first positional is the kind's id, so its limit grows by one: "KIND a b"
        // has three positionals against at most two, and 'b' is reported.
        if (subcommand.name().isEmpty())
            ++most;
        if (positional.size() > most)
            return usageFailure(QStringLiteral("unexpected argument '%1'").arg(positional[most]));
        // The conversion's least is 0, already met because positionals are known not to be empty.
        if (positional.size() < fewest)
            return usageFailure(subcommand.missingArgument());
        const QList<const QCommandLineOption*> own = subcommand.options();
        const QList<const QCommandLineOption*> learnOnly = line.learnOnly();
        // Every option that belongs to some subcommand is checked; --help belongs to none and is
        // never refused here.
        for (const QCommandLineOption* option :
             line.conversionOnly() + learnOnly + line.checkOnly()) {
            if (!parser.isSet(*option) || own.contains(option))
                continue;
            // Learn-only options name learn as the one that takes them; the others say which
            // subcommand does not take them.
            if (learnOnly.contains(option))
                return usageFailure(
                    QStringLiteral("--%1 applies to %2 only").arg(option->names().front(), kLearn));
            return usageFailure(QStringLiteral("--%1 does not apply to %2")
                                    .arg(option->names().front(), subcommand.name()));
        }
    }
    // The call lends the local parser and positionals, and is valid only while run executes.
    std::variant<ConvertOutcome, UsageError> ran =
        subcommand.run(Call{parser, positional, standardInput, environment, kinds});
    if (const auto* usage = std::get_if<UsageError>(&ran))
        return usageFailure(usage->message);
    return std::get<ConvertOutcome>(std::move(ran));
}

// Wraps runConvertCommand with the real standard streams and environment, and returns the exit
// status.
int runConvertProgram(const QStringList& arguments) {
#ifdef _WIN32
    // The rows end in CR LF already; text mode would make that CR CR LF.
    _setmode(_fileno(stdin), _O_BINARY);
    // Binary mode is set on Windows only; elsewhere the streams already pass the bytes unchanged.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    bool outputFailed = false;
    // After one failed or short write nothing more is written, and the flag later turns into exit
    // status 1. Empty data is skipped.
    const auto writeOut = [&outputFailed](QByteArrayView bytes) {
        if (!outputFailed && !bytes.isEmpty())
            outputFailed = std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()),
                                       stdout) != static_cast<std::size_t>(bytes.size());
    };
    ConvertOutcome outcome;
    try {
        // A closed standard input fails to open; reading it then fails with a message.
        QFile standardInput;
        (void)standardInput.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered);
        // Loading the environment may throw; std::exception is caught below and written as a
        // one-line failure.
        ConvertEnvironment environment = ConvertEnvironment::forRunningProgram();
        // Conversions without a text area stream their rows through this writer while they are
        // made.
        environment.writeRows = writeOut;
        // arguments[0] is the program's own name and is dropped.
        outcome = runConvertCommand(arguments.mid(1), standardInput, environment);
    } catch (const std::exception& error) {
        // A failure here replaces any outcome, so nothing from a half-run command is written.
        outcome = failure(1, QStringLiteral("%1: %2\n").arg(kProgram, error.what()));
    }

    // Whatever the outcome holds is written after any streamed rows.
    writeOut(outcome.standardOutput);
    // A failure to write or flush standard output means the rows may not have arrived, so
    // afterOutput is skipped and nothing is recorded.
    if (outputFailed || std::fflush(stdout) != 0) {
        outcome.standardError += QStringLiteral("%1: cannot write standard output\n").arg(kProgram);
        outcome.exitCode = 1;
    } else if (outcome.afterOutput) {
        // The rows count as copied only once they are out.
        outcome.standardError += outcome.afterOutput();
    }
    // Standard error is written once, after standard output, in UTF-8.
    if (!outcome.standardError.isEmpty()) {
        std::fputs(outcome.standardError.toUtf8().constData(), stderr);
        std::fflush(stderr);
    }
    return outcome.exitCode;
}

} // namespace tallemo
