#include "categories/KeyTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <set>

namespace tallemo::categories {
namespace {

// Keys of every length up to past two of the hash's sixteen-byte steps, and for each the keys
// that differ from it in one unit, at every place: the head and tail words a key is read in
// overlap, and a unit that neither the hash nor the comparison read would merge two shops.
std::deque<QString> keysDifferingInOneUnit() {
    std::deque<QString> keys;
    for (int length = 0; length <= 40; ++length) {
        QString base;
        for (int k = 0; k < length; ++k)
            base += QChar(static_cast<char16_t>(u'a' + k % 26));
        keys.push_back(base);
        for (int at = 0; at < length; ++at) {
            QString changed = base;
            changed[at] = QChar(u'店');
            keys.push_back(changed);
        }
    }
    return keys;
}

TEST(KeyTableTest, EveryKeyIsFoundAsItselfWhateverTheHashes) {
    const std::deque<QString> keys = keysDifferingInOneUnit();
    // With the real hash, and with one hash for all: then only the comparison tells them apart.
    for (const bool oneHash : {false, true}) {
        SCOPED_TRACE(oneHash ? "one hash" : "key hash");
        const auto hashOf = [&](QStringView key) { return oneHash ? 42U : keyHash(key); };
        KeyTable<const QString> table;
        for (const QString& key : keys) {
            ASSERT_EQ(table.find(key, hashOf(key)), nullptr) << key.toStdString();
            table.add(key, hashOf(key), &key);
        }
        for (const QString& key : keys) {
            const QString* found = table.find(QString(key), hashOf(key)); // another copy
            ASSERT_NE(found, nullptr) << key.toStdString();
            EXPECT_EQ(found, &key) << key.toStdString();
        }
        EXPECT_EQ(table.find(u"not a key", hashOf(u"not a key")), nullptr);
    }
}

TEST(KeyTableTest, KeysDifferingInOneUnitHashApart) {
    std::set<std::uint64_t> hashes;
    const std::deque<QString> keys = keysDifferingInOneUnit();
    for (const QString& key : keys)
        hashes.insert(keyHash(key));
    EXPECT_EQ(hashes.size(), keys.size());
    // The same units from another place hash the same.
    const QString text = QStringLiteral("xxローソン 町田 店 yy");
    EXPECT_EQ(keyHash(QStringView(text).sliced(2, 10)), keyHash(u"ローソン 町田 店 "));
}

} // namespace
} // namespace tallemo::categories
