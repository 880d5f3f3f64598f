/*
 * Pins down the text rules for sharing photos: where the pictures folder lies, how a mail link is
 * encoded and how an export argument is split.
 */
#include <gtest/gtest.h>

#include "devices/Sharing.h"

namespace {

TEST(Sharing, PicturesFolderFollowsTheUserDirs) {
    struct Case {
        const char* userDirs;
        const char* folder;
    };
    // The last row shows that the key must start its line: with blanks before it, the entry is
    // ignored and the default folder is used.
    const Case cases[] = {
        {"", "/home/ann/Pictures/Orvanta"},
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/ann/Bilder/Orvanta"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"/srv/photos\"\n",
         "/srv/photos/Orvanta"},
        // The home folder itself means "no pictures folder"; a relative path is not taken.
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", "/home/ann/Pictures/Orvanta"},
        {"XDG_PICTURES_DIR=\"Pictures\"\n", "/home/ann/Pictures/Orvanta"},
        {"  XDG_PICTURES_DIR=\"/x\"\n", "/home/ann/Pictures/Orvanta"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(picturesDirectory(c.userDirs, "/home/ann"), c.folder) << c.userDirs;
}

TEST(Sharing, MailLinksEncodeEverythingButUnreserved) {
    EXPECT_EQ(mailtoUrl("", "Orvanta status", "a&b=c\nd?é"),
              "mailto:?subject=Orvanta%20status&body=a%26b%3Dc%0Ad%3F%C3%A9");
    // Empty parts are left out, and the first one present follows the question mark. The @ of the
    // address stays as it is.
    EXPECT_EQ(mailtoUrl("ann@example.org", "", "x"), "mailto:ann@example.org?body=x");
    EXPECT_EQ(mailtoUrl("a b@c", "", ""), "mailto:a%20b@c");
}

TEST(Sharing, ExportArgumentKeepsBlanksInThePhotoPath) {
    // Only the first two blanks separate; the rest is the path. Two blanks in a row therefore give
    // an empty viewpoint.
    const auto parts = parseExportArgument("0 lat=47.1&lng=9.5 /home/ann/My Photos/OV_00001.jpg");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->viewpoint, "lat=47.1&lng=9.5");
    EXPECT_EQ(parts->photoPath, "/home/ann/My Photos/OV_00001.jpg");
    EXPECT_FALSE(parseExportArgument("0 lat=47.1&lng=9.5"));
    EXPECT_FALSE(parseExportArgument("nothing"));
    EXPECT_EQ(parseExportArgument("0  x")->viewpoint, "");
}

}  // namespace
