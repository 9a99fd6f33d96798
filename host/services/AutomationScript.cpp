/*
 * Turns the text of an automation script into a flat list of commands, or into one error and no
 * commands. parse() goes line by line: it drops what follows a #, splits the rest into words and
 * hands them to parseLine(), which picks the action by the first word and checks the arguments
 * through small helpers. Those throw LineError; parse() catches it and adds the line number, so
 * the first bad line ends the parse. Blocks of `repeat` are unrolled by copying their commands, so
 * the finished list holds no loops. load() reads a file and passes its content on.
 */
#include "host/services/AutomationScript.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>

#include "engine/base/FileUtils.h"
#include "play/kit/Tags.h"

namespace {

using Script = AutomationScript;

// Matched exactly, case included. The size is written out, so it has to change with the list: with
// a name too few the last entry would be an empty one.
constexpr std::array<std::string_view, 13> kSceneNames = {
    "Splash",     "Loading",  "Title", "Opening", "AreaSelect", "Game",  "Setting",
    "Collection", "Calendar", "Debut", "Debut2",  "TimeLeap",   "Ending"};

// Thrown inside the parser only, caught per line.
struct LineError {
    // Carries no line number, because the helpers see only words; parse() knows the line and adds
    // it.
    std::string message;
};

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The line feed is left out because parse() has already split there. The carriage return is in, so
// a file with CRLF line ends reads the same.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The words are views into `text`, not copies, so they hold only as long as it does. Runs of
// blanks make no empty words, and a line of blanks gives an empty vector, which parse() uses to
// skip it.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> found;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) {
            ++i;
        }
        size_t start = i;
        while (i < text.size() && !isSpace(text[i])) {
            ++i;
        }
        if (i > start) {
            found.push_back(text.substr(start, i - start));
        }
    }
    return found;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Succeeds only when the whole text is one number: "12x", "+5", an empty text or a value too large
// for T give nothing.
template <typename T>
std::optional<T> parseNumber(std::string_view text) {
    T value{};
#ifdef __EMSCRIPTEN__
    // The browser build's C++ library has no from_chars for floating point: strtod, refusing
    // what from_chars would refuse (a sign of +, hexadecimal, words).
    if constexpr (std::is_floating_point_v<T>) {
        // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
        const std::string copy(text);
        if (copy.empty() || copy.find_first_not_of("0123456789.-eE") != std::string::npos) {
            return std::nullopt;
        }
        char* end = nullptr;
        value = static_cast<T>(std::strtod(copy.c_str(), &end));
        // strtod stops at the first character it cannot use: "1.2.3" passes the character test
        // above but leaves `end` short of the end.
        if (end != copy.c_str() + copy.size()) {
            return std::nullopt;
        }
    } else
#endif
    {
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
    }
    if constexpr (std::is_floating_point_v<T>) {
        // from_chars reads "inf" and "nan" as numbers, and strtod turns 1e999 into infinity. They
        // are refused here because a later range check such as `seconds < 0` would let a NaN
        // through.
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
    }
    return value;
}

double realArg(std::string_view text, const char* what) {
    auto value = parseNumber<double>(text);
    if (!value) {
        throw LineError{quoted(text) + " is not a number (" + what + ")"};
    }
    return *value;
}

int intArg(std::string_view text, const char* what) {
    auto value = parseNumber<int>(text);
    if (!value) {
        throw LineError{quoted(text) + " is not a whole number (" + what + ")"};
    }
    return *value;
}

// `w` includes the command word, hence the + 1. It has to run before w[1] or w[2] is read, since
// indexing a vector past its end is undefined.
void expectCount(const std::vector<std::string_view>& w, size_t arguments, const char* usage) {
    if (w.size() != arguments + 1) {
        throw LineError{std::string(w[0]) + " takes " + std::to_string(arguments) +
                        (arguments == 1 ? " argument" : " arguments") + " (" + usage + "), got " +
                        std::to_string(w.size() - 1)};
    }
}

std::string sceneArg(std::string_view name) {
    if (std::find(kSceneNames.begin(), kSceneNames.end(), name) == kSceneNames.end()) {
        std::string known;
        for (auto scene : kSceneNames) {
            known += known.empty() ? "" : ", ";
            known += scene;
        }
        throw LineError{"unknown scene " + quoted(name) + " (one of " + known + ")"};
    }
    return std::string(name);
}

// The main scene's parts a script may name instead of their tags.
struct Role {
    std::string_view name;
    int tag;
};
// Names are resolved while parsing, so a command stores only the tag. childArg() also lists them
// in its error, so a new entry shows up there by itself.
constexpr Role kRoles[] = {
    {"window", tags::kWindow},
    {"skip", tags::kSkip},
    {"burst", tags::kBurst},
    {"girl", tags::kChara},
    {"rare-visitor", tags::kRareVisitor},
    {"home", tags::kHomeMenu},
    {"settings", tags::kSettingsMenu},
    {"items", tags::kItemsMenu},
    {"recommend", tags::kRecommendMenu},
    {"promo", tags::kPromoMenu},
    {"review", tags::kReviewMenu},
    {"gallery", tags::kGalleryMenu},
    {"user", tags::kUser},
    {"fever-flash", tags::kFeverFlash},
};

// A child named by its tag, by its role, or as `slot N` (the Nth temptation's place, 1 to 10).
// `args` are the words after `command`.
int childArg(std::string_view command, std::span<const std::string_view> args) {
    // Tested before the one-word forms, as this is the only one with two words. Slot tags follow
    // one another: slot 1 is kFirstSlot, slot 3 is kFirstSlot + 2.
    if (args.size() == 2 && args[0] == "slot") {
        int slot = intArg(args[1], "slot");
        if (slot < 1 || slot > tags::kSlotCount) {
            throw LineError{"slot needs 1 to " + std::to_string(tags::kSlotCount) + ", got " +
                            std::string(args[1])};
        }
        return tags::kFirstSlot + slot - 1;
    }
    if (args.size() != 1) {
        throw LineError{std::string(command) + " takes 1 argument (tag), got " +
                        std::to_string(args.size())};
    }
    for (const Role& role : kRoles) {
        if (args[0] == role.name) {
            return role.tag;
        }
    }
    // A number is taken as it stands, negative ones included; it is not compared with the known
    // tags.
    if (auto tag = parseNumber<int>(args[0])) {
        return *tag;
    }
    std::string known;
    for (const Role& role : kRoles) {
        known += ", ";
        known += role.name;
    }
    throw LineError{quoted(args[0]) + " is not a whole number (tag) nor a part (slot N" + known +
                    ")"};
}

// Everything after the command word, for paths that may hold spaces.
std::string pathArg(std::string_view line, std::string_view command) {
    // The command is the first word of the trimmed line, so cutting off its length leaves the path
    // with its inner blanks, which words() would lose: "dump my files/a.txt" gives "my
    // files/a.txt". A path cannot hold a #, because parse() has already cut the line there.
    std::string_view rest = trimmed(trimmed(line).substr(command.size()));
    if (rest.empty()) {
        throw LineError{std::string(command) + " needs a path"};
    }
    return std::string(rest);
}

// Braced values are evaluated from left to right, so when both coordinates are bad the error names
// x.
Script::Touch touchArgs(const std::vector<std::string_view>& w, Script::TouchPhase phase) {
    expectCount(w, 2, "X Y");
    return {phase, static_cast<float>(realArg(w[1], "x")), static_cast<float>(realArg(w[2], "y"))};
}

// `w` must be the words of `line` and not empty. The line comes along for the path commands, which
// need its blanks. `repeat` and `end` do not arrive here, as parse() handles them itself.
Script::Action parseLine(std::string_view line, const std::vector<std::string_view>& w) {
    std::string_view command = w[0];
    if (command == "wait") {
        expectCount(w, 1, "seconds");
        double seconds = realArg(w[1], "seconds");
        // 0 is allowed, and NaN needs no test because parseNumber() has refused it.
        if (seconds < 0) {
            throw LineError{"wait needs 0 or more seconds, got " + std::string(w[1])};
        }
        return Script::Wait{seconds};
    }
    if (command == "frames") {
        expectCount(w, 1, "count");
        int count = intArg(w[1], "frame count");
        if (count < 0) {
            throw LineError{"frames needs 0 or more frames, got " + std::string(w[1])};
        }
        return Script::Frames{count};
    }
    if (command == "tap") {
        return touchArgs(w, Script::TouchPhase::Tap);
    }
    if (command == "down") {
        return touchArgs(w, Script::TouchPhase::Down);
    }
    if (command == "move") {
        return touchArgs(w, Script::TouchPhase::Move);
    }
    if (command == "up") {
        return touchArgs(w, Script::TouchPhase::Up);
    }
    if (command == "tap-child") {
        return Script::TapChild{childArg(command, std::span(w).subspan(1))};
    }
    if (command == "key") {
        expectCount(w, 1, "back");
        if (w[1] != "back") {
            throw LineError{"unknown key " + quoted(w[1]) + " (only back)"};
        }
        return Script::KeyBack{};
    }
    if (command == "goto") {
        expectCount(w, 1, "scene");
        return Script::Goto{sceneArg(w[1])};
    }
    if (command == "background") {
        expectCount(w, 0, "no arguments");
        return Script::Background{};
    }
    if (command == "foreground") {
        expectCount(w, 0, "no arguments");
        return Script::Foreground{};
    }
    if (command == "clock") {
        expectCount(w, 1, "+S or -S");
        std::string_view shift = w[1];
        // The sign is required and a digit must follow it, so "60" and "+-5" are refused. The
        // length is tested first so that shift[1] exists.
        if (shift.size() < 2 || (shift[0] != '+' && shift[0] != '-') ||
            !std::isdigit(static_cast<unsigned char>(shift[1]))) {
            throw LineError{"clock needs a signed number of seconds (+S or -S), got " +
                            quoted(shift)};
        }
        auto seconds = parseNumber<int32_t>(shift.substr(1));
        if (!seconds) {
            throw LineError{quoted(shift) + " is not a whole number of seconds"};
        }
        // The digits were read without the sign, so the value is 0 or more and negating it cannot
        // overflow: "-90" gives -90.
        return Script::ShiftClock{shift[0] == '-' ? -*seconds : *seconds};
    }
    if (command == "share") {
        expectCount(w, 1, "complete or cancel");
        if (w[1] == "complete") {
            return Script::SetShareAnswer{ShareAnswer::Complete};
        }
        if (w[1] == "cancel") {
            return Script::SetShareAnswer{ShareAnswer::Cancel};
        }
        throw LineError{"share takes complete or cancel, got " + quoted(w[1])};
    }
    if (command == "screenshot") {
        return Script::Screenshot{pathArg(line, command)};
    }
    if (command == "dump") {
        return Script::Dump{pathArg(line, command)};
    }
    if (command == "expect") {
        if (w.size() < 2) {
            throw LineError{"expect needs scene NAME, child TAG or no-child TAG"};
        }
        if (w[1] == "scene") {
            if (w.size() != 3) {
                throw LineError{"expect scene takes 1 argument (scene), got " +
                                std::to_string(w.size() - 2)};
            }
            return Script::ExpectScene{sceneArg(w[2])};
        }
        // Both forms make the same action; its second value is true for `child` and false for
        // `no-child`.
        if (w[1] == "child" || w[1] == "no-child") {
            const std::string name = "expect " + std::string(w[1]);
            return Script::ExpectChild{childArg(name, std::span(w).subspan(2)), w[1] == "child"};
        }
        throw LineError{"unknown expectation " + quoted(w[1]) + " (scene, child or no-child)"};
    }
    if (command == "quit") {
        expectCount(w, 0, "no arguments");
        return Script::Quit{};
    }
    throw LineError{"unknown command " + quoted(command)};
}

}  // namespace

std::string AutomationScript::Error::describe() const {
    return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

// The span points at a constant array, so it stays valid for the whole run.
std::span<const std::string_view> AutomationScript::sceneNames() {
    return kSceneNames;
}

AutomationScript::Parsed AutomationScript::parse(std::string_view text) {
    Parsed parsed;
    // Open `repeat` blocks: where their body starts in `commands`, how often it runs, its line.
    struct Block {
        // An index rather than an iterator, because `commands` grows while the block is open and
        // may move its storage.
        size_t first = 0;
        int times = 0;
        int line = 0;
    };
    std::vector<Block> blocks;
    // Clearing the commands first means a failed parse does not hand out half a script.
    auto fail = [&parsed](int line, std::string message) {
        parsed.commands.clear();
        parsed.error = Error{line, std::move(message)};
        return parsed;
    };
    int number = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so the number matches what an editor shows.
        ++number;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its line break; the text then becomes empty and the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        line = line.substr(0, line.find('#'));
        auto w = words(line);
        if (w.empty()) {
            continue;
        }
        try {
            if (w[0] == "repeat") {
                expectCount(w, 1, "times");
                int times = intArg(w[1], "times");
                if (times < 1 || times > kMaxRepeat) {
                    throw LineError{"repeat needs 1 to " + std::to_string(kMaxRepeat) +
                                    " times, got " + std::string(w[1])};
                }
                // `repeat` adds no command of its own; it only remembers where its body starts
                // until the matching `end`.
                blocks.push_back({parsed.commands.size(), times, number});
                continue;
            }
            if (w[0] == "end") {
                expectCount(w, 0, "no arguments");
                if (blocks.empty()) {
                    throw LineError{"end without repeat"};
                }
                // The innermost open block closes first. With `repeat 2` around `repeat 3` around
                // one tap, the inner `end` makes 3 taps and the outer one finds a body of 3 and
                // makes 6.
                Block block = blocks.back();
                blocks.pop_back();
                // The body keeps its own line numbers, so a failing expectation names the
                // line it was written on.
                size_t bodySize = parsed.commands.size() - block.first;
                // Tested before any copying, so a block that is too large is refused without being
                // built.
                if (bodySize * static_cast<size_t>(block.times) > kMaxCommands) {
                    throw LineError{"repeat makes more than " + std::to_string(kMaxCommands) +
                                    " commands"};
                }
                // Starts at 1 because the body already stands in the list once; `repeat 1` copies
                // nothing.
                for (int i = 1; i < block.times; ++i) {
                    for (size_t j = 0; j < bodySize; ++j) {
                        parsed.commands.push_back(parsed.commands[block.first + j]);
                    }
                }
                continue;
            }
            parsed.commands.push_back({number, parseLine(line, w)});
            if (parsed.commands.size() > kMaxCommands) {
                throw LineError{"more than " + std::to_string(kMaxCommands) + " commands"};
            }
        } catch (const LineError& error) {
            return fail(number, error.message);
        }
    }
    if (!blocks.empty()) {
        // Names the innermost block still open, by the line its `repeat` is on.
        return fail(blocks.back().line, "repeat without end");
    }
    return parsed;
}

AutomationScript::Parsed AutomationScript::load(const std::string& path) {
    auto content = engine::FileUtils::readFile(path, kMaxFileBytes);
    if (!content) {
        Parsed parsed;
        parsed.error = Error{0, "script " + path + " is missing, unreadable or too large"};
        return parsed;
    }
    return parse(*content);
}
