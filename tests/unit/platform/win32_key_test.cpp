// The Windows backend's Key: F6, the starting hotkey, is the key the listener reports for F6,
// and a key with neither character nor name reads as its code.

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/win32/win32_key_decoder.h"

namespace platform::win32 {
namespace {

class NoText final : public KeyTranslator {
public:
    std::u16string to_unicode(const HookEvent&, const KeyboardState::Bytes&) override { return {}; }
    std::u16string key_name_text(const HookEvent&) override { return {}; }
    bool was_down(const HookEvent&, std::uint32_t) override { return false; }
};

TEST(Key, F6IsTheKeyTheListenerReportsForF6) {
    NoText translator;
    KeyDecoder decoder(translator);
    const std::optional<Key> f6 = decoder.feed({VK_F6, 0, 0});
    ASSERT_TRUE(f6);
    EXPECT_EQ(*f6, f6_key());
    EXPECT_EQ(f6_key().code, static_cast<std::uint32_t>(VK_F6));
}

TEST(Key, TextIsTheDecimalCodeInAngleBrackets) {
    Key key;
    key.code = 191;
    EXPECT_EQ(key.text(), "<191>");
    EXPECT_EQ(packet_key(U'\a').text(), "<2023>");
}

}  // namespace
}  // namespace platform::win32
