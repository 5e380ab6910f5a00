// The installed templates beside the executable.

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the template in the source tree against a table of elements, attributes and defaults.
// Values are compared as exact text, so "False" and "false" would differ, and a changed default
// must be changed here too.
TEST(Assets, SettingsTemplateHoldsEveryValueWithItsDefault)
{
    pugi::xml_document doc;
    const std::string path = std::string(VELLUMO_SOURCE_DIR) + "/assets/settings.xml";
    ASSERT_TRUE(doc.load_file(path.c_str())) << path;
    struct Row {
        const char* element;
        const char* attribute;
        const char* value;
    };
    const Row rows[] = {
        {"VIEW", "quality", "High"},     {"VIEW", "scaleMode", "2"},    {"VIEW", "skin", "default"},
        {"VIEW", "menus", "default"},    {"VIEW", "topMost", "False"},  {"VIEW", "menuBar", "True"},
        {"VIEW", "repeat", "False"},     {"SOUND", "volume", "100"},    {"SOUND", "pan", "0"},
        {"SOUND", "mute", "False"},      {"GADGETS", "noAnimation", "False"},
        {"SYSTEM", "cacheMode", "0"},    {"SYSTEM", "startUp", "0"},    {"SYSTEM", "timeMode", "0"},
        {"SYSTEM", "sfx", "True"},       {"SYSTEM", "hqShots", "True"}, {"SYSTEM", "associate", "False"},
        {"FILES", "lastPage", "0"},
    };
    const pugi::xml_node settings = doc.child("SETTINGS");
    ASSERT_TRUE(settings);
    for (const Row& r : rows) {
        const pugi::xml_attribute a = settings.child(r.element).attribute(r.attribute);
        // A missing attribute ends the test here and is named in the message, while a wrong value
        // below is only recorded, so that one run lists every mismatch.
        ASSERT_TRUE(a) << r.element << "/@" << r.attribute;
        EXPECT_STREQ(a.value(), r.value) << r.element << "/@" << r.attribute;
    }
    // The browser's folder must exist as an attribute for the program to write it back.
    EXPECT_TRUE(settings.child("FILES").attribute("search"));
    int recent = 0;
    // next_sibling with a name steps over other elements, so only RECENT entries count. An entry
    // without text reads as "" and passes.
    for (pugi::xml_node n = settings.child("FILES").child("RECENT"); n; n = n.next_sibling("RECENT")) {
        ++recent;
        EXPECT_STREQ(n.child_value(), "");
    }
    EXPECT_EQ(recent, 6);
}

} // namespace
