#include <gtest/gtest.h>

#include "core/clipboard/ClipboardGuard.hpp"
#include "core/clipboard/ClipboardTransferError.hpp"
#include "core/l10n/AidraLocalization.hpp"
#include "support/FakeClipboard.hpp"

namespace aidra {
namespace {

using testing::FakeClipboard;
using testing::MinimalClipboard;

// The user's clipboard: an image and a text, as two items with several types.
ClipboardSnapshot imageAndText() {
    ClipboardItem image, text;
    image.set({"image/png", Bytes{0x89, 'P', 'N', 'G', 0, 1, 2}, {}});
    image.set({"image/tiff", Bytes{'I', 'I', 42, 0}, {}});
    text.set({std::string(ClipboardAccess::plainTextType), bytesOf("légende"), {}});
    text.set({"text/html", bytesOf("<b>légende</b>"), {}});
    return ClipboardSnapshot{{image, text}};
}

struct GuardFixture : ::testing::Test {
    std::shared_ptr<FakeClipboard> board = std::make_shared<FakeClipboard>();
    ClipboardGuard guard{board};
};

TEST_F(GuardFixture, TheUsersClipboardComesBackAfterTwoWrites) {
    board->userCopies(imageAndText());
    EXPECT_TRUE(guard.write("a"));
    EXPECT_EQ(board->readText(), "a");
    EXPECT_TRUE(guard.write("b"));
    EXPECT_EQ(board->snapshots, 1) << "the second write keeps the first copy";
    EXPECT_TRUE(guard.restore());
    EXPECT_EQ(board->content, imageAndText());
    EXPECT_FALSE(guard.restore()) << "nothing is saved any more";
}

TEST_F(GuardFixture, WhatTheUserCopiesMeanwhileWins) {
    board->userCopiesText("original");
    ASSERT_TRUE(guard.write("a"));
    board->userCopiesText("x");
    EXPECT_FALSE(guard.restore());
    EXPECT_EQ(board->readText(), "x");

    // A write after the user's copy saves that copy afresh, and it is what comes back.
    ASSERT_TRUE(guard.write("a"));
    board->userCopiesText("x2");
    ASSERT_TRUE(guard.write("b"));
    EXPECT_TRUE(guard.restore());
    EXPECT_EQ(board->readText(), "x2");

    // The same text copied again still moves the counter: nothing is restored.
    ASSERT_TRUE(guard.write("a"));
    board->userCopiesText("a");
    EXPECT_FALSE(guard.restore());
    EXPECT_EQ(board->restores, 1);
}

TEST_F(GuardFixture, AnEmptyClipboardIsSavedAndClearedAgain) {
    ASSERT_TRUE(guard.write("a"));
    EXPECT_TRUE(guard.restore());
    EXPECT_TRUE(board->content.items.empty());
}

TEST_F(GuardFixture, TextLimitIsExactAndChecksComeFirst) {
    EXPECT_TRUE(guard.write(std::string(262'144, 'x')));
    const int before = board->snapshots;
    EXPECT_FALSE(guard.write(std::string(262'145, 'x')));
    EXPECT_EQ(board->snapshots, before) << "refused without a copy";
}

TEST_F(GuardFixture, AClipboardThatCannotBeCopiedIsLeftAlone) {
    struct Uncopiable : FakeClipboard {
        bool changes = false;
        std::optional<ClipboardSnapshot> snapshot() override {
            if (changes) {
                ++count;  // someone copies while we read
                return content;
            }
            return std::nullopt;
        }
    };
    auto b = std::make_shared<Uncopiable>();
    b->userCopiesText("mine");
    ClipboardGuard g(b);
    EXPECT_FALSE(g.write("a"));
    b->changes = true;
    EXPECT_FALSE(g.write("a"));
    EXPECT_EQ(b->readText(), "mine");
    EXPECT_FALSE(g.restore());
}

TEST_F(GuardFixture, ARefusedWriteThatClearedTheClipboardRestoresTheCopyAtOnce) {
    board->userCopies(imageAndText());
    board->refuseWrites = true;
    EXPECT_FALSE(guard.write("a"));
    EXPECT_EQ(board->content, imageAndText());
    EXPECT_EQ(board->restores, 1);
    EXPECT_FALSE(guard.restore());
}

TEST_F(GuardFixture, ARefusedWriteThatTouchedNothingIsNotFollowedByARestore) {
    // Where the clipboard has an owner (X11), a restore would make us the owner of the user's
    // content, which then goes with us.
    board->userCopies(imageAndText());
    board->refuseWrites = true;
    board->refusalKeepsContent = true;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(guard.write("a"));
    EXPECT_EQ(board->restores, 0);
    EXPECT_EQ(board->count, 1) << "the clipboard was never changed";
    EXPECT_FALSE(guard.restore());
    EXPECT_EQ(board->restores, 0);
    EXPECT_EQ(board->content, imageAndText());
}

// After a first write, a refused one that left the clipboard as it was (the session's text still
// there) must not forget the user's copy: the end of the session still puts it back.
TEST_F(GuardFixture, ARefusedWriteAfterAnEarlierOneKeepsTheUsersCopy) {
    board->userCopies(imageAndText());
    ASSERT_TRUE(guard.write("a"));
    board->refuseWrites = true;
    board->refusalKeepsContent = true;
    EXPECT_FALSE(guard.write("b"));
    EXPECT_EQ(board->readText(), "a");
    EXPECT_TRUE(guard.restore());
    EXPECT_EQ(board->content, imageAndText());

    // The same once the user has copied something after the first write: their new copy is
    // what the session leaves, and nothing is put back over it.
    board->refuseWrites = false;
    ASSERT_TRUE(guard.write("a"));
    board->userCopiesText("x");
    board->refuseWrites = true;
    EXPECT_FALSE(guard.write("b"));
    EXPECT_FALSE(guard.restore());
    EXPECT_EQ(board->readText(), "x");
}

TEST(ClipboardGuardTest, OutgoingTextLimitsAndMessages) {
    auto board = std::make_shared<MinimalClipboard>();
    ClipboardGuard guard(board);
    auto kindOf = [&] {
        try {
            guard.outgoingText();
        } catch (const ClipboardTransferError& e) {
            return e.kind();
        }
        return ClipboardTransferError::Kind::sessionNotSharing;
    };
    EXPECT_EQ(kindOf(), ClipboardTransferError::Kind::empty);
    board->text = "";
    EXPECT_EQ(kindOf(), ClipboardTransferError::Kind::empty);
    board->text = std::string(262'145, 'x');
    EXPECT_EQ(kindOf(), ClipboardTransferError::Kind::tooLarge);
    std::string twoByte;
    for (int i = 0; i < 131'072; ++i) twoByte += "é";
    board->text = twoByte;
    EXPECT_EQ(guard.outgoingText().size(), 262'144u);

    EXPECT_EQ(ClipboardTransferError(ClipboardTransferError::Kind::empty).clientMessage(),
              "Copiez d’abord du texte sur ce Mac.");
    EXPECT_EQ(ClipboardTransferError(ClipboardTransferError::Kind::tooLarge).clientMessage(AidraLanguage::en),
              "This text exceeds 256 KiB. Copy a shorter part.");
}

TEST(ClipboardAccessTest, DefaultFormsWorkOnPlainText) {
    auto board = std::make_shared<MinimalClipboard>();
    EXPECT_EQ(board->snapshot(), ClipboardSnapshot{});
    board->text = "bonjour";
    const auto copy = board->snapshot();
    ASSERT_TRUE(copy && copy->items.size() == 1);
    EXPECT_EQ(copy->items[0].find(ClipboardAccess::plainTextType)->data, bytesOf("bonjour"));

    EXPECT_TRUE(board->writeText("autre"));
    EXPECT_TRUE(board->restore(*copy));
    EXPECT_EQ(board->text, "bonjour");
    ClipboardItem invalid;
    invalid.set({std::string(ClipboardAccess::plainTextType), Bytes{0xFF, 0xFE}, {}});
    EXPECT_TRUE(board->restore(ClipboardSnapshot{{invalid}}));
    EXPECT_EQ(board->text, "");
    EXPECT_TRUE(board->restore(ClipboardSnapshot{}));
    EXPECT_EQ(board->text, "");

    // A type given twice keeps its last data.
    ClipboardItem twice;
    twice.set({"a", bytesOf("1"), {}});
    twice.set({"a", bytesOf("2"), {}});
    EXPECT_EQ(twice.entries.size(), 1u);
    EXPECT_EQ(twice.find("a")->data, bytesOf("2"));
}

}  // namespace
}  // namespace aidra
