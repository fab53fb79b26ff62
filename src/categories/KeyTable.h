#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tallemo::categories {

namespace key_units {

// Eight bytes of text at bytes + at, in one load.
inline std::uint64_t wordAt(const char* bytes, std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + at, sizeof word);
    return word;
}

// The two halves of the 128-bit product of a and b folded into one: every bit of either input
// moves many bits of the result, in one multiplication.
inline std::uint64_t foldedProduct(std::uint64_t a, std::uint64_t b) {
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64U);
}

} // namespace key_units

// A hash of a short text key, inline: a chooser asks it for every row of a statement. A key of 8
// to 16 code units, most shops' names, is read as four overlapping words, the head's two and the
// tail's two, mixed by two multiplications that do not wait for each other; a longer key's head
// goes sixteen bytes a step before them. A loop over eight bytes at a time would chain a
// multiplication per word and run a number of times that changes from row to row. The keys are
// the user's own statements, so no one chooses them to collide.
inline std::uint64_t keyHash(QStringView key) {
    using key_units::foldedProduct;
    using key_units::wordAt;
    constexpr std::uint64_t kSeed0 = 0xA0761D6478BD642FU;
    constexpr std::uint64_t kSeed1 = 0xE7037ED1A0B428DBU;
    constexpr std::uint64_t kSeed2 = 0x8EBC6AF09C88C6E3U;
    constexpr std::uint64_t kSeed3 = 0x589965CC75374CC3U;
    const auto* bytes = reinterpret_cast<const char*>(key.utf16());
    const std::size_t size = static_cast<std::size_t>(key.size()) * sizeof(char16_t);
    std::uint64_t state = kSeed0 ^ size;
    std::uint64_t head0 = 0;
    std::uint64_t head1 = 0;
    std::uint64_t tail0 = 0;
    std::uint64_t tail1 = 0;
    if (size >= 16) {
        std::size_t at = 0;
        for (; size - at > 32; at += 16)
            state = foldedProduct(wordAt(bytes, at) ^ kSeed1, wordAt(bytes, at + 8) ^ state);
        head0 = wordAt(bytes, at);
        head1 = wordAt(bytes, at + 8);
        tail0 = wordAt(bytes, size - 16);
        tail1 = wordAt(bytes, size - 8);
    } else if (size >= 8) {
        head0 = wordAt(bytes, 0);
        tail1 = wordAt(bytes, size - 8);
    } else {
        for (const QChar unit : key)
            head0 = (head0 << 16U) | unit.unicode();
    }
    const std::uint64_t mixed = foldedProduct(head0 ^ kSeed1, head1 ^ state) ^
                                foldedProduct(tail0 ^ kSeed2, tail1 ^ kSeed3);
    return foldedProduct(mixed, kSeed0 ^ size);
}

// Whether the size units from a and from b are the same. A key is a few words long: a call to
// memcmp for it, once a row, costs more than comparing it here as the hash reads it, in
// overlapping words with one branch for the whole of a key of 4 to 16 units.
inline bool sameKeyUnits(const char16_t* a, const char16_t* b, std::size_t size) {
    const auto* left = reinterpret_cast<const char*>(a);
    const auto* right = reinterpret_cast<const char*>(b);
    const std::size_t bytes = size * sizeof(char16_t);
    const auto differs = [&](std::size_t at) {
        return key_units::wordAt(left, at) ^ key_units::wordAt(right, at);
    };
    if (bytes >= 16) {
        std::size_t at = 0;
        for (; bytes - at > 32; at += 16) {
            if ((differs(at) | differs(at + 8)) != 0)
                return false;
        }
        return (differs(at) | differs(at + 8) | differs(bytes - 16) | differs(bytes - 8)) == 0;
    }
    if (bytes >= 8)
        return (differs(0) | differs(bytes - 8)) == 0;
    for (std::size_t at = 0; at < size; ++at) {
        if (a[at] != b[at])
            return false;
    }
    return true;
}

// Values by short text keys, looked up once for every row of a long statement: an open table of
// the keys (null: free) with their hashes, a power of two in size and at most half full; a
// general map's hash call and modulo cost more than the look-up of a short key. The hash is the
// caller's (keyHash), worked out once for a look-up and the addition that may follow it. The
// values are the caller's and must outlive the table.
template <typename Value> class KeyTable {
public:
    Value* find(QStringView key, std::uint64_t hash) const {
        if (m_slots.empty())
            return nullptr;
        const std::size_t mask = m_slots.size() - 1;
        const char16_t* const units = m_units.data();
        for (std::size_t at = hash & mask; m_slots[at].value != nullptr; at = (at + 1) & mask) {
            const Slot& slot = m_slots[at];
            if (slot.hash == hash && slot.size == key.size() &&
                sameKeyUnits(key.utf16(), units + slot.start, static_cast<std::size_t>(key.size())))
                return slot.value;
        }
        return nullptr;
    }

    // For a key not in the table.
    void add(QStringView key, std::uint64_t hash, Value* value) {
        const auto start = static_cast<qsizetype>(m_units.size());
        m_units.insert(m_units.end(), key.utf16(), key.utf16() + key.size());
        if ((m_count + 1) * 2 > m_slots.size()) {
            std::vector<Slot> grown(std::max<std::size_t>(m_slots.size() * 2, 64));
            for (const Slot& old : m_slots) {
                if (old.value != nullptr)
                    place(grown, old);
            }
            m_slots = std::move(grown);
        }
        place(m_slots, {hash, start, key.size(), value});
        ++m_count;
    }

private:
    // A key's place is in its slot: a look-up that went through the value to its key would wait
    // on two loads more. The keys' units are one buffer, not a string each: a statement of many
    // new shops adds a key a row.
    struct Slot {
        std::uint64_t hash = 0;
        qsizetype start = 0; // into m_units
        qsizetype size = 0;
        Value* value = nullptr;
    };
    // Puts taken into the first free slot from its hash on.
    static void place(std::vector<Slot>& table, const Slot& taken) {
        const std::size_t mask = table.size() - 1;
        std::size_t free = taken.hash & mask;
        while (table[free].value != nullptr)
            free = (free + 1) & mask;
        table[free] = taken;
    }

    std::vector<char16_t> m_units;
    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

} // namespace tallemo::categories
