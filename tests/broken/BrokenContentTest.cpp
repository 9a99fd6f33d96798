// Every screen of the game with a kind of asset taken out of the pack: nothing crashes, the
// element without its file is left out, the screen still leads where it can, and each missing
// file is reported in a line or two, not once a frame.
#include <map>

#include "tests/broken/BrokenWorld.h"
#include "tests/gl/HiddenWindow.h"

using broken_test::BrokenCase;
using broken_test::BrokenRun;
using broken_test::PackEntry;
using broken_test::Visit;

namespace {

bool ofKind(const PackEntry& e, std::initializer_list<const char*> kinds) {
    for (const char* kind : kinds) {
        if (e.kind == kind) {
            return true;
        }
    }
    return false;
}

struct Row {
    BrokenCase broken;
    // Where a visit leads instead when the way on is made of a missing file.
    std::map<std::string, std::string> leadsElsewhere;
};

const std::vector<Row>& rows() {
    static const std::vector<Row> all = {
        {{"WholePack", [](const PackEntry&) { return false; }}, {}},
        // Buttons whose picture is missing show plain plates and lead on as with the pack.
        {{"Pictures", [](const PackEntry& e) { return ofKind(e, {"picture"}); }},
         {
             {"Game item", " | exp 0 coupons 1 bar 0"},    // no temptation shows
             {"Game review", " | exp 0 coupons 2 bar 0"},  // no review offer to open its window
         }},
        // OK, Go, Use and the close crosses are atlas frames: plain plates stand in for them,
        // of their sizes when the frame list is there.
        {{"Atlas", [](const PackEntry& e) { return ofKind(e, {"atlas"}); }},
         {
             {"Game visitor", " | shared 0"},  // the cat is an atlas frame
         }},
        {{"AtlasTexture", [](const PackEntry& e) { return e.path == "base0.pvr.ccz"; }},
         {
             {"Game visitor", " | shared 0"},
         }},
        // The bar alone: its frame, cover and count stay, once each, whatever is tapped.
        {{"Bar", [](const PackEntry& e) { return e.path == "common/main_bar_0.png"; }}, {}},
        {{"Scripts", [](const PackEntry& e) { return ofKind(e, {"script"}); }}, {}},
        {{"Catalogs", [](const PackEntry& e) { return ofKind(e, {"catalog"}); }},
         {
             // Without an area catalog there are no areas, and DataManager::ending() holds
             // for an empty list: the title and a full bar lead to the ending.
             {"Title", "Ending,Ending"},
             {"AreaSelect", " | area 1 state 0"},  // no rows to choose
             {"Game debut", "Ending | area 0 state 0"},
         }},
        {{"Sounds",
          [](const PackEntry& e) {
              return ofKind(e, {"music", "effect", "voice"});
          }},
         {}},
        {{"Font", [](const PackEntry& e) { return ofKind(e, {"font"}); }}, {}},
        // The tap burst's file is looked up on every tap (engine/particles remembers nothing).
        {{"Particles",
          [](const PackEntry& e) { return ofKind(e, {"particles"}); },
          {"main/particle_texture_esa.plist"}},
         {}},
    };
    return all;
}

class BrokenContentTest : public ::testing::TestWithParam<size_t> {
  protected:
    void SetUp() override {
        window_ = testing_support::openHiddenWindow("broken content", 768, 1024);
        ASSERT_TRUE(window_) << "no OpenGL context (SDL_VIDEODRIVER=offscreen with Mesa)";
        renderer_ = engine::Renderer::create(*window_);
        ASSERT_TRUE(renderer_);
    }
    void TearDown() override {
        renderer_.reset();
        window_.reset();
    }

    std::unique_ptr<engine::Window> window_;
    std::unique_ptr<engine::Renderer> renderer_;
};

TEST_P(BrokenContentTest, EveryScreenCopes) {
    const Row& row = rows()[GetParam()];
    BrokenRun run(row.broken, *window_, *renderer_);
    for (const Visit& visit : broken_test::visits()) {
        auto other = row.leadsElsewhere.find(visit.name);
        run.check(visit, other == row.leadsElsewhere.end() ? visit.outcome : other->second);
    }
}

INSTANTIATE_TEST_SUITE_P(Packs, BrokenContentTest, ::testing::Range<size_t>(0, rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             return rows()[param.param].broken.name;
                         });

}  // namespace
