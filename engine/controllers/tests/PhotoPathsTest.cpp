// Files named by the photo screen stay inside the photos folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "PhotoFixtures.h"
#include "controllers/PhotoPaths.h"

namespace fs = std::filesystem;

// Each entry pairs a path with the verdict expected of confinedPhotoPath, which returns an
// optional: a value means the path is accepted, nothing means it is refused.
TEST(PhotoPaths, OnlyPathsInsideThePhotosFolderPass) {
    fixtures::PhotoFolder root("photopaths");
    const std::string photos = root.file("photos");
    fs::create_directories(photos + "/sub");
    // This folder's name begins with the photos folder's name, so comparing plain text prefixes
    // would wrongly accept files in it.
    fs::create_directories(root.file("photos-old"));
    root.text("photos/OV_00001.jpg", "x");
    root.text("secret.txt", "x");
    // Both links exist on disk, so the check has to resolve them; by their spelling alone they lie
    // inside the folder.
    fs::create_symlink(root.file("secret.txt"), photos + "/link.jpg");
    fs::create_symlink(root.file("photos-old"), photos + "/dirlink");

    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {photos + "/OV_00001.jpg", true},
        {photos + "/OV_00001.jpg.json", true},      // still to be written
        {photos + "/sub/../OV_00001.jpg", true},    // ".." that stays inside
        {photos + "/sub/new.jpg", true},
        {photos + "/../secret.txt", false},
        {photos + "/../photos-old/x.jpg", false},
        {root.file("photos-old/x.jpg"), false},     // a prefix, not the folder
        {"/etc/passwd", false},
        {photos + "/link.jpg", false},              // a link pointing outside
        {photos + "/dirlink/x.jpg", false},
        {photos, false},                            // the folder itself
        {photos + "/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(confinedPhotoPath(photos, c.path).has_value(), c.inside) << c.path;
    // A trailing slash on the folder changes nothing, while an empty folder accepts nothing, not
    // even the file that passed above.
    EXPECT_TRUE(confinedPhotoPath(photos + "/", photos + "/OV_00001.jpg"));
    EXPECT_FALSE(confinedPhotoPath("", photos + "/OV_00001.jpg"));
}

TEST(PhotoPaths, NamesLoseSeparatorsAndDotsBeforeTheyNameAFile) {
    fixtures::PhotoFolder root("photopaths");
    const std::string photos = root.path();
    const auto canonical = fs::weakly_canonical(photos).string();
    // The four dots and three slashes go, which leaves "etcpasswd" directly in the folder. The dot
    // before "jpg" in the next names stays.
    EXPECT_EQ(photoPathForName(photos, "../../etc/passwd"), canonical + "/etcpasswd");
    EXPECT_EQ(photoPathForName(photos, "Piz Bernina/Nord.jpg"), canonical + "/Piz BerninaNord.jpg");
    EXPECT_EQ(photoPathForName(photos, "a\\b\n.jpg"), canonical + "/ab.jpg");
    // When nothing is left of a name there is no path, rather than the folder itself.
    EXPECT_FALSE(photoPathForName(photos, ".."));
    EXPECT_FALSE(photoPathForName(photos, "/"));
    EXPECT_FALSE(photoPathForName(photos, ""));
}
