// Oracle's character functions. Lengths count characters, not bytes; no result outgrows the
// connection's length limit, and its size is known before anything is built.

#include "function_support.h"

#include <QString>

#include <algorithm>
#include <string_view>
#include <vector>

namespace engine::sqlite {

namespace {

using namespace fn;

// A || B || ...: NULL operands are left out, as Oracle does.
void fnConcat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // Adds up the bytes of all operands, a NULL counting as zero, so the limit can be checked
    // before out takes any memory.
    std::size_t total = 0;
    for (int i = 0; i < argc; ++i)
        total += std::size_t(sqlite3_value_bytes(argv[i]));
    if (total > maxLength(ctx)) {
        error(ctx, concatTooLong);
        return;
    }
    std::string out;
    out.reserve(total);
    for (int i = 0; i < argc; ++i) {
        // Numbers are written by valueText; text and blobs are appended with the bytes they have.
        switch (sqlite3_value_type(argv[i])) {
        case SQLITE_NULL:
            break;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            out += valueText(argv[i]);
            break;
        default:
            out += textOf(argv[i]);
        }
    }
    resultText(ctx, out, concatTooLong);
}

// Bytes of the first `chars` characters of UTF-8 text (all of it when shorter).
std::size_t prefixBytes(std::string_view s, std::size_t chars)
{
    // A byte of the form 10xxxxxx continues a character, any other starts one. The loop stops at
    // the start of the character after the last one wanted, so that one is kept whole: one
    // character of 'éa' is 2 bytes.
    std::size_t i = 0;
    for (std::size_t n = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == chars)
                break;
            ++n;
        }
    }
    return i;
}

// Counts the bytes that start a character, by the same rule as prefixBytes. pad relies on the two
// agreeing.
std::size_t charCount(std::string_view s)
{
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// Finds a text in another in linear time, whatever the two hold: a plain search costs the
// product of their lengths on texts like 'aaa...ab', and these may be millions long.
template <typename Char>
class Finder {
public:
    // Builds the table of the Knuth-Morris-Pratt search: m_fail[i] is the length of the longest
    // proper prefix of the needle that its first i characters also end with. For 'aab' it holds 0,
    // 0, 1, 0.
    explicit Finder(std::basic_string_view<Char> needle)
        : m_needle(needle), m_fail(needle.size() + 1, 0)
    {
        std::size_t k = 0;
        for (std::size_t i = 1; i < needle.size(); ++i) {
            // Falls back to ever shorter prefixes until one can be extended by this character. k
            // grows by at most one a step, so all the falls together stay linear.
            while (k > 0 && needle[i] != needle[k])
                k = m_fail[k];
            if (needle[i] == needle[k])
                ++k;
            m_fail[i + 1] = k;
        }
    }

    // The first match starting at `from` or later.
    std::size_t find(std::basic_string_view<Char> hay, std::size_t from) const
    {
        // k is the number of needle characters matched so far. The search never steps back in hay:
        // on a mismatch only k falls, to the longest prefix that still matches.
        std::size_t k = 0;
        for (std::size_t i = from; i < hay.size(); ++i) {
            while (k > 0 && hay[i] != m_needle[k])
                k = m_fail[k];
            if (hay[i] == m_needle[k])
                ++k;
            // i is the last character of the match, so it began at i + 1 - k: 'ab' in 'aab' ends
            // at 2 and is found at 1.
            if (k == m_needle.size())
                return i + 1 - k;
        }
        return std::basic_string_view<Char>::npos;
    }

private:
    // Only a view: the text given to the constructor must outlive the Finder. The callers here
    // keep it in a local declared before the Finder.
    std::basic_string_view<Char> m_needle;
    std::vector<std::size_t> m_fail;
};

// The length is settled first, then the fill, and the padding is built only once its exact size in
// bytes is known. RPAD and LPAD differ in nothing but the side on which it is joined.
void pad(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool right)
{
    if (isNull(argv[0]) || isNull(argv[1]) || (argc > 2 && isNull(argv[2]))) {
        sqlite3_result_null(ctx);
        return;
    }
    bool ok;
    const auto n = numberArg(argv[1], ok);
    if (!ok || !n) {
        error(ctx, invalidNumber);
        return;
    }
    const std::size_t limit = maxLength(ctx);
    // Clamped to one past the limit, so that a huge length still shows up as too large in the
    // check below instead of overflowing.
    const long long len = clampedInt(*n, 0, (long long)limit + 1);
    if (len < 1) {
        sqlite3_result_null(ctx);
        return;
    }
    if (std::size_t(len) > limit) {
        error(ctx, resultTooLarge);
        return;
    }
    const std::string text = valueText(argv[0]);
    const std::string fill = argc > 2 ? valueText(argv[2]) : std::string(" ");
    if (fill.empty()) {  // an empty blob (x''): Oracle's empty value is NULL
        sqlite3_result_null(ctx);
        return;
    }
    const std::size_t have = charCount(text);
    // A text that is long enough is cut to its first len characters, for LPAD as well as RPAD.
    if (have >= std::size_t(len)) {
        resultText(ctx, std::string_view(text).substr(0, prefixBytes(text, std::size_t(len))));
        return;
    }
    const std::size_t missing = std::size_t(len) - have;
    const std::size_t fillChars = charCount(fill);
    if (fillChars == 0) {  // only continuation bytes: no character to repeat
        error(ctx, "ORA-29275: partial multibyte character");
        return;
    }
    // Padding 'ab' to 10 with 'xyz' misses 8 characters: two whole fills and the first 2
    // characters of a third, 2 + 6 + 2 = 10 bytes.
    const std::size_t whole = missing / fillChars;
    const std::size_t partBytes = prefixBytes(fill, missing % fillChars);
    const std::size_t bytes = text.size() + whole * fill.size() + partBytes;
    // The earlier check compared characters with the limit, which counts bytes; characters of
    // several bytes can pass that one and still be too much here.
    if (bytes > limit) {
        error(ctx, resultTooLarge);
        return;
    }
    // The fill repeated by doubling, then cut where the last character of the fill ends.
    const std::size_t paddingBytes = bytes - text.size();
    std::string padding;
    padding.reserve(paddingBytes);
    padding = fill;
    // For 8 bytes of 'xyz' the size goes 3, 6, 8: the last step copies only what is missing.
    while (padding.size() < paddingBytes)
        padding.append(padding, 0, std::min(padding.size(), paddingBytes - padding.size()));
    // Matters when the fill alone is longer than the gap: with one character missing, 'xyz' is cut
    // to 'x'. paddingBytes counts whole characters, so none is split.
    padding.resize(paddingBytes);
    resultText(ctx, right ? text + padding : padding + text);
}

void fnRpad(sqlite3_context *ctx, int argc, sqlite3_value **argv) { pad(ctx, argc, argv, true); }
void fnLpad(sqlite3_context *ctx, int argc, sqlite3_value **argv) { pad(ctx, argc, argv, false); }

void fnSubstr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]) || (argc > 2 && isNull(argv[2]))) {
        sqlite3_result_null(ctx);
        return;
    }
    bool ok1, ok2 = true;
    const auto p = numberArg(argv[1], ok1);
    const auto n = argc > 2 ? numberArg(argv[2], ok2) : std::nullopt;
    // n is not tested for being empty: a NULL length has returned above, so an empty n means that
    // none was given.
    if (!ok1 || !ok2 || !p) {
        error(ctx, invalidNumber);
        return;
    }
    const std::string text = valueText(argv[0]);
    // In ASCII text a byte is a character, so positions can be used directly and the decoding is
    // saved.
    const bool bytes = ascii(text);
    const std::u32string wide = bytes ? std::u32string() : decode(text);
    const long long size = (long long)(bytes ? text.size() : wide.size());
    // Clamped to one place outside the text on either side. That rules out overflow, and a
    // position too far off still fails the range check: for 5 characters, 6 gives start 5 and -6
    // gives start -1, both NULL.
    long long pos = clampedInt(*p, -size - 1, size + 1);
    if (pos == 0)
        pos = 1;
    // A negative position counts from the end: -3 in 'hello' gives start 2 and so 'llo'.
    const long long start = pos > 0 ? pos - 1 : size + pos;
    if (start < 0 || start >= size) {
        sqlite3_result_null(ctx);
        return;
    }
    long long count = size - start;
    if (n) {
        // A length below 1 gives NULL; one that reaches past the end is cut to what is left of the
        // text.
        const long long want = clampedInt(*n, 0, size);
        if (want < 1) {
            sqlite3_result_null(ctx);
            return;
        }
        count = std::min(count, want);
    }
    if (bytes)
        resultText(ctx, std::string_view(text).substr(std::size_t(start), std::size_t(count)));
    else
        resultText(
            ctx, encode(std::u32string_view(wide).substr(std::size_t(start), std::size_t(count))));
}

void fnInstr(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i])) {
            sqlite3_result_null(ctx);
            return;
        }
    const std::u32string s = decode(valueText(argv[0]));
    const std::u32string sub = decode(valueText(argv[1]));
    const long long n = (long long)s.size();
    // The defaults when the arguments are left out: the first match from the start of the text.
    long long pos = 1, occurrence = 1;
    bool ok = true;
    // numberArg reports through ok whether the argument is a number. After a bad position the
    // occurrence is not read, so that the error is not overwritten.
    if (argc > 2)
        if (const auto v = numberArg(argv[2], ok); ok && v)
            pos = clampedInt(*v, -n - 1, n + 1);
    if (ok && argc > 3)
        if (const auto v = numberArg(argv[3], ok); ok && v)
            occurrence = clampedInt(*v, 0, n + 1);
    if (!ok) {
        error(ctx, invalidNumber);
        return;
    }
    // Position 0 and an occurrence below 1 are no errors: nothing is found.
    if (pos == 0 || occurrence < 1) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    // Searching backwards is searching the reversed texts forwards.
    const bool backwards = pos < 0;
    std::u32string hay = s, needle = sub;
    if (backwards) {
        std::reverse(hay.begin(), hay.end());
        std::reverse(needle.begin(), needle.end());
    }
    const long long m = (long long)needle.size();
    // Forwards a match starts at pos - 1 or later; backwards it starts at n + pos at most.
    long long from = backwards ? std::max<long long>(0, -pos - m) : pos - 1;
    const Finder<char32_t> finder(needle);
    for (long long k = 0; k < occurrence && from <= n; ++k) {
        const auto at = finder.find(hay, std::size_t(from));
        if (at == std::u32string::npos)
            break;
        if (k + 1 == occurrence) {
            // Turns a place in the reversed text back into one in the original. INSTR('abcabc',
            // 'bc', -1) finds 'cb' at 0 of 'cbacba', so found is 6 - 0 - 2 = 4 and the result 5.
            const long long found = backwards ? n - (long long)at - m : (long long)at;
            sqlite3_result_int64(ctx, sqlite3_int64(found) + 1);
            return;
        }
        // Goes on one character after the start of the match, not after its end, so overlapping
        // matches count: the second 'aa' in 'aaa' is at 2.
        from = (long long)at + 1;
    }
    sqlite3_result_int(ctx, 0);
}

void changeCase(sqlite3_context *ctx, sqlite3_value *v, bool toUpper)
{
    if (isNull(v)) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string text = valueText(v);
    // ASCII text is changed in place, byte by byte. Other text needs Unicode's case rules and may
    // change its length in bytes, so it goes through QString.
    if (ascii(text)) {
        for (char &c : text)
            c = char(toUpper ? std::toupper(static_cast<unsigned char>(c))
                             : std::tolower(static_cast<unsigned char>(c)));
        resultText(ctx, text);
        return;
    }
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const QByteArray out = (toUpper ? s.toUpper() : s.toLower()).toUtf8();
    resultText(ctx, std::string_view(out.constData(), std::size_t(out.size())));
}

void fnUpper(sqlite3_context *ctx, int, sqlite3_value **argv) { changeCase(ctx, argv[0], true); }
void fnLower(sqlite3_context *ctx, int, sqlite3_value **argv) { changeCase(ctx, argv[0], false); }

void fnLength(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    // A blob has no characters, so its length is its number of bytes.
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
        return;
    }
    const std::string text = valueText(argv[0]);
    sqlite3_int64 n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++n;
    sqlite3_result_int64(ctx, n);
}

// Serves all the trim functions; left and right choose the ends. Both texts are decoded first, so
// a character of several bytes in the set is compared as a whole. Without a set, blanks are
// trimmed.
void trimSet(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool left, bool right)
{
    if (isNull(argv[0]) || (argc > 1 && isNull(argv[1]))) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::u32string s = decode(valueText(argv[0]));
    std::u32string set = argc > 1 ? decode(valueText(argv[1])) : std::u32string(U" ");
    // Sorted, so a long set costs a logarithm per character instead of its length.
    std::sort(set.begin(), set.end());
    auto inSet = [&](char32_t c) { return std::binary_search(set.begin(), set.end(), c); };
    std::size_t a = 0, b = s.size();
    if (left)
        while (a < b && inSet(s[a]))
            ++a;
    // The bound a keeps the two loops apart: when every character is in the set, the first has
    // moved a to the end and nothing is left for this one.
    if (right)
        while (b > a && inSet(s[b - 1]))
            --b;
    resultText(ctx, encode(std::u32string_view(s).substr(a, b - a)));
}

void fnTrim(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    trimSet(ctx, argc, argv, true, true);
}
void fnLtrim(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    trimSet(ctx, argc, argv, true, false);
}
void fnRtrim(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    trimSet(ctx, argc, argv, false, true);
}

void fnReplace(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string s = valueText(argv[0]);
    // Nothing to look for, so the text comes back unchanged.
    if (isNull(argv[1])) {
        resultText(ctx, s);
        return;
    }
    const std::string from = valueText(argv[1]);
    // A replacement that is NULL or left out is empty, which removes the matches.
    const std::string to = argc > 2 && !isNull(argv[2]) ? valueText(argv[2]) : std::string();
    // Searching bytes is enough: in valid UTF-8 the encoding of one character never begins inside
    // that of another, so matches fall on character boundaries.
    const Finder<char> finder(from);
    std::size_t count = 0;
    // Counts as the loop below replaces, going on after the end of each match, so the size check
    // is about the result that is really built.
    for (std::size_t at = finder.find(s, 0); at != std::string::npos;
         at = finder.find(s, at + from.size()))
        ++count;
    const std::size_t limit = maxLength(ctx);
    // Divides rather than multiplies, so that count times the growth cannot overflow. With a limit
    // of 1000, a text of 400 bytes and 2 bytes more per match, 300 matches pass (600 / 300 = 2)
    // and 301 do not. The min keeps the subtraction from wrapping below zero.
    if (to.size() > from.size() && count > 0 &&
        (to.size() - from.size()) > (limit - std::min(limit, s.size())) / count) {
        error(ctx, resultTooLarge);
        return;
    }
    std::string out;
    // Enough for any outcome, as the bytes that the matches give up are not taken off.
    out.reserve(s.size() + count * to.size());
    std::size_t at = 0;
    for (;;) {
        const auto f = finder.find(s, at);
        if (f == std::string::npos)
            break;
        out.append(s, at, f - at);
        out += to;
        at = f + from.size();
    }
    out.append(s, at, std::string::npos);
    resultText(ctx, out);
}

// TRIM([LEADING | TRAILING | BOTH] c FROM x) as the adapter writes it: vx_trim_char(x, c, side).
void fnTrimChar(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    // Counted after decoding, so 'é' is one character although it has two bytes.
    if (decode(valueText(argv[1])).size() != 1) {
        error(ctx, "ORA-30001: trim set should have only one character");
        return;
    }
    const std::string_view side = textOf(argv[2]);
    // Passes 2 as the argument count, so trimSet does not look at the side. 'L' trims the left end
    // only, 'T' the right end only, anything else both.
    trimSet(ctx, 2, argv, side != "T", side != "L");
}

void fnTranslate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2])) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::u32string s = decode(valueText(argv[0]));
    const std::u32string from = decode(valueText(argv[1]));
    const std::u32string to = decode(valueText(argv[2]));
    std::u32string out;
    // Each character gives at most one, so out never holds more characters than s.
    out.reserve(s.size());
    for (const char32_t c : s) {
        const auto at = from.find(c);  // the first occurrence decides
        // TRANSLATE('abc', 'ab', 'x') gives 'xc': a becomes x, b has no partner and is dropped,
        // and c is not in the list and stays.
        if (at == std::u32string::npos)
            out += c;
        else if (at < to.size())
            out += to[at];
        // a character of `from` past the end of `to` goes
    }
    resultText(ctx, encode(out));
}

// CHR and ASCII count in the database character set's bytes, as Oracle's do on AL32UTF8:
// CHR(50089) is 'é' (C3 A9), ASCII('é') is 50089.
void fnChr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    bool ok;
    const auto n = numberArg(argv[0], ok);
    if (!ok) {
        error(ctx, invalidNumber);
        return;
    }
    if (!n) {
        sqlite3_result_null(ctx);
        return;
    }
    // Any negative number ends up as -1 and is refused; the upper bound keeps the code within four
    // bytes, the longest a UTF-8 character can be.
    long long code = clampedInt(*n, -1, 0xFFFFFFFFLL);
    if (code < 0) {
        error(ctx, "ORA-01426: numeric overflow");
        return;
    }
    std::string bytes;
    // Takes the lowest byte first and puts each next one in front: 50089 gives A9, then C3. The
    // body runs at least once, so code 0 still makes one byte.
    do {
        bytes.insert(bytes.begin(), char(code & 0xFF));
        code >>= 8;
    } while (code > 0);
    const std::u32string decoded = decode(bytes);
    // Encoding the decoded text again has to give the same bytes. That turns down a code whose
    // bytes are not exactly one complete character.
    if (decoded.size() != 1 || encode(decoded) != bytes) {
        error(ctx, "ORA-29275: partial multibyte character");
        return;
    }
    if (bytes == std::string(1, '\0')) {
        // The length of 1 takes in the literal's own terminating zero, which is the character
        // wanted.
        sqlite3_result_text(ctx, "", 1, SQLITE_TRANSIENT);  // CHR(0) is a character, not NULL
        return;
    }
    resultText(ctx, bytes);
}

void fnAscii(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::u32string s = decode(valueText(argv[0]));
    // Only the first character counts. Its bytes are then read as one number with the first byte
    // highest, which undoes the loop in fnChr.
    const std::string first = encode(std::u32string_view(s).substr(0, 1));
    sqlite3_int64 code = 0;
    for (const unsigned char c : first)
        code = code * 256 + c;
    sqlite3_result_int64(ctx, code);
}

// Each word's first letter in capitals, the rest small; words are runs of letters and digits.
void fnInitcap(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string text = valueText(argv[0]);
    // All of the text is made small first, so the loop has only the word starts left to change.
    QString s = QString::fromUtf8(text.data(), qsizetype(text.size())).toLower();
    bool inWord = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const bool wordChar = s[i].isLetterOrNumber();
        // A digit also begins a word: '2nd' stays as it is, since the n is already inside the
        // word, while 'o'neil' becomes 'O'Neil' because the apostrophe ends one.
        if (wordChar && !inWord)
            s[i] = s[i].toUpper();
        inWord = wordChar;
    }
    resultText(ctx, s.toStdString());
}

}  // namespace

// An argument count of -1 stands for any number of arguments, which vx_concat needs; the other
// functions have one entry for each count they take.
const std::vector<FunctionDef> &textFunctions()
{
    static const std::vector<FunctionDef> defs = {
        {"vx_concat", -1, fnConcat}, {"rpad", 2, fnRpad},       {"rpad", 3, fnRpad},
        {"lpad", 2, fnLpad},         {"lpad", 3, fnLpad},       {"substr", 2, fnSubstr},
        {"substr", 3, fnSubstr},     {"instr", 2, fnInstr},     {"instr", 3, fnInstr},
        {"instr", 4, fnInstr},       {"upper", 1, fnUpper},     {"lower", 1, fnLower},
        {"length", 1, fnLength},     {"trim", 1, fnTrim},       {"ltrim", 1, fnLtrim},
        {"ltrim", 2, fnLtrim},       {"rtrim", 1, fnRtrim},     {"rtrim", 2, fnRtrim},
        {"replace", 2, fnReplace},   {"replace", 3, fnReplace},
        {"vx_trim_char", 3, fnTrimChar}, {"translate", 3, fnTranslate},
        {"chr", 1, fnChr},           {"ascii", 1, fnAscii},     {"initcap", 1, fnInitcap},
    };
    return defs;
}

}  // namespace engine::sqlite
