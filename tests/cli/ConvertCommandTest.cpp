/*
 * Runs the convert command line end to end through runWithInput, which takes the arguments, the
 * bytes given as standard input and a ConvertEnvironment from testEnvironment, and returns the
 * exit code, standard output, standard error and the text-area content as one ConvertOutcome. Each
 * test makes its own QTemporaryDir, so the settings file and any area file are fresh per run, and
 * settings are written into that file before the run when a case needs them. The cases cover the
 * remark switch and its settings, the fetched or given dollar rate, how input bytes enter the text
 * area, when rows are written while they are made, argument forms and usage errors, detection
 * notices and help.
 */
#include "CliTestSupport.h"

#include "converters/StatementKinds.h"
#include "settings/IniSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using namespace tallemo;
using namespace tallemo::testing_support;
using namespace std::string_view_literals;

namespace {

// An empty section here means no setting is written, so the run sees no settings file at all.
const QString kNoSetting;

// Names each instance of a parameterized suite after its case, so the names in a table must be
// unique and made only of letters, digits and underscores, as GoogleTest requires.
template <class Case> std::string caseName(const testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

// One remark case: kind is the first argument, section, key and stored are the boolean written to
// the settings file, flags follow the kind, and expectRemark says whether the row ends with the
// remark cell.
struct RemarkCase {
    const char* name;
    const char* kind;
    QString section; // the setting stored before the run, if any
    QString key;
    bool stored;
    QStringList flags;
    bool expectRemark;
};

class RemarkSwitch : public testing::TestWithParam<RemarkCase> {};

// The settings file is written only when the case names a section; otherwise testEnvironment's
// directory holds none.
TEST_P(RemarkSwitch, FollowsTheFlagOrTheWindowsSetting) {
    const RemarkCase& c = GetParam();
    QTemporaryDir dir;
    const ConvertEnvironment environment = testEnvironment(dir);
    if (!c.section.isEmpty())
        WriteIniBoolean(environment.iniFileName, c.section, c.key, c.stored);

    // Any kind other than view gets the coop statement, row and remark.
    const bool view = QLatin1String(c.kind) == QLatin1String("view");
    const QByteArray statement = view ? notation::bytes("2024|12/01xx→CAFE→REF|1,500|END|")
                                      : notation::bytes("2024/12/05→MILK→1,280 円|");
    const QByteArray row = view ? notation::bytes("2024/12/01→CAFE→→→1,500")
                                : notation::bytes("2024/12/05→MILK→→→1,280");
    const QByteArray remark = view ? notation::bytes("→Suica|") : notation::bytes("→保険|");

    // The flags come after the kind, so the order of repeated flags is the order the case lists.
    const ConvertOutcome outcome =
        runWithInput(QStringList{QLatin1String(c.kind)} + c.flags, statement, environment);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError.toStdString();
    // With no remark the row just ends; with one, the remark cell is added before the end.
    EXPECT_EQ(outcome.standardOutput, row + (c.expectRemark ? remark : notation::bytes("|")));
}

// Each kind reads only its own setting, View/Suica for view and seikyo/hoken for coop, and a flag
// overrides the stored value either way; of two flags the later one decides.
INSTANTIATE_TEST_SUITE_P(
    Table, RemarkSwitch,
    testing::Values(
        RemarkCase{"ViewNoSettingsFile", "view", kNoSetting, kNoSetting, false, {}, false},
        RemarkCase{"ViewSettingOn", "view", "View", "Suica", true, {}, true},
        RemarkCase{"ViewSettingOnFlagOff", "view", "View", "Suica", true, {"--no-remark"}, false},
        RemarkCase{"ViewSettingOffFlagOn", "view", "View", "Suica", false, {"--remark"}, true},
        RemarkCase{"ViewIgnoresCoopSetting", "view", "seikyo", "hoken", true, {}, false},
        RemarkCase{"CoopNoSettingsFile", "coop", kNoSetting, kNoSetting, false, {}, false},
        RemarkCase{"CoopSettingOn", "coop", "seikyo", "hoken", true, {}, true},
        RemarkCase{"CoopSettingOnFlagOff", "coop", "seikyo", "hoken", true, {"--no-remark"}, false},
        RemarkCase{
            "CoopNoSettingsFileFlagOn", "coop", kNoSetting, kNoSetting, false, {"--remark"}, true},
        RemarkCase{"CoopIgnoresViewSetting", "coop", "View", "Suica", true, {}, false},
        RemarkCase{"LastFlagWins",
                   "coop",
                   kNoSetting,
                   kNoSetting,
                   false,
                   {"--remark", "--no-remark"},
                   false}),
    caseName<RemarkCase>);

// Shared by two tests: 200 shares at 0.50 make the 100.00 USD that the rows convert.
const char* const kForeignStatement =
    "見本ホールディングス|数量 200株|1株あたり 0.50|入金額 100.00 USD|";

// The fetched answer gives yen and dollars against a common base, so the rate is 161.8 / 1.04 =
// 155.5769…, shown rounded as 155.6; the amount is 100 × 155.5769… = 15557.69, rounded to 15558,
// which differs from 100 × 155.6 = 15560, so the amount is made from the unrounded rate.
TEST(ForeignRate, IsFetchedWithTheWindowsApiKeyWhenNotGiven) {
    QTemporaryDir dir;
    HttpAnswer answer;
    answer.received = true;
    answer.status = 200;
    answer.contentType = "application/json";
    answer.body = R"({"success":true,"rates":{"JPY":161.8,"USD":1.04}})";
    QList<QUrl> requests;
    const ConvertEnvironment environment = testEnvironment(dir, answer, &requests);
    WriteIniString(environment.iniFileName, QStringLiteral("exchangeratesapi"),
                   QStringLiteral("APIKey"), QStringLiteral("k123"));

    const ConvertOutcome outcome = runWithInput({"foreign", "--date", "2025/01/15"},
                                                notation::bytes(kForeignStatement), environment);

    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError.toStdString();
    EXPECT_EQ(outcome.standardError, QString());
    const QByteArray row =
        notation::bytes("2025/01/15→配当米国→見本ホールディングス→→-15558→155.6|");
    EXPECT_EQ(outcome.standardOutput, row);
    // The area holds the statement, then the response body as received, then the row, each
    // followed by CR LF.
    EXPECT_EQ(outcome.areaText, notation::bytes(kForeignStatement) +
                                    R"({"success":true,"rates":{"JPY":161.8,"USD":1.04}})" +
                                    "\r\n" + row + "\r\n");
    // Exactly one request is made, and the key stored under exchangeratesapi/APIKey reaches it as
    // the access_key query item.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].query().contains(QStringLiteral("access_key=k123")))
        << requests[0].toString().toStdString();
}

// The window only adds the failure line to the text; a script has to be told.
TEST(ForeignRate, FailedFetchIsAnErrorWithTheFailureLineAndWhy) {
    // Unlike the answer above, this default HttpAnswer is not set as received, so the fetch fails.
    QTemporaryDir dir;
    const ConvertOutcome outcome =
        runWithInput({"foreign", "--date", "2025/01/15"}, notation::bytes(kForeignStatement),
                     testEnvironment(dir, HttpAnswer{}));
    // Exit code 1, the failure line and the reason on standard error, no rows, and the area keeps
    // the statement followed by the failure line.
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.standardError,
              kRateFailureLine + QStringLiteral("\ntallemo-convert: 接続できません\n"));
    EXPECT_TRUE(outcome.standardOutput.isEmpty());
    EXPECT_EQ(outcome.areaText,
              notation::bytes(kForeignStatement) + kRateFailureLine.toUtf8() + "\r\n");
}

// --rate is always written with "."; amounts and the rate column follow the regional separator,
// also when --date replaces the date.
TEST(ForeignRate, GivenRateKeepsTheRegionalDecimalSeparator) {
    QTemporaryDir dir;
    ConvertEnvironment environment = testEnvironment(dir);
    // Regional settings with "," as the decimal separator: the statement's 100,00 is read with it,
    // 100 × 150.5 gives 15050, and the rate cell is written 150,5.
    environment.regional = Regional::fixed(QStringLiteral("15.01.2025"), QStringLiteral(","));
    const ConvertOutcome outcome =
        runWithInput({"foreign", "--date", "2025/01/15", "--rate", "150.5"},
                     notation::bytes("N|x|y|入金額 100,00 USD|"), environment);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError.toStdString();
    EXPECT_EQ(outcome.standardOutput, notation::bytes("2025/01/15→配当米国→N→→-15050→150,5|"));
}

// bytes is a string_view so that embedded NULs and the bytes after them are kept, which a plain C
// string would cut.
struct InputCase {
    const char* name;
    std::string_view bytes;
    const char* area;
};

class StatementInput : public testing::TestWithParam<InputCase> {};

// A statement enters the text area as a paste would: cut at the first NUL, every kind of line
// break made CR LF.
TEST_P(StatementInput, EntersTheTextAreaAsAPaste) {
    const InputCase& c = GetParam();
    QTemporaryDir dir;
    const ConvertOutcome outcome =
        runWithInput({"card"}, QByteArray(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())),
                     testEnvironment(dir));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError.toStdString();
    EXPECT_EQ(outcome.areaText, notation::bytes(c.area));
}

// In MixedBreaks the trailing \r\r\n after d is two breaks, a lone CR then CR LF, so the area ends
// with two; in ShiftJis and CutAtFirstNul nothing after the NUL arrives, and in Utf16WithItsMark
// CR and LF are two-byte units making one break.
INSTANTIATE_TEST_SUITE_P(
    Table, StatementInput,
    testing::Values(InputCase{"Empty", ""sv, ""},
                    InputCase{"MixedBreaks", "a\rb\nc\r\nd\r\r\n"sv, "a|b|c|d||"},
                    InputCase{"CutAtFirstNul", "a\nb\0c\nd"sv, "a|b"},
                    InputCase{"ByteOrderMarkDropped", "\xEF\xBB\xBF支払\n"sv, "支払|"},
                    InputCase{"ParagraphSeparatorBreaks", "a\xE2\x80\xA9z"sv, "a|z"},
                    InputCase{"ShiftJis", "\x97\x98\x97\x70\x93\xfa\r\n\x87\x40\0x"sv, "利用日|①"},
                    InputCase{"Utf16WithItsMark", "\xFF\xFE\x2f\x65\x55\x62\r\0\n\0"sv, "支払|"}),
    caseName<InputCase>);

// The input is valid UTF-8 up to the byte 0x82; the reported offset counts from 0 over the whole
// input (o, k and the break are bytes 0 to 2), while the line counts from 1.
TEST(StatementInput, BytesNoEncodingTakesAreRefusedWithWhereUtf8Breaks) {
    QTemporaryDir dir;
    const QString areaPath = dir.filePath(QStringLiteral("area.txt"));
    // Shift_JIS until 0x80, which is no Windows-31J byte.
    const ConvertOutcome outcome =
        runWithInput({"card", "--area", areaPath}, "ok\n\x82\xa0\x80\n", testEnvironment(dir));
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.standardError,
              QStringLiteral("tallemo-convert: standard input: neither UTF-8 nor Windows-31J: "
                             "byte 3 (line 2) is not valid UTF-8\n"));
    EXPECT_TRUE(outcome.standardOutput.isEmpty());
    // A refused input leaves no area file behind.
    EXPECT_FALSE(QFileInfo::exists(areaPath));
}

TEST(StatementInput, MissingFileIsAnError) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    const ConvertOutcome outcome = runWithInput({"card", missing}, "", testEnvironment(dir));
    // Only the prefix is checked, since the reason after it comes from the system.
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.standardError.startsWith(
        QStringLiteral("tallemo-convert: cannot read %1: ").arg(missing)))
        << outcome.standardError.toStdString();
    EXPECT_TRUE(outcome.standardOutput.isEmpty());
}

// The folders in the area path do not exist; the area write fails with exit code 1, yet the rows
// still reach standard output.
TEST(AreaFile, UnwritableAreaIsAnErrorButTheRowsAreStillWritten) {
    QTemporaryDir dir;
    const QString areaPath = dir.filePath(QStringLiteral("no/such/folder/area.txt"));
    const ConvertOutcome outcome =
        runWithInput({"coop", "--no-remark", "--area", areaPath},
                     notation::bytes("2024/12/05→MILK→1,280 円"), testEnvironment(dir));
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.standardError.startsWith(
        QStringLiteral("tallemo-convert: cannot write %1: ").arg(areaPath)))
        << outcome.standardError.toStdString();
    EXPECT_EQ(outcome.standardOutput, notation::bytes("2024/12/05→MILK→→→1,280|"));
}

// The program itself keeps no area text it is not asked for; --area still gets it.
// Without --area the rows go to the program's standard output while they are made, a stretch at a
// time, except where an error can still follow them: the US dividends wait for the last amount.
TEST(RowsAlone, AreWrittenAsTheyAreMadeWhereNoErrorCanFollowThem) {
    // Every built-in kind is run twice with the same arguments, given --date and --rate only where
    // it needs them: once with no writeRows, to get the whole output, and once with writeRows
    // collecting what is written while the rows are made.
    for (const StatementKind& kind : builtInKinds()) {
        QTemporaryDir dir;
        QStringList arguments{kind.id};
        if (kind.needsDate)
            arguments << QStringLiteral("--date") << QStringLiteral("2025/01/15");
        if (kind.needsRate)
            arguments << QStringLiteral("--rate") << QStringLiteral("150");
        // Rows of well over 64 KiB.
        const QByteArray statement = sampleStatement(kind, 5000).toUtf8();
        ConvertEnvironment kept = testEnvironment(dir);
        kept.keepAreaText = false;
        const ConvertOutcome whole = runWithInput(arguments, statement, kept);
        // ASSERT stops this test at the first kind that fails, since the comparisons below need a
        // whole output.
        ASSERT_EQ(whole.exitCode, 0) << whole.standardError.toStdString();

        // A copy, so the second run also has keepAreaText off and differs only in writeRows.
        ConvertEnvironment writing = kept;
        QByteArray written;
        int writes = 0;
        writing.writeRows = [&](QByteArrayView rows) {
            written.append(rows);
            ++writes;
        };
        const ConvertOutcome streamed = runWithInput(arguments, statement, writing);

        EXPECT_EQ(streamed.exitCode, 0) << kind.id.toStdString();
        // What is written while rows are made comes first; whatever is left over is returned in
        // standardOutput, and together they must match the single-piece output.
        EXPECT_EQ(written + streamed.standardOutput, whole.standardOutput) << kind.id.toStdString();
        // A kind that can still fail after its rows hands them all back at the end, while any
        // other kind must write more than once for 5000 rows.
        if (kind.canFailAfterRows)
            EXPECT_EQ(writes, 0) << kind.id.toStdString();
        else
            EXPECT_GT(writes, 1) << kind.id.toStdString();
    }
}

// 5000 good dividend blocks followed by one whose last amount, 1.2.3, is not a number: the run
// fails with exit code 1 and none of the earlier rows are written or returned.
TEST(RowsAlone, NoneAreWrittenWhenTheLastDollarAmountIsNoNumber) {
    QTemporaryDir dir;
    ConvertEnvironment environment = testEnvironment(dir);
    environment.keepAreaText = false;
    QByteArray written;
    environment.writeRows = [&written](QByteArrayView rows) { written.append(rows); };
    const QByteArray statement =
        sampleStatement(*findBuiltInKind(u"foreign"), 5000).toUtf8() +
        u8("SAMPLE\n数量 1株\n1株あたり 0.50\n入金額 1.2.3 USD\n").toUtf8();

    const ConvertOutcome outcome =
        runWithInput({"foreign", "--date", "2025/01/15", "--rate", "150"}, statement, environment);

    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_TRUE(outcome.standardOutput.isEmpty());
}

// With keepAreaText off the area text is empty unless --area asks for it; asking changes neither
// the rows nor standard output, and the file holds exactly the area text, including the TOTAL line
// that gives no row.
TEST(AreaFile, TheAreaTextIsMadeOnlyForAreaWhenTheEnvironmentDoesNotKeepIt) {
    QTemporaryDir dir;
    ConvertEnvironment environment = testEnvironment(dir);
    environment.keepAreaText = false;
    const QByteArray statement = notation::bytes("2024/12/05→MILK→1,280 円|TOTAL|");
    const ConvertOutcome quiet = runWithInput({"coop", "--no-remark"}, statement, environment);
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.standardOutput, notation::bytes("2024/12/05→MILK→→→1,280|"));
    EXPECT_TRUE(quiet.areaText.isEmpty());

    const QString areaPath = dir.filePath(QStringLiteral("area.txt"));
    const ConvertOutcome asked =
        runWithInput({"coop", "--no-remark", "--area", areaPath}, statement, environment);
    EXPECT_EQ(asked.standardOutput, quiet.standardOutput);
    EXPECT_EQ(asked.areaText, notation::bytes("2024/12/05→MILK→→→1,280|TOTAL|"));
    QFile area(areaPath);
    ASSERT_TRUE(area.open(QIODevice::ReadOnly));
    EXPECT_EQ(area.readAll(), asked.areaText);
}

struct ArgumentsCase {
    const char* name;
    QStringList arguments;
    // Every case converts the same domestic statement read from standard input.
    const char* row; // standard output for the domestic statement on standard input
};

class ArgumentForms : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(ArgumentForms, AreAccepted) {
    const ArgumentsCase& c = GetParam();
    QTemporaryDir dir;
    const ConvertOutcome outcome = runWithInput(
        c.arguments, notation::bytes("銘柄名　　　　　　：見本電機|入金額　　　　　　：820円"),
        testEnvironment(dir));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.standardError.toStdString();
    EXPECT_EQ(outcome.standardOutput, notation::bytes(c.row));
}

// "(today)" is what testEnvironment's regional settings give as the default date; "-" names
// standard input as the file, --date takes any text such as 1, and after -- nothing is read as an
// option.
INSTANTIATE_TEST_SUITE_P(Table, ArgumentForms,
                         testing::Values(ArgumentsCase{"DefaultDateFromRegionalSettings",
                                                       {"domestic"},
                                                       "(today)→配当国内→見本電機→→-820|"},
                                         ArgumentsCase{"DateSeparate",
                                                       {"domestic", "--date", "2025/02/01"},
                                                       "2025/02/01→配当国内→見本電機→→-820|"},
                                         ArgumentsCase{"DateAttachedBeforeKind",
                                                       {"--date=2025/02/01", "domestic", "-"},
                                                       "2025/02/01→配当国内→見本電機→→-820|"},
                                         ArgumentsCase{"DashDashEndsOptions",
                                                       {"domestic", "--date", "1", "--", "-"},
                                                       "1→配当国内→見本電機→→-820|"}),
                         caseName<ArgumentsCase>);

struct UsageCase {
    const char* name;
    QStringList arguments;
    const char* problem;
};

class UsageErrors : public testing::TestWithParam<UsageCase> {};

// A usage error exits with 2, prints the problem after the program name, then the usage, and
// writes nothing to standard output.
TEST_P(UsageErrors, PrintTheProblemAndTheUsage) {
    const UsageCase& c = GetParam();
    QTemporaryDir dir;
    const ConvertOutcome outcome = runWithInput(c.arguments, "", testEnvironment(dir));
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.standardError.startsWith(
        QStringLiteral("tallemo-convert: %1\nUsage: ").arg(QString::fromUtf8(c.problem))))
        << outcome.standardError.toStdString();
    EXPECT_TRUE(outcome.standardOutput.isEmpty());
}

// --rate is read with "." only, so 1,50 is refused; 1e999 overflows to infinity and 0 is not
// positive, so both are refused too, and each option is checked against the kind it is given with.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrors,
    testing::Values(
        UsageCase{"NoKind", {}, "no statement kind given"},
        UsageCase{"UnknownKind", {"rakuten"}, "unknown statement kind 'rakuten'"},
        UsageCase{"TooManyArguments", {"card", "a", "b"}, "unexpected argument 'b'"},
        UsageCase{"UnknownOption", {"card", "--frobnicate"}, "Unknown option 'frobnicate'."},
        UsageCase{"MissingValue", {"card", "--area"}, "Missing value after '--area'."},
        UsageCase{
            "SwitchWithValue", {"view", "--remark=yes"}, "Unexpected value after '--remark'."},
        UsageCase{"DetectTakesNoConversionOptions",
                  {"detect", "--date", "x"},
                  "--date does not apply to detect"},
        UsageCase{"RateForOtherKind", {"card", "--rate", "150"}, "--rate applies to foreign only"},
        UsageCase{"RateNotANumber",
                  {"foreign", "--rate", "1,50"},
                  "--rate: '1,50' is not a positive number of yen per dollar"},
        UsageCase{"RateZero",
                  {"foreign", "--rate", "0"},
                  "--rate: '0' is not a positive number of yen per dollar"},
        UsageCase{"RateInfinite",
                  {"foreign", "--rate", "1e999"},
                  "--rate: '1e999' is not a positive number of yen per dollar"},
        UsageCase{"RemarkForOtherKind",
                  {"domestic", "--remark"},
                  "--remark and --no-remark apply to view and coop only"},
        UsageCase{"DateWithTab",
                  {"domestic", "--date", "2025\t01"},
                  "--date: the date text must not hold TABs or line breaks"}),
    caseName<UsageCase>);

// detect prints one line per matching kind, its id and a score separated by a TAB; text like no
// statement prints nothing and still exits with 0.
TEST(Detect, ListsTheKindsTheTextLooksLikeBestFirstAndNothingForProse) {
    QTemporaryDir dir;
    const ConvertOutcome card =
        runWithInput({"detect"}, notation::bytes("2024/11/03→STORE→1,500 円|支払方法→1回払い|x|y|"),
                     testEnvironment(dir));
    EXPECT_EQ(card.exitCode, 0);
    EXPECT_EQ(card.standardOutput, QByteArray("card\t1\n"));

    const ConvertOutcome prose =
        runWithInput({"detect", "-"}, "hello\nworld\n", testEnvironment(dir));
    EXPECT_EQ(prose.exitCode, 0);
    EXPECT_EQ(prose.standardOutput, QByteArray());
    EXPECT_EQ(prose.standardError, QString());
}

// A coop-looking statement run as card gives no rows and exit code 0, and the notice on standard
// error names the kind it looks like.
TEST(Notice, AStatementConvertedByTheWrongKindNamesTheKindItLooksLike) {
    QTemporaryDir dir;
    const ConvertOutcome outcome = runWithInput(
        {"card"}, notation::bytes("STATEMENT|2024/12/05→MILK→1,280 円|2024/12/12→BREAD→640 円|"),
        testEnvironment(dir));
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardOutput, QByteArray());
    EXPECT_EQ(outcome.standardError,
              QStringLiteral("tallemo-convert: 楽天カード (card) の明細が見つかりませんでした。"
                             "生協 (coop) の明細のようです\n"));
}

// A file is recognised only when it gives no rows, and then read a second time; what the notice
// says must not depend on that.
TEST(Notice, IsTheSameForAFileAsForStandardInput) {
    // The same bytes are written to a file and also given on standard input, for three kinds; the
    // notice must not be empty and must match, and so must the area text.
    QTemporaryDir dir;
    const QByteArray statement =
        notation::bytes("STATEMENT|2024/12/05→MILK→1,280 円|2024/12/12→BREAD→640 円|");
    const QString path = dir.filePath(QStringLiteral("statement.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(statement), statement.size());
    file.close();
    const QStringList commands[] = {{"card"}, {"domestic", "--date", "d"}, {"view", "--no-remark"}};
    for (const QStringList& command : commands) {
        const ConvertOutcome fromFile =
            runWithInput(command + QStringList{path}, {}, testEnvironment(dir));
        const ConvertOutcome fromInput = runWithInput(command, statement, testEnvironment(dir));
        EXPECT_FALSE(fromFile.standardError.isEmpty()) << command.front().toStdString();
        EXPECT_EQ(fromFile.standardError, fromInput.standardError) << command.front().toStdString();
        EXPECT_EQ(fromFile.areaText, fromInput.areaText) << command.front().toStdString();
    }
}

// --help or -h anywhere, even after an unknown kind, prints the full help and the settings file
// path in the temporary directory, and exits with 0.
TEST(Help, WinsOverEverythingElse) {
    QTemporaryDir dir;
    for (const QStringList& arguments :
         {QStringList{"--help"}, QStringList{"card", "-h"}, QStringList{"bogus", "--help"}}) {
        const ConvertEnvironment environment = testEnvironment(dir);
        const ConvertOutcome outcome = runWithInput(arguments, "", environment);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.standardOutput,
                  (convertHelpText(*environment.kinds, environment.kindFolders) +
                   QStringLiteral("\nSettings file used: %1\n")
                       .arg(dir.filePath(QStringLiteral("Tallemo.ini"))))
                      .toUtf8());
        EXPECT_TRUE(outcome.standardError.isEmpty());
    }
}

// `help WORD` says what one command or kind takes: its own lines and only its own options.
TEST(Help, OfOneCommandOrKindGivesItsLinesAndOptions) {
    // For one help request: the fragments that must appear and the ones that must not, checked by
    // substring.
    struct Case {
        QStringList arguments;
        std::vector<const char*> shown;
        std::vector<const char*> notShown;
    };
    // detect's help shows no options at all, and card's shows its own options but none of check's
    // or learn's and no list of kinds.
    const std::vector<Case> cases = {
        {{"help", "detect"}, {"tallemo-convert detect\n", "best first"}, {"Options:", "--"}},
        {{"help", "check"}, {"check RULES.toml|KIND", "--lines"}, {"--row", "--new-only"}},
        {{"help", "learn"}, {"learn EXAMPLE", "--row CELLS", "--save"}, {"--lines", "--area"}},
        {{"help", "fill"}, {"fill [ROWS]"}, {"Options:"}},
        {{"help", "help"}, {"help [COMMAND|KIND]"}, {"Options:"}},
        {{"help", "card"},
         {"Usage: tallemo-convert card [FILE]", "  card ", "--new-only", "--area FILE"},
         {"--row", "--lines", "Kinds:"}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        const ConvertOutcome outcome = runWithInput(c.arguments, "", testEnvironment(dir));
        const QString shown = QString::fromUtf8(outcome.standardOutput);
        const std::string label = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(outcome.exitCode, 0) << label;
        for (const char* text : c.shown)
            EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << label << ": " << text;
        for (const char* text : c.notShown)
            EXPECT_FALSE(shown.contains(QString::fromUtf8(text))) << label << ": " << text;
    }

    // An unknown word after help is a usage error: exit code 2, nothing on standard output, and
    // the word named on standard error.
    const ConvertOutcome unknown = runWithInput({"help", "bogus"}, "", testEnvironment(dir));
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.standardOutput.isEmpty());
    EXPECT_TRUE(unknown.standardError.contains(QStringLiteral("no command or kind 'bogus'")))
        << unknown.standardError.toStdString();
}

} // namespace
