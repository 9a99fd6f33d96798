#include "engine/base/Plist.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

using engine::Plist;
using engine::Value;
using engine::ValueArray;
using engine::ValueMap;
using testing_support::LogCapture;
using testing_support::TempDir;

TEST(Plist, RoundTripKeepsEveryKindAndNegativeIntegers) {
    TempDir dir;
    ValueMap written{
        {"negative", Value(-1)},
        {"big", Value(int64_t{2147483647})},
        {"flag", Value(true)},
        {"off", Value(false)},
        {"text", Value("猫　　\n<&>")},
        {"list", Value(ValueArray{Value(0), Value(-5), Value(true)})},
        {"empty", Value(ValueArray{})},
        {"nested", Value(ValueMap{{"x", Value(1.5)}})},
    };
    ASSERT_TRUE(Plist::writeDictionary(dir.file("a.plist"), written));
    ValueMap read = Plist::readDictionary(dir.file("a.plist"));
    EXPECT_EQ(read, written);
    EXPECT_EQ(read["negative"].asInt(), -1);
    // The file says -1 in plain text, as other readers expect.
    EXPECT_NE(testing_support::readWholeFile(dir.file("a.plist")).find("<integer>-1</integer>"),
              std::string::npos);
}

TEST(Plist, AbsentOrBadFilesReadAsEmpty) {
    TempDir dir;
    LogCapture log;
    EXPECT_TRUE(Plist::readDictionary(dir.file("none.plist")).empty());
    EXPECT_EQ(Plist::load(dir.file("none.plist")).status, Plist::Status::Missing);

    const std::pair<const char*, std::string> bad[] = {
        {"garbage", "not a plist at all"},
        {"truncated", "<?xml version=\"1.0\"?><plist><dict><key>a</key><integer>1"},
        {"empty", ""},
    };
    for (const auto& [name, content] : bad) {
        SCOPED_TRACE(name);
        testing_support::writeWholeFile(dir.file(name), content);
        EXPECT_TRUE(Plist::readDictionary(dir.file(name)).empty());
        EXPECT_EQ(Plist::load(dir.file(name)).status, Plist::Status::Unreadable);
    }
    // A well-formed array read as a dictionary is empty too, and the other way round.
    ASSERT_TRUE(Plist::writeDictionary(dir.file("d.plist"), {{"a", Value(1)}}));
    EXPECT_TRUE(Plist::readArray(dir.file("d.plist")).empty());
}

TEST(Plist, HostileFilesAreRefusedBeforeParsing) {
    TempDir dir;
    LogCapture log;
    std::string deep = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < 100000; ++i)
        deep += "<array>";
    for (int i = 0; i < 100000; ++i)
        deep += "</array>";
    deep += "</plist>";
    EXPECT_FALSE(Plist::parse(deep, "deep").has_value());
    EXPECT_TRUE(log.contains("nested deeper"));

    std::string huge(Plist::kMaxFileBytes + 1, ' ');
    testing_support::writeWholeFile(dir.file("huge.plist"), huge);
    EXPECT_EQ(Plist::load(dir.file("huge.plist")).status, Plist::Status::Unreadable);

    // Nesting within the limit is fine.
    std::string ok = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < Plist::kMaxDepth; ++i)
        ok += "<array>";
    for (int i = 0; i < Plist::kMaxDepth; ++i)
        ok += "</array>";
    ok += "</plist>";
    EXPECT_TRUE(Plist::parse(ok, "ok").has_value());
}

TEST(Plist, ReadsArrayRoots) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><dict><key>name</key><string>A</string></dict><dict/></array></plist>)";
    auto value = Plist::parse(xml, "catalog");
    ASSERT_TRUE(value.has_value());
    ASSERT_EQ(value->asArray().size(), 2u);
    EXPECT_EQ(value->asArray()[0].find("name")->asString(), "A");
}
