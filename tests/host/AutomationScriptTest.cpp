/*
 * Checks the parser that turns a text script into a list of commands, each holding an action and
 * the number of the line it was written on. The first tests parse strings and compare commands and
 * line numbers for single lines, for comments and blank lines, for malformed lines and for nested
 * repeat blocks. The last one goes through a real file in a temporary folder. A parse ends either
 * with the commands or with one error that carries a line and a message, so each test looks at
 * ok() before it relies on either.
 */
#include "host/services/AutomationScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

using S = AutomationScript;

TEST(AutomationScript, ReadsEveryCommand) {
    // One script line and the single action it must give. A new row needs no further code, but its
    // line must yield exactly one command.
    struct Case {
        std::string line;
        S::Action action;
    };
    // Named parts stand for child tags: slot N is tag N + 3, so slot 1 gives 4, slot 3 gives 6 and
    // slot 10 gives 13. The rows also fix the treatment of spacing: leading blanks, a trailing
    // comment and a carriage return are dropped, while a path keeps the spaces inside it and loses
    // those around it.
    const Case cases[] = {
        {"wait 1.5", S::Wait{1.5}},
        {"wait 0", S::Wait{0}},
        {"frames 12", S::Frames{12}},
        {"frames 0", S::Frames{0}},
        {"tap 384 512", S::Touch{S::TouchPhase::Tap, 384, 512}},
        {"tap 10.5 -3", S::Touch{S::TouchPhase::Tap, 10.5f, -3}},
        {"down 1 2", S::Touch{S::TouchPhase::Down, 1, 2}},
        {"move 3 4", S::Touch{S::TouchPhase::Move, 3, 4}},
        {"up 5 6", S::Touch{S::TouchPhase::Up, 5, 6}},
        {"tap-child 140", S::TapChild{140}},
        {"tap-child slot 1", S::TapChild{4}},
        {"tap-child slot 10", S::TapChild{13}},
        {"tap-child rare-visitor", S::TapChild{14}},
        {"tap-child window", S::TapChild{140}},
        {"tap-child home", S::TapChild{15}},
        {"tap-child items", S::TapChild{17}},
        {"tap-child gallery", S::TapChild{41}},
        {"expect child skip", S::ExpectChild{141, true}},
        {"expect no-child slot 3", S::ExpectChild{6, false}},
        {"key back", S::KeyBack{}},
        {"goto AreaSelect", S::Goto{"AreaSelect"}},
        {"goto Debut2", S::Goto{"Debut2"}},
        {"background", S::Background{}},
        {"foreground", S::Foreground{}},
        {"clock +301", S::ShiftClock{301}},
        {"clock -86400", S::ShiftClock{-86400}},
        {"share complete", S::SetShareAnswer{ShareAnswer::Complete}},
        {"share cancel", S::SetShareAnswer{ShareAnswer::Cancel}},
        {"screenshot shots/title.png", S::Screenshot{"shots/title.png"}},
        {"screenshot  my shots/a b.png  ", S::Screenshot{"my shots/a b.png"}},
        {"expect scene Title", S::ExpectScene{"Title"}},
        {"expect child 141", S::ExpectChild{141, true}},
        {"expect no-child 140", S::ExpectChild{140, false}},
        {"dump out/state.json", S::Dump{"out/state.json"}},
        {"quit", S::Quit{}},
        {"\t wait   2  # after the splash", S::Wait{2}},
        {"quit\r", S::Quit{}},
    };
    for (const Case& c : cases) {
        auto parsed = S::parse(c.line);
        // The text after << is evaluated only when the assertion fails, so error is read only when
        // there is one.
        ASSERT_TRUE(parsed.ok()) << c.line << ": " << parsed.error->describe();
        // Must stop the test here, since the next lines index the first command.
        ASSERT_EQ(parsed.commands.size(), 1u) << c.line;
        EXPECT_TRUE(parsed.commands[0].action == c.action) << c.line;
        EXPECT_EQ(parsed.commands[0].line, 1);
    }
}

TEST(AutomationScript, KeepsLineNumbersAcrossCommentsAndBlankLines) {
    auto parsed = S::parse(
        "# a new game\n"
        "\n"
        "wait 2\n"
        "   # indented comment\n"
        "expect scene Loading\r\n"
        "tap 384 512\n"
        "quit");
    ASSERT_TRUE(parsed.ok());
    const std::vector<S::Command> expected = {
        {3, S::Wait{2}},
        {5, S::ExpectScene{"Loading"}},
        {6, S::Touch{S::TouchPhase::Tap, 384, 512}},
        {7, S::Quit{}},
    };
    EXPECT_EQ(parsed.commands, expected);
}

TEST(AutomationScript, AMalformedLineIsAnErrorNamingItsLineAndTheProblem) {
    struct Case {
        std::string line;
        std::string problem;  // part of the message
    };
    // The rows pin the edges of each rule: names are case-sensitive, nan is no number although
    // common number readers take it, a whole number must fit its type, and a comment is cut before
    // arguments are counted, so "dump   # nothing" lacks its path. A repeat count of 100000 passes
    // while 0 and 100001 do not.
    const Case cases[] = {
        {"jump 3", "unknown command \"jump\""},
        {"Wait 1", "unknown command \"Wait\""},
        {"wait", "wait takes 1 argument"},
        {"wait 1 2", "wait takes 1 argument"},
        {"wait soon", "\"soon\" is not a number"},
        {"wait -1", "0 or more seconds"},
        {"wait nan", "is not a number"},
        {"frames -1", "0 or more frames"},
        {"frames 1.5", "\"1.5\" is not a whole number"},
        {"frames 99999999999", "is not a whole number"},
        {"tap 1", "tap takes 2 arguments"},
        {"tap 1 2 3", "tap takes 2 arguments"},
        {"tap x 2", "\"x\" is not a number"},
        {"move 1 2y", "\"2y\" is not a number"},
        {"tap-child", "tap-child takes 1 argument"},
        {"tap-child top", "\"top\" is not a whole number"},
        {"key home", "unknown key \"home\""},
        {"goto", "goto takes 1 argument"},
        {"goto Shop", "unknown scene \"Shop\""},
        {"goto title", "unknown scene \"title\""},
        {"background now", "background takes 0 arguments"},
        {"clock 5", "signed number of seconds"},
        {"clock +", "signed number of seconds"},
        {"clock +-5", "signed number of seconds"},
        {"clock +5s", "is not a whole number"},
        {"share later", "complete or cancel"},
        {"screenshot", "screenshot needs a path"},
        {"dump   # nothing", "dump needs a path"},
        {"expect", "expect needs"},
        {"expect scene", "expect scene takes 1 argument"},
        {"expect scene Menu", "unknown scene \"Menu\""},
        {"expect child", "expect child takes 1 argument"},
        {"expect no-child x", "\"x\" is not a whole number"},
        {"expect colour red", "unknown expectation \"colour\""},
        {"quit now", "quit takes 0 arguments"},
        {"tap-child slot 0", "slot needs 1 to 10"},
        {"tap-child slot 11", "slot needs 1 to 10"},
        {"tap-child slot", "\"slot\" is not a whole number (tag) nor a part"},
        {"tap-child cat", "\"cat\" is not a whole number (tag) nor a part"},
        {"expect child slot 2 3", "expect child takes 1 argument"},
        {"repeat", "repeat takes 1 argument"},
        {"repeat 0", "repeat needs 1 to"},
        {"repeat 100001", "repeat needs 1 to"},
        {"repeat many", "\"many\" is not a whole number"},
        {"end", "end without repeat"},
        {"repeat 2\nend now", "end takes 0 arguments"},
        {"repeat 100000\nrepeat 100000\nwait 1\nend\nend", "more than 1000000 commands"},
        {"repeat 2\nwait 1", "repeat without end"},
    };
    for (const Case& c : cases) {
        auto parsed = S::parse("wait 1\n# fine so far\n" + c.line + "\nquit\n");
        ASSERT_FALSE(parsed.ok()) << c.line;
        // A block's error names the line where the block stops making sense.
        int line = 3;
        if (c.problem == "end takes 0 arguments") {
            line = 4;
        } else if (c.problem.starts_with("more than")) {
            line = 7;
        }
        EXPECT_EQ(parsed.error->line, line) << c.line;
        EXPECT_NE(parsed.error->message.find(c.problem), std::string::npos)
            << c.line << " gave: " << parsed.error->message;
        // rfind with position 0 can match only at the start, so the description has to begin with
        // the line number.
        EXPECT_EQ(parsed.error->describe().rfind("line " + std::to_string(line) + ": ", 0), 0u);
        // One bad line discards the whole script, even the valid wait before it.
        EXPECT_TRUE(parsed.commands.empty());
    }
}

TEST(AutomationScript, RepeatUnrollsItsBlockKeepingTheLinesItWasWrittenOn) {
    auto parsed = S::parse(
        "repeat 2\n"
        "  tap 1 2\n"
        "  repeat 2   # nested\n"
        "    frames 3\n"
        "  end\n"
        "end\n"
        "quit");
    ASSERT_TRUE(parsed.ok()) << parsed.error->describe();
    const S::Command tap{2, S::Touch{S::TouchPhase::Tap, 1, 2}};
    const S::Command frames{4, S::Frames{3}};
    // Each outer pass gives one tap and two frames, so two passes make six commands, and quit is
    // the seventh. Repeated copies share the line number of their source line.
    const std::vector<S::Command> expected = {tap,    frames, frames,        tap,
                                              frames, frames, {7, S::Quit{}}};
    EXPECT_EQ(parsed.commands, expected);
}

TEST(AutomationScript, LoadsAFileAndReportsAMissingOne) {
    testing_support::TempDir folder;
    testing_support::writeWholeFile(folder.file("demo.txt"), "frames 3\nexpect scene Splash\n");
    auto parsed = S::load(folder.file("demo.txt"));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.commands.size(), 2u);

    auto missing = S::load(folder.file("absent.txt"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error->line, 0);
    EXPECT_NE(missing.error->describe().find("absent.txt"), std::string::npos);
}

}  // namespace
