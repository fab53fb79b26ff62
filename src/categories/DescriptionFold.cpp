#include "categories/DescriptionFold.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tallemo::categories {

namespace {

bool isKana(char32_t c) {
    return (c >= 0x3041 && c <= 0x309F) || (c >= 0x30A0 && c <= 0x30FF);
}

bool isDash(char32_t c) {
    return c == u'-' || (c >= 0x2010 && c <= 0x2015) || c == 0x2212 || c == 0x30FC || c == 0xFF70 ||
           c == 0x301C || c == 0xFF5E;
}

bool isJapanese(char32_t c) {
    return isKana(c) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || c == 0x3005 || (c >= 0x20000 && c <= 0x3FFFF);
}

enum class Kind { Separator, Latin, Japanese };

Kind kindOf(char32_t c) {
    if (isJapanese(c))
        return Kind::Japanese;
    if (QChar::isLetter(c))
        return Kind::Latin;
    return Kind::Separator;
}

} // namespace

QString foldForRules(QStringView description) {
    return description.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
}

QString descriptionKey(QStringView description) {
    const QString folded = foldForRules(description);
    QString key;
    key.reserve(folded.size());
    bool pendingSpace = false;
    char32_t previous = 0;
    for (qsizetype k = 0; k < folded.size(); ++k) {
        char32_t c = folded[k].unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && k + 1 < folded.size() && folded[k + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(folded[k], folded[k + 1]);
            units = 2;
        }
        if (isDash(c) && isKana(previous))
            c = 0x30FC;
        if (QChar::isDigit(c) || kindOf(c) == Kind::Separator) {
            pendingSpace = !key.isEmpty();
            // A digit run between two parts of a word still parts them.
            previous = 0;
            k += units - 1;
            continue;
        }
        if (pendingSpace)
            key += u' ';
        pendingSpace = false;
        if (units == 2) {
            key += folded[k];
            key += folded[k + 1];
        } else {
            key += QChar(static_cast<char16_t>(c));
        }
        previous = c;
        k += units - 1;
    }
    return key;
}

std::vector<QString> keyWords(QStringView key) {
    std::vector<QString> words;
    words.reserve(static_cast<std::size_t>(key.size()));
    // Each character's start and kind; a character outside the BMP takes two units.
    struct Unit {
        qsizetype start;
        Kind kind;
    };
    std::vector<Unit> chars;
    chars.reserve(static_cast<std::size_t>(key.size()));
    for (qsizetype k = 0; k < key.size(); ++k) {
        char32_t c = key[k].unicode();
        const qsizetype start = k;
        if (QChar::isHighSurrogate(c) && k + 1 < key.size() && key[k + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(key[k], key[k + 1]);
            ++k;
        }
        chars.push_back({start, kindOf(c)});
    }
    const auto endOf = [&](std::size_t index) {
        return index < chars.size() ? chars[index].start : key.size();
    };
    const auto flush = [&](std::size_t begin, std::size_t end, Kind kind) {
        if (end <= begin || kind == Kind::Separator)
            return;
        if (kind == Kind::Latin || end - begin == 1) {
            words.push_back(
                key.sliced(chars[begin].start, endOf(end) - chars[begin].start).toString());
            return;
        }
        for (std::size_t k = begin; k + 1 < end; ++k)
            words.push_back(key.sliced(chars[k].start, endOf(k + 2) - chars[k].start).toString());
    };
    std::size_t begin = 0;
    Kind runKind = Kind::Separator;
    for (std::size_t k = 0; k < chars.size(); ++k) {
        if (chars[k].kind != runKind) {
            flush(begin, k, runKind);
            begin = k;
            runKind = chars[k].kind;
        }
    }
    flush(begin, chars.size(), runKind);
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

namespace {

// Where a decimal digit other than ASCII's and the full-width forms' may be: no decimal digit lies
// between U+007F and U+0660, nor among the kana and the CJK ideographs, and of the half- and
// full-width forms only the full-width digits are.
constexpr char16_t kOtherDigitsFrom = 0x660;
constexpr char16_t kKanaFrom = 0x3000;
constexpr char16_t kIdeographsTo = 0xA000;
constexpr char16_t kWidthFormsFrom = 0xFF00;
constexpr char16_t kFullWidthZero = 0xFF10;

// QChar::isDigit without its table look-up for the characters a description is mostly made of.
bool isDigit(QChar c) {
    const char16_t unit = c.unicode();
    if (unit < kOtherDigitsFrom)
        return unit >= u'0' && unit <= u'9';
    if (unit >= kKanaFrom && unit < kIdeographsTo)
        return false;
    if (unit >= kWidthFormsFrom)
        return unit >= kFullWidthZero && unit <= kFullWidthZero + 9;
    return c.isDigit();
}

// Whether unit lies where digits of other scripts may: the table decides there.
bool amongOtherDigits(char16_t unit) {
    return (unit >= kOtherDigitsFrom && unit < kKanaFrom) ||
           (unit >= kIdeographsTo && unit < kWidthFormsFrom);
}

#ifdef __SSE2__
// Per 16-bit lane: all ones where from <= lane < from + count (unsigned), else zero. SSE2 compares
// signed only: the lanes are moved down by from and flipped into the signed range.
__m128i inRange(__m128i lanes, char16_t from, char16_t count) {
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i moved =
        _mm_xor_si128(_mm_sub_epi16(lanes, _mm_set1_epi16(static_cast<short>(from))), flip);
    return _mm_cmplt_epi16(moved, _mm_xor_si128(_mm_set1_epi16(static_cast<short>(count)), flip));
}

// Eight units of a description as digitForm writes them, into out: false when one of them lies
// among other scripts' digits.
bool digitFormOfEight(const char16_t* in, char16_t* out) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i elsewhere =
        _mm_or_si128(inRange(units, kOtherDigitsFrom, kKanaFrom - kOtherDigitsFrom),
                     inRange(units, kIdeographsTo, kWidthFormsFrom - kIdeographsTo));
    const __m128i digits =
        _mm_or_si128(inRange(units, u'0', 10), inRange(units, kFullWidthZero, 10));
    const __m128i form =
        _mm_or_si128(_mm_andnot_si128(digits, units), _mm_and_si128(digits, _mm_set1_epi16(u'0')));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), form);
    return _mm_movemask_epi8(elsewhere) == 0;
}
#endif

} // namespace

qsizetype spellingWithoutDigits(QStringView description, char16_t* spelling) {
    qsizetype length = 0;
    bool inDigits = false;
    // Without a branch on the digits: a store number's run would cost a misprediction at each end.
    for (const QChar c : description) {
        const bool digit = isDigit(c);
        spelling[length] = digit ? u' ' : c.unicode();
        length += digit && inDigits ? 0 : 1;
        inDigits = digit;
    }
    return length;
}

bool digitForm(QStringView description, char16_t* form) {
    const char16_t* const units = description.utf16();
    const qsizetype size = description.size();
    qsizetype at = 0;
#ifdef __SSE2__
    // Eight units at a time, the last eight overlapping those before them: a description's length
    // changes from row to row, and a loop over its last few units would mispredict its end.
    if (size >= 8) {
        bool plain = true;
        for (; at + 8 < size; at += 8)
            plain = digitFormOfEight(units + at, form + at) && plain;
        return digitFormOfEight(units + size - 8, form + size - 8) && plain;
    }
#endif
    for (; at < size; ++at) {
        const char16_t unit = units[at];
        if (amongOtherDigits(unit))
            return false;
        form[at] = isDigit(QChar(unit)) ? u'0' : unit;
    }
    return true;
}

void spellingWithoutDigits(QStringView description, QString& spelling) {
    spelling.resize(description.size());
    spelling.resize(
        spellingWithoutDigits(description, reinterpret_cast<char16_t*>(spelling.data())));
}

} // namespace tallemo::categories
