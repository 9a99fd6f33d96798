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

// Nesting hidden from a plain scan of the tags: closings inside comments, CDATA sections,
// processing instructions, declarations and quoted attribute values, which the XML reader
// skips, and a quoted "/>" that is not the end of its tag. The last is left unclosed and deep
// enough for the XML reader's own recursive clean-up of what it had read to run out of stack.
TEST(Plist, NestingHiddenFromATagScanIsRefused) {
    struct Trick {
        const char* name;
        const char* open;  // repeated, then as many "</array>" when closed
        int depth;
        bool closed;
    };
    const Trick tricks[] = {
        {"comment", "<array><!--</array>-->", 60000, true},
        {"CDATA", "<array><string><![CDATA[</array>]]></string>", 60000, true},
        {"processing instruction", "<array><?x </array>?>", 60000, true},
        {"declaration", "<array><!DOCTYPE x [</array>]>", 60000, true},
        {"quoted closing", "<array a=\"</array>\">", 60000, true},
        {"quoted self-closing", "<array a=\"/>\">", 250000, false},
    };
    for (const Trick& trick : tricks) {
        SCOPED_TRACE(trick.name);
        std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
        for (int i = 0; i < trick.depth; ++i)
            xml += trick.open;
        for (int i = 0; trick.closed && i < trick.depth; ++i)
            xml += "</array>";
        ASSERT_LE(xml.size(), Plist::kMaxFileBytes);
        xml += "</plist>";
        LogCapture log;
        EXPECT_FALSE(Plist::parse(xml, "hidden").has_value());
        EXPECT_EQ(log.count("nested deeper"), 1);
    }
}

// The limit holds exactly, whether or not the tags show the nesting; comments and CDATA in
// a file within it are read as the XML reader reads them.
TEST(Plist, NestingAtTheLimitIsReadAndOneLevelMoreRefused) {
    const std::pair<const char*, const char*> styles[] = {
        {"plain", "<array>"},
        {"behind comments", "<array><!--</array>--><string><![CDATA[</array>]]></string>"},
        {"dictionaries", "<dict><key>k</key>"},
    };
    for (const auto& [name, open] : styles) {
        SCOPED_TRACE(name);
        const bool dict = std::string_view(open).starts_with("<dict");
        auto nested = [&](int depth) {
            std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
            for (int i = 0; i < depth; ++i)
                xml += open;
            xml += "<true/>";
            for (int i = 0; i < depth; ++i)
                xml += dict ? "</dict>" : "</array>";
            return xml + "</plist>";
        };
        LogCapture log;
        auto read = Plist::parse(nested(Plist::kMaxDepth), "at the limit");
        ASSERT_TRUE(read.has_value());
        const Value* inner = &*read;
        for (int i = 1; i < Plist::kMaxDepth; ++i)
            inner = dict ? inner->find("k") : &inner->asArray().back();
        EXPECT_EQ(dict ? *inner->find("k") : inner->asArray().back(), Value(true));
        if (!dict && std::string_view(open).find("CDATA") != std::string_view::npos) {
            EXPECT_EQ(read->asArray().front(), Value("</array>"));
        }
        EXPECT_EQ(log.count("nested deeper"), 0);

        EXPECT_FALSE(Plist::parse(nested(Plist::kMaxDepth + 1), "deep").has_value());
        EXPECT_EQ(log.count("nested deeper"), 1);
    }
}

TEST(Plist, ReadsArrayRoots) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><dict><key>name</key><string>A</string></dict><dict/></array></plist>)";
    auto value = Plist::parse(xml, "catalog");
    ASSERT_TRUE(value.has_value());
    ASSERT_EQ(value->asArray().size(), 2u);
    EXPECT_EQ(value->asArray()[0].find("name")->asString(), "A");
}
