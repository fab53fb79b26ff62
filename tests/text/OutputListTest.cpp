// The rows as the window keeps them (text) and as the companion takes them (UTF-8, handed over a
// stretch of whole rows at a time) must be the same rows; rows filled as they are added must read
// as they were written, and give back the rows the converter made.
#include "text/OutputList.h"
#include "support/QtText.h"
#include "text/LineModel.h"

#include <QList>

#include <gtest/gtest.h>

using namespace tallemo;

namespace {

const QString kRows[] = {
    QStringLiteral("\uFEFFa first row that begins with U+FEFF"),
    testing_support::u8("2024/11/03\tSAMPLE STORE\t\t\t1,500"),
    QString(QChar(0xD800)) + QStringLiteral("lone surrogate"),
    QString(),
};

TEST(OutputList, HandsOverWholeRowsThatAddUpToTheText) {
    OutputList asText;
    QByteArray handedOver;
    int handOvers = 0;
    const RowsSink sink = [&](QByteArrayView rows) {
        EXPECT_TRUE(rows.endsWith("\r\n"));
        handedOver.append(rows);
        ++handOvers;
    };
    OutputList asRows(&sink);
    for (int k = 0; k < 5000; ++k) {
        asText.add(kRows[k % 4]);
        asRows.add(kRows[k % 4]);
    }
    asRows.flush();

    EXPECT_EQ(asRows.count(), asText.count());
    EXPECT_GT(handOvers, 1);
    EXPECT_EQ(handedOver, asText.text().toUtf8());
    EXPECT_TRUE(asRows.utf8().isEmpty());
}

TEST(OutputList, AnEmptySinkKeepsTheRowsInUtf8) {
    const RowsSink keep;
    OutputList rows(&keep);
    for (const QString& row : kRows)
        rows.add(row);
    rows.flush();
    OutputList asText;
    for (const QString& row : kRows)
        asText.add(row);
    EXPECT_EQ(rows.utf8(), asText.text().toUtf8());
    // Decoded again, the leading U+FEFF stays; the lone surrogate was written as "?".
    EXPECT_EQ(rows.text(), QString::fromUtf8(asText.text().toUtf8()).prepend(QChar(0xFEFF)));
}

// Fills the two empty cells of a card row (date, description, two empty cells, amount) by the
// shop, as the categories do, and keeps what it wrote as the pipeline does for the history.
class ShopFiller final : public RowFiller {
public:
    std::vector<OutputList::WrittenCells> written;

    std::optional<Cells> cellsFor(int row, QStringView entry) override {
        const QList<QStringView> cells = entry.split(u'\t');
        if (cells.size() != 5 || !cells[2].isEmpty() || !cells[3].isEmpty())
            return std::nullopt;
        std::optional<Cells> chosen;
        const qsizetype tab = cells[0].size() + 1 + cells[1].size() + 1;
        if (cells[1].startsWith(u"ローソン"))
            chosen = Cells{tab, u"食費", u"コンビニ"};
        else if (cells[1].startsWith(u"ENEOS"))
            chosen = Cells{tab, u"車", {}};
        else if (cells[1].startsWith(u"楽天"))
            chosen = Cells{tab, {}, u"通販"};
        if (chosen)
            written.push_back({row, static_cast<int>(tab), static_cast<int>(chosen->first.size()),
                               static_cast<int>(chosen->second.size())});
        return chosen;
    }
};

const QString kCardRows[] = {
    QStringLiteral("2024/11/01\tローソン 町田店 12345\t\t\t500"),
    QStringLiteral("2024/11/02\t知らない店\t\t\t1,200"),
    QStringLiteral("2024/11/03\tENEOS 相模大野\t\t\t4,000"),
    QStringLiteral("2024/11/04\tローソン 渋谷店\t外食\t\t800"), // the user's cell is kept
    QStringLiteral("2024/11/05\t楽天市場\t\t\t2,980"),
    QStringLiteral("a line that is no row"),
};

// Rows are written filled as they come: the list, the lines it shares its text with, and the
// rows as the converter made them (what the history identifies a row by) all agree.
TEST(OutputList, AFillerWritesTheEmptyCellsAsEachRowIsAdded) {
    ShopFiller filler;
    OutputList rows(nullptr, &filler);
    OutputList unfilled;
    for (int k = 0; k < 6; ++k) {
        rows.add(kCardRows[k], k + 1);
        unfilled.add(kCardRows[k], k + 1);
    }

    EXPECT_EQ(rows.text(),
              QStringLiteral("2024/11/01\tローソン 町田店 12345\t食費\tコンビニ\t500\r\n"
                             "2024/11/02\t知らない店\t\t\t1,200\r\n"
                             "2024/11/03\tENEOS 相模大野\t車\t\t4,000\r\n"
                             "2024/11/04\tローソン 渋谷店\t外食\t\t800\r\n"
                             "2024/11/05\t楽天市場\t\t通販\t2,980\r\n"
                             "a line that is no row\r\n"));
    ASSERT_EQ(filler.written.size(), 3U);
    for (int k = 0; k < rows.count(); ++k) {
        EXPECT_EQ(QStringView(rows.text()).sliced(rows.startOf(k), rows.row(k).size()),
                  rows.row(k));
        EXPECT_EQ(rows.lineOf(k), k + 1);
    }
    EXPECT_EQ(rows.row(4), QStringLiteral("2024/11/05\t楽天市場\t\t通販\t2,980"));
    EXPECT_EQ(rows.utf8Without(filler.written), unfilled.utf8());
    EXPECT_EQ(rows.utf8Without({}), rows.text().toUtf8());
}

// A list told how many rows come makes room for them from its first rows; rows longer than
// those, or more rows than were told, still land whole.
TEST(OutputList, RowsLandWholeHoweverWellTheirNumberWasForetold) {
    for (const int foretold : {0, 10, 3000, 100000}) {
        SCOPED_TRACE(foretold);
        ShopFiller filler;
        OutputList rows(nullptr, &filler);
        rows.expectRows(foretold);
        QString expected;
        for (int k = 0; k < 3000; ++k) {
            // Short rows first, then rows many times as long as the ones measured.
            const QString description = k < 100 ? QStringLiteral("ローソン %1").arg(k)
                                                : QStringLiteral("ENEOS %1 ").arg(k) +
                                                      QString(qsizetype{k % 7} * 40, QChar(u'x'));
            rows.add(QStringLiteral("2024/11/01\t%1\t\t\t%2").arg(description).arg(k), k);
            expected +=
                QStringLiteral("2024/11/01\t%1\t%2\t%3\t%4\r\n")
                    .arg(description, k < 100 ? QStringLiteral("食費") : QStringLiteral("車"),
                         k < 100 ? QStringLiteral("コンビニ") : QString())
                    .arg(k);
        }
        EXPECT_EQ(rows.count(), 3000);
        EXPECT_EQ(rows.text(), expected);
        EXPECT_EQ(rows.row(2999), QStringView(expected).sliced(rows.startOf(2999)).chopped(2));
    }
}

// The filled rows' text is given to the text area as it stands: the lines and the list then read
// from one text, and an edit of the lines afterwards leaves the list's rows as they were.
TEST(OutputList, FilledRowsSharedWithTheLinesTheyStandOn) {
    LineModel lines(QStringLiteral("heading\r\n") + kCardRows[0] + QStringLiteral("\r\n") +
                    kCardRows[1] + QStringLiteral("\r\nend\r\n"));
    ShopFiller filler;
    OutputList rows(nullptr, &filler);
    for (const int line : {1, 2})
        rows.add(lines.lineView(line), line);
    const std::vector<LineModel::SharedLine> filled = {
        {rows.lineOf(0), rows.startOf(0), rows.row(0).size()}};
    ASSERT_TRUE(lines.shareLines(rows.text(), filled));
    // One shared text at a time.
    EXPECT_FALSE(lines.shareLines(rows.text(), filled));
    EXPECT_EQ(lines.lineView(1), rows.row(0));
    lines.setLine(1, QStringLiteral("edited"));
    lines.setLine(2, rows.row(0).toString() + QStringLiteral(" and longer"));
    EXPECT_EQ(lines.text(),
              QStringLiteral("heading\r\nedited\r\n2024/11/01\tローソン 町田店 12345\t食費"
                             "\tコンビニ\t500 and longer\r\nend\r\n"));
    EXPECT_EQ(rows.text(),
              QStringLiteral("2024/11/01\tローソン 町田店 12345\t食費\tコンビニ\t500\r\n"
                             "2024/11/02\t知らない店\t\t\t1,200\r\n"));
}

// Gives cells of the lengths it is told, for rows whose parts are of every length: the short
// parts are copied without a library call, and their first and last units must land exactly.
class LengthFiller final : public RowFiller {
public:
    QString first;
    QString second;
    std::optional<Cells> cellsFor(int /*row*/, QStringView entry) override {
        return Cells{entry.indexOf(u'\t'), first, second};
    }
};

TEST(OutputList, PartsOfEveryLengthLandExactly) {
    const auto units = [](int length, char16_t from) {
        QString made;
        for (int k = 0; k < length; ++k)
            made += QChar(static_cast<char16_t>(from + k));
        return made;
    };
    LengthFiller filler;
    OutputList rows(nullptr, &filler);
    QString expected;
    for (int cell = 0; cell <= 17; ++cell) {
        for (int rest = 0; rest <= 17; ++rest) {
            filler.first = units(cell, u'a');
            filler.second = units(17 - cell, u'A');
            const QString head = units(cell % 10, u'0');
            const QString tail = units(rest, u'\u3041');
            rows.add(head + u'\t' + tail);
            expected += head + filler.first + u'\t' + filler.second + tail + QStringLiteral("\r\n");
        }
    }
    EXPECT_EQ(rows.text(), expected);
}

} // namespace
