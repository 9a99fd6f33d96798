#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/overlay/DialogPresenter.h"

// A script for a scripted headless run: one command a line, '#' starts a comment, blank
// lines are skipped. This reads a script into commands; running them is the driver's job.
class AutomationScript {
  public:
    // Run frames for this much game time (seconds, 0 or more).
    struct Wait {
        double seconds = 0;
        bool operator==(const Wait&) const = default;
    };
    // Run this many frames (0 or more).
    struct Frames {
        int count = 0;
        bool operator==(const Frames&) const = default;
    };
    // A touch at a design point (origin bottom left). Tap is down and up one frame apart.
    enum class TouchPhase { Tap, Down, Move, Up };
    struct Touch {
        TouchPhase phase = TouchPhase::Tap;
        float x = 0;
        float y = 0;
        bool operator==(const Touch&) const = default;
    };
    // Tap the centre of the main layer's child with this tag.
    struct TapChild {
        int tag = 0;
        bool operator==(const TapChild&) const = default;
    };
    struct KeyBack {
        bool operator==(const KeyBack&) const = default;
    };
    // Replace the running scene with a new one of this class.
    struct Goto {
        std::string scene;
        bool operator==(const Goto&) const = default;
    };
    struct Background {
        bool operator==(const Background&) const = default;
    };
    struct Foreground {
        bool operator==(const Foreground&) const = default;
    };
    // Move the wall clock by this many seconds (negative: back) without running frames.
    struct ShiftClock {
        int32_t seconds = 0;
        bool operator==(const ShiftClock&) const = default;
    };
    // How the host answers the next share dialogs.
    struct SetShareAnswer {
        ShareAnswer answer = ShareAnswer::Complete;
        bool operator==(const SetShareAnswer&) const = default;
    };
    struct Screenshot {
        std::string path;
        bool operator==(const Screenshot&) const = default;
    };
    // The running scene's main layer is of this class.
    struct ExpectScene {
        std::string scene;
        bool operator==(const ExpectScene&) const = default;
    };
    // The main layer has (or, when `present` is false, has not) a child with this tag.
    struct ExpectChild {
        int tag = 0;
        bool present = true;
        bool operator==(const ExpectChild&) const = default;
    };
    struct Dump {
        std::string path;
        bool operator==(const Dump&) const = default;
    };
    struct Quit {
        bool operator==(const Quit&) const = default;
    };

    using Action =
        std::variant<Wait, Frames, Touch, TapChild, KeyBack, Goto, Background, Foreground,
                     ShiftClock, SetShareAnswer, Screenshot, ExpectScene, ExpectChild, Dump, Quit>;

    struct Command {
        int line = 0;  // 1-based line of the script
        Action action;
        bool operator==(const Command&) const = default;
    };

    struct Error {
        int line = 0;  // 1-based; 0 when the script file itself could not be read
        std::string message;
        // "line N: message"
        std::string describe() const;
    };

    // The commands of a script, or the first malformed line.
    struct Parsed {
        std::vector<Command> commands;
        std::optional<Error> error;
        bool ok() const { return !error.has_value(); }
    };

    static Parsed parse(std::string_view text);
    // Reads and parses a script file (at most kMaxFileBytes).
    static Parsed load(const std::string& path);
    static constexpr size_t kMaxFileBytes = 1024 * 1024;
    // `repeat N` ... `end` runs its lines N times (1 to kMaxRepeat, blocks may nest); a
    // script, repeats unrolled, holds at most kMaxCommands commands.
    static constexpr int kMaxRepeat = 100000;
    static constexpr size_t kMaxCommands = 1000000;

    // The scene class names `goto` and `expect scene` accept.
    static std::span<const std::string_view> sceneNames();
};
