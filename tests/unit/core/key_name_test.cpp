#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "clicking/key_name.h"
#include "platform/fake/fake_input.h"

namespace {

using platform::fake::char_key;
using platform::fake::named_key;

TEST(KeyDisplayName, CharacterThenNameThenTextualForm) {
    struct Case {
        platform::Key key;
        std::string expected;
    };
    platform::Key both = char_key(U'a');
    both.name = "x";
    const std::vector<Case> cases = {
        {char_key(U'q'), "Q"},
        {char_key(U'Q'), "Q"},
        {char_key(U'1'), "1"},
        {char_key(U' '), " "},
        {char_key(U'\u00e9'), "\u00c9"},          // é
        {char_key(U'\u00df'), "SS"},              // ß: full mapping, two letters
        {char_key(U'\ufb01'), "FI"},              // the fi ligature
        {char_key(U'\u03c9'), "\u03a9"},          // omega
        {char_key(U'\U00010428'), "\U00010400"},  // Deseret, outside the BMP
        {named_key(0xffc3, "f6"), "F6"},
        {named_key(0xff1b, "escape"), "ESCAPE"},
        {both, "A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clicking::key_display_name(c.key), c.expected) << c.expected;
    }
}

TEST(KeyDisplayName, BareKeyUsesItsTextualFormUpperCased) {
    platform::Key bare;
    bare.code = 191;
    const std::string text = bare.text();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(clicking::key_display_name(bare),
              QString::fromStdString(text).toUpper().toStdString());
}

TEST(KeyDisplayName, CharacterThatIsNoCodePointStillGivesAName) {
    for (const char32_t bad : {char32_t{0xD800}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
        EXPECT_FALSE(clicking::key_display_name(char_key(bad)).empty());
    }
}

}  // namespace
