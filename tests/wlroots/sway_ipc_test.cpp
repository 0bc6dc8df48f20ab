// Sway's IPC framing and the few JSON fields the hotkey reads, fed as a socket may deliver them.

#include "platform/wlroots/sway_ipc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace platform::wlroots {
namespace {

// Exercises the Sway IPC helpers on strings in memory, with no compositor running. ipc_message
// puts a header before a payload, and IpcReader collects bytes through feed and hands back whole
// messages through next. json_string and command_succeeded then read such payloads, while the key
// name check and the bind and unbind builders cover the text sent the other way.
TEST(IpcReader, CutsMessagesOutOfAStreamHoweverItIsSplit) {
    const std::string stream = ipc_message(kIpcRunCommand, R"([{"success":true}])") +
                               ipc_message(kIpcEventBinding, "") +
                               ipc_message(kIpcSubscribe, R"({"success": true})");
    // A header is 14 bytes: 6 of magic, 4 of length, 4 of type. Pieces of 5 split the magic and
    // pieces of 13 end one byte short of the header. The first message is 14 + 18 = 32 bytes, so
    // the third piece of 13 completes it and already brings 7 bytes of the next.
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{13}, stream.size()}) {
        IpcReader reader;
        std::vector<IpcMessage> messages;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            reader.feed(std::string_view(stream).substr(at, piece));
            // One feed can complete several messages, as the whole stream does with three, so next
            // is called until it has none left.
            while (auto message = reader.next())
                messages.push_back(*message);
        }
        ASSERT_EQ(messages.size(), 3U) << "pieces of " << piece;
        EXPECT_EQ(messages[0].type, kIpcRunCommand);
        EXPECT_EQ(messages[0].payload, R"([{"success":true}])");
        EXPECT_EQ(messages[1].type, kIpcEventBinding);
        // A message with no payload is complete once its header is in, and must be delivered
        // without waiting for more bytes.
        EXPECT_EQ(messages[1].payload, "");
        EXPECT_EQ(messages[2].type, kIpcSubscribe);
        EXPECT_FALSE(reader.broken());
    }
}

TEST(IpcReader, AStreamOutOfStepIsBrokenForGood) {
    IpcReader wrong_magic;
    // The eight zero bytes fill the length and type fields, so the header is complete and only its
    // magic is wrong.
    wrong_magic.feed("i3-ipX" + std::string(8, '\0'));
    EXPECT_FALSE(wrong_magic.next());
    EXPECT_TRUE(wrong_magic.broken());
    wrong_magic.feed(ipc_message(kIpcRunCommand, "[]"));
    EXPECT_FALSE(wrong_magic.next()) << "nothing after it can be trusted";

    // A length past any reply: refused rather than waited for (or allocated).
    std::string huge = ipc_message(kIpcRunCommand, "");
    // One past the limit, with no payload following, so the refusal has to come from the header
    // alone.
    const std::uint32_t length = IpcReader::kMaxPayload + 1;
    // The length sits right after the six magic bytes, in the machine's own byte order.
    std::memcpy(huge.data() + 6, &length, 4);
    IpcReader too_long;
    too_long.feed(huge);
    EXPECT_FALSE(too_long.next());
    EXPECT_TRUE(too_long.broken());
}

TEST(JsonString, ReadsTheMemberNotAValueThatReadsTheSame) {
    const std::string event =
        R"({"change": "run", "binding": {"command": "nop velmora-clicks-hotkey", )"
        R"("event_state_mask": [], "symbol": "F6"}})";
    // The member is found inside the nested binding object without naming that object.
    EXPECT_EQ(json_string(event, "command"), "nop velmora-clicks-hotkey");
    EXPECT_EQ(json_string(event, "change"), "run");
    // Here change appears first as the value of name, and only the later one is a member.
    EXPECT_EQ(json_string(R"({"name": "change", "change": "reload"})", "change"), "reload");
    EXPECT_EQ(json_string(R"({"command": "nop a\"b\\c"})", "command"), R"(nop a"b\c)");
    EXPECT_FALSE(json_string(R"({"command": 5})", "command"));
    EXPECT_FALSE(json_string(R"({"command": "unterminated)", "command"));
    // The input ends right after a backslash, in the middle of an escape.
    EXPECT_FALSE(json_string(R"({"command": "x\)", "command"));
    EXPECT_FALSE(json_string("", "command"));
}

TEST(CommandSucceeded, EveryCommandOfTheReplyMustHaveSucceeded) {
    EXPECT_TRUE(command_succeeded(R"([ { "success": true } ])"));
    EXPECT_TRUE(command_succeeded(R"([{"success":true},{"success":true}])"));
    EXPECT_FALSE(command_succeeded(R"([{"success":true},{"success":false,"error":"x"}])"));
    EXPECT_FALSE(command_succeeded(
        R"([ { "success": false, "parse_error": true, "error": "Invalid bindsym command" } ])"));
    // An empty reply reports no success, so it does not count as one.
    EXPECT_FALSE(command_succeeded("[]"));
    EXPECT_FALSE(command_succeeded(R"(["success"])"));
}

TEST(KeyNames, OnlyPlainNamesReachACommand) {
    for (const char* name : {"F6", "q", "Cyrillic_zhe", "0x1000436", "KP_Enter"})
        EXPECT_TRUE(valid_key_name(name)) << name;
    // Each of these would change what the command does: a second command after ';' or ',',
    // a modifier combination with '+', another argument after a space.
    for (const char* name : {"", "F6; exit", "F6,exec x", "Ctrl+q", "q nop", "\"q\"", "q\n", "ж"})
        EXPECT_FALSE(valid_key_name(name)) << name;
    EXPECT_FALSE(valid_key_name(std::string(65, 'a')));
    // The text from nop onward is what the binding event above carries as its command, which lets
    // the hotkey be recognised.
    EXPECT_EQ(bind_command("F6", "velmora-clicks-hotkey"),
              "bindsym --no-repeat --inhibited F6 nop velmora-clicks-hotkey");
    EXPECT_EQ(unbind_command("q"), "unbindsym --no-repeat --inhibited q");
}

}  // namespace
}  // namespace platform::wlroots
