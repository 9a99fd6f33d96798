/*
 * Turns a valid seed file into a damaged one by applying a few random edits in a row. The entry
 * point, at the end, picks for each round either an edit that understands the format (XML, or JSON
 * with a picture behind it) or a plain byte edit. The structured edits find tags, keys, lines and
 * values by searching the text, not by parsing it, so they also work on input that earlier rounds
 * have already broken. An edit that finds nothing to work on leaves the text as it was. Offsets
 * hold only until the text changes, so edits that touch two places change the later one first.
 */
#include "tests/fuzz/Mutator.h"

#include <algorithm>
#include <cctype>

namespace fuzz {
namespace {

using namespace std::string_literals;

// Mostly values on either side of a limit: 2147483647 is the largest 32-bit signed integer and
// 2147483648 is one past it, and the unsigned and 64-bit limits follow the same idea. 1e308 still
// fits a double, while 1e400 does not. The rest are spellings that number parsers disagree about,
// such as "+5", "007" and "0x10".
const std::vector<std::string> kNumbers = {"0",
                                           "-0",
                                           "1",
                                           "-1",
                                           "9",
                                           "10",
                                           "11",
                                           "99",
                                           "100",
                                           "2147483647",
                                           "2147483648",
                                           "-2147483648",
                                           "-2147483649",
                                           "4294967295",
                                           "4294967296",
                                           "9223372036854775807",
                                           "-9223372036854775808",
                                           "18446744073709551615",
                                           "99999999999999999999999999",
                                           "1e308",
                                           "1e400",
                                           "-1e400",
                                           "0.5",
                                           "-0.5",
                                           "3.99",
                                           "NaN",
                                           "nan",
                                           "inf",
                                           "0x10",
                                           "1e",
                                           "--1",
                                           "+5",
                                           "007"};

const std::vector<std::string> kTokens = {
    "<",       "</",       ">",     "/>",     "&",        "&amp;",     "&#0;",      "&#x10FFFF;",
    "]]>",     "<!--",     "-->",   "<?xml",  "\\n",      "\"",        "\\",        "\\u0000",
    "{",       "}",        "[",     "]",      ",",        ":",         "\xff\xfe",  "\xc3",
    "%s%n",    "\x00",     "\t",    "\r\n",   "null",     "true",      "<dict>",    "<array>",
    "</dict>", "</array>", "<key>", "</key>", "<string>", "</string>", "<integer>", "</integer>"};

// Some names carry a trailing slash, so that a rename can turn an opening tag into a self-closing
// one: "<integer>" becomes "<true/>".
const std::vector<std::string> kXmlTags = {"integer", "string", "real",  "true/",   "false/",
                                           "array",   "dict",   "key",   "data",    "date",
                                           "plist",   "array/", "dict/", "string/", "x"};

// Keys of several XML formats share one list, so a rename can also put a key of one format into a
// file of another. The empty key and "x" stand for strangers.
const std::vector<std::string> kXmlKeys = {
    "_mobNums", "_areaOpenState", "_killNums", "_viewEnding", "_exp", "_lv", "_tutorialState",
    "_couponNum", "_currentArea", "_round", "_openingFlg", "_areaSelectSnsNo", "_goodAdTime",
    "_lastSpawnTime", "_startNum", "bg", "talkbg", "title", "fontcolor_r", "fontcolor_g",
    "fontcolor_b", "scenario", "voice", "text", "r_chara", "name", "l_chara", "l_look", "l_emotion",
    // frame lists
    "frames", "metadata", "format", "frame", "offset", "rotated", "sourceColorRect", "sourceSize",
    "textureRect", "textureRotated", "spriteOffset", "spriteSize", "spriteSourceSize", "aliases",
    "textureFileName", "size", "premultiplyAlpha", "width", "originalWidth",
    // particle files
    "maxParticles", "emitterType", "particleLifespan", "textureImageData", "maxRadius", "minRadius",
    "rotatePerSecond", "radialAcceleration", "tangentialAcceleration", "blendFuncSource",
    "finishParticleSize", "capacity", "", "x"};

const std::vector<std::string> kJsonKeys = {"review_version",
                                            "footer_banner",
                                            "header_banner",
                                            "inter",
                                            "collabo",
                                            "popup",
                                            "qumoad",
                                            "qumoad2",
                                            "imageurl1",
                                            "iosurl",
                                            "iosurlschemes",
                                            "urlschemes",
                                            "text",
                                            "yes",
                                            "no",
                                            "version",
                                            "",
                                            "x"};

// These are pasted into the text as they are, so each must be complete JSON, with its own quotes.
// All of them are valid syntax, which lets the damage get past the parser to the code that expects
// a certain type or range.
const std::vector<std::string> kJsonValues = {"0",
                                              "-1",
                                              "1e400",
                                              "-1e400",
                                              "2147483648",
                                              "-2147483649",
                                              "1.5",
                                              "\"\"",
                                              "\"1\"",
                                              "[]",
                                              "{}",
                                              "null",
                                              "true",
                                              "false",
                                              "[{}]",
                                              "[1]",
                                              "[[]]",
                                              "{\"\":{}}",
                                              "\"http://promo.test/img/x.png\""};

// Enough for text between tags, its only use here; quotes would need escaping only inside an
// attribute. Other bytes, invalid UTF-8 included, pass through unchanged.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string jsonQuote(const std::string& text) {
    std::string out = "\"";
    // The unsigned type matters: as a signed char, a byte such as 0xe6 would be negative, fall
    // into the c < 0x20 branch and index hex out of range. Bytes from 0x80 up are copied raw, so
    // broken UTF-8 reaches the parser.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// End (one past) of the JSON value that starts at `at`, roughly: strings to their closing
// quote, containers to their matching bracket, anything else to the next delimiter.
size_t jsonValueEnd(const std::string& text, size_t at) {
    if (at >= text.size()) {
        return at;
    }
    // A backslash skips the character after it, so an escaped quote does not end the string: in
    // "a\"b" the quotes stand at 0, 3 and 5, and the result is 6. The skip can run past the end,
    // hence the min.
    auto stringEnd = [&text](size_t open) {
        size_t i = open + 1;
        while (i < text.size() && text[i] != '"') {
            i += text[i] == '\\' ? 2 : 1;
        }
        return std::min(i + 1, text.size());
    };
    char c = text[at];
    if (c == '"') {
        return stringEnd(at);
    }
    if (c == '[' || c == '{') {
        int depth = 0;
        for (size_t i = at; i < text.size(); ++i) {
            if (text[i] == '"') {
                // Strings are jumped over whole, so that brackets inside them do not count. The -1
                // makes up for the loop's own ++i.
                i = stringEnd(i) - 1;
            } else if (text[i] == '[' || text[i] == '{') {
                ++depth;
            } else if ((text[i] == ']' || text[i] == '}') && --depth == 0) {
                return i + 1;
            }
        }
        return text.size();
    }
    // When `at` already stands on a closing bracket the value has no length. In "[]" the start
    // after '[' is the ']' at 1 and so is the end, so replacing the value inserts one: "[null]".
    size_t end = text.find_first_of(",}]\n", at);
    return end == std::string::npos ? text.size() : end;
}

// Starts of JSON values: after a ':' and after '[' or ',' (approximately; inside strings too,
// which only adds some damage).
std::vector<size_t> jsonValueStarts(const std::string& text) {
    // The starts come out in ascending order. A comma inside an object leads to the next key,
    // which counts as well: {"a":1,"b":2} gives 5, 7 and 11, where 7 is the key "b".
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ':' || text[i] == '[' || text[i] == ',') {
            size_t v = text.find_first_not_of(" \t\r\n", i + 1);
            if (v != std::string::npos) {
                starts.push_back(v);
            }
        }
    }
    return starts;
}

std::vector<size_t> findAll(const std::string& text, const std::string& what) {
    std::vector<size_t> at;
    for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) {
        at.push_back(i);
    }
    return at;
}

// Gives (start, length) pairs, each length including the newline: "a\nb" gives (0, 2) and (2, 1).
// Empty text gives an empty list, which callers must check before picking.
std::vector<std::pair<size_t, size_t>> lines(const std::string& text) {
    std::vector<std::pair<size_t, size_t>> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        out.emplace_back(start, end - start);
        start = end;
    }
    return out;
}

}  // namespace

// Names that climb out of a folder, are absolute, hide a separator or an extension, or mean
// something special to some file system. The one with the s suffix must stay a std::string
// literal: as a plain C string it would end at its zero byte.
std::string Mutator::hostileName() {
    static const std::vector<std::string> names = {"../x.png",
                                                   "..",
                                                   ".",
                                                   "/tmp/sorvel-fuzz-abs.png",
                                                   "a/../../b.png",
                                                   ".hidden.png",
                                                   "x.png/",
                                                   "x.png?y=1",
                                                   "%2e%2e%2fz.png",
                                                   "x\\..\\y.png",
                                                   "x.PNG",
                                                   "\xe6\x97\xa5.png",
                                                   "x.png\0y"s,
                                                   "",
                                                   "x.png ",
                                                   "-rf.png",
                                                   "x.jpeg",
                                                   "x.jpg",
                                                   "x.gif",
                                                   "x",
                                                   "CON.png",
                                                   "..png",
                                                   "x..png",
                                                   "x.png.png"};
    std::string name = pick(names);
    if (chance(15)) {
        // 200 to 399 letters plus ".png" fall on both sides of the 255-byte name limit common to
        // file systems.
        name = std::string(200 + below(200), 'a') + ".png";
    }
    return name;
}

// Text for places where the game expects something to show or parse: empty, very long, made of
// blanks only, badly encoded, or a number or file name where prose belongs.
std::string Mutator::hostileText() {
    switch (below(8)) {
        case 0:
            return "";
        case 1:
            return hostileName();
        case 2:
            return std::string(1 + below(3000), static_cast<char>('A' + below(26)));
        case 3:
            // These are backslashes followed by the letter n, not real newlines, for code that
            // expands such escapes itself.
            return "line\\nline\\n\\n\\\\n";
        case 4:
            // Does harm only if the text is ever used as a printf format, where %s and %n would
            // read or write through arguments that were not passed.
            return "%s%s%n%d";
        case 5:
            return "\xe3\x80\x80\xe3\x80\x80\xe3\x80\x80";  // ideographic spaces
        case 6:
            return "\xf0\x9f\x98\x80\xff\xc0\x80";  // an emoji, then invalid UTF-8
        default:
            return pick(kNumbers);
    }
}

void Mutator::byteMutation(std::string& bytes, const std::vector<std::string>& pool) {
    // The length before the edit; every position below is drawn from it. Cases that need an
    // existing byte check n first, because an empty string has no valid index. The insertion and
    // the cut draw from n + 1 instead, so they work on empty input too.
    const size_t n = bytes.size();
    switch (below(8)) {
        case 0:
            if (n > 0) {
                // Flips a single bit, the smallest damage possible.
                bytes[below(n)] ^= static_cast<char>(1u << below(8));
            }
            break;
        case 1:
            if (n > 0) {
                static const char interesting[] = {0,   '\xff', '<', '>', '"',    '/',   '\\',
                                                   '9', '-',    '{', '[', '\x7f', '\x80'};
                bytes[below(n)] = chance(50) ? static_cast<char>(below(256))
                                             : interesting[below(sizeof interesting)];
            }
            break;
        case 2: {
            std::string insert;
            if (chance(50)) {
                insert = pick(kTokens);
            } else {
                for (size_t i = 0, len = 1 + below(16); i < len; ++i) {
                    insert += static_cast<char>(below(256));
                }
            }
            // Position n is allowed and appends.
            bytes.insert(below(n + 1), insert);
            break;
        }
        case 3:
            if (n > 0) {
                size_t at = below(n);
                // Erases 1 to 64 bytes, never more than remain after `at`.
                bytes.erase(at, 1 + below(std::min<size_t>(64, n - at)));
            }
            break;
        case 4:
            if (n > 0) {
                size_t from = below(n);
                // Copies up to 256 bytes and inserts them elsewhere, which repeats part of the
                // structure. The chunk is a separate string, so the insertion cannot disturb its
                // source.
                std::string chunk = bytes.substr(from, 1 + below(std::min<size_t>(256, n - from)));
                bytes.insert(below(n + 1), chunk);
            }
            break;
        case 5:
            // Cuts the tail, like a file whose writing was interrupted. The new length is 0 to n,
            // so this never grows the input.
            bytes.resize(below(n + 1));
            break;
        case 6:
            // Joins the head of this input to the tail of another. Either part may be empty, and
            // with an empty pool, as under libFuzzer, the case does nothing.
            if (!pool.empty()) {
                const std::string& other = pick(pool);
                bytes = bytes.substr(0, below(n + 1)) + other.substr(below(other.size() + 1));
            }
            break;
        default:
            if (n > 1) {
                size_t from = below(n), to = below(n);
                // Overwrites one stretch with another. The length is bounded by what remains after
                // both positions, so the size stays the same; with n = 10, from = 7 and to = 2 it
                // is at most 3. substr makes a copy, so the stretches may overlap.
                size_t len = 1 + below(std::min<size_t>(32, std::min(n - from, n - to)));
                bytes.replace(to, len, bytes.substr(from, len));
            }
            break;
    }
}

void Mutator::xmlMutation(std::string& text) {
    // Most kinds keep the document well formed, so that the game, not only the reader, sees
    // the damage; renamed tags, nesting and odd markup test the reader.
    static const int kinds[] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 7};
    // Repeats in the table act as weights: out of 16 entries, retyping, numbers and texts have
    // three each, while tag renames, nesting and odd markup have one each.
    switch (kinds[below(sizeof kinds / sizeof kinds[0])]) {
        case 0: {  // one tag renamed: may unbalance the document
            auto opens = findAll(text, "<");
            if (opens.empty()) {
                return;
            }
            size_t at = pick(opens) + 1;
            // Steps over the slash of a closing tag, so that its name is replaced and it remains a
            // closing tag.
            if (at < text.size() && text[at] == '/') {
                ++at;
            }
            size_t end = at;
            // The name includes a trailing slash, so "array/" is replaced as a whole. If neither a
            // letter nor a slash follows, as in "<?xml", nothing is removed and the new name is
            // simply inserted.
            while (end < text.size() &&
                   (std::isalpha(static_cast<unsigned char>(text[end])) || text[end] == '/')) {
                ++end;
            }
            text.replace(at, end - at, pick(kXmlTags));
            return;
        }
        case 1: {  // an element retyped whole: stays well formed, changes the value's type
            static const std::vector<std::string> types = {"integer", "string", "real"};
            const std::string from = pick(types);
            auto opens = findAll(text, "<" + from + ">");
            if (opens.empty()) {
                return;
            }
            size_t open = pick(opens);
            size_t close = text.find("</" + from + ">", open);
            if (close == std::string::npos) {
                return;
            }
            std::string to = pick(types);
            if (chance(30)) {
                // A value element turned into an empty container or a flag.
                static const std::vector<std::string> others = {"<array/>", "<dict/>", "<true/>",
                                                                "<false/>", "<array></array>"};
                // The closing tag is as long as the name plus three characters, "</" and ">", so
                // this removes the element from its opening bracket to its closing one, content
                // included.
                text.replace(open, close + from.size() + 3 - open, pick(others));
                return;
            }
            // The closing tag goes first: replacing the opening one first could change its length
            // and make `close` wrong. "<integer>5</integer>" becomes "<string>5</string>". Drawing
            // the same type again changes nothing.
            text.replace(close, from.size() + 3, "</" + to + ">");
            text.replace(open, from.size() + 2, "<" + to + ">");
            return;
        }
        case 2: {  // a number swapped for an extreme one
            // Only numbers in element text: those inside tags belong to the XML header.
            std::vector<size_t> digits;
            bool inTag = false;
            // Records where each run of digits starts. Runs are split at anything that is not a
            // digit, so "0.5" offers two places and "{10,20}" inside a string two more; damage can
            // thus hit a single part of a compound value.
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '<' || text[i] == '>') {
                    inTag = text[i] == '<';
                } else if (!inTag && std::isdigit(static_cast<unsigned char>(text[i])) &&
                           (i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1])))) {
                    digits.push_back(i);
                }
            }
            if (digits.empty()) {
                return;
            }
            size_t at = pick(digits);
            size_t end = at;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
                ++end;
            }
            // Takes the minus sign along, so that "-12" replaced by "-1" gives "-1" and not "--1".
            if (at > 0 && text[at - 1] == '-') {
                --at;
            }
            text.replace(at, end - at, pick(kNumbers));
            return;
        }
        case 3: {  // whole lines copied, dropped or swapped: elements come and go
            auto all = lines(text);
            if (all.empty()) {
                return;
            }
            auto [start, len] = pick(all);
            std::string line = text.substr(start, len);
            // A key's line goes together with its value's line, so that dictionaries stay
            // readable and only their content changes.
            if (line.find("<key>") != std::string::npos && start + len < text.size()) {
                // Extends the selection over the following line, up to and including its newline.
                // len must grow with it, since the erase and the swap below use it.
                size_t next = text.find('\n', start + len);
                next = next == std::string::npos ? text.size() : next + 1;
                line = text.substr(start, next - start);
                len = line.size();
            }
            switch (below(3)) {
                case 0: {
                    std::string copies;
                    // Usually up to 8 copies, now and then up to 200, to strain code that assumes
                    // short lists or unique keys.
                    for (size_t i = 0, k = 1 + below(chance(10) ? 200 : 8); i < k; ++i) {
                        copies += line;
                    }
                    text.insert(start, copies);
                    break;
                }
                case 1:
                    text.erase(start, len);
                    break;
                default: {
                    auto [otherStart, otherLen] = pick(all);
                    // Swaps only with a line further down that does not touch the selection,
                    // otherwise nothing happens. The later line is replaced first, so that start
                    // and len still fit the earlier one.
                    if (otherStart > start + len) {
                        std::string other = text.substr(otherStart, otherLen);
                        text.replace(otherStart, otherLen, line);
                        text.replace(start, len, other);
                    }
                    break;
                }
            }
            return;
        }
        case 4: {  // a text replaced by a hostile one
            auto opens = findAll(text, "<string>");
            if (opens.empty()) {
                return;
            }
            // 8 is the length of "<string>", so `from` is the first character of the text. Without
            // a closing tag after it the text has no known end and is left alone.
            size_t from = pick(opens) + 8;
            size_t to = text.find("</string>", from);
            if (to != std::string::npos) {
                text.replace(from, to - from,
                             chance(80) ? xmlEscaped(hostileText()) : hostileText());
            }
            return;
        }
        case 5: {  // a key renamed to another known one (or a stranger)
            auto opens = findAll(text, "<key>");
            if (opens.empty()) {
                return;
            }
            size_t from = pick(opens) + 5;
            size_t to = text.find("</key>", from);
            if (to != std::string::npos) {
                // The new name may already exist in the same dictionary, so this also produces
                // duplicate keys, along with missing ones.
                text.replace(from, to - from, pick(kXmlKeys));
            }
            return;
        }
        case 6: {  // deep nesting around one line
            auto all = lines(text);
            if (all.empty()) {
                return;
            }
            auto [start, len] = pick(all);
            size_t depth = 1 + below(chance(20) ? 60 : 8);
            std::string open, close;
            for (size_t i = 0; i < depth; ++i) {
                open += chance(50) ? "<array>" : "<dict><key>k</key>";
                // The closers are built in mirror order by putting each new one in front. The end
                // of `open` tells which container was just added. Depth 2 may give
                // "<array><dict><key>k</key>" before the line and "</dict></array>" after it; each
                // dict gets a key because its value must have one.
                close = (open.ends_with("</key>") ? "</dict>" : "</array>") + close;
            }
            // The closers go in first; inserting the openers at start would shift the end of the
            // line.
            text.insert(start + len, close);
            text.insert(start, open);
            return;
        }
        default: {  // markup the writer never produces
            static const std::vector<std::string> odd = {
                "&amp;",
                "&#0;",
                "&#x41;",
                "&bogus;",
                "<![CDATA[x]]>",
                "<!-- c -->",
                "<?pi x?>",
                "<!DOCTYPE x [<!ENTITY e \"eeeeeeeeee\">]>",
                "&e;"};
            // Any position will do, even the middle of a tag or before the header. "&e;" names the
            // entity that the DOCTYPE entry declares, so the two can work together only when
            // separate rounds insert both.
            text.insert(below(text.size() + 1), pick(odd));
            return;
        }
    }
}

void Mutator::jsonMutation(std::string& text) {
    switch (below(6)) {
        case 0: {  // a value swapped for one of another type
            auto starts = jsonValueStarts(text);
            if (starts.empty()) {
                return;
            }
            size_t at = pick(starts);
            size_t end = jsonValueEnd(text, at);
            // The odd numbers include spellings that JSON forbids, such as NaN and 007, so this
            // choice tests the parser, while the usual one tests the code behind it.
            text.replace(at, end - at, chance(80) ? pick(kJsonValues) : pick(kNumbers));
            return;
        }
        case 1: {  // a text swapped for a hostile picture address or name
            auto starts = jsonValueStarts(text);
            std::vector<size_t> strings;
            // Keeps only starts that stand on a quote. Since keys after a comma are among the
            // starts, a key may be swapped here too.
            for (size_t at : starts) {
                if (text[at] == '"') {
                    strings.push_back(at);
                }
            }
            if (strings.empty()) {
                return;
            }
            size_t at = pick(strings);
            size_t end = jsonValueEnd(text, at);
            // The second chance is drawn only when the first fails, so it splits what is left
            // between a bare name and arbitrary text. Most values keep the address prefix, so that
            // the name at its end gets as far as the code that derives a file from it.
            std::string value = chance(60)   ? "http://promo.test/img/" + hostileName()
                                : chance(50) ? hostileName()
                                             : hostileText();
            text.replace(at, end - at, jsonQuote(value));
            return;
        }
        case 2: {  // a key renamed
            // A quote directly followed by a colon normally closes a key.
            auto quotes = findAll(text, "\":");
            if (quotes.empty()) {
                return;
            }
            size_t close = pick(quotes);
            // Searches backwards for the opening quote, starting before the closing one. At
            // position 0 there is nothing before it, and close - 1 would wrap round; the search
            // then finds the closing quote itself, which open < close turns away.
            size_t open = text.rfind('"', close == 0 ? 0 : close - 1);
            if (open != std::string::npos && open < close) {
                // Both quotes are replaced, as jsonQuote() supplies its own: in {"yes":1} open is
                // 1, close is 5 and 5 characters go.
                text.replace(open, close - open + 1, jsonQuote(pick(kJsonKeys)));
            }
            return;
        }
        case 3: {  // a member or element copied: longer lists, repeated keys
            auto all = lines(text);
            if (all.empty()) {
                return;
            }
            // Works best on JSON with one member per line. If the whole text is a single line, all
            // of it is repeated.
            auto [start, len] = pick(all);
            std::string line = text.substr(start, len);
            std::string copies;
            for (size_t i = 0, k = 1 + below(chance(10) ? 300 : 6); i < k; ++i) {
                copies += line;
            }
            text.insert(start, copies);
            return;
        }
        case 4: {  // deep nesting
            auto starts = jsonValueStarts(text);
            if (starts.empty()) {
                return;
            }
            size_t at = pick(starts);
            size_t end = jsonValueEnd(text, at);
            size_t depth = 1 + below(chance(30) ? 300 : 20);
            // Closers first, so that `at` stays valid. The value 5 at depth 3 becomes [[[5]]],
            // still valid JSON, which aims at recursion in the parser and in the code that walks
            // the result.
            text.insert(end, std::string(depth, ']'));
            text.insert(at, std::string(depth, '['));
            return;
        }
        default: {  // a whole advert list replaced by many adverts with one hostile picture
            // There is no closing quote in the search text, so it matches "qumoad" as well as
            // "qumoad2", whichever comes first.
            auto list = text.find("\"qumoad");
            if (list == std::string::npos) {
                return;
            }
            size_t colon = text.find(':', list);
            if (colon == std::string::npos) {
                return;
            }
            size_t at = text.find_first_not_of(" \t\r\n", colon + 1);
            if (at == std::string::npos) {
                return;
            }
            size_t end = jsonValueEnd(text, at);
            std::string ads = "[";
            for (size_t i = 0, k = 1 + below(12); i < k; ++i) {
                ads += i ? "," : "";
                // "com.sorvel.sample.second" is the package that the case's host reports as
                // installed, so a list can mix adverts for installed and absent apps. The others
                // are numbered, com.x.0, com.x.1 and so on, to keep them distinct.
                ads += "{\"iosurlschemes\":" + jsonQuote(chance(30) ? "com.sorvel.sample.second"
                                                                    : "com.x." + std::to_string(i));
                ads +=
                    ",\"imageurl1\":" + jsonQuote("http://promo.test/img/" + hostileName()) + "}";
            }
            text.replace(at, end - at, ads + "]");
            return;
        }
    }
}

// The pool offers other inputs to splice with and is used only by the byte edits of the XML
// grammar. The result is never longer than maxBytes; the libFuzzer entry point relies on that when
// it copies the result back into a buffer of limited size.
std::string Mutator::mutate(const std::string& input, const std::vector<std::string>& pool,
                            size_t maxBytes) {
    std::string out = input;
    const size_t rounds = 1 + below(chance(20) ? 8 : 3);
    // Each round works on the result of the last, so damage piles up and later rounds may meet
    // text that is no longer well formed.
    for (size_t r = 0; r < rounds; ++r) {
        if (grammar_ == Grammar::JsonWithPicture) {
            // The JSON text ends at the first zero byte; the picture served follows it.
            size_t zero = out.find('\0');
            // The split is redone every round. If a byte edit has put a zero into the JSON, the
            // next round sees everything behind that zero as the picture. Without any zero the
            // whole input is JSON.
            std::string json = out.substr(0, zero);
            std::string picture = zero == std::string::npos ? "" : out.substr(zero + 1);
            if (!picture.empty() && chance(30)) {
                // The empty pool keeps splicing out of both halves, since a whole input would
                // bring its own separator along.
                byteMutation(picture, {});
            } else if (chance(65)) {
                jsonMutation(json);
            } else {
                byteMutation(json, {});
            }
            // The separator is written even when there is no picture, so the result always has
            // both parts. It is built by count because the literal "\0" would convert to an empty
            // string.
            out = json + std::string(1, '\0') + picture;
        } else if (chance(75)) {
            xmlMutation(out);
        } else {
            byteMutation(out, pool);
        }
    }
    // Only the final result is cut, so rounds in between may grow past the limit. The cut takes
    // the end: for JSON the picture suffers first, for XML the closing tags.
    if (out.size() > maxBytes) {
        out.resize(maxBytes);
    }
    return out;
}

}  // namespace fuzz
